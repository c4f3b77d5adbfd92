// Helpers for the assembler tests: assemble a few lines and read the bytes.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "asm/z80asm.h"
#include "base/OutputLog.h"
#include "base/Text.h"

namespace tvc::test {

// Lines are written in UTF-8 here and handed to the assembler in CP1250.
inline base::StringList cpLines(const std::vector<std::string>& utf8Lines) {
  base::StringList out;
  for (const auto& l : utf8Lines) out.add(base::text::utf8ToCp1250(l));
  return out;
}

inline std::unique_ptr<z80asm> assemble(const std::vector<std::string>& utf8Lines,
                                        const std::string& file = "/tmp/test.zq80asm") {
  auto a = std::make_unique<z80asm>();
  a->Assemble(cpLines(utf8Lines), file);
  return a;
}

// The bytes from the origin up to the location counter.
inline std::vector<uint8_t> bytesOf(const z80asm& a) { return a.ProgramBytes(); }

inline std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  return std::vector<uint8_t>(v.begin(), v.end());
}

// The last error of the run, none when there was none (or when the
// expression evaluator reported it).
inline std::optional<AsmError> lastError(const z80asm& a) {
  return a.ErrorList.empty() ? std::nullopt : a.ErrorList.back().Error;
}

// Whether the run reported the error.
inline bool hasError(const z80asm& a, AsmError error) {
  for (const auto& e : a.ErrorList)
    if (e.Error == error) return true;
  return false;
}

// Every error text of the run, UTF-8, one a line.
inline std::string errorsOf(const z80asm& a) {
  std::string out;
  for (const auto& e : a.ErrorList) out += base::text::cp1250ToUtf8(e.Text) + "\n";
  return out;
}

// The source line number a pane line names after "[Sor: ", -1 for none.
inline int sourceLineNamed(const std::string& paneLine) {
  const size_t at = paneLine.find("[Sor: ");
  return at == std::string::npos ? -1 : std::atoi(paneLine.c_str() + at + 6);
}

// A run with its output pane recorded: the errors and the warnings it shows
// (UTF-8), and the source lines that got either.
struct PaneRun {
  std::unique_ptr<z80asm> assembler;
  std::vector<std::string> errors, warnings;
  std::set<int> messageLines() const {
    std::set<int> out;
    for (const auto* list : {&errors, &warnings})
      for (const auto& l : *list) out.insert(sourceLineNamed(l));
    return out;
  }
};

inline PaneRun assembleWithPane(const std::vector<std::string>& utf8Lines,
                                const std::string& file = "/tmp/test.zq80asm") {
  base::RecordingOutputLog log;
  PaneRun r;
  r.assembler = std::make_unique<z80asm>();
  r.assembler->OutputLog = &log;
  r.assembler->Assemble(cpLines(utf8Lines), file);
  r.assembler->OutputLog = nullptr;
  for (const auto& l : log.lines) {
    if (l.text.rfind("Hiba!!  ", 0) == 0) r.errors.push_back(l.text);
    if (l.text.rfind("Figyelem!!  ", 0) == 0) r.warnings.push_back(l.text);
  }
  return r;
}

}  // namespace tvc::test
