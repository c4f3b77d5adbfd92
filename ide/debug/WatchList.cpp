#include "ide/debug/WatchList.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace ide::debug {

const char* const WatchRelationNames[8] = {"-", "?", "=", "<", "<=", ">", ">=", "[ ]"};
const char* const WatchGridColumns =
    "20,-; 150,Változó neve; 42,Cím; 30,B/W; 20,R/V; 42,Hex; 42,Dec; 40,Stop; 42,Ref";

namespace {

std::string hexDigits(unsigned value, int digits) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, digits == 2 ? "%02X" : "%04X", value);
  return buffer;
}

std::optional<int> parseNumber(std::string_view digits, int base) {
  if (digits.empty() || digits.size() > 9 || digits[0] == '-') return std::nullopt;
  int value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string FormatWatchValue(int value, bool word, bool isSigned, bool hex) {
  const int digits = word ? 4 : 2;
  int v = value & (word ? 0xFFFF : 0xFF);
  if (isSigned) {
    if (!word && (v & 0x80)) v -= 0x100;
    if (word && (v & 0x8000)) v -= 0x10000;
    if (!hex) return std::to_string(v);
    if (v < 0) return "-$" + hexDigits(static_cast<unsigned>(-v), digits);
    return "$" + hexDigits(static_cast<unsigned>(v), digits);
  }
  return hex ? "$" + hexDigits(static_cast<unsigned>(v), digits) : std::to_string(v);
}

std::string WatchCellText(const DebugVariableElement& variable, int column) {
  switch (column) {
    case 1:
      return variable.symbolMissing ? variable.name + " (nincs ilyen címke)" : variable.name;
    case 2:
      return "$" + hexDigits(static_cast<unsigned>(variable.address) & 0xFFFF, 4);
    case 3:
      return std::string(variable.isSigned() ? "+/- " : "") + (variable.word() ? "W" : "B");
    case 4:
      return variable.memoryKind == 1 ? "V" : "R";
    case 5:
      return FormatWatchValue(variable.value, variable.word(), variable.isSigned(), true);
    case 6:
      return FormatWatchValue(variable.value, variable.word(), variable.isSigned(), false);
    case 7:
      return WatchRelationNames[variable.relation >= 0 && variable.relation < 8 ? variable.relation
                                                                                : 0];
    case 8:
      return FormatWatchValue(variable.reference, variable.word() || variable.relation == 7,
                              variable.isSigned(), variable.referenceDisplay & 1);
    default:
      return {};
  }
}

void RefreshVariableValues(std::vector<DebugVariableElement>& variables,
                           std::span<const uint8_t> mirror) {
  if (mirror.size() < 0x10000) return;
  for (DebugVariableElement& v : variables) {
    const unsigned a = static_cast<unsigned>(v.address) & 0xFFFF;
    v.value = v.word() ? mirror[a] + 256 * mirror[(a + 1) & 0xFFFF] : mirror[a];
  }
}

std::vector<base::debuglink::WatchPointRecord> WatchRecords(
    const std::vector<DebugVariableElement>& variables) {
  std::vector<base::debuglink::WatchPointRecord> records;
  records.reserve(variables.size());
  // A variable whose label is gone watches nothing (its address is stale).
  for (const DebugVariableElement& v : variables)
    records.push_back({static_cast<uint16_t>(v.address & 0xFFFF), static_cast<uint8_t>(v.flags),
                       static_cast<uint8_t>(v.memoryKind),
                       static_cast<uint8_t>(v.symbolMissing ? 0 : v.relation),
                       static_cast<uint16_t>(v.reference & 0xFFFF)});
  return records;
}

int FindVariableAt(const std::vector<DebugVariableElement>& variables, int address) {
  for (size_t i = 0; i < variables.size(); ++i)
    if ((variables[i].address & 0xFFFF) == (address & 0xFFFF)) return static_cast<int>(i);
  return -1;
}

std::vector<StructMemberVariable> ExpandStructArray(const std::string& structName,
                                                    const std::string& members, int structSize,
                                                    int address, int index) {
  std::vector<StructMemberVariable> result;
  int base = address + index * structSize;
  size_t start = 0;
  while (start < members.size()) {
    size_t comma = members.find(',', start);
    if (comma == std::string::npos) comma = members.size();
    const std::string item = members.substr(start, comma - start);
    start = comma + 1;
    const size_t dot = item.rfind('.');
    if (dot == std::string::npos) continue;
    const int size = parseNumber(item.substr(dot + 1), 10).value_or(0);
    result.push_back({structName + "." + item.substr(0, dot) + "[" + std::to_string(index) + "]",
                      base, size > 1});
    base += size;
  }
  return result;
}

std::optional<int> ParseVariableAddress(std::string_view text) {
  if (!text.empty() && text[0] == '$') return parseNumber(text.substr(1), 16);
  return parseNumber(text, 10);
}

std::optional<int> ParseReferenceText(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::optional<int> value;
  if (!text.empty() && text[0] == '$')
    value = parseNumber(text.substr(1), 16);
  else
    value = parseNumber(text, 10);
  if (value && negative) *value = -*value;
  return value;
}

bool IsReferenceTextAcceptable(std::string_view text) {
  return text.empty() || text == "-" || text == "$" || text == "-$" ||
         ParseReferenceText(text).has_value();
}

FilteredNumber FilterNumberEdit(std::string_view text, bool allowHex) {
  FilteredNumber result;
  if (text.size() >= 5) {
    result.text = std::string(text.substr(0, 4));
    result.changed = true;
    result.truncated = true;
    return result;
  }
  for (char c : text) {
    const char low = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::isdigit(static_cast<unsigned char>(low)) || (allowHex && low >= 'a' && low <= 'f'))
      result.text += low;
  }
  if (result.text.empty()) result.text = "0";
  result.changed = result.text != text;
  result.selectZero = result.text == "0";
  return result;
}

std::string FormatHexDump(std::span<const uint8_t> mirror, int start, int end, int n) {
  start &= 0xFFFF;
  end &= 0xFFFF;
  if (start >= end || mirror.size() < 0x10000) return {};
  if (n < 8) n = 8;
  std::string out;
  out.reserve(static_cast<size_t>((end - start) / n + 1) * static_cast<size_t>(7 + 3 * n + 2));
  for (int row = start; row <= end; row += n) {
    if (row != start) out += "\r\n";
    out += hexDigits(static_cast<unsigned>(row), 4) + ":  ";
    for (int i = 0; i < n && row + i <= end; ++i)
      out += hexDigits(mirror[static_cast<size_t>(row + i)], 2) + " ";
  }
  return out;
}

}  // namespace ide::debug
