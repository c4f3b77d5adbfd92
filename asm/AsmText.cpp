// The line normaliser, the text functions every stage uses, the data-item
// splitter and string forms, and the byte emitters.
#include "asm/AsmUtil.h"
#include "asm/z80asm.h"
#include "base/TargetCharset.h"
#include "base/Text.h"

using namespace asmtext;

using base::text::msg;

int z80asm::CommentPos(std::string_view text) {
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == ';') {
      return static_cast<int>(i) + 1;
    } else if (isQuote(c) && !afApostrophe(text, i)) {
      quote = c;
    }
  }
  return 0;
}

bool z80asm::BracketsBalanced(std::string_view text, char open, char close) {
  int nOpen = 0, nClose = 0;
  // A quote ends at its own character: "Don't" and '"' are whole texts.
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (isQuote(c) && !afApostrophe(text, i)) {
      quote = c;
      continue;
    }
    if (c == open)
      ++nOpen;
    else if (c == close)
      ++nClose;
  }
  if (open == close) return nOpen % 2 == 0;
  return nOpen == nClose;
}

char z80asm::OpenQuoteChar(std::string_view text) {
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c) && !afApostrophe(text, i)) {
      quote = c;
    }
  }
  return quote;
}

std::string z80asm::CollapseBlanks(std::string_view text) {
  // Written through a pointer into a buffer of the input's length: every
  // source line passes here, and the result is never longer.
  std::string out(text.size(), '\0');
  char* const begin = out.data();
  char* o = begin;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // A quote ends at its own character: the blanks of "Don't  go" stay.
  char quote = 0;
  bool parenSeen = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c) && !afApostrophe(text, i)) {
      quote = c;
    } else {
      if (c == ' ' || c == '\t') {
        // Inside parentheses blanks go, unless they part two values ("(1 2)"),
        // which must not be read as one.
        if (parenSeen && o != begin && (isWordChar(o[-1]) || o[-1] == '$')) {
          size_t next = i + 1;
          while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
          if (next < text.size() && (isWordChar(text[next]) || text[next] == '$')) {
            *o++ = ' ';
            i = next - 1;
          }
          continue;
        }
        if (parenSeen || (o != begin && o[-1] == ' ')) continue;
        *o++ = ' ';
        continue;
      }
      if (c == '(') parenSeen = true;
    }
    *o++ = c;
  }
  if (o != begin && o[-1] == ' ') --o;
  out.resize(static_cast<size_t>(o - begin));
  return out;
}

std::string z80asm::RemoveBlanksOutsideQuotes(std::string_view text) {
  // Quotes only decide which blanks stay; a text without blanks stays whole.
  bool blanks = false;
  for (const char c : text)
    if (c == ' ' || c == '\t') {
      blanks = true;
      break;
    }
  if (!blanks) return std::string(text);
  std::string out;
  out.reserve(text.size());
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
      continue;
    }
    if (c == ' ' || c == '\t') continue;
    if (isQuote(c) && !afApostrophe(text, i)) quote = c;
    out += c;
  }
  return out;
}

std::string z80asm::NormaliseLine(const std::string& line, int lineIndex, bool singleLine) {
  const int cp = CommentPos(line);
  const std::string_view all = line;
  return NormaliseCode(line, cp > 0 ? all.substr(0, static_cast<size_t>(cp - 1)) : all, lineIndex,
                       singleLine);
}

std::string z80asm::NormaliseCode(std::string_view line, std::string_view rest, int lineIndex,
                                  bool singleLine) {
  std::vector<std::pair<AsmError, std::string>> errors;  // with the word each names
  // A clock-cycle annotation "[...]" only leads a line; a "[" elsewhere (in a
  // string, say) is left alone.
  const size_t lead = rest.find_first_not_of(" \t");
  if (lead != std::string::npos && rest[lead] == '[') {
    if (!BracketsBalanced(rest, '[', ']')) errors.push_back({AsmError::MissingSquareBracket, ""});
    const size_t close = rest.find(']');
    if (close != std::string::npos) rest.remove_prefix(close + 1);
  }
  if (!BracketsBalanced(rest, '(', ')')) errors.push_back({AsmError::MissingParen, ""});
  if (const char q = OpenQuoteChar(rest))
    errors.push_back({AsmError::MissingQuote, std::string(1, q)});
  if (!errors.empty()) {
    if (!singleLine) {
      for (const auto& [error, word] : errors) ReportError(error, lineIndex, {word});
    } else if (OnError) {
      OnError(AsmErrorMessage(errors.back().first, {errors.back().second}));
    }
    return std::string(line);
  }
  return CollapseBlanks(trimmedView(rest));
}

std::string z80asm::StripParentheses(const std::string& text, int line) {
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
    return text.substr(1, text.size() - 2);
  ReportError(AsmError::MissingParens, line);
  return text;
}

std::string z80asm::StripDelimiters(const std::string& text, char delimiter) {
  if (text.size() >= 2 && text.front() == delimiter && text.back() == delimiter)
    return text.substr(1, text.size() - 2);
  return text;
}

std::string z80asm::NextDataItem(std::string& rest) {
  const auto trimStart = [](std::string& s) {
    size_t k = 0;
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
    s.erase(0, k);
  };
  trimStart(rest);
  if (rest.empty()) return "";
  size_t end = 0;  // of the item
  if (isQuote(rest[0])) {
    // A string runs to its closing quote; a doubled quote inside it is one
    // quote character.
    size_t close = rest.find(rest[0], 1);
    while (close != std::string::npos && close + 1 < rest.size() && rest[close + 1] == rest[0])
      close = rest.find(rest[0], close + 2);
    if (close == std::string::npos) {
      rest.clear();
      return "#HIBA#";
    }
    end = close + 1;
    while (end < rest.size() && (rest[end] == ' ' || rest[end] == '\t')) ++end;
    if (end == rest.size() || rest[end] == ',') {
      std::string item = rest.substr(0, close + 1);
      rest.erase(0, end == rest.size() ? end : end + 1);
      trimStart(rest);
      return item;
    }
    // Something follows the string: the item is an expression ('a'+1).
  }
  // An expression runs to the next comma outside quotes.
  char quote = 0;
  for (; end < rest.size() && (quote || rest[end] != ','); ++end)
    if (quote ? rest[end] == quote : isQuote(rest[end])) quote = quote ? 0 : rest[end];
  std::string item = rest.substr(0, end);
  rest = end < rest.size() ? rest.substr(end + 1) : "";
  trimStart(rest);
  // Blanks go, unless they part two values with no operator between them
  // ("1 2"): such an item is no expression.
  std::string clean;
  const auto valueEnd = [](char c) { return isWordChar(c) || isQuote(c) || c == '$' || c == ')'; };
  const auto valueStart = [](char c) { return isWordChar(c) || isQuote(c) || c == '$'; };
  for (size_t i = 0; i < item.size(); ++i) {
    const char c = item[i];
    if (c != ' ' && c != '\t') {
      clean += c;
      continue;
    }
    size_t next = i;
    while (next < item.size() && (item[next] == ' ' || item[next] == '\t')) ++next;
    if (!clean.empty() && next < item.size() && valueEnd(clean.back()) && valueStart(item[next]))
      return "#HIBA#";
    i = next - 1;
  }
  return clean;
}

bool z80asm::EmitString(const std::string& operand, bool lengthFirst, int line) {
  if (operand.empty() || !isQuote(operand[0])) {
    ReportError(AsmError::MissingStringQuotes, line);
    return true;
  }
  if (operand.size() < 2 || operand.back() != operand.front()) {
    ReportError(AsmError::MissingQuote, line, {operand.substr(0, 1)});
    return true;
  }
  // A doubled quote inside is one quote character, as in db; a lone one
  // ends the string before its end.
  const char quote = operand.front();
  std::string inner;
  for (size_t k = 1; k + 1 < operand.size(); ++k) {
    if (operand[k] != quote) {
      inner += operand[k];
    } else if (k + 2 < operand.size() && operand[k + 1] == quote) {
      inner += quote;
      ++k;
    } else {
      ReportError(AsmError::MissingStringQuotes, line);
      return true;
    }
  }
  if (line >= 0 && line < Rows.count()) Rows.setAddress(line, Address);
  if (lengthFirst) {
    // The length byte of a longer string would count it modulo 256.
    WarnUnlessFits(static_cast<int32_t>(inner.size()), 8, "pstr", line);
    EmitByte(static_cast<int>(inner.size()));
  }
  for (char c : inner) EmitByte(TargetChar(static_cast<uint8_t>(c)));
  if (!lengthFirst) EmitByte(0);
  return false;
}

uint8_t z80asm::TargetChar(uint8_t c) { return base::text::cp1250ToTarget(c); }

std::string z80asm::TargetCharString(const std::string& text) {
  return base::text::cp1250ToTargetString(text);
}

void z80asm::EmitByte(int value) {
  if (OpenBlockStart != 0 && BlockFull) {
    // A memory block ends at FFFFh: its bytes do not wrap to 0000h, where
    // the system's own memory lies.
    if (BlockOverrunLine != CurrentLine) ReportError(AsmError::BlockPastMemoryEnd, CurrentLine);
    BlockOverrunLine = CurrentLine;
    PastMemoryEnd = true;
    return;
  }
  Memory[Address] = static_cast<uint8_t>(value);
  NoteByteWritten(Address);
  if (Address == 0xFFFF && OpenBlockStart == 0 && !Wrapped) {
    Wrapped = true;
    WrapLine = CurrentLine;
  }
  if (Address == 0xFFFF && OpenBlockStart != 0) BlockFull = true;
  PastMemoryEnd = Address == 0xFFFF;
  Address = static_cast<uint16_t>(Address + 1);
}

void z80asm::EmitWord(int value) {
  EmitByte(value & 0xFF);
  EmitByte((value >> 8) & 0xFF);
}

void z80asm::PatchByte(uint16_t address, int value) {
  Memory[address] = static_cast<uint8_t>(value);
}

void z80asm::PatchWord(uint16_t address, int value) {
  Memory[address] = static_cast<uint8_t>(value);
  Memory[static_cast<uint16_t>(address + 1)] = static_cast<uint8_t>(value >> 8);
}

int z80asm::EmitOpcode(uint8_t opcode) {
  int n = 0;
  if (IndexPrefix != 0) {
    EmitByte(IndexPrefix);
    ++n;
    if (Displacement < 0x100) {
      if (CbGroup) {
        EmitByte(0xCB);
        EmitByte(Displacement);
        EmitByte(opcode);
      } else {
        EmitByte(opcode);
        EmitByte(Displacement);
      }
      return n + (CbGroup ? 3 : 2);
    }
  }
  if (CbGroup) {
    EmitByte(0xCB);
    ++n;
  }
  EmitByte(opcode);
  return n + 1;
}
