// The wire forms of the debugging link that the workbench (server) and the
// debug plug-in inside the emulator (client) share: the port, the greeting,
// the request and command lines, the stream payloads of breakpoints and
// watch points, the register report and the memory image of a BREAK line,
// and the window-message numbers.
//
// Lines are 7-bit ASCII ended by CR LF. A stream is a 4-byte big-endian
// byte count and the bytes (base::net writes and reads that frame); the
// numbers inside a payload are little-endian. Every unpacker checks its
// input: counts are bounded by the payload that carries them, hex and
// decimal fields are validated, and a malformed input gives false or an
// "invalid" result, never an exception.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base::debuglink {

constexpr uint16_t DebugLinkPort = 1968;
// The environment variable that names another port for both ends.
constexpr const char* DebugLinkPortVariable = "VEXTREL_DEBUGLINK_PORT";
// The link's port: the one the variable names (1-65535), else DebugLinkPort.
uint16_t debugLinkPort();
// The line the plug-in sends when its connection at load time succeeds.
constexpr std::string_view DebugLinkGreeting = "Brutal jol kapcsolodtam :)";

// How the server reads request lines.
constexpr int ServerReadTimeoutMs = 5000;
constexpr size_t ServerLineLimit = 150000;

// Requests (plug-in to workbench).
constexpr std::string_view GetEntry = "GetEntry";
constexpr std::string_view GetPrg = "GetPrg";
constexpr std::string_view GetBreakPoints = "GetBreakPoints";
constexpr std::string_view GetWatchPoints = "GetWatchPoints";
constexpr std::string_view GetDebugParams = "GetDebugParams";
constexpr std::string_view GetCursorBreakPoint = "GetCursorBreakPoint";
constexpr std::string_view GetScreenMemAddr = "GetScreenMemAddr";
constexpr std::string_view BreakWord = "BREAK";

// The debug parameter text the workbench answers.
constexpr std::string_view DefaultDebugParams = "AllowStopUnderVid:1";

// Window messages to the emulator window.
constexpr uint32_t WM_DBG_START = 2992;  // wParam: workbench window; lParam: start << 16 | count
constexpr uint32_t WM_DBG_STOP = 2993;   // 0, 0
// wParam: address; lParam: a BreakpointChange (any other value sets). The
// workbench sends it for each breakpoint address that changes while the
// target runs.
constexpr uint32_t WM_DBG_BREAKPOINT = 2994;
enum BreakpointChange : int64_t {
  BreakpointSet = 0,
  BreakpointClear = 1,
  BreakpointToggle = 2,
};
constexpr uint32_t WM_DBG_PLACE = 2995;  // wParam: x reference | y << 16; lParam 0
// (0, 0): the plug-in fetches the watch points again now (GetWatchPoints on
// its link); sent by the workbench when the watches change while the target
// runs. A stopped target ignores it: its next command carries the flag word.
constexpr uint32_t WM_DBG_WATCHPOINTS = 2996;
constexpr uint32_t WM_DBG_RESET = 4024;  // answered by the plug-in; the workbench sends none
// Replies to WM_DBG_START.
constexpr int64_t DbgStartAccepted = 1968;
constexpr int64_t DbgStartNotReady = 2000;
// The emulator shows a modal dialog: nothing was done, the start is to be
// asked again once the dialog has closed.
constexpr int64_t DbgStartInDialog = 2001;
// A start the plug-in could not make replies DbgStartFailed plus its reason
// (in bits 16-23) and the link port it used (bits 0-15).
constexpr int64_t DbgStartFailed = int64_t(1) << 24;
enum class StartFailure : uint8_t {
  Unreachable = 1,  // nothing of this user answered on the port
  Busy = 2,         // another client holds the workbench's connection
  Answers = 3,      // the workbench's answers were missing or malformed
};
int64_t dbgStartFailedReply(StartFailure why, uint16_t port);
// The reason and port of a failed start's reply; nothing for any other value.
struct StartFailureReply {
  StartFailure why;
  uint16_t port;
};
std::optional<StartFailureReply> parseDbgStartFailed(int64_t reply);
// The BASIC program area: an image there is started with " run".
constexpr uint16_t BasicProgramStart = 6639;

// lParam of WM_DBG_START: start in the high word, (end - start) mod 65536 in
// the low word.
int64_t dbgStartLParam(uint16_t start, uint16_t end);
// wParam of WM_DBG_PLACE.
uint64_t dbgPlaceWParam(uint16_t width, uint16_t y);

// ---------------------------------------------------------------------------
// Stream payloads.

struct BreakpointRecord {
  static constexpr size_t Size = 2;
  uint16_t address = 0;
};

enum WatchRelation : uint8_t {
  WatchNone = 0,  // never travels
  WatchAnyWrite = 1,
  WatchEqual = 2,
  WatchLess = 3,
  WatchLessEqual = 4,
  WatchGreater = 5,
  WatchGreaterEqual = 6,
  WatchRange = 7,  // any write from address up to reference
};

constexpr uint8_t WatchFlagWord = 0x01;
constexpr uint8_t WatchFlagSigned = 0x02;
constexpr uint8_t WatchMemoryRam = 0;
constexpr uint8_t WatchMemoryVideo = 1;

// On the wire 7 bytes, packed: u16 address, u8 flags, u8 memory kind,
// u8 relation, u16 reference, little-endian.
struct WatchPointRecord {
  static constexpr size_t Size = 7;
  uint16_t address = 0;
  uint8_t flags = 0;
  uint8_t memoryKind = WatchMemoryRam;
  uint8_t relation = WatchAnyWrite;
  uint16_t reference = 0;
  bool operator==(const WatchPointRecord&) const = default;
};

// u16 count, then the records. More than 65535 records: the first 65535.
std::vector<uint8_t> packBreakpoints(std::span<const BreakpointRecord> records);
std::vector<uint8_t> packWatchPoints(std::span<const WatchPointRecord> records);
// False when the payload is shorter than its count says (out is left empty).
// Bytes after the last record are ignored.
bool unpackBreakpoints(std::span<const uint8_t> payload, std::vector<BreakpointRecord>& out);
bool unpackWatchPoints(std::span<const uint8_t> payload, std::vector<WatchPointRecord>& out);

// ---------------------------------------------------------------------------
// The BREAK line: "BREAK " + RegisterReport + " Mem:" + MemoryImageText.

struct RegisterReport {
  uint16_t af = 0, bc = 0, de = 0, hl = 0;
  uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;  // AF' BC' DE' HL'
  uint16_t ix = 0, iy = 0, pc = 0, sp = 0;
  uint8_t i = 0, r = 0;
  uint16_t w = 0;      // watch point that caused the stop, 0 when none
  uint16_t minSp = 0;  // lowest SP since the session started
  bool underVideo = false;
  uint8_t paging = 0;  // last value written to port 02h
  bool operator==(const RegisterReport&) const = default;
};

// "AF:0044,BC:0000,...,UNDERVID:0,P:112": upper-case hex, no blanks.
std::string makeRegisterReport(const RegisterReport& registers);
// Reads every item of a report (the text up to " Mem:" or its end); false
// when a key is missing or repeated, unknown, or a value is not of its form.
bool parseRegisterReport(std::string_view text, RegisterReport& out);

// Two letters 'A' + nibble per byte, high nibble first.
std::string encodeMemoryImage(std::span<const uint8_t> memory);
// Decodes the complete pairs of letters into memory from its start (at most
// memory.size() bytes) and stops at the first pair that is not two letters
// A to P; returns the number of bytes written. Bytes beyond keep their value.
size_t decodeMemoryImage(std::string_view letters, std::span<uint8_t> memory);

// The whole BREAK line for 65536 bytes of RAM.
std::string makeBreakLine(const RegisterReport& registers, std::span<const uint8_t> memory);
// The parts of a BREAK line: the report (after "BREAK ", up to " Mem:") and
// the letters after the first "Mem:" (empty when there is none). False when
// the line does not begin with "BREAK".
bool splitBreakLine(std::string_view line, std::string_view& report, std::string_view& memory);

// ---------------------------------------------------------------------------
// Command lines (workbench to a stopped plug-in).

constexpr std::string_view RefreshBreakWord = " RefreshBreak";
constexpr std::string_view RefreshWatchWord = " RefreshWatch";
constexpr std::string_view ScreenMemAddrWord = "ScreenMemAddr";
constexpr std::string_view StopDebugCommand = "STOPDEBUG";

// " RefreshBreak" and/or " RefreshWatch", in that order.
std::string flagWords(bool breakpointsChanged, bool watchesChanged);
// "RUN" + flags, or "RUN" + flags + " " + address.
std::string runCommand(bool breakpointsChanged, bool watchesChanged,
                       std::optional<uint16_t> address = std::nullopt);
// "STEP" + flags, or "STEP " + address + flags.
std::string stepCommand(bool breakpointsChanged, bool watchesChanged,
                        std::optional<uint16_t> address = std::nullopt);
// "STEPINTO " + address + flags.
std::string stepIntoCommand(uint16_t address, bool breakpointsChanged, bool watchesChanged);
// "ScreenMemAddr " + source (0, 1 or a back-buffer address).
std::string screenMemAddrCommand(int source);

enum class CommandKind {
  Run,
  Step,
  StepInto,
  StopDebug,
  ScreenMemAddr,
  Other,    // not a command: the plug-in ignores it
  Invalid,  // a command word with a malformed number
};

struct Command {
  CommandKind kind = CommandKind::Other;
  bool refreshBreak = false;
  bool refreshWatch = false;
  std::optional<uint16_t> address;  // Run, Step, StepInto (required for StepInto)
  int screenSource = 0;             // ScreenMemAddr: 0, 1 or a back-buffer address
};

// Reads a command line as the plug-in does: the flag words are taken out
// wherever they stand, then the word and its optional decimal number
// (0 to 65535; ScreenMemAddr may carry a sign).
Command parseCommand(std::string_view line);

// A decimal number (at most 10 digits) with an optional leading '-' when
// allowNegative; nothing else around it.
std::optional<long> parseDecimal(std::string_view text, bool allowNegative = false);

}  // namespace base::debuglink
