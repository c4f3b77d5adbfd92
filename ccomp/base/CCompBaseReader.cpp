// The reading side of the compiler base: streams, the line reader with its
// preprocessor, the character scanner and literals.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/TargetCharset.h"
#include "base/Text.h"
#include "ccomp/base/CCompBase.h"

namespace ccomp {

// Without a linker there is no section to write to: CurrentSection stays null, and
// EmitInstruction, EmitText, InsertLine and EchoSourceLine then return without writing.
CCompBase::CCompBase(AutoLinker* linker, base::OutputLog* log)
    : Linker(linker),
      Log(log),
      CurrentSection(linker ? &linker->Main : nullptr),
      CurrentStream(&SourceStream) {}

CCompBase::~CCompBase() = default;

// These bodies know no macros: the empty text makes ReadLine keep a name as it is written, and the
// value 0 makes NextActiveLine skip an "#ifdef" block and read an "#ifndef" one.
std::string CCompBase::GetMacroText(const std::string&) { return {}; }
void CCompBase::DefineMacro() {}
void CCompBase::UndefineMacro() {}
int CCompBase::GetMacroValue(const std::string&) { return 0; }

void CCompBase::ReleaseBuffers() {
  OutputList.clear();
  SourceStream.clear();
  IncludeStream.clear();
  StructNames.clear();
  LiteralPool.clear();
  Loops.clear();
  Cases.clear();
}

// Bytes are appended but the position goes back to 0, so the stream is read from its first byte
// again. Text for a stream therefore has to be added before its reading begins.
void CCompBase::AddSource(std::string_view text, bool include) {
  SourceText& s = include ? IncludeStream : SourceStream;
  s.Bytes.append(text);
  s.Pos = 0;
}

// Rewinds the source without dropping its bytes, so the same text can be compiled again;
// ReleaseBuffers is what empties it. The findings of NoteOriginalText are kept too, and only their
// cursor and the line count they are matched against start over, which must happen together.
void CCompBase::ResetState() {
  HeapUsed = 0;
  MblockOpen = 0;
  HeapEndLine = -1;
  ErrorCount = 0;
  Stop = false;
  Stopped = false;
  InFunction = false;
  EchoEnabled = true;
  skippedBlockEnd_ = nullptr;
  FunctionLine = 0;
  IfLevel = SkipLevel = LabelCounter = LiteralLabel = 0;
  BlockLevel = 0;
  depth_ = 0;
  StackLevel = 0;
  DeclaredLocals = -1;
  InSwitch = false;
  DefaultLabel = 0;
  LineNumber = 0;
  sourceLinesRead_ = 0;
  nextLossyLiteral_ = 0;
  Loops.clear();
  LiteralPool.clear();
  rawInBlockComment_ = false;
  DeferredFront.clear();
  DeferredBack.clear();
  SourceStream.Pos = 0;
  CurrentStream = &SourceStream;
  ClearLine();
}

// Returns -1 at the end of the current stream. Only the end of SourceStream sets Stop, since after
// an include the source goes on. In a CR LF pair the CR is dropped and the 10 returned, so
// ReadRawLine has one line end to test for.
int CCompBase::ReadSourceByte() {
  SourceText& s = *CurrentStream;
  if (s.Pos >= s.Bytes.size()) {
    if (CurrentStream == &SourceStream) Stop = true;
    return -1;
  }
  int c = static_cast<unsigned char>(s.Bytes[s.Pos++]);
  if (c == 13 && s.Pos < s.Bytes.size()) c = static_cast<unsigned char>(s.Bytes[s.Pos++]);
  return c;
}

// Cuts Line at a "//" that stands outside quotes and block comments: `s = "a//b"; // c` keeps
// everything up to the second "//". An open block comment is remembered in rawInBlockComment_ for
// the next line, while an open quote is forgotten at the line's end.
void CCompBase::cutLineComment() {
  char quote = 0;
  // Assembly lines of "#asm" blocks know no block comments.
  if (!EchoEnabled) rawInBlockComment_ = false;
  bool inComment = rawInBlockComment_;
  for (int i = 0; Line[i]; ++i) {
    const char c = Line[i];
    if (inComment) {
      if (c == '*' && Line[i + 1] == '/') {
        inComment = false;
        ++i;
      }
    } else if (quote) {
      // The character after a backslash is stepped over, so an escaped quote does not close the
      // literal.
      if (c == '\\' && Line[i + 1])
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '/' && Line[i + 1] == '*' && EchoEnabled) {
      inComment = true;
      ++i;
    } else if (c == '/' && Line[i + 1] == '/') {
      Line[i] = 0;
      break;
    }
  }
  rawInBlockComment_ = inComment;
}

// Takes the text as UTF-8 and notes, for each line, the first character inside a literal that has
// no CP1250 form, as a pair of line number and code point. The pairs come out in ascending line
// order, which warnLossyLiteral relies on.
void CCompBase::NoteOriginalText(std::string_view text) {
  lossyLiterals_.clear();
  nextLossyLiteral_ = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool blockComment = false;
  int line = 1;
  // Lines end at CR LF, LF or a lone CR, as the source's lines do.
  for (size_t start = 0; start < text.size(); ++line) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = text.substr(start, end - start);
    // At the end of the text `end` equals the size, where compare is still allowed and finds no CR
    // LF; `start` then passes the size and the loop ends.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    char quote = 0;
    for (size_t i = 0; i < l.size();) {
      const char c = l[i];
      char32_t cp = 0;
      const size_t n = base::text::utf8CharAt(l, i, cp);
      if (blockComment) {
        if (l.compare(i, 2, "*/") == 0) blockComment = false, ++i;
      } else if (quote) {
        if (c == '\\') {
          char32_t escaped = 0;
          // An escaped character is passed by its whole UTF-8 length, so the scan does not resume
          // in the middle of a multi-byte character.
          i += 1 + (i + 1 < l.size() ? base::text::utf8CharAt(l, i + 1, escaped) : 0);
          continue;
        }
        if (c == quote) {
          quote = 0;
        } else if (base::text::lacksCp1250Form(l.substr(i, n))) {
          lossyLiterals_.emplace_back(line, static_cast<uint32_t>(cp));
          break;
        }
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (l.compare(i, 2, "//") == 0) {
        break;
      } else if (l.compare(i, 2, "/*") == 0) {
        blockComment = true;
        ++i;
      }
      i += n;
    }
  }
}

// The cursor only moves forward, so the line numbers have to come in ascending order. A line with
// nothing noted leaves the cursor where the next noted line will find it.
void CCompBase::warnLossyLiteral(int sourceLine) {
  while (nextLossyLiteral_ < lossyLiterals_.size() &&
         lossyLiterals_[nextLossyLiteral_].first < sourceLine)
    ++nextLossyLiteral_;
  if (nextLossyLiteral_ >= lossyLiterals_.size() ||
      lossyLiterals_[nextLossyLiteral_].first != sourceLine)
    return;
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", lossyLiterals_[nextLossyLiteral_].second);
  Warning(std::string("figyelmeztetés: Windows-1250-ben nem ábrázolható karakter a szövegben (") +
          code + "), a helyére '?' kerül");
}

// Fills Line with the next physical line that has at least one byte, and returns false only once
// Stop is set. A last line without a line end still returns true although reading it has set Stop;
// the call after it returns false. Line may be empty on success, when a "//" comment was all it
// held.
bool CCompBase::ReadRawLine() {
  for (;;) {
    // A stop request ends the input here, as the end of the source does.
    if (StopRequested()) Stop = Stopped = true;
    if (Stop) return false;
    // Chosen anew for each line: as long as IncludeStream holds text it goes first, and the source
    // resumes at its next line once the include is cleared below.
    CurrentStream = IncludeStream.empty() ? &SourceStream : &IncludeStream;
    int len = 0;
    int read = 0;
    int c = 0;
    bool tooLong = false;
    for (;;) {
      c = ReadSourceByte();
      if (c == -1 || c == 10) break;
      ++read;
      // One place is kept for the closing zero. Reading goes on past the limit so that the next
      // call starts at a real line beginning and not in the rest of this one.
      if (len >= kLineSize - 1) {
        tooLong = true;  // the rest of the physical line is dropped below
        continue;
      }
      Line[len++] = static_cast<char>(c);
    }
    Line[len] = 0;
    // An end of stream with nothing read is not a line, so a text ending in a line end does not
    // count one more. LineNumber advances for both streams, but sourceLinesRead_ for the source
    // alone, because the lines NoteOriginalText noted are matched against it.
    if (c != -1 || read > 0) {
      ++LineNumber;
      if (CurrentStream == &SourceStream) warnLossyLiteral(++sourceLinesRead_);
    }
    LinePos = 0;
    if (tooLong) Error("A sor túl hosszú!");
    // Done before the echo, so the source line copied into the assembly output carries no "//"
    // comment.
    cutLineComment();
    if (c == -1 && CurrentStream == &IncludeStream) IncludeStream.clear();
    if (read == 0) {
      if (c == -1 && Stop) return false;
      continue;  // an empty physical line
    }
    if (EchoEnabled) EchoSourceLine();
    LinePos = 0;
    return true;
  }
}

std::string CCompBase::directiveName() {
  skipLineBlanks();
  std::string name;
  if (!IsAlpha(Line[LinePos])) return name;
  while (IsAlnum(Line[LinePos])) name += Line[LinePos++];
  return name;
}

// Leaves in Line the next non-empty line the conditions let through, or an empty Line at the end.
// IfLevel counts the open conditions; SkipLevel is the level whose branch is being skipped, or 0.
// If an "#ifdef" at level 1 fails, both are 1; a nested one raises IfLevel to 2 without looking up
// its name, and its "#endif" lowers it to 1 again, where "#else" finds the two equal and ends the
// skip.
void CCompBase::NextActiveLine() {
  for (;;) {
    if (!ReadRawLine()) {
      ClearLine();
      return;
    }
    // Blanks may stand before the '#' of a C directive: it reads as from column 1. The lines of
    // an "#asm" or "#options" block (one being copied, or one the conditions skip) are the
    // assembler's as written: there only a '#' in column 1 is C's, and an indented "#ifdef",
    // "#define" or "#undef" is the assembler's own directive.
    const size_t at = std::strspn(Line, " \t");
    if (Line[at] == '#' && at > 0 && EchoEnabled && !skippedBlockEnd_)
      std::memmove(Line, Line + at, std::strlen(Line + at) + 1);
    if (Line[0] == '#') {
      bool directive = true;
      if (std::strncmp(Line, "#undef", 6) == 0) {
        LinePos = 6;
        UndefineMacro();  // reads the name after the word
      } else if (std::strncmp(Line, "#ifdef", 6) == 0 || std::strncmp(Line, "#ifndef", 7) == 0) {
        const bool ifndef = Line[3] == 'n';
        ++IfLevel;
        if (SkipLevel == 0) {
          LinePos = ifndef ? 7 : 6;
          const int value = GetMacroValue(directiveName());
          if (ifndef ? value != 0 : value == 0) SkipLevel = IfLevel;
        }
      } else if (std::strncmp(Line, "#if", 3) == 0 && !IsAlnum(Line[3])) {
        // Only "#ifdef" and "#ifndef" are conditions here: the block is read as if its
        // condition held, so that its "#else" and "#endif" match.
        Error(
            "a fordító nyelvjárása nem ismeri a következő direktívát: #if (csak #ifdef és "
            "#ifndef)");
        ++IfLevel;
      } else if (std::strncmp(Line, "#else", 5) == 0) {
        // Only the condition that started the skip, or one in code being read, is switched here.
        // Inside an outer skipped branch SkipLevel is neither 0 nor IfLevel, and the nested
        // "#else" changes nothing.
        if (IfLevel == 0)
          MissingIfError();
        else if (SkipLevel == IfLevel)
          SkipLevel = 0;
        else if (SkipLevel == 0)
          SkipLevel = IfLevel;
      } else if (std::strncmp(Line, "#endif", 6) == 0) {
        if (IfLevel == 0) {
          MissingIfError();
        } else {
          // The comparison must come before the decrement: SkipLevel names the level that is
          // closing now.
          if (SkipLevel == IfLevel) SkipLevel = 0;
          --IfLevel;
        }
      } else {
        // Other words after '#', such as "#define" or "#asm", are not handled here; outside a skip
        // the line goes to the caller like any other.
        directive = false;
      }
      if (directive) {
        // Past the skip no skipped block goes on: the lines are read as they come again.
        if (SkipLevel == 0) skippedBlockEnd_ = nullptr;
        ClearLine();
        continue;
      }
    }
    if (SkipLevel == 0 && Line[0]) return;
    if (SkipLevel != 0) {
      if (EchoEnabled) followSkippedBlock();
      noteSkippedAssembly();
      SkippedLine();
    }
    ClearLine();
  }
}

// Remembers which end word a skipped block waits for. Only that word closes it, so an "#asm"
// inside a skipped "#options" block opens nothing. The word must be whole: "#asmx" is no marker.
void CCompBase::followSkippedBlock() {
  const char* at = Line + std::strspn(Line, " \t");
  const auto starts = [at, this](const char* word) {
    const size_t n = std::strlen(word);
    return std::strncmp(at, word, n) == 0 && !IsAlnum(at[n]);
  };
  if (skippedBlockEnd_) {
    if (starts(skippedBlockEnd_)) skippedBlockEnd_ = nullptr;
  } else if (starts("#asm")) {
    skippedBlockEnd_ = "#endasm";
  } else if (starts("#options")) {
    skippedBlockEnd_ = "#endoptions";
  }
}

void CCompBase::noteSkippedAssembly() {
  // Wherever a skipped block of assembly opens ("#asm" or "#options", in column 1, indented or
  // after code on its line), whatever it would read is an input: every skipped line but the
  // blocks' own markers is searched, C lines too, so that a file one seems to name counts.
  const char* at = Line + std::strspn(Line, " \t");
  for (const char* marker : {"#asm", "#endasm", "#options", "#endoptions"})
    if (std::strncmp(at, marker, std::strlen(marker)) == 0 && !IsAlnum(at[std::strlen(marker)]))
      return;
  AssemblyLines.add(Line);
}

void CCompBase::ReadLine() {
  NextActiveLine();
  if (!Line[0] || !EchoEnabled) return;
  LinePos = 0;
  ExpandedPos = 0;
  bool tooLong = false;
  // At the limit the position stops advancing and the last place is overwritten, so the closing
  // zero written after the loop always has room.
  auto keep = [&](char c) {
    ExpandedLine[ExpandedPos] = c;
    if (ExpandedPos < kLineSize - 1)
      ++ExpandedPos;
    else
      tooLong = true;
  };
  auto keepText = [&](std::string_view t) {
    for (char c : t) keep(c);
  };
  // The name a "#define" defines stays as written, so that defining it again
  // is reported as such.
  bool definedName = std::strncmp(Line, "#define", 7) == 0;
  while (Line[LinePos]) {
    const char c = Line[LinePos];
    if (c == ' ' || c == '\t') {
      keep(' ');
      skipLineBlanks();
    } else if (c == '"' || c == '\'') {
      keep(c);
      ++LinePos;
      for (;;) {
        const char d = Line[LinePos];
        if (!d) {
          Error(c == '"' ? "hiányzó backslash" : "hiányzó  aposztróf");
          break;
        }
        if (d == c && !(Line[LinePos - 1] == '\\' && (LinePos < 2 || Line[LinePos - 2] != '\\')))
          break;
        keep(d);
        ++LinePos;
      }
      // Also reached when the closing quote is missing: the literal is then closed here, so that
      // code reading it later finds an end.
      keep(c);
      if (Line[LinePos]) ++LinePos;
    } else if (c == '/' && Line[LinePos + 1] == '*') {
      LinePos += 2;
      for (;;) {
        if (!Line[LinePos]) {
          // The new line replaces Line and resets LinePos, while ExpandedLine keeps what stood
          // before the comment, so the code on both sides becomes one line. ReadRawLine is used
          // rather than NextActiveLine, so an "#endif" inside the comment has no effect.
          if (!ReadRawLine()) {
            // The source ended inside the comment: whatever the author meant
            // to follow it is missing, so the compile must not succeed.
            Error("Hiányzó záró '*/' !");
            ClearLine();
            break;
          }
          continue;
        }
        if (Line[LinePos] == '*' && Line[LinePos + 1] == '/') {
          LinePos += 2;
          break;
        }
        ++LinePos;
      }
    } else if (IsAlpha(c)) {
      std::string name;
      while (IsAlnum(Line[LinePos])) name += Line[LinePos++];
      // In "#define N M" the word "define" ends at position 7 and leaves the flag set; N ends
      // beyond 7, is kept as written and clears it, and M is expanded as usual.
      std::string text;
      if (!definedName)
        text = GetMacroText(name);
      else if (LinePos > 7)  // the name after the directive word
        definedName = false;
      keepText(text.empty() ? name : text);
    } else {
      keep(c);
      ++LinePos;
    }
  }
  ExpandedLine[ExpandedPos] = 0;
  std::memcpy(Line, ExpandedLine, static_cast<size_t>(ExpandedPos) + 1);
  LinePos = 0;
  if (tooLong) Error("A sor túl hosszú!");
  if (Line[0] != '#') RefuseForeignForms();
  LinePos = 0;
}

// Accepts decimal digits, or "0x" followed by at least one hex digit: "12" and "0x1F" pass, while
// "0x", "4000h" and the empty word do not.
bool CCompBase::IsCNumber(std::string_view word) {
  const bool hex = word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const std::string_view digits = hex ? word.substr(2) : word;
  return !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                        [hex](char d) { return hex ? IsHexDigit(d) : IsDigit(d); });
}

char CCompBase::CurChar() const { return Line[LinePos]; }
char CCompBase::NextChar() const { return Line[LinePos] ? Line[LinePos + 1] : 0; }

// Does not move past the closing zero, so calling it at the end of a line is harmless and returns
// 0.
char CCompBase::TakeChar() {
  const char c = Line[LinePos];
  if (c) ++LinePos;
  return c;
}

void CCompBase::ClearLine() {
  Line[0] = 0;
  LinePos = 0;
}

// Goes on to further lines as needed, so 0 means the end of the input and not the end of a line.
// Text still in Line is handed out even after Stop is set.
char CCompBase::GetChar() {
  while (CurChar() == 0) {
    if (Stop) return 0;
    ReadLine();
  }
  return TakeChar();
}

// Returns the next character without taking it, or 0 at the end of the input. It may read new
// lines into Line, so a position or pointer saved before the call may no longer fit the text.
char CCompBase::SkipBlanks() {
  for (;;) {
    while (CurChar() == 0) {
      if (Stop) return 0;
      ReadLine();
    }
    skipLineBlanks();
    if (CurChar()) return CurChar();
  }
}

// The length test comes first, so the comparison stays within the line's text. An empty text
// counts as no match.
int CCompBase::PrefixLength(const char* at, std::string_view text) {
  const size_t n = std::strlen(at);
  if (text.empty() || n < text.size() || std::memcmp(at, text.data(), text.size()) != 0) return 0;
  return static_cast<int>(text.size());
}

// The word must end there: "int" matches in "int x" but not in "integer".
int CCompBase::WordLength(const char* at, std::string_view word) {
  const int n = PrefixLength(at, word);
  if (n == 0 || IsAlnum(at[n])) return 0;
  return n;
}

bool CCompBase::MatchText(std::string_view text) {
  SkipBlanks();
  // The pointer is formed only after SkipBlanks, which may have replaced the line. Without a match
  // n is 0 and only the blanks have been passed.
  const int n = PrefixLength(Line + LinePos, text);
  LinePos += n;
  return n > 0;
}

bool CCompBase::MatchChar(char c) { return MatchText(std::string_view(&c, 1)); }

bool CCompBase::MatchWord(std::string_view word) {
  SkipBlanks();
  const int n = WordLength(Line + LinePos, word);
  LinePos += n;
  return n > 0;
}

// Returns an empty name, with only blanks passed, when no letter comes next. A name ends with its
// line at the latest.
std::string CCompBase::ReadSymbolName() {
  SkipBlanks();
  std::string name;
  if (!IsAlpha(CurChar())) return name;
  while (IsAlnum(CurChar())) name += TakeChar();
  return name;
}

bool CCompBase::AtStatementEnd() {
  const char c = SkipBlanks();
  return c == ';' || c == 0;
}

// Takes at least one character unless the input is over, so a caller recovering from an error gets
// ahead. A word is passed whole; anything else is passed up to the next letter or digit, so from
// "+= x" it stops at x.
char CCompBase::SkipToken() {
  const char c = GetChar();
  if (IsAlnum(c)) {
    while (IsAlnum(CurChar())) ++LinePos;
  } else {
    while (CurChar() && !IsAlnum(CurChar())) ++LinePos;
  }
  return SkipBlanks();
}

// A missing token is reported but nothing is skipped in its place, so parsing goes on from the
// same character.
bool CCompBase::NeedText(std::string_view text) {
  if (MatchText(text)) return true;
  Error("hiányzó token");
  return false;
}

bool CCompBase::NeedChar(char c) {
  if (MatchChar(c)) return true;
  Error("hiányzó token");
  return false;
}

bool CCompBase::NeedSemicolon() {
  if (MatchChar(';')) return true;
  Error("hiányzó ';'");
  return false;
}

void CCompBase::EndLocalDeclaration() {
  if (SkipBlanks() != '=') {
    NeedSemicolon();
    return;
  }
  // A local is given its value by an assignment: the initialiser is passed over.
  Error("a fordító nyelvjárása nem ismeri a helyi változó kezdőértékét: külön értékadás kell");
  // Stays within the current line. Literals are passed whole, so in `char c = ';';` the quoted
  // semicolon does not end the search.
  for (char c = CurChar(); c != 0 && c != ';'; c = CurChar()) {
    if (c != '"' && c != '\'')
      ++LinePos;
    else if (!SkipQuoted())
      return;
  }
  MatchChar(';');
}

// Expects to stand on the opening quote. A literal not closed on its line gives false, with the
// position at the line's end.
bool CCompBase::SkipQuoted() {
  const char quote = CurChar();
  for (++LinePos; CurChar() && CurChar() != quote; ++LinePos)
    if (CurChar() == '\\' && Line[LinePos + 1]) ++LinePos;
  if (CurChar() != quote) return false;
  ++LinePos;
  return true;
}

// The words are matched whole, so their order here does not matter. None means no type word came
// next and only blanks were passed; after Struct or Union the tag is still to be read.
TypeCode CCompBase::ReadTypeKeyword() {
  if (MatchWord("double")) return TypeCode::Double;
  if (MatchWord("int")) return TypeCode::Int;
  if (MatchWord("char")) return TypeCode::Char;
  if (MatchWord("struct")) return TypeCode::Struct;
  if (MatchWord("union")) return TypeCode::Union;
  if (MatchWord("uchar")) return TypeCode::UnsignedChar;
  if (MatchWord("uint")) return TypeCode::UnsignedInt;
  if (MatchWord("unsigned")) {
    if (MatchWord("char")) return TypeCode::UnsignedChar;
    // "unsigned long" and "unsigned short": the dialects have no such sizes; read on as
    // unsigned int.
    for (const std::string_view size : {"long", "short"})
      if (MatchWord(size))
        Error("a fordító nyelvjárása nem ismeri a következő kulcsszót: " + std::string(size));
    // The "int" is optional: "unsigned x" and "unsigned int x" both give UnsignedInt.
    MatchWord("int");
    return TypeCode::UnsignedInt;
  }
  return TypeCode::None;
}

DeclaratorCode CCompBase::ReadDeclarator() {
  // The longest form has to be tried first, or "**" would be taken as a single "*".
  if (MatchText("**")) return DeclaratorCode::PointerToPointer;
  if (MatchText("*")) return DeclaratorCode::Pointer;
  if (MatchText("(*")) return DeclaratorCode::FunctionPointer;
  return DeclaratorCode::Plain;
}

// Here 'n' gives 13 and 'r' gives 10, the reverse of their ASCII values. A character without a
// case of its own stands for itself, which covers the backslash and the quotes.
int CCompBase::EscapeValue(char c) {
  switch (c) {
    case 'b':
      return 8;
    case 'f':
      return 12;
    case 'n':
      return 13;
    case 'r':
      return 10;
    case 't':
      return 9;
    default:
      return static_cast<unsigned char>(c);
  }
}

int CCompBase::TargetCharCode(char c) {
  return base::text::cp1250ToTarget(static_cast<unsigned char>(c));
}

// `at` points just after the backslash, and `length` receives the characters used from there. Up
// to three octal digits are taken and cut to a byte: "101" gives 65 and "777" gives 255.
int CCompBase::EscapeSequence(const char* at, int& length) {
  length = 1;
  if (at[0] >= '0' && at[0] <= '7') {
    int v = 0;
    for (length = 0; length < 3 && at[length] >= '0' && at[length] <= '7'; ++length)
      v = v * 8 + (at[length] - '0');
    return v & 0xFF;
  }
  if (at[0] != 'x') return EscapeValue(at[0]);
  int v = 0;
  bool tooLarge = false;
  // All hex digits that follow belong to the sequence: "x41" gives 65 with length 3. Masking keeps
  // v from overflowing however many digits come, and tooLarge remembers an excess the mask may
  // wipe out. No digit, or a value above FFh, gives -1.
  for (; IsHexDigit(at[length]); ++length) {
    const char d = at[length];
    v = v * 16 + (IsDigit(d) ? d - '0' : ToUpper(d) - 'A' + 10);
    tooLarge = tooLarge || v > 0xFF;
    v &= 0xFFF;
  }
  return length == 1 || tooLarge ? -1 : v;
}

// After a faulty sequence the value is 0 but `length` still covers it, so the caller moves past it
// and reports it once.
int CCompBase::TakeEscapeSequence(const char* at, int& length) {
  const int value = EscapeSequence(at, length);
  if (value >= 0) return value;
  Error("hibás hexa escape szekvencia: hexa számjegy kell, értéke legfeljebb FFh");
  return 0;
}

// Plain characters are translated to the target's codes, while the value of an escape is used as
// it is. A backslash at the very end of the line stands for itself.
char CCompBase::ReadLiteralChar() {
  if (CurChar() != '\\') return static_cast<char>(TargetCharCode(TakeChar()));
  if (NextChar() == 0) return TakeChar();
  ++LinePos;
  int length = 0;
  const int value = TakeEscapeSequence(Line + LinePos, length);
  LinePos += length;
  return static_cast<char>(value);
}

// Packs the characters with the earlier one in the higher byte: '\1\2' gives 2 + 256 * 1 = 258.
// With more than two, the last two count, so '\1\2\3' gives 515. Codes from 80h up are negative:
// '\xFF' is -1. An empty constant gives 0.
bool CCompBase::ReadCharConstant(int& value) {
  if (!MatchChar('\'')) return false;
  int v = 0;
  while (CurChar() && CurChar() != '\'') {
    const int c = static_cast<signed char>(ReadLiteralChar());
    v = c + 256 * (v % 256);
  }
  TakeChar();
  value = v;
  return true;
}

bool CCompBase::ReadStringLiteral(int& index) {
  if (!MatchChar('"')) return false;
  // The index is taken before anything is added, so it marks the literal's first character in
  // LiteralPool; a closing 0 follows the last one.
  index = static_cast<int>(LiteralPool.size());
  while (CurChar() && CurChar() != '"') AddLiteral(static_cast<signed char>(ReadLiteralChar()));
  TakeChar();
  AddLiteral(0);
  return true;
}

}  // namespace ccomp
