#include "base/DebugLinkWire.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace base::debuglink {

int64_t dbgStartLParam(uint16_t start, uint16_t end) {
  const uint16_t count = static_cast<uint16_t>(end - start);
  return static_cast<int64_t>((uint32_t{start} << 16) | count);
}

uint64_t dbgPlaceWParam(uint16_t width, uint16_t y) { return (uint64_t{y} << 16) | width; }

uint16_t debugLinkPort() {
  const char* text = std::getenv(DebugLinkPortVariable);
  if (!text) return DebugLinkPort;
  const auto port = parseDecimal(text);
  return port && *port >= 1 && *port <= 0xFFFF ? uint16_t(*port) : DebugLinkPort;
}

int64_t dbgStartFailedReply(StartFailure why, uint16_t port) {
  return DbgStartFailed | int64_t(why) << 16 | port;
}

std::optional<StartFailureReply> parseDbgStartFailed(int64_t reply) {
  const int64_t why = (reply >> 16) & 0xFF;
  if ((reply & ~int64_t(0xFFFFFF)) != DbgStartFailed || why < int64_t(StartFailure::Unreachable) ||
      why > int64_t(StartFailure::Answers))
    return std::nullopt;
  return StartFailureReply{StartFailure(why), uint16_t(reply)};
}

// ---------------------------------------------------------------------------

namespace {

void putU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

uint16_t getU16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// A u16 count, then each record as put writes it (at most 65535).
template <class Record, class Put>
std::vector<uint8_t> packRecords(std::span<const Record> records, Put put) {
  const size_t count = std::min<size_t>(records.size(), 0xFFFF);
  std::vector<uint8_t> out;
  out.reserve(2 + count * Record::Size);
  putU16(out, static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) put(out, records[i]);
  return out;
}

// Reads the records when the payload holds as many as its count says.
template <class Record, class Get>
bool unpackRecords(std::span<const uint8_t> payload, std::vector<Record>& out, Get get) {
  out.clear();
  if (payload.size() < 2) return false;
  const size_t count = getU16(payload, 0);
  if (count > (payload.size() - 2) / Record::Size) return false;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(get(payload.subspan(2 + i * Record::Size)));
  return true;
}

}  // namespace

std::vector<uint8_t> packBreakpoints(std::span<const BreakpointRecord> records) {
  return packRecords(records, [](std::vector<uint8_t>& out, const BreakpointRecord& r) {
    putU16(out, r.address);
  });
}

std::vector<uint8_t> packWatchPoints(std::span<const WatchPointRecord> records) {
  return packRecords(records, [](std::vector<uint8_t>& out, const WatchPointRecord& r) {
    putU16(out, r.address);
    out.push_back(r.flags);
    out.push_back(r.memoryKind);
    out.push_back(r.relation);
    putU16(out, r.reference);
  });
}

bool unpackBreakpoints(std::span<const uint8_t> payload, std::vector<BreakpointRecord>& out) {
  return unpackRecords(payload, out, [](std::span<const uint8_t> bytes) {
    return BreakpointRecord{getU16(bytes, 0)};
  });
}

bool unpackWatchPoints(std::span<const uint8_t> payload, std::vector<WatchPointRecord>& out) {
  return unpackRecords(payload, out, [](std::span<const uint8_t> bytes) {
    WatchPointRecord r;
    r.address = getU16(bytes, 0);
    r.flags = bytes[2];
    r.memoryKind = bytes[3];
    r.relation = bytes[4];
    r.reference = getU16(bytes, 5);
    return r;
  });
}

// ---------------------------------------------------------------------------

namespace {

enum class Field { Hex4, Hex2, Flag, Decimal8 };

struct ReportItem {
  const char* key;
  Field field;
};

constexpr std::array<ReportItem, 18> ReportItems = {{
    {"AF", Field::Hex4},
    {"BC", Field::Hex4},
    {"DE", Field::Hex4},
    {"HL", Field::Hex4},
    {"AF'", Field::Hex4},
    {"BC'", Field::Hex4},
    {"DE'", Field::Hex4},
    {"HL'", Field::Hex4},
    {"IX", Field::Hex4},
    {"IY", Field::Hex4},
    {"PC", Field::Hex4},
    {"SP", Field::Hex4},
    {"I", Field::Hex2},
    {"R", Field::Hex2},
    {"W", Field::Hex4},
    {"MINSP", Field::Hex4},
    {"UNDERVID", Field::Flag},
    {"P", Field::Decimal8},
}};

// The report's values in the order of ReportItems.
std::array<uint32_t, 18> reportValues(const RegisterReport& r) {
  return {r.af,
          r.bc,
          r.de,
          r.hl,
          r.af2,
          r.bc2,
          r.de2,
          r.hl2,
          r.ix,
          r.iy,
          r.pc,
          r.sp,
          r.i,
          r.r,
          r.w,
          r.minSp,
          r.underVideo ? 1u : 0u,
          r.paging};
}

void storeValue(RegisterReport& r, size_t item, uint32_t v) {
  const auto u16 = static_cast<uint16_t>(v);
  const auto u8 = static_cast<uint8_t>(v);
  switch (item) {
    case 0:
      r.af = u16;
      break;
    case 1:
      r.bc = u16;
      break;
    case 2:
      r.de = u16;
      break;
    case 3:
      r.hl = u16;
      break;
    case 4:
      r.af2 = u16;
      break;
    case 5:
      r.bc2 = u16;
      break;
    case 6:
      r.de2 = u16;
      break;
    case 7:
      r.hl2 = u16;
      break;
    case 8:
      r.ix = u16;
      break;
    case 9:
      r.iy = u16;
      break;
    case 10:
      r.pc = u16;
      break;
    case 11:
      r.sp = u16;
      break;
    case 12:
      r.i = u8;
      break;
    case 13:
      r.r = u8;
      break;
    case 14:
      r.w = u16;
      break;
    case 15:
      r.minSp = u16;
      break;
    case 16:
      r.underVideo = v != 0;
      break;
    default:
      r.paging = u8;
      break;
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool parseHexField(std::string_view text, size_t digits, uint32_t& value) {
  if (text.size() != digits) return false;
  value = 0;
  for (char c : text) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

bool parseField(Field field, std::string_view text, uint32_t& value) {
  switch (field) {
    case Field::Hex4:
      return parseHexField(text, 4, value);
    case Field::Hex2:
      return parseHexField(text, 2, value);
    case Field::Flag:
      if (text != "0" && text != "1") return false;
      value = text == "1";
      return true;
    case Field::Decimal8: {
      const auto number = parseDecimal(text);
      if (!number || *number > 255) return false;
      value = static_cast<uint32_t>(*number);
      return true;
    }
  }
  return false;
}

constexpr std::string_view MemMarker = " Mem:";

}  // namespace

std::string makeRegisterReport(const RegisterReport& registers) {
  const auto values = reportValues(registers);
  std::string text;
  char buffer[16];
  for (size_t i = 0; i < ReportItems.size(); ++i) {
    if (i) text += ',';
    text += ReportItems[i].key;
    text += ':';
    switch (ReportItems[i].field) {
      case Field::Hex4:
        std::snprintf(buffer, sizeof buffer, "%04X", values[i]);
        break;
      case Field::Hex2:
        std::snprintf(buffer, sizeof buffer, "%02X", values[i]);
        break;
      default:
        std::snprintf(buffer, sizeof buffer, "%u", values[i]);
        break;
    }
    text += buffer;
  }
  return text;
}

bool parseRegisterReport(std::string_view text, RegisterReport& out) {
  if (const size_t mem = text.find(MemMarker); mem != std::string_view::npos)
    text = text.substr(0, mem);
  RegisterReport result;
  std::array<bool, ReportItems.size()> seen{};
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = item.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view key = item.substr(0, colon);
    size_t index = 0;
    while (index < ReportItems.size() && key != ReportItems[index].key) ++index;
    if (index == ReportItems.size() || seen[index]) return false;
    uint32_t value;
    if (!parseField(ReportItems[index].field, item.substr(colon + 1), value)) return false;
    seen[index] = true;
    storeValue(result, index, value);
  }
  for (bool s : seen)
    if (!s) return false;
  out = result;
  return true;
}

std::string encodeMemoryImage(std::span<const uint8_t> memory) {
  std::string letters(memory.size() * 2, 'A');
  for (size_t i = 0; i < memory.size(); ++i) {
    letters[2 * i] = static_cast<char>('A' + (memory[i] >> 4));
    letters[2 * i + 1] = static_cast<char>('A' + (memory[i] & 0x0F));
  }
  return letters;
}

size_t decodeMemoryImage(std::string_view letters, std::span<uint8_t> memory) {
  const size_t pairs = std::min(letters.size() / 2, memory.size());
  for (size_t i = 0; i < pairs; ++i) {
    const int high = letters[2 * i] - 'A';
    const int low = letters[2 * i + 1] - 'A';
    if (high < 0 || high > 15 || low < 0 || low > 15) return i;
    memory[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return pairs;
}

std::string makeBreakLine(const RegisterReport& registers, std::span<const uint8_t> memory) {
  std::string line = std::string(BreakWord) + " " + makeRegisterReport(registers);
  line += MemMarker;
  line += encodeMemoryImage(memory);
  return line;
}

bool splitBreakLine(std::string_view line, std::string_view& report, std::string_view& memory) {
  if (!line.starts_with(BreakWord)) return false;
  std::string_view rest = line.substr(BreakWord.size());
  if (rest.starts_with(' ')) rest.remove_prefix(1);
  const size_t mem = rest.find(MemMarker);
  report = rest.substr(0, mem);
  const size_t letters = line.find("Mem:");
  memory = letters == std::string_view::npos ? std::string_view() : line.substr(letters + 4);
  return true;
}

// ---------------------------------------------------------------------------

std::string flagWords(bool breakpointsChanged, bool watchesChanged) {
  std::string words;
  if (breakpointsChanged) words += RefreshBreakWord;
  if (watchesChanged) words += RefreshWatchWord;
  return words;
}

std::string runCommand(bool breakpointsChanged, bool watchesChanged,
                       std::optional<uint16_t> address) {
  std::string line = "RUN" + flagWords(breakpointsChanged, watchesChanged);
  if (address) line += " " + std::to_string(*address);
  return line;
}

std::string stepCommand(bool breakpointsChanged, bool watchesChanged,
                        std::optional<uint16_t> address) {
  std::string line = "STEP";
  if (address) line += " " + std::to_string(*address);
  return line + flagWords(breakpointsChanged, watchesChanged);
}

std::string stepIntoCommand(uint16_t address, bool breakpointsChanged, bool watchesChanged) {
  return "STEPINTO " + std::to_string(address) + flagWords(breakpointsChanged, watchesChanged);
}

std::string screenMemAddrCommand(int source) {
  return std::string(ScreenMemAddrWord) + " " + std::to_string(source);
}

std::optional<long> parseDecimal(std::string_view text, bool allowNegative) {
  bool negative = false;
  if (allowNegative && text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 10) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

namespace {

// Takes every occurrence of word out of line; true when there was one.
bool takeOut(std::string& line, std::string_view word) {
  bool found = false;
  for (size_t at; (at = line.find(word)) != std::string::npos;) {
    line.erase(at, word.size());
    found = true;
  }
  return found;
}

}  // namespace

Command parseCommand(std::string_view text) {
  Command command;
  std::string line(text);
  command.refreshBreak = takeOut(line, RefreshBreakWord);
  command.refreshWatch = takeOut(line, RefreshWatchWord);

  const size_t blank = line.find(' ');
  const std::string_view word = std::string_view(line).substr(0, blank);
  const std::string_view number =
      blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank + 1);
  const bool hasNumber = blank != std::string::npos;

  if (word == "RUN")
    command.kind = CommandKind::Run;
  else if (word == "STEP")
    command.kind = CommandKind::Step;
  else if (word == "STEPINTO")
    command.kind = CommandKind::StepInto;
  else if (word == "STOPDEBUG")
    command.kind = CommandKind::StopDebug;
  else if (word == ScreenMemAddrWord)
    command.kind = CommandKind::ScreenMemAddr;
  else
    return command;  // Other

  switch (command.kind) {
    case CommandKind::StopDebug:
      if (hasNumber) command.kind = CommandKind::Invalid;
      break;
    case CommandKind::ScreenMemAddr: {
      const auto value = hasNumber ? parseDecimal(number, true) : std::nullopt;
      if (!value || *value < -65535 || *value > 65535) {
        command.kind = CommandKind::Invalid;
      } else {
        command.screenSource = static_cast<int>(*value);
      }
      break;
    }
    default: {
      if (!hasNumber) {
        if (command.kind == CommandKind::StepInto) command.kind = CommandKind::Invalid;
        break;
      }
      const auto value = parseDecimal(number);
      if (!value || *value > 0xFFFF) {
        command.kind = CommandKind::Invalid;
      } else {
        command.address = static_cast<uint16_t>(*value);
      }
      break;
    }
  }
  return command;
}

}  // namespace base::debuglink
