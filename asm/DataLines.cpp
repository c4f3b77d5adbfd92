#include "asm/DataLines.h"

#include <algorithm>
#include <charconv>

#include "asm/Z80Vocabulary.h"

namespace asmtext {

namespace {

// The letters of CP1250 above ASCII: the accented Latin capitals and smalls.
bool isCp1250Letter(unsigned char c) {
  // Below C0h only these codes are letters (Š Ś Ť Ž Ź š ś ť ž ź Ł Ą Ş Ż ł ą ş Ľ ľ ż);
  // from C0h on all are, but × and ÷ and the dot above.
  static constexpr std::string_view kLettersBelowC0 =
      "\x8A\x8C\x8D\x8E\x8F\x9A\x9C\x9D\x9E\x9F\xA3\xA5\xAA\xAF\xB3\xB9\xBA\xBC\xBE\xBF";
  if (c < 0xC0) return kLettersBelowC0.find(static_cast<char>(c)) != std::string_view::npos;
  return c != 0xD7 && c != 0xF7 && c != 0xFF;
}

bool isLabelChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         isCp1250Letter(c);
}

// Whether the assembler reads the word as something other than a symbol.
bool isReservedWord(const std::string& word) {
  std::string lower = word;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Hexadecimal digits with a final "h" are a number, letters only included.
  if (lower.size() > 1 && lower.back() == 'h' &&
      std::all_of(lower.begin(), lower.end() - 1,
                  [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return true;
  using namespace z80vocab;
  auto known = [&](const auto& words, auto text) {
    return std::any_of(std::begin(words), std::end(words),
                       [&](const auto& w) { return text(w) == lower; });
  };
  auto wordText = [](const Word& w) { return (w.Uses & kAssembler) ? w.Text : std::string_view(); };
  return known(kMnemonics, wordText) || known(kDirectives, wordText) ||
         known(kRegisters, [](const Register& r) { return r.Text; }) ||
         known(kConditions, [](std::string_view c) { return c; }) ||
         known(kExprFunctions, [](std::string_view f) { return f; });
}

template <typename T>
std::string formatLines(const std::vector<T>& values, int lastIndex, const char* head) {
  std::string out;
  int p = 0;
  for (T v : values) {
    if (p == 0) {
      out += head;
    } else {
      out += ',';
    }
    out += std::to_string(static_cast<unsigned>(v));
    if (p == lastIndex) {
      out += "\r\n";
      p = 0;
    } else {
      ++p;
    }
  }
  return out;
}

}  // namespace

std::string LabelFromName(std::string_view name, std::string_view fallback) {
  std::string label;
  bool replacing = false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (isLabelChar(c)) {
      label += ch;
      replacing = false;
    } else if (!replacing) {
      label += '_';
      replacing = true;
    }
  }
  if (label.empty()) return std::string(fallback);
  if ((label[0] >= '0' && label[0] <= '9') || isReservedWord(label)) label.insert(0, 1, '_');
  return label;
}

std::string FormatDbLines(const std::vector<uint8_t>& values, int& byteCount, int lastIndex) {
  std::string out = formatLines(values, lastIndex, "\t\t\t\tdb\t");
  byteCount += static_cast<int>(values.size());
  return out;
}

std::string FormatDwLines(const std::vector<uint16_t>& values, int& byteCount, int lastIndex) {
  std::string out = formatLines(values, lastIndex, "\t\t\t\tdw\t");
  byteCount += static_cast<int>(values.size() * 2);
  return out;
}

std::optional<std::vector<GridColumn>> SetupGridColumns(std::string_view spec, int columnCount,
                                                        std::string* error) {
  std::vector<GridColumn> columns;
  int column = 0;
  for (size_t start = 0;; ++column) {
    const size_t end = std::min(spec.find(';', start), spec.size());
    const std::string_view item = spec.substr(start, end - start);
    if (const size_t comma = item.find(','); comma != std::string_view::npos) {
      std::string_view digits = item.substr(0, comma);
      while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
      int width = 0;
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
      if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() ||
          width < 0) {
        if (error)
          *error = "'" + std::string(item.substr(0, comma)) + "' is not a valid integer value";
        return std::nullopt;
      }
      if (column >= columnCount) {
        if (error)
          *error = "A rácsnak " + std::to_string(columnCount) + " oszlopa van, az oszlopleírás " +
                   std::to_string(column + 1) + ". eleme nem fér el benne: " + std::string(spec);
        return std::nullopt;
      }
      std::string_view title = item.substr(comma + 1);
      while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
      columns.push_back({column, width, title != "-", std::string(title)});
    }
    if (end == spec.size()) break;
    start = end + 1;
  }
  return columns;
}

}  // namespace asmtext
