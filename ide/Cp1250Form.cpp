#include "ide/Cp1250Form.h"

#include <algorithm>

#include "base/Text.h"

namespace ide {
namespace {

// The five codes Windows-1250 leaves unassigned: no letter, digit, blank or
// punctuation the formatter looks at.
constexpr char kStandIns[] = {'\x81', '\x83', '\x88', '\x90', '\x98'};

// A character the CP1250 form holds as itself: one byte that reads back as
// the same character, and no control character but the tab.
bool heldAsItself(const std::string& utf8Char, const std::string& cp1250) {
  if (cp1250.size() != 1 || base::text::cp1250ToUtf8(cp1250) != utf8Char) return false;
  const auto c = static_cast<unsigned char>(cp1250[0]);
  return c == '\t' || (c >= 0x20 && c != 0x7F);
}

}  // namespace

Cp1250Form::Cp1250Form(std::string utf8) : utf8_(std::move(utf8)) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < utf8_.size();) {
    // A byte of no well-formed sequence is a character of its own.
    char32_t code = 0;
    const size_t n = std::max<size_t>(base::text::decodeUtf8At(utf8_, i, code), 1);
    chars.push_back(utf8_.substr(i, n));
    i += n;
  }
  std::string held;
  std::vector<bool> kept;
  for (const std::string& c : chars) {
    const std::string b = base::text::utf8ToCp1250(c);
    kept.push_back(!heldAsItself(c, b));
    held += kept.back() ? "" : b;
  }
  for (char s : kStandIns)
    if (held.find(s) == std::string::npos) {
      standIn_ = s;
      break;
    }
  for (size_t i = 0; i < chars.size(); ++i) {
    if (!kept[i]) {
      cp1250_ += base::text::utf8ToCp1250(chars[i]);
    } else {
      kept_.push_back(chars[i]);
      cp1250_ += standIn_ ? standIn_ : '?';
    }
  }
}

std::string Cp1250Form::editorText(std::string_view worked) const {
  if (kept_.empty()) return base::text::cp1250ToUtf8(worked);
  if (!standIn_) return utf8_;
  std::string out;
  size_t next = 0;
  for (char c : worked) {
    if (c != standIn_) {
      out += base::text::cp1250ToUtf8(std::string_view(&c, 1));
    } else if (next < kept_.size()) {
      out += kept_[next++];
    } else {
      return utf8_;
    }
  }
  return next == kept_.size() ? out : utf8_;
}

base::StringList Cp1250Lines(const std::vector<Cp1250Form>& lines) {
  base::StringList out;
  for (const Cp1250Form& line : lines) out.add(line.text());
  return out;
}

std::vector<std::string> EditorTexts(const std::vector<Cp1250Form>& lines,
                                     const base::StringList& worked) {
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int at = static_cast<int>(i);
    out.push_back(at < worked.count() ? lines[i].editorText(worked[at]) : lines[i].original());
  }
  return out;
}

}  // namespace ide
