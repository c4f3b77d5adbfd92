/*
 * Builds C programs with SDCC, with the host's compiler or with one of our compilers, runs them
 * and turns each run into the bytes of the globals asked for, which can then be compared. The
 * builders write fixed file names into a scratch folder and reach the outside tools through the
 * shell, so two runs must not share a folder at the same time. A failed build or run comes back as
 * an outcome with its reason, never as an exception of its own. The seed loop joins the pieces:
 * generate, run the reference batch, run our builds, compare.
 */
#include "tests/ccomp/Differential.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/Files.h"

namespace difftest {

// Disagreement keeps a pointer to one of these elements, which stays valid because the array lives
// as long as the program.
const Build kBuilds[4] = {{libtest::Compiler::SmallC, 0},
                          {libtest::Compiler::SmallC, 1},
                          {libtest::Compiler::FastC, 0},
                          {libtest::Compiler::FastC, 1}};

const char* Build::name() const {
  if (compiler == libtest::Compiler::SmallC)
    return optimize ? "Small C --opt 1" : "Small C --opt 0";
  return optimize ? "Fast C --opt 1" : "Fast C --opt 0";
}

namespace {

// Start-up code for SDCC's images. The empty area lines fix the order in which the linker places
// the areas. The start-up zeroes _DATA, copies the initial values from _INITIALIZER to
// _INITIALIZED, and runs on into _GSFINAL, whose ret ends the call of gsinit. Both lengths are
// tested for zero first: ldir with BC = 0 would copy 64 KB.
const char kCrt0[] =
    "\t.module crt0\n"
    "\t.globl _main\n"
    "\t.globl l__DATA, s__DATA, l__INITIALIZER, s__INITIALIZER, s__INITIALIZED\n"
    "\t.area _HEADER (ABS)\n"
    "\t.org 0\n"
    "\tld sp,#0xF000\n"
    "\tcall gsinit\n"
    "\tcall _main\n"
    "done::\n"
    "\thalt\n"
    "\t.area _HOME\n"
    "\t.area _CODE\n"
    "\t.area _INITIALIZER\n"
    "\t.area _GSINIT\n"
    "\t.area _GSFINAL\n"
    "\t.area _DATA\n"
    "\t.area _INITIALIZED\n"
    "\t.area _BSEG\n"
    "\t.area _BSS\n"
    "\t.area _HEAP\n"
    "\t.area _GSINIT\n"
    "gsinit::\n"
    "\tld hl,#s__DATA\n"
    "\tld bc,#l__DATA\n"
    "zero:\n"
    "\tld a,b\n"
    "\tor a,c\n"
    "\tjr z,zeroed\n"
    "\tld (hl),#0\n"
    "\tinc hl\n"
    "\tdec bc\n"
    "\tjr zero\n"
    "zeroed:\n"
    "\tld bc,#l__INITIALIZER\n"
    "\tld a,b\n"
    "\tor a,c\n"
    "\tjr z,gsinit_next\n"
    "\tld de,#s__INITIALIZED\n"
    "\tld hl,#s__INITIALIZER\n"
    "\tldir\n"
    "gsinit_next:\n"
    "\t.area _GSFINAL\n"
    "\tret\n";

// T-states a run may take; the programs need far less.
constexpr uint64_t kBudget = 400000000;

// The bytes of `cells` from a finished run; `prefix` is the label prefix of the build.
std::vector<uint8_t> cellBytes(const libtest::Machine& m, const libtest::Program& program,
                               const std::string& prefix, const std::vector<GlobalCell>& cells) {
  std::vector<uint8_t> bytes;
  for (const auto& cell : cells) {
    // The prefix makes the C name the assembler's: a global r is "_r" in SDCC's image and "qr" in
    // ours.
    const uint16_t at = program.symbol(prefix + cell.name);
    for (int i = 0; i < cell.bytes; ++i) bytes.push_back(m.memory[uint16_t(at + i)]);
  }
  return bytes;
}

}  // namespace

bool haveSdcc() {
  // The shell's status is 0 only when all three lookups succeed, as "&&" stops at the first tool
  // not found.
  return std::system(
             "command -v sdcc >/dev/null 2>&1 && command -v sdasz80 >/dev/null 2>&1 &&"
             " command -v makebin >/dev/null 2>&1") == 0;
}

libtest::Program buildSdcc(const std::string& source, const std::string& dir) {
  libtest::Program program;
  std::ofstream(dir + "/crt0.s") << kCrt0;
  std::ofstream(dir + "/prog.c") << source;
  // crt0.rel comes first among the linked files so that its area order holds. Code from 0x200
  // leaves room for the start-up at 0, and data starts at 0x8000, below the stack's top at 0xF000.
  // Plain char is made signed because SDCC's default is unsigned. The log is written after the cd,
  // so it lands in the folder too.
  const std::string cmd = "cd '" + dir +
                          "' && (sdasz80 -o crt0.rel crt0.s"
                          " && sdcc -mz80 --no-std-crt0 --fsigned-char --code-loc 0x200"
                          " --data-loc 0x8000 crt0.rel prog.c -o prog.ihx"
                          " && makebin -s 65536 prog.ihx prog.bin) > sdcc.log 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    program.errors = 1;
    // The errors only: SDCC warns about much that is meant here.
    std::istringstream log(base::files::readText(dir + "/sdcc.log").value_or(""));
    for (std::string line; std::getline(log, line);)
      if (line.find("warning") == std::string::npos) program.errorText += line + "\n";
    return program;
  }
  const auto bin = base::files::readFile(dir + "/prog.bin");
  // The size must match exactly, since the copy below fills the fixed memory array without a check
  // of its own.
  if (!bin || bin->size() != program.memory.size()) {
    program.errors = 1;
    program.errorText = "no 64 KB image from makebin";
    return program;
  }
  std::copy(bin->begin(), bin->end(), program.memory.begin());
  std::ifstream noi(dir + "/prog.noi");
  // The linker's symbol file has lines such as "DEF _r 0x8000", which stores 32768 under "_r";
  // lines of another form are passed over.
  for (std::string line; std::getline(noi, line);) {
    std::istringstream in(line);
    std::string def, name, value;
    if (in >> def >> name >> value && def == "DEF")
      program.symbols[name] = static_cast<uint16_t>(std::stoul(value, nullptr, 16));
  }
  return program;
}

std::vector<Outcome> runReference(const std::vector<RandomProgram>& programs,
                                  const std::string& dir) {
  std::string source = kHostPrelude;
  std::string calls;
  // Each program prints its globals and then one line end, so output line k belongs to program k.
  // The k declared in the host's main is the counter that the dump texts use.
  for (size_t k = 0; k < programs.size(); ++k) {
    source += programs[k].hostSource;
    calls +=
        "  p" + std::to_string(k) + "_main();\n" + programs[k].hostDump + "  printf(\"\\n\");\n";
  }
  source += "int main(void) {\n  int k;\n" + calls + "  return 0;\n}\n";
  std::ofstream(dir + "/host.c") << source;
  std::vector<Outcome> outcomes(programs.size());
  const std::string cmd = "cd '" + dir +
                          "' && cc -O1 -w -o host host.c > host.log 2>&1"
                          " && ./host > host.out 2>> host.log";
  // One program that fails to compile or ends the process with an error spoils the whole batch:
  // every outcome then carries the same log.
  if (std::system(cmd.c_str()) != 0) {
    const std::string log = base::files::readText(dir + "/host.log").value_or("");
    for (auto& o : outcomes) o.error = "the host's build failed: " + log.substr(0, 2000);
    return outcomes;
  }
  std::ifstream out(dir + "/host.out");
  for (auto& o : outcomes) {
    std::string line;
    if (!std::getline(out, line)) {
      o.error = "the host's run ended early";
      continue;
    }
    std::istringstream bytes(line);
    for (std::string b; bytes >> b;)
      o.bytes.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
    o.ok = true;
  }
  return outcomes;
}

Outcome runSdcc(const std::string& source, const std::vector<GlobalCell>& cells,
                const std::string& dir) {
  Outcome outcome;
  // The word boundary keeps names that merely end in main, such as p0_main, from being renamed.
  // Only "main(" without a space before the parenthesis is matched.
  const std::string renamed = std::regex_replace(source, std::regex("\\bmain\\("), "p0_main(") +
                              "void main(void) { p0_main(); }\n";
  const libtest::Program image = buildSdcc(renamed, dir);
  if (image.errors) {
    outcome.error = "build failed: " + image.errorText;
    return outcome;
  }
  libtest::Machine run(image, libtest::Compiler::SmallC);
  // The run starts at address 0, in the crt0, and counts as finished on reaching its halt.
  if (!run.runTo(0, image.symbol("done"), kBudget)) {
    outcome.error = "main did not return";
    return outcome;
  }
  outcome.ok = true;
  outcome.bytes = cellBytes(run, image, "_", cells);
  return outcome;
}

Outcome runOurs(const std::string& source, const std::vector<GlobalCell>& cells,
                const Build& build) {
  Outcome outcome;
  const libtest::Program program = build.compiler == libtest::Compiler::FastC
                                       ? libtest::compileFastC(source, build.optimize, 0)
                                       : libtest::compileSmallC(source, build.optimize, 0);
  if (program.errors) {
    outcome.error = "build failed: " + program.errorText;
    return outcome;
  }
  libtest::Machine run(program, build.compiler);
  if (!run.callC("qmain", {}, kBudget)) {
    outcome.error = "main did not return";
    return outcome;
  }
  outcome.ok = true;
  outcome.bytes = cellBytes(run, program, "q", cells);
  return outcome;
}

// On success only the value is written, on failure only the error. The result is HL read as
// signed: 0xFFFA gives -6.
bool runMain(const std::string& source, const Build& build, int16_t* value, std::string* error,
             uint64_t budget) {
  const libtest::Program program = build.compiler == libtest::Compiler::FastC
                                       ? libtest::compileFastC(source, build.optimize, 0)
                                       : libtest::compileSmallC(source, build.optimize, 0);
  if (program.errors) {
    *error = "build failed: " + program.errorText;
    return false;
  }
  libtest::Machine run(program, build.compiler);
  if (!run.callC("qmain", {}, budget)) {
    *error = "main did not return";
    return false;
  }
  *value = static_cast<int16_t>(run.hl());
  return true;
}

// A failed reference is reported before a failure of ours. When both are ok, each must hold the
// bytes of all the cells, in the cells' order.
std::string difference(const std::vector<GlobalCell>& cells, const Outcome& ours,
                       const Outcome& reference) {
  if (!reference.ok) return "reference: " + reference.error;
  if (!ours.ok) return ours.error;
  size_t at = 0;
  for (const auto& cell : cells) {
    for (int i = 0; i < cell.bytes; ++i, ++at) {
      if (ours.bytes[at] == reference.bytes[at]) continue;
      // A word cell is shown as the word.
      if (cell.bytes == 2) {
        // Steps back to the word's low byte, even if only the high one differs: at = 5 with i = 1
        // gives w = 4. Bytes 0x2C, 0x01 read as 300.
        const size_t w = at - i;
        const int16_t a = int16_t(ours.bytes[w] | ours.bytes[w + 1] << 8);
        const int16_t b = int16_t(reference.bytes[w] | reference.bytes[w + 1] << 8);
        return cell.name + " = " + std::to_string(a) + ", reference " + std::to_string(b);
      }
      return cell.name + "[byte " + std::to_string(i) + "] = " + std::to_string(ours.bytes[at]) +
             ", reference " + std::to_string(reference.bytes[at]);
    }
  }
  return "";
}

void runSeeds(uint32_t first, int count, const std::string& scratchDir,
              const std::function<void(const Disagreement&)>& found,
              const std::function<void(int)>& progress, ProgramGenerator generate,
              bool smallCOnly) {
  // Programs per host build: one run of the host compiler costs far more than one of ours.
  constexpr int kBatch = 100;
  for (int done = 0; done < count;) {
    // The last batch may be smaller: a count of 250 runs as 100, 100 and 50.
    const int n = std::min(kBatch, count - done);
    std::vector<RandomProgram> prefixed;
    for (int k = 0; k < n; ++k) {
      // The number is the index within the batch, not the seed, because the reference's main calls
      // p0_main, p1_main and so on by position.
      const std::string prefix = "p" + std::to_string(k) + "_";
      prefixed.push_back(generate(first + done + k, prefix, prefix + "main"));
    }
    const std::vector<Outcome> reference = runReference(prefixed, scratchDir);
    for (int k = 0; k < n; ++k) {
      // The same seed is generated again without a prefix; the comparison relies on the generator
      // giving the same program both times, names aside.
      const RandomProgram program = generate(first + done + k, "", "main");
      for (const Build& build : kBuilds) {
        if (smallCOnly && build.compiler != libtest::Compiler::SmallC) continue;
        const std::string what = difference(
            program.globals, runOurs(program.source, program.globals, build), reference[k]);
        // When the reference failed, this reports the program once for each build tried.
        if (!what.empty()) found({program.seed, &build, what});
      }
    }
    done += n;
    if (progress) progress(done);
  }
}

}  // namespace difftest
