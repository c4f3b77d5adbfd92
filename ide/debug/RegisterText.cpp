#include "ide/debug/RegisterText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace ide::debug {
namespace {

std::string trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The panel's text while it is filled: the template's text, cut into the
// parts still open to placeholders and the values already put in. A value is
// never searched again, so whatever a report holds, each item costs one pass
// over the template's own text and the result grows by the values alone.
class FilledTemplate {
 public:
  explicit FilledTemplate(std::string_view text) : parts_{{std::string(text), false}} {}

  // Replaces every occurrence of what in the template's text by with, or only
  // the first one.
  void replace(std::string_view what, std::string_view with, bool all = true) {
    if (what.empty()) return;
    for (size_t i = 0; i < parts_.size(); ++i) {
      if (parts_[i].filled) continue;
      const size_t at = parts_[i].text.find(what);
      if (at == std::string::npos) continue;
      std::string rest = parts_[i].text.substr(at + what.size());
      parts_[i].text.resize(at);
      parts_.insert(parts_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    {{std::string(with), true}, {std::move(rest), false}});
      if (!all) return;
      ++i;  // on with the rest of this part
    }
  }

  std::string text() const {
    std::string out;
    for (const Part& p : parts_) out += p.text;
    return out;
  }

 private:
  struct Part {
    std::string text;
    bool filled;
  };
  std::vector<Part> parts_;
};

unsigned hexValue(std::string_view text) {
  unsigned value = 0;
  for (char c : text) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : std::isxdigit(static_cast<unsigned char>(c))
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : -1;
    if (digit < 0) return 0;  // an unreadable value counts as zero
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value & 0xFFFF;
}

std::string hex2(unsigned value) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
  return buffer;
}

}  // namespace

const char* const DebugRegisterTemplate =
    " S Z Y H X P N C   Mem. pages:  \r\n"
    " 0 0 0 0 0 0 0 0   :PG0,:PG1,:PG2,:PG3\r\n"
    "\r\n"
    " PC  :PC:   SP  :SP:  (:MINSP:)\r\n"
    "\r\n"
    " AF  :AF:   AF' :AF'  :UNDERVID:\r\n"
    " BC  :BC:   BC' :BC'  (BC) :B \r\n"
    " DE  :DE:   DE' :DE'  (DE) :D\r\n"
    " HL  :HL:   HL' :HL'  (HL) :H\r\n"
    "\r\n"
    " IX  :IX:   IY  :IY:\r\n"
    "\r\n"
    "  I  :I   R  :R";

std::string PageNames(uint8_t p, int page) {
  switch (page) {
    case 0: {
      static const char* const names[] = {"SYS", "CART", "U0", "U3"};
      return names[(p & 0x18) >> 3];
    }
    case 1:
      return (p & 0x04) ? "VID" : "U1";
    case 2:
      return (p & 0x20) ? "U2" : "VID";
    default: {
      static const char* const names[] = {"CART", "SYS", "U3", "EXT"};
      return names[(p & 0xC0) >> 6];
    }
  }
}

std::string EmptyRegisters(std::string_view templateText) {
  std::string text(templateText);
  // A field is a colon and the capitals, digits and quote of its name, with
  // the closing colon some have; the flags' digits are one field too.
  const auto nameChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'';
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':' || i + 1 >= text.size() || !nameChar(text[i + 1])) continue;
    size_t end = i + 1;
    while (end < text.size() && nameChar(text[end])) ++end;
    if (end < text.size() && text[end] == ':') ++end;
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(i),
              text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    i = end - 1;
  }
  const std::string flags = "0 0 0 0 0 0 0 0";
  if (const size_t at = text.find(flags); at != std::string::npos)
    text.replace(at, flags.size(), std::string(flags.size(), ' '));
  return text;
}

std::string FormatRegisters(std::string_view templateText, std::string_view report,
                            std::span<const uint8_t> mirror) {
  FilledTemplate text(templateText);
  unsigned f = 0, bc = 0, de = 0, hl = 0, p = 0;
  bool haveAf = false, haveBc = false, haveDe = false, haveHl = false;
  size_t start = 0;
  while (start <= report.size()) {
    size_t comma = report.find(',', start);
    if (comma == std::string_view::npos) comma = report.size();
    const std::string item = trim(report.substr(start, comma - start));
    start = comma + 1;
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = item.substr(0, colon);
    const std::string value = item.substr(colon + 1);
    const std::string lowKey = lower(key);
    if (lowKey == "af" && !haveAf) {
      haveAf = true;
      f = value.size() >= 4 ? hexValue(std::string_view(value).substr(2, 2)) : 0;
    } else if (lowKey == "bc" && !haveBc) {
      haveBc = true;
      bc = hexValue(std::string_view(value).substr(0, 4));
    } else if (lowKey == "de" && !haveDe) {
      haveDe = true;
      de = hexValue(std::string_view(value).substr(0, 4));
    } else if (lowKey == "hl" && !haveHl) {
      haveHl = true;
      hl = hexValue(std::string_view(value).substr(0, 4));
    } else if (lowKey == "p") {
      std::string number = value.substr(0, lower(value).find("mem"));
      std::erase(number, ' ');
      p = 0;
      bool digits = !number.empty();
      for (char c : number) digits = digits && std::isdigit(static_cast<unsigned char>(c));
      if (digits && number.size() <= 9) p = static_cast<unsigned>(std::stoul(number)) & 0xFF;
    }
    std::string placeholder = ":" + key;
    if (placeholder != ":I" && placeholder != ":R" && !key.ends_with('\'')) placeholder += ':';
    if (placeholder == ":UNDERVID:")
      text.replace(placeholder, value == "1" ? "##" : "");
    else
      text.replace(placeholder, "$" + value);
  }

  std::string flags;
  for (int bit = 7; bit >= 0; --bit) {
    flags += (f >> bit) & 1 ? 'X' : '.';
    if (bit) flags += ' ';
  }
  text.replace("0 0 0 0 0 0 0 0", flags, false);

  auto byteAt = [&](unsigned address) -> unsigned {
    return address < mirror.size() ? mirror[address] : 0;
  };
  text.replace(":B", "$" + hex2(byteAt(bc)));
  text.replace(":D", "$" + hex2(byteAt(de)));
  text.replace(":H", "$" + hex2(byteAt(hl)));
  for (int page = 0; page < 4; ++page)
    text.replace(":PG" + std::to_string(page), PageNames(static_cast<uint8_t>(p), page));
  return text.text();
}

}  // namespace ide::debug
