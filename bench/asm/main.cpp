// Assembler throughput: generated sources of 24,000 and 240,000 lines
// (instruction mix, labels, forward references, data; one program each, the
// longer ones in ten blocks with their own address ranges, the second of
// them over the whole 64 KB with Hungarian comments) assembled by
// tools/asmbuild and by pasmo in the same run, after checking that both write
// the same bytes. Prints lines per second for both (by processor time), their
// ratio and the peak memory of both at each size. Goals at 240,000 lines: a
// ratio to pasmo of at least 7.3, which the assembler has reached and holds
// (the first goal, 5.3, stood for four times sjasmplus, which ran 1.33 times
// pasmo side by side); and a peak under 15,000 KB (twice sjasmplus's 7.5 MB)
// for these sources of about 4.4 MB: the assembler keeps the source's text,
// so the peak grows with the source's bytes. Beside each peak it prints the
// bound the README gives for the source (bytes, lines, symbols and messages),
// and it assembles against that bound a source with a short label on every
// line, one of many macro calls, one of many macro calls that each warn, one
// of many constants that wait for a later label, one of many refused lines
// and two with a Hungarian comment on every line.
//
// Then sources in our dialect alone (the peer writes macros otherwise), each
// at two sizes four times apart: calls of a one-line macro, a doubling nest
// of macros, one dw line of many terms, routines that each end in free while
// forward calls are pending, macro calls whose implicit free meets them, and
// macro calls that each define a constant of the name their call gives; at
// two sizes ten times apart, macro calls that each define constants of their
// own; and at two sizes twice apart, a chain of constants whose misspelt end
// the report of what is missing follows.
// Goal: time grows with the work, at most 5 times for 4 times as much (12.5
// times for 10 times, 2.5 times for twice).
//
// Then 50,000 lines that write over the bytes of 50,000 lines above them
// (plain lines, then macro calls): each draws a warning, which names the
// line it wrote over. Goal: at most 5 times the time of the same source
// without the overrun.
//
// Last, 10,000 calls, in a branch not taken, of a macro whose incbin names
// a file that is not there: the build's input search looks the name up once.
// Goals: at most 3 times the time of the same calls of a macro without
// incbin, and in a folder of 5,000 files (which each look-up reads) at most
// 1.5 times the time in an empty one.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "AsmBench.h"
#include "base/Files.h"
#include "bench/Usage.h"

namespace {

using bench::BLOCK_LINES;
using bench::generateSource;
using bench::Run;
using bench::runProcess;

// The best of `rounds` runs; a run whose status is not `status` ends them.
// Our assembler's pane goes to the file `pane` when one is named.
Run best(const std::vector<std::string>& args, int rounds, const std::string& pane = "",
         int status = 0) {
  Run b{1e9, 1e9, 0, status};
  for (int i = 0; i < rounds; ++i) {
    const Run r = runProcess(args, pane);
    if (r.status != status) return r;
    if (r.seconds < b.seconds) b = r;
    if (r.maxRssKb > b.maxRssKb) b.maxRssKb = r.maxRssKb;
  }
  return b;
}

// The README's bound of our peak memory for a source, in KB, from the
// source and the pane its assembly wrote: 4.5 MB (the program itself); the
// source's bytes; 35 bytes a line, the source's own and those its macro
// calls add (the pane's count of lines processed); 50 bytes and its name's
// length a symbol (a line that begins with a name defines a label or a
// constant); 16 bytes and its expression's length a constant that may wait
// for a value (its expression names a symbol); 40 bytes a warning; and for
// each error 150 bytes, the length of its line and that of its file's path
// (the error list keeps both).
long memoryBoundKb(const std::string& source, const std::string& pane) {
  size_t lines = 0, symbolBytes = 0;
  for (size_t at = 0; at < source.size();) {
    size_t end = source.find('\n', at);
    if (end == std::string::npos) end = source.size();
    ++lines;
    const char first = source[at];
    if (end > at && first != ' ' && first != '\t' && first != ';' && first != '#') {
      const size_t name = source.find_first_of(": \t\n", at);
      symbolBytes += 50 + std::min(name, end) - at;
      const std::string_view line(source.data() + at, end - at);
      const size_t equ = line.find("equ ");
      if (equ != std::string_view::npos) {
        std::string_view expression = line.substr(equ + 4);
        expression = expression.substr(0, expression.find(';'));
        // A word that begins with a letter is a name (0FFh is a number).
        bool namesSymbol = false;
        for (size_t i = 0; i < expression.size() && !namesSymbol; ++i) {
          const auto c = static_cast<unsigned char>(expression[i]);
          namesSymbol = (std::isalpha(c) || c == '_' || c == '@') &&
                        (i == 0 || !std::isalnum(static_cast<unsigned char>(expression[i - 1])));
        }
        if (namesSymbol) symbolBytes += 16 + expression.size();
      }
    }
    at = end + 1;
  }
  size_t processed = 0, warnings = 0, errorBytes = 0;
  std::istringstream in(pane);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" sor feldolgozva") != std::string::npos)
      processed = std::strtoul(line.c_str(), nullptr, 10);
    if (line.rfind("Figyelem!!", 0) == 0) ++warnings;
    if (line.rfind("Hiba!!", 0) == 0) {
      // The path stands between "[Modul: " and the closing bracket.
      const size_t module = line.rfind("[Modul: ");
      const size_t path = module == std::string::npos ? 0 : line.size() - module - 9;
      errorBytes += 150 + line.size() + path;
    }
  }
  return static_cast<long>((4608 * 1024 + source.size() + 35 * std::max(lines, processed) +
                            symbolBytes + 40 * warnings + errorBytes) /
                           1024);
}

// Assembles a source of `lines` lines with both; false when one failed.
bool benchSize(int lines, int rounds, const std::string& dir, bool wholeMemory) {
  const std::string name = dir + "/bench" + std::to_string(lines) + (wholeMemory ? "w" : "");
  const std::string src = name + ".asm";
  const std::string text = generateSource(lines, wholeMemory);
  std::ofstream(src) << text;
  const std::string asmbuild = std::string(TVC_BIN_DIR) + "/asmbuild";

  const Run ours = best({asmbuild, "-o", name + ".cas", src}, rounds, name + ".pane");
  if (ours.status != 0) {
    std::printf("asmbuild failed (status %d)\n", ours.status);
    return false;
  }
  const auto size = std::filesystem::file_size(name + ".cas") - 144;
  const Run peer = best({"pasmo", src, name + ".bin"}, rounds);
  if (peer.status != 0) {
    std::printf("pasmo failed (status %d)\n", peer.status);
    return false;
  }
  // The same program from both, or the figures compare different work.
  const auto cas = base::files::readFile(name + ".cas");
  const auto bin = base::files::readFile(name + ".bin");
  if (!cas || !bin || cas->size() < 144 ||
      !std::equal(cas->begin() + 144, cas->end(), bin->begin(), bin->end())) {
    size_t differ = 0;
    if (cas && bin && cas->size() >= 144)
      for (size_t i = 0; i < bin->size() && 144 + i < cas->size(); ++i)
        differ += (*cas)[144 + i] != (*bin)[i];
    std::printf("ours and pasmo's images differ (%zu of %zu bytes, sizes %zu and %zu)\n", differ,
                bin ? bin->size() : 0, cas && cas->size() >= 144 ? cas->size() - 144 : 0,
                bin ? bin->size() : 0);
    return false;
  }
  const double oursRate = lines / ours.seconds, peerRate = lines / peer.seconds;
  std::printf("source: %d lines (%ju bytes), %ju bytes of code%s, the same bytes from both\n",
              lines, static_cast<uintmax_t>(std::filesystem::file_size(src)),
              static_cast<uintmax_t>(size), wholeMemory ? " over the whole 64 KB" : "");
  std::printf(
      "ours:  %10.0f lines/s  (%.1f ms processor, %.1f ms wall, peak %ld KB, %.0f bytes a line)\n",
      oursRate, ours.seconds * 1e3, ours.wall * 1e3, ours.maxRssKb, ours.maxRssKb * 1024.0 / lines);
  std::printf("pasmo: %10.0f lines/s  (%.1f ms processor, %.1f ms wall, peak %ld KB)\n", peerRate,
              peer.seconds * 1e3, peer.wall * 1e3, peer.maxRssKb);
  std::printf("our peak against the README's bound for this source: %ld KB of %ld KB\n",
              ours.maxRssKb,
              memoryBoundKb(text, base::files::readText(name + ".pane").value_or("")));
  // The goals are for the long source only.
  const bool goals = lines == 10 * BLOCK_LINES;
  std::printf("ratio ours/pasmo: %.2f%s, peak memory ours/pasmo: %.2f%s\n", oursRate / peerRate,
              goals ? " (goal >= 7.3)" : "", static_cast<double>(ours.maxRssKb) / peer.maxRssKb,
              goals ? " (goal: ours under 15000 KB)" : "");
  return true;
}

// A source of `calls` calls of a one-line macro.
std::string macroCalls(int calls) {
  std::string s = "\torg 0\n#macro one(x)\n\tdb x\n#endm\n";
  for (int i = 0; i < calls; ++i) s += "\tone(" + std::to_string(i & 0xFF) + ")\n";
  return s;
}

// A source whose one call expands to 2^depth lines through `depth` macros
// that each call the one below twice.
std::string macroNest(int depth) {
  std::string s = "\torg 0\n#macro m0()\n\tnop\n#endm\n";
  for (int k = 1; k <= depth; ++k) {
    const std::string below = "m" + std::to_string(k - 1) + "()";
    s += "#macro m" + std::to_string(k) + "()\n\t" + below + "\n\t" + below + "\n#endm\n";
  }
  return s + "\tm" + std::to_string(depth) + "()\n";
}

// A source of one dw line that adds `terms` ones.
std::string longSum(int terms) {
  std::string s = "\torg 0\n\tdw 1";
  for (int i = 1; i < terms; ++i) s += "+1";
  return s + "\n";
}

// A source of `routines` routines (5 bytes each: at most 13,000 fit), each with a local loop, a
// forward call of the routine at the end and a free: every free meets all those calls still
// pending.
std::string routinesWithFree(int routines) {
  std::string s = "\torg 0\n";
  for (int i = 0; i < routines; ++i)
    s += "r" + std::to_string(i) + ":\tcall last\n@l:\tdjnz @l\n\tfree\n";
  return s + "last:\tret\n";
}

// The same through a macro: the free after each expansion meets them.
std::string macroCallsWithPending(int calls) {
  std::string s = "\torg 0\n#macro wait()\nloop:\tdjnz loop\n\tcall last\n#endm\n";
  for (int i = 0; i < calls; ++i) s += "\twait()\n";
  return s + "last:\tret\n";
}

// `calls` calls of a macro whose body defines a local constant and a
// constant of its own name (each expansion's, as its labels are) and
// reserves nothing with them: every expansion's free takes its constants out.
std::string macroCallsDefiningConstants(int calls) {
  std::string s = "\torg 0\n#macro setv(x)\n@v\tequ x\nnm\tequ @v+1\n\tds nm-@v-1\n#endm\n";
  for (int i = 0; i < calls; ++i) s += "\tsetv(" + std::to_string(i & 0xFF) + ")\n";
  return s;
}

// `calls` calls of a macro whose body defines a constant of the name its
// call gives (a table of names written as calls): every expansion's free
// meets the constants of the expansions after it.
std::string macroCallsDefiningGlobalConstants(int calls) {
  std::string s = "\torg 0\n#macro defc(nm, v)\nnm\tequ v\n#endm\n";
  for (int i = 0; i < calls; ++i)
    s += "\tdefc(K" + std::to_string(i) + ", " + std::to_string(i & 0xFF) + ")\n";
  return s + "\tdb K0, K" + std::to_string(calls - 1) + "\n";
}

// A chain of `links` constants, each waiting for the next, whose last one
// names a misspelt label: the source is refused, and the report of what is
// missing follows the chain.
std::string misspeltChain(int links) {
  std::string s = "\torg 0\n";
  for (int i = 0; i < links; ++i)
    s += "c" + std::to_string(i) + "\tequ c" + std::to_string(i + 1) + "+1\n";
  return s + "c" + std::to_string(links) + "\tequ misspelt\n\tdb c0\n";
}

// Assembles two sources with our assembler, the best of `rounds` runs each;
// false (after saying which case failed) when one did not end with status.
bool assembleBoth(const char* what, const std::string (&sources)[2], int rounds,
                  const std::string& dir, Run (&runs)[2], int status = 0) {
  const std::string asmbuild = std::string(TVC_BIN_DIR) + "/asmbuild";
  for (int i = 0; i < 2; ++i) {
    const std::string name = dir + "/case" + std::to_string(i);
    std::ofstream(name + ".asm") << sources[i];
    runs[i] = best({asmbuild, "-o", name + ".cas", name + ".asm"}, rounds, "", status);
    if (runs[i].status != status) {
      std::printf("asmbuild failed on the %s (status %d)\n", what, runs[i].status);
      return false;
    }
  }
  return true;
}

// Times our assembler on two sources whose work (lines produced, terms,
// routines: the unit) differs by factor (fourfold unless given); the goal
// allows a quarter more time than the work grew. status: what asmbuild
// ends with (1 for a source it refuses).
bool benchGrowth(const char* what, const char* unit, const std::string& small,
                 const std::string& large, int smallCount, int rounds, const std::string& dir,
                 int factor = 4, int status = 0) {
  Run runs[2];
  if (!assembleBoth(what, {small, large}, rounds, dir, runs, status)) return false;
  std::printf(
      "%s: %d %s in %.1f ms, %d in %.1f ms (%.0f %s/s); %dx the %s took %.2fx the time (goal <= "
      "%g)\n",
      what, smallCount, unit, runs[0].seconds * 1e3, factor * smallCount, runs[1].seconds * 1e3,
      factor * smallCount / runs[1].seconds, unit, factor, unit, runs[1].seconds / runs[0].seconds,
      1.25 * factor);
  return true;
}

// A source whose first half writes `lines` bytes from 0000h (through calls of a one-line macro
// when viaMacro holds) and whose second half writes them again from 0000h: a warning a line of
// the second half. Without the overrun the second half's lines are comments.
std::string overwrites(int lines, bool viaMacro, bool overrun) {
  std::string s = "\torg 0\n#macro one()\n\tnop\n#endm\n";
  for (int i = 0; i < lines; ++i) s += viaMacro ? "\tone()\n" : "\tnop\n";
  const char* second = overrun ? "\t" : ";\t";
  s += std::string(second) + "org 0\n";
  for (int i = 0; i < lines; ++i) s += std::string(second) + "ld a,b\n";
  return s;
}

// Times our assembler on a source that draws `warnings` warnings of bytes
// written over and on the same source without them.
bool benchWarnings(const char* what, int warnings, bool viaMacro, int rounds,
                   const std::string& dir) {
  Run runs[2];
  if (!assembleBoth(what,
                    {overwrites(warnings, viaMacro, false), overwrites(warnings, viaMacro, true)},
                    rounds, dir, runs))
    return false;
  std::printf(
      "%s: %d lines in %.1f ms; with %d warnings of bytes written over %.1f ms (%.2fx, "
      "goal <= 5)\n",
      what, 2 * warnings + 5, runs[0].seconds * 1e3, warnings, runs[1].seconds * 1e3,
      runs[1].seconds / runs[0].seconds);
  return true;
}

// Assembles a source with our assembler and prints its peak beside the
// README's bound for it; false (after saying so) when its exit status was
// not `status` (1 for a source with errors).
bool benchBound(const char* what, const std::string& source, int rounds, const std::string& dir,
                int status = 0) {
  const std::string name = dir + "/bound";
  std::ofstream(name + ".asm") << source;
  const Run ours =
      best({std::string(TVC_BIN_DIR) + "/asmbuild", "-o", name + ".cas", name + ".asm"}, rounds,
           name + ".pane", status);
  if (ours.status != status) {
    std::printf("asmbuild failed on the %s (status %d)\n", what, ours.status);
    return false;
  }
  const long bound = memoryBoundKb(source, base::files::readText(name + ".pane").value_or(""));
  std::printf("%s (%zu bytes): peak %ld KB, the README's bound %ld KB (goal: within it)\n", what,
              source.size(), ours.maxRssKb, bound);
  return true;
}

// 240,000 lines, each with a short label of its own, whose code (a byte on
// every fourth line) spreads over the whole 64 KB.
std::string labelledLines() {
  std::string s = "\torg 0\n";
  int bytes = 0;
  for (int i = 1; i < 10 * BLOCK_LINES; ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "l%x:", i);
    const bool code = i % 4 == 0 && bytes < 0xFF00;
    s += std::string(label) + (code ? "\tld a,b\t; r " : "\t; megjegyzés ") + std::to_string(i) +
         "\n";
    bytes += code;
  }
  return s;
}

// `calls` calls of a one-line macro that places no byte: what the
// expansions themselves cost, however many there are.
std::string macroCallsWithoutBytes(int calls) {
  std::string s = "\torg 0\n#macro none(x)\n\tds x\n#endm\n";
  for (int i = 0; i < calls; ++i) s += "\tnone(0)\n";
  return s;
}

// `calls` calls of a one-line macro, each placing a value its byte cannot
// hold: a warning a call, which names the call.
std::string warningMacroCalls(int calls) {
  std::string s = "\torg 0\n#macro put(x)\n\tdb x\n#endm\n";
  for (int i = 0; i < calls; ++i) s += "\tput(" + std::to_string(256 + (i & 0xFF)) + ")\n";
  return s;
}

// 240,000 constants, each waiting for the label at the end.
std::string waitingConstants() {
  std::string s = "\torg 0\n";
  for (int i = 0; i < 10 * BLOCK_LINES; ++i)
    s += "c" + std::to_string(i) + "\tequ last+" + std::to_string(i % 100) + "\n";
  return s + "last:\tret\n";
}

// `lines` lines, each refused (an index offset out of range).
std::string refusedLines(int lines) {
  std::string s = "\torg 0\n";
  for (int i = 0; i < lines; ++i) s += "\tld a,(ix+" + std::to_string(200 + (i & 0x3F)) + ")\n";
  return s;
}

// The benchmark's source of `lines` lines with a Hungarian comment on every
// line that has none, as a user documents a program.
std::string accentedComments(int lines) {
  const std::string source = generateSource(lines);
  std::string s;
  s.reserve(source.size() * 3);
  for (size_t at = 0; at < source.size();) {
    const size_t end = source.find('\n', at);
    const std::string_view line(source.data() + at, end - at);
    s.append(line);
    if (line.find(';') == std::string_view::npos)
      s += "\t; a játékos pozíciójának frissítése, ütközésvizsgálat és pontszámítás";
    s += '\n';
    at = end + 1;
  }
  return s;
}

// A source of `calls` calls, in a branch not taken, of a macro whose incbin
// names a file that is not there (or, without `incbin`, whose body is a
// plain line): the build's input search reads the calls all the same.
std::string missingIncbinCalls(int calls, bool incbin) {
  std::string s = "\torg 0\n#macro pic(k)\n\t";
  s += incbin ? "incbin \"missing.bin\"" : "nop";
  s += "\n\tdb k\n#endm\n#ifdef NEVER\n";
  for (int i = 0; i < calls; ++i) s += "\tpic(" + std::to_string(i) + ")\n";
  return s + "#endif\n\tnop\n";
}

// Times the input search over calls of a macro whose incbin names a missing
// file, in an empty folder and in one of 5,000 files that a search for the
// name reads, against the same calls of a macro without incbin.
bool benchMissingIncbin(int rounds, const std::string& dir) {
  const std::string empty = dir + "/few", full = dir + "/many";
  std::filesystem::create_directory(empty);
  std::filesystem::create_directory(full);
  for (int i = 0; i < 5000; ++i) std::ofstream(full + "/f" + std::to_string(i) + ".dat");
  const char* what = "calls of a macro with a missing incbin";
  Run inEmpty[2], inFull[2];
  if (!assembleBoth(what, {missingIncbinCalls(10000, false), missingIncbinCalls(10000, true)},
                    rounds, empty, inEmpty) ||
      !assembleBoth(what, {missingIncbinCalls(10000, false), missingIncbinCalls(10000, true)},
                    rounds, full, inFull))
    return false;
  std::printf(
      "10000 calls in a branch not taken of a macro whose incbin names a missing file: %.1f ms "
      "(a plain body: %.1f ms, %.2fx, goal <= 3); in a folder of 5000 files %.1f ms (%.2fx, goal "
      "<= 1.5)\n",
      inEmpty[1].seconds * 1e3, inEmpty[0].seconds * 1e3, inEmpty[1].seconds / inEmpty[0].seconds,
      inFull[1].seconds * 1e3, inFull[1].seconds / inEmpty[1].seconds);
  return true;
}

// Every case; 1 when one failed.
int runAll(int rounds, const std::string& dir) {
  for (int lines : {BLOCK_LINES, 10 * BLOCK_LINES})
    if (!benchSize(lines, rounds, dir, false)) return 1;
  if (!benchSize(10 * BLOCK_LINES, rounds, dir, true)) return 1;
  if (!benchBound("a short label on each of 240,000 lines", labelledLines(), rounds, dir) ||
      !benchBound("150,000 macro calls", macroCallsWithoutBytes(150000), rounds, dir) ||
      !benchBound("60,000 macro calls with a warning each", warningMacroCalls(60000), rounds,
                  dir) ||
      !benchBound("240,000 constants waiting for a later label", waitingConstants(), rounds, dir) ||
      !benchBound("60,000 lines with an error each", refusedLines(60000), rounds, dir, 1) ||
      !benchBound("24,000 lines with Hungarian comments", accentedComments(BLOCK_LINES), rounds,
                  dir) ||
      !benchBound("240,000 lines with Hungarian comments", accentedComments(10 * BLOCK_LINES),
                  rounds, dir))
    return 1;
  if (!benchGrowth("macro calls", "lines produced", macroCalls(16000), macroCalls(64000), 16000,
                   rounds, dir) ||
      !benchGrowth("nested macros", "lines produced", macroNest(13), macroNest(15), 1 << 13, rounds,
                   dir) ||
      !benchGrowth("one long dw line", "terms", longSum(4000), longSum(16000), 4000, rounds, dir) ||
      !benchGrowth("routines ending in free", "routines", routinesWithFree(3000),
                   routinesWithFree(12000), 3000, rounds, dir) ||
      !benchGrowth("macro calls with pending calls", "calls", macroCallsWithPending(3000),
                   macroCallsWithPending(12000), 3000, rounds, dir) ||
      !benchGrowth("macro calls defining constants", "calls", macroCallsDefiningConstants(8000),
                   macroCallsDefiningConstants(80000), 8000, rounds, dir, 10) ||
      !benchGrowth("macro calls defining global constants", "calls",
                   macroCallsDefiningGlobalConstants(4000),
                   macroCallsDefiningGlobalConstants(16000), 4000, rounds, dir) ||
      !benchGrowth("a misspelt chain of constants", "links", misspeltChain(1000),
                   misspeltChain(2000), 1000, rounds, dir, 2, 1) ||
      !benchWarnings("lines written over", 50000, false, rounds, dir) ||
      !benchWarnings("macro calls written over", 50000, true, rounds, dir) ||
      !benchMissingIncbin(rounds, dir))
    return 1;
  return 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_asm [ROUNDS]\n"
    "Assembles generated sources of 24,000 and 240,000 lines with asmbuild and pasmo, the best\n"
    "of ROUNDS runs each (5 when not given), and prints lines per second, the ratio and the\n"
    "peak memory of both; then times the assembler's growth cases, 50,000 warnings of bytes\n"
    "written over against the same source without them, and 10,000 calls of a macro whose\n"
    "incbin names a missing file against calls of a macro without incbin.\n";

int main(int argc, char** argv) {
  const int rounds = bench::countAt(argc, argv, 1, 1, 5, kUsage);
  // Before any source is generated: the peaks are the programs' own.
  bench::startLauncher();
  // The sources and images of this run stay in a folder of its own.
  std::string folder = (std::filesystem::temp_directory_path() / "bench-asm-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    std::perror("bench_asm: cannot make a temporary folder");
    return 1;
  }
  const std::string dir = folder;
  const int status = runAll(rounds, dir);
  std::filesystem::remove_all(dir);
  return status;
}
