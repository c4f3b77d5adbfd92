// An editor line (UTF-8) in the CP1250 form that the assembler's formatter
// and clock-cycle view work on, with the characters that form cannot hold
// kept aside. Each such character (one outside Windows-1250, a NUL or another
// control character but the tab) stands in the CP1250 form as one stand-in
// byte the line does not otherwise hold, and comes back in its place when the
// worked line becomes editor text again: re-laying a line never changes what
// its comments and strings say.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/StringList.h"

namespace ide {

class Cp1250Form {
 public:
  explicit Cp1250Form(std::string utf8);

  // The line as the assembler reads it, with the stand-ins.
  const std::string& text() const { return cp1250_; }
  const std::string& original() const { return utf8_; }

  // The editor text of a line made from text(): the kept characters back in
  // the stand-ins' places, in order. The original line when the stand-ins no
  // longer match the kept characters one for one.
  std::string editorText(std::string_view worked) const;

 private:
  std::string utf8_;
  std::string cp1250_;
  std::vector<std::string> kept_;  // UTF-8, in line order
  char standIn_ = 0;               // 0: no byte was free, the line stays as typed
};

// The CP1250 forms of lines, one a line.
base::StringList Cp1250Lines(const std::vector<Cp1250Form>& lines);
// The editor text of each worked line (as many as lines).
std::vector<std::string> EditorTexts(const std::vector<Cp1250Form>& lines,
                                     const base::StringList& worked);

}  // namespace ide
