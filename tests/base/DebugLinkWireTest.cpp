/*
 * Holds the debugger link's messages to their exact bytes, texts and numbers, and checks that the
 * readers take back what the writers make. Binary lists, the register report, the memory letters,
 * the BREAK line, the command lines and the packed message parameters each have their own tests.
 * Expected forms are written out by hand, so a writer and its reader cannot change together
 * unnoticed. The register tests share one example, kept both as a struct and as text, and the two
 * must be changed together. The last test feeds the readers random input and checks the limits of
 * what they accept.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>

#include "base/DebugLinkWire.h"

namespace {

using namespace base::debuglink;

// The breakpoint message's codes are numbers on the wire that both programs
// of any version read alike.
TEST(DebugLinkWire, BreakpointMessageCodesKeepTheirNumbers) {
  EXPECT_EQ(int64_t{BreakpointSet}, 0);
  EXPECT_EQ(int64_t{BreakpointClear}, 1);
  EXPECT_EQ(int64_t{BreakpointToggle}, 2);
}

TEST(DebugLinkWire, WatchPointRecordsAreSevenLittleEndianBytes) {
  const std::vector<WatchPointRecord> records = {
      {0x1234, WatchFlagWord | WatchFlagSigned, WatchMemoryVideo, WatchRange, 0xABCD},
      {0x0001, 0, WatchMemoryRam, WatchEqual, 0}};
  const auto payload = packWatchPoints(records);
  // After the two-byte count each record has its address low byte first (1234h is 34 12), one byte
  // each for flags, memory and comparison, then the value (ABCDh is CD AB). Two records make 2 + 2
  // * 7 = 16 bytes.
  const std::vector<uint8_t> expected = {0x02, 0x00, 0x34, 0x12, 0x03, 0x01, 0x07, 0xCD,
                                         0xAB, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00};
  EXPECT_EQ(payload, expected);
  std::vector<WatchPointRecord> back;
  ASSERT_TRUE(unpackWatchPoints(payload, back));
  EXPECT_EQ(back, records);
}

TEST(DebugLinkWire, BreakpointsRoundTripAndNoneIsTwoZeroBytes) {
  const std::vector<BreakpointRecord> records = {{0x2000}, {0xFFFF}, {0}};
  const auto payload = packBreakpoints(records);
  // The count comes first, low byte first, then two bytes for each address: 2000h is written 00
  // 20.
  EXPECT_EQ(payload, (std::vector<uint8_t>{3, 0, 0x00, 0x20, 0xFF, 0xFF, 0, 0}));
  std::vector<BreakpointRecord> back;
  ASSERT_TRUE(unpackBreakpoints(payload, back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].address, 0xFFFF);
  EXPECT_EQ(packBreakpoints({}), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(packWatchPoints({}), (std::vector<uint8_t>{0, 0}));
}

TEST(DebugLinkWire, CountsAreBoundedByThePayload) {
  std::vector<BreakpointRecord> bps;
  std::vector<WatchPointRecord> wps;
  struct Case {
    std::vector<uint8_t> payload;
    bool breakpointsOk;
    bool watchesOk;
  };
  // A list of n entries needs 2 + 2n bytes for breakpoints and 2 + 7n for watch points. A count of
  // FFFFh would need 131072 bytes for breakpoints alone, so it has to be refused with only 9 bytes
  // there.
  const std::vector<Case> cases = {
      {{}, false, false},
      {{0x01}, false, false},
      {{0x00, 0x00}, true, true},
      {{0x01, 0x00, 0x10}, false, false},                     // half a breakpoint
      {{0x01, 0x00, 0x10, 0x20}, true, false},                // 2 bytes: short of a watch point
      {{0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7}, false, false},      // count far beyond the bytes
      {{0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, true},  // extra bytes are ignored
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unpackBreakpoints(c.payload, bps), c.breakpointsOk) << c.payload.size();
    EXPECT_EQ(unpackWatchPoints(c.payload, wps), c.watchesOk) << c.payload.size();
    // The vectors are used again from case to case, so a refused payload must also empty what an
    // earlier good one left behind.
    if (!c.breakpointsOk) {
      EXPECT_TRUE(bps.empty());
    }
  }
}

// The fields not set here rely on their zero defaults, which ExampleReport spells out as 0000, 00
// or 0.
RegisterReport exampleRegisters() {
  RegisterReport r;
  r.af = 0x0044;
  r.hl = 0x4000;
  r.pc = 0x1A2F;
  r.sp = 0xFFF0;
  r.r = 0x3C;
  r.minSp = 0xFFE8;
  r.paging = 112;
  return r;
}

constexpr std::string_view ExampleReport =
    "AF:0044,BC:0000,DE:0000,HL:4000,AF':0000,BC':0000,DE':0000,HL':0000,IX:0000,IY:0000,"
    "PC:1A2F,SP:FFF0,I:00,R:3C,W:0000,MINSP:FFE8,UNDERVID:0,P:112";

TEST(DebugLinkWire, RegisterReportHasItsExactForm) {
  EXPECT_EQ(makeRegisterReport(exampleRegisters()), ExampleReport);
  RegisterReport parsed;
  ASSERT_TRUE(parseRegisterReport(ExampleReport, parsed));
  EXPECT_EQ(parsed, exampleRegisters());

  // This report fills fields that the example leaves at zero, such as BC, DE', IX and the UNDERVID
  // flag, so a field lost or swapped between writer and reader shows up.
  RegisterReport all;
  all.af = 0xFFFF, all.bc = 0xA1B2, all.de2 = 0x0F0F, all.ix = 0xDD00, all.iy = 0xFD01;
  all.i = 0xFF, all.w = 0xC000, all.underVideo = true, all.paging = 255;
  ASSERT_TRUE(parseRegisterReport(makeRegisterReport(all), parsed));
  EXPECT_EQ(parsed, all);
}

TEST(DebugLinkWire, MalformedRegisterReportsAreRejected) {
  const std::string good(ExampleReport);
  // The first match is replaced, so from must occur in the report and be specific: "P:" alone
  // would hit SP, while "P:112" meets only the paging. A text that does not occur makes replace
  // throw.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::vector<std::string> bad = {
      "",
      replaced("PC:1A2F,", ""),                // missing key
      replaced("PC:1A2F", "PC:1A2G"),          // not hex
      replaced("PC:1A2F", "PC:1A2"),           // too short
      replaced("I:00", "I:000"),               // too long
      replaced("P:112", "P:256"),              // paging beyond a byte
      replaced("P:112", "P:-1"),               // signed
      replaced("UNDERVID:0", "UNDERVID:2"),    // not a flag
      replaced("SP:FFF0", "SP:FFF0,SP:0000"),  // repeated
      replaced("W:0000", "X:0000"),            // unknown key
      good + ",",                              // trailing comma
      replaced("HL:4000", "HL 4000"),          // no colon
  };
  // The fields start with values other than zero, so a reader that cleared the report before it
  // found the error would fail the check after the loop.
  RegisterReport parsed = exampleRegisters();
  for (const auto& text : bad) {
    EXPECT_FALSE(parseRegisterReport(text, parsed)) << text;
  }
  EXPECT_EQ(parsed, exampleRegisters()) << "a rejected report changes nothing";
}

TEST(DebugLinkWire, MemoryImageLetters) {
  // Each byte becomes two letters, high half first, with A for 0 up to P for 15: 3Ch is 3 and 12,
  // so D and M.
  EXPECT_EQ(encodeMemoryImage(std::array<uint8_t, 3>{0x3C, 0x00, 0xFF}), "DMAAPP");
  // The nines show which bytes the decoder has left alone; its result counts bytes written, not
  // letters read.
  std::array<uint8_t, 4> memory{9, 9, 9, 9};
  // A short text: only its complete pairs.
  EXPECT_EQ(decodeMemoryImage("DMAAP", memory), 2u);
  EXPECT_EQ(memory, (std::array<uint8_t, 4>{0x3C, 0x00, 9, 9}));
  // A letter outside A..P ends the decoding.
  memory = {9, 9, 9, 9};
  EXPECT_EQ(decodeMemoryImage("PPAQDM", memory), 1u);
  // The pair AQ is broken by its second letter and writes nothing, and the good pair DM after it
  // is no longer read.
  EXPECT_EQ(memory, (std::array<uint8_t, 4>{0xFF, 9, 9, 9}));
  // More letters than memory: the memory's size.
  EXPECT_EQ(decodeMemoryImage("AAAAAAAAAAAAAAAA", memory), 4u);
}

TEST(DebugLinkWire, BreakLineStaysBelowTheServerLimitAndSplits) {
  std::vector<uint8_t> ram(65536);
  // Mixing in the high byte of the address makes neighbouring 256-byte pages differ (0100h holds
  // 1, 0000h holds 0), so a page that is repeated or moved would be noticed.
  for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(i ^ (i >> 8));
  const std::string line = makeBreakLine(exampleRegisters(), ram);
  EXPECT_LT(line.size(), ServerLineLimit);
  EXPECT_TRUE(line.starts_with("BREAK AF:0044,"));
  // Both results are views, so the line they were split from has to live as long as they are read.
  std::string_view report, letters;
  ASSERT_TRUE(splitBreakLine(line, report, letters));
  EXPECT_EQ(report, ExampleReport);
  // Two letters for each of the 65536 bytes.
  EXPECT_EQ(letters.size(), 131072u);
  std::vector<uint8_t> back(65536);
  EXPECT_EQ(decodeMemoryImage(letters, back), 65536u);
  EXPECT_EQ(back, ram);
  EXPECT_FALSE(splitBreakLine("GetEntry", report, letters));
  // The split does not judge the report: this one lacks nearly all its keys, which
  // parseRegisterReport would refuse. The image may be missing too, so a caller has to look at the
  // length of letters.
  ASSERT_TRUE(splitBreakLine("BREAK PC:0000", report, letters));
  EXPECT_TRUE(letters.empty());
}

TEST(DebugLinkWire, CommandLinesAsTheWorkbenchWritesThem) {
  EXPECT_EQ(runCommand(false, false), "RUN");
  EXPECT_EQ(runCommand(true, true), "RUN RefreshBreak RefreshWatch");
  EXPECT_EQ(runCommand(true, true, 8192), "RUN RefreshBreak RefreshWatch 8192");
  // Address 0 is a real address and is written out; only leaving the argument away gives a command
  // without one.
  EXPECT_EQ(runCommand(false, true, 0), "RUN RefreshWatch 0");
  EXPECT_EQ(stepCommand(false, false), "STEP");
  // STEP has its address before the refresh words, while RUN has it after them.
  EXPECT_EQ(stepCommand(true, true, 8195), "STEP 8195 RefreshBreak RefreshWatch");
  EXPECT_EQ(stepIntoCommand(8195, false, false), "STEPINTO 8195");
  EXPECT_EQ(stepIntoCommand(65535, true, false), "STEPINTO 65535 RefreshBreak");
  EXPECT_EQ(screenMemAddrCommand(49152), "ScreenMemAddr 49152");
  EXPECT_EQ(std::string(StopDebugCommand), "STOPDEBUG");
}

TEST(DebugLinkWire, CommandLinesAsTheBridgeReadsThem) {
  struct Case {
    std::string line;
    CommandKind kind;
    bool refreshBreak, refreshWatch;
    std::optional<uint16_t> address;
  };
  // Invalid is a known command with arguments it cannot take; Other is a line whose first word is
  // no command, such as "run" in small letters or "RUNNING". Numbers are plain decimal up to
  // 65535, with a single blank before them. RUN and STEP may go without an address, STEPINTO may
  // not.
  const std::vector<Case> cases = {
      {"RUN", CommandKind::Run, false, false, std::nullopt},
      {"RUN RefreshBreak RefreshWatch 8192", CommandKind::Run, true, true, 8192},
      {"STEP 8195 RefreshBreak RefreshWatch", CommandKind::Step, true, true, 8195},
      {"STEP RefreshWatch", CommandKind::Step, false, true, std::nullopt},
      {"STEPINTO 8195", CommandKind::StepInto, false, false, 8195},
      {"STEPINTO", CommandKind::Invalid, false, false, std::nullopt},
      {"STOPDEBUG", CommandKind::StopDebug, false, false, std::nullopt},
      {"RUN 65536", CommandKind::Invalid, false, false, std::nullopt},
      {"RUN 12a", CommandKind::Invalid, false, false, std::nullopt},
      {"RUN -5", CommandKind::Invalid, false, false, std::nullopt},
      {"RUN  5", CommandKind::Invalid, false, false, std::nullopt},
      {"STEP 99999999999999999999", CommandKind::Invalid, false, false, std::nullopt},
      {"STOPDEBUG 1", CommandKind::Invalid, false, false, std::nullopt},
      {"run", CommandKind::Other, false, false, std::nullopt},
      {"RUNNING", CommandKind::Other, false, false, std::nullopt},
      {"", CommandKind::Other, false, false, std::nullopt},
      {"Brutal jol kapcsolodtam :)", CommandKind::Other, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const Command command = parseCommand(c.line);
    EXPECT_EQ(command.kind, c.kind) << c.line;
    EXPECT_EQ(command.refreshBreak, c.refreshBreak) << c.line;
    EXPECT_EQ(command.refreshWatch, c.refreshWatch) << c.line;
    // The address of an invalid command is not promised to be anything, so it is not compared; the
    // refresh flags must still be false.
    if (c.kind != CommandKind::Invalid) {
      EXPECT_EQ(command.address, c.address) << c.line;
    }
  }
  const Command screen = parseCommand("ScreenMemAddr 49152");
  EXPECT_EQ(screen.kind, CommandKind::ScreenMemAddr);
  // This command's number lands in screenSource, not in address, which belongs to the run and step
  // commands.
  EXPECT_EQ(screen.screenSource, 49152);
  EXPECT_EQ(parseCommand("ScreenMemAddr").kind, CommandKind::Invalid);
  EXPECT_EQ(parseCommand("ScreenMemAddr x").kind, CommandKind::Invalid);
}

TEST(DebugLinkWire, MessageParameters) {
  // An image from 6639 to 8000: start 19EFh, 1361 (0551h) bytes.
  EXPECT_EQ(dbgStartLParam(6639, 8000), 0x19EF0551);
  // An image that runs to FFFFh ends at 0 and still counts every byte.
  EXPECT_EQ(dbgStartLParam(0xF000, 0), 0xF0001000);
  // The first number takes the low 16 bits and the second the bits above, the other way round from
  // dbgStartLParam, where the start is on top.
  EXPECT_EQ(dbgPlaceWParam(1200, 96), (96u << 16) | 1200u);
}

// A failed start's reply gives back its reason and port for every reason
// and port, and is never taken for an answer of another kind; no other
// reply reads as a failure.
TEST(DebugLinkWire, AFailedStartsReplyCarriesItsReasonAndPort) {
  for (StartFailure why : {StartFailure::Unreachable, StartFailure::Busy, StartFailure::Answers}) {
    // The counter is wider than a port on purpose: a uint16_t would wrap from FFFFh to 0 and the
    // loop would not end.
    for (uint32_t port = 0; port <= 0xFFFF; ++port) {
      const int64_t reply = dbgStartFailedReply(why, uint16_t(port));
      ASSERT_NE(reply, DbgStartAccepted);
      ASSERT_NE(reply, DbgStartNotReady);
      ASSERT_NE(reply, 0);
      const auto back = parseDbgStartFailed(reply);
      ASSERT_TRUE(back) << port;
      ASSERT_EQ(back->why, why);
      ASSERT_EQ(back->port, port);
    }
  }
  // Besides the other replies these are near misses: the bare DbgStartFailed, a 4 placed at bit 16
  // where a valid reason would be, and a reply with a stray bit 32 set.
  for (int64_t other : {int64_t(0), int64_t(1), DbgStartAccepted, DbgStartNotReady, int64_t(-1),
                        DbgStartFailed, DbgStartFailed | int64_t(4) << 16,
                        DbgStartFailed | int64_t(1) << 32 | int64_t(1) << 16, int64_t(1) << 40})
    EXPECT_FALSE(parseDbgStartFailed(other)) << other;
}

// The port of both ends: the variable's when it names one, else the link's own.
TEST(DebugLinkWire, TheLinkPortComesFromTheEnvironment) {
  // A value counts only when the whole text is a decimal number from 1 to 65535. So 0 and 65536
  // fall back to 1968, and so do "12ab" and " 80", whose digits are not taken alone.
  const struct {
    const char* value;
    uint16_t port;
  } cases[] = {{nullptr, 1968}, {"5123", 5123}, {"65535", 65535}, {"1", 1},   {"0", 1968},
               {"65536", 1968}, {"-5", 1968},   {"12ab", 1968},   {"", 1968}, {" 80", 1968}};
  for (const auto& c : cases) {
    // Null stands for a variable that is not set, a different case from the empty text, which is
    // set but names no port.
    if (c.value)
      setenv(DebugLinkPortVariable, c.value, 1);
    else
      unsetenv(DebugLinkPortVariable);
    EXPECT_EQ(debugLinkPort(), c.port) << (c.value ? c.value : "(unset)");
  }
  // The environment belongs to the whole process, so the last case's value is removed before other
  // tests run in it.
  unsetenv(DebugLinkPortVariable);
}

// Random input never breaks a reader, and what a reader accepts is
// consistent with its input.
TEST(DebugLinkWire, ReadersSurviveRandomInput) {
  // A fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 random(1968);
  // The letters come from the commands and the report keys, so random texts share characters with
  // real lines.
  const std::string alphabet =
      "RUNSTEPINTOScreenMemAddr RefreshBreakWatch0123456789-:,'AFBCDEHLIXYPW";
  std::vector<BreakpointRecord> bps;
  std::vector<WatchPointRecord> wps;
  for (int round = 0; round < 20000; ++round) {
    const size_t size = random() % 40;
    std::vector<uint8_t> bytes(size);
    // About a quarter of the bytes are drawn from 0 to 2. This makes small counts common enough
    // for some payloads to be accepted, as a count of 2 needs a zero high byte.
    for (auto& b : bytes) b = static_cast<uint8_t>(random() % 4 == 0 ? random() % 3 : random());
    if (unpackBreakpoints(bytes, bps)) {
      EXPECT_LE(2 + bps.size() * 2, size);
    }
    if (unpackWatchPoints(bytes, wps)) {
      EXPECT_LE(2 + wps.size() * 7, size);
    }
    std::string text;
    for (size_t i = 0; i < size * 3; ++i) text += alphabet[random() % alphabet.size()];
    RegisterReport r;
    // The result is not looked at: the call only has to come back without a crash, as with
    // splitBreakLine below.
    parseRegisterReport(text, r);
    const Command c = parseCommand(text);
    if (c.address) {
      EXPECT_TRUE(c.kind == CommandKind::Run || c.kind == CommandKind::Step ||
                  c.kind == CommandKind::StepInto);
    }
    std::array<uint8_t, 8> memory{};
    // A text has up to 117 letters, or 58 pairs, against 8 bytes of memory, so the count must stop
    // at the memory's size.
    EXPECT_LE(decodeMemoryImage(text, memory), memory.size());
    std::string_view report, letters;
    splitBreakLine(text, report, letters);
  }
}

}  // namespace
