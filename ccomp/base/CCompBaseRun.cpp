// The run of one compile, shared by both compilers: resets, predefined macros,
// the prelude of the sections, the top-level parse with its line directives
// ("#options", "#pragma"), and the end of the output with the optimiser and
// the summary in the pane. Each compiler fills in the hooks (CCompBase.h).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "ccomp/base/CCompBase.h"

namespace ccomp {

void CCompBase::Compile() {
  ResetState();
  LogLine("Indul a C fordítás..", kLogBlue);
  LastStatement = StatementKind::None;
  FunctionName.clear();
  Cases.clear();
  GotoUsed = false;
  OutputList.clear();
  assemblerQuestions_.clear();
  parameterCounts_.clear();
  AssemblyLines.clear();
  heapSection_ = nullptr;
  heapFaultReported_ = false;
  heapLines_.clear();
  ResetTables();
  if (!Linker) {
    Error("belső hiba");
    return;
  }
  CurrentSection = &Linker->Main;
  PredefineMacros();
  LinkPrelude();
  ClearLine();
  if (!BeginParse()) return;
  StructNames.clear();
  try {
    ParseTopLevel();
  } catch (const AbortParse&) {
    // the reason has been reported
  } catch (...) {
    // Anything else is a fault of the compiler: count it, so that nothing is
    // assembled from a half-done output.
    Error("belső hiba");
  }
  // A stopped compile's output is not finished: nobody will read it.
  if (StopRequested()) Stopped = true;
  if (Stopped) return;
  EndParse();
  FinishCompilation();
}

void CCompBase::Predefine(const std::string& spec) {
  const size_t eq = spec.find('=');
  DefineMacroText(spec.substr(0, eq) + " " + (eq == std::string::npos ? "1" : spec.substr(eq + 1)));
}

void CCompBase::DefineMacroText(std::string_view text) {
  text = text.substr(0, kLineSize - 1);
  std::memcpy(Line, text.data(), text.size());
  Line[text.size()] = 0;
  LinePos = 0;
  DefineMacro();
}

void CCompBase::PredefineMacros() {
  Predefine("Z80");
  Predefine(CompilerMacro());
  PredefineSymbols();
  for (const auto& line : Linker->DefLines) {
    std::string text;
    // The linker keeps only the lines it can read.
    if (AutoLinker::DefLineText(line, text)) DefineMacroText(text);
  }
  ClearLine();
}

void CCompBase::LinkPrelude() {
  Linker->ClearLinkLists();
  Linker->Front.add("\t#define " + CompilerMacro());
  Linker->Front.add("");
  Linker->LinkRoutine("MIAINSEQ", nullptr);
  Linker->LinkRoutine("MINDIG", nullptr);
}

bool CCompBase::RefuseForeignWord(bool inStatement) {
  // Words whose declaration is passed over: it declares nothing the dialects could use.
  static constexpr std::string_view kSkipped[] = {"typedef", "enum"};
  // Words read on as the nearest thing the dialects have, so that the declaration after them
  // (a function's body too) gives no second error: a size as int, a qualifier as nothing.
  static constexpr std::string_view kReadOn[] = {"long",  "short",  "void",     "signed",
                                                 "const", "static", "volatile", "register",
                                                 "auto",  "inline"};
  const auto refuse = [this](std::string_view word) {
    Error("a fordító nyelvjárása nem ismeri a következő kulcsszót: " + std::string(word));
  };
  for (const std::string_view word : kSkipped) {
    if (!MatchWord(word)) continue;
    refuse(word);
    if (!inStatement) {
      ClearLine();
      return true;
    }
    while (CurChar() && CurChar() != ';') TakeChar();
    if (CurChar() == ';') TakeChar();
    return true;
  }
  // Small C has double, which a float is read on as; Fast C names the type it lacks itself.
  if (CompilerMacro() == "SMALL_C") {
    SkipBlanks();
    const int at = LinePos;
    if (MatchWord("float")) {
      refuse("float");
      const std::string rest = std::string("double") + (Line + LinePos);
      if (at + rest.size() < static_cast<size_t>(kLineSize))
        std::memcpy(Line + at, rest.c_str(), rest.size() + 1);
      LinePos = at;
      return false;
    }
  }
  for (const std::string_view word : kReadOn) {
    SkipBlanks();
    const int at = LinePos;
    if (!MatchWord(word)) continue;
    refuse(word);
    // The word is blanked out of the line; a size with no type after it becomes "int".
    const int end = LinePos;
    std::fill(Line + at, Line + end, ' ');
    const bool size = word == "long" || word == "short";
    if (size && !MatchWord("int") && !MatchWord("unsigned") && !MatchWord("char"))
      std::copy_n("int", 3, Line + end - 3);
    LinePos = at;
    return false;
  }
  return false;
}

namespace {

// The words a cast's type is made of.
bool isTypeWord(std::string_view w) {
  static constexpr std::string_view kWords[] = {"int",  "char",   "unsigned", "signed", "short",
                                                "long", "double", "float",    "void",   "uchar",
                                                "uint", "const",  "struct",   "union",  "volatile"};
  return std::find(std::begin(kWords), std::end(kWords), w) != std::end(kWords);
}

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of the quoted literal that starts at `at` (past its closing quote), or npos.
size_t quotedEnd(const std::string& line, size_t at) {
  const char quote = line[at];
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == quote) {
      return i + 1;
    }
  }
  return std::string::npos;
}

size_t skipBlanks(const std::string& line, size_t at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at;
}

// The end of the cast that starts with the "(" at `at`, or npos: type words (a struct's tag
// after "struct"), then "*"s, then ")", with an operand after it.
size_t castEnd(const std::string& line, size_t at) {
  size_t i = at + 1;
  bool typed = false, tag = false;
  for (;;) {
    i = skipBlanks(line, i);
    size_t end = i;
    while (end < line.size() && isWordChar(line[end])) ++end;
    if (end == i) break;
    const std::string_view word(line.data() + i, end - i);
    if (tag) {
      tag = false;
    } else if (isTypeWord(word)) {
      typed = true;
      tag = word == "struct" || word == "union";
    } else {
      return std::string::npos;
    }
    i = end;
  }
  if (!typed) return std::string::npos;
  while (i < line.size() && (line[i] == '*' || line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || line[i] != ')') return std::string::npos;
  const size_t next = skipBlanks(line, i + 1);
  if (next >= line.size()) return std::string::npos;
  const char c = line[next];
  if (!(isWordChar(c) || c == '(' || c == '\'' || c == '"' || c == '-' || c == '*' || c == '&' ||
        c == '!' || c == '~' || c == '+'))
    return std::string::npos;
  return i + 1;
}

// The end of the floating constant that starts at `at` (a digit or a "."), or npos when the
// number there is none: digits with a "." or an exponent ("e"), or hexadecimal digits after
// "0x" with a binary exponent ("p"), and an "f" or "l" suffix.
size_t floatConstantEnd(const std::string& line, size_t at) {
  const bool hex = line.compare(at, 2, "0x") == 0 || line.compare(at, 2, "0X") == 0;
  const auto digitsFrom = [&line, hex](size_t i) {
    while (i < line.size() && (hex ? std::isxdigit(static_cast<unsigned char>(line[i]))
                                   : line[i] >= '0' && line[i] <= '9'))
      ++i;
    return i;
  };
  const size_t first = hex ? at + 2 : at;
  size_t i = digitsFrom(first);
  bool floating = false;
  if (i < line.size() && line[i] == '.') {
    const size_t fraction = digitsFrom(i + 1);
    if (fraction == first + 1) return std::string::npos;  // "." alone
    i = fraction;
    floating = true;
  }
  const char exponentLetter = hex ? 'p' : 'e';
  if (i < line.size() && (line[i] | 0x20) == exponentLetter && i > first) {
    size_t exponent = i + 1;
    if (exponent < line.size() && (line[exponent] == '+' || line[exponent] == '-')) ++exponent;
    size_t end = exponent;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    if (end > exponent) {
      i = end;
      floating = true;
    }
  }
  if (!floating) return std::string::npos;
  if (i < line.size() && std::strchr("fFlL", line[i])) ++i;
  return i;
}

// The ")" of a parameter list "(void)" that starts at `open`, or npos: "void" alone in the
// parentheses, and after them the end of the line, ";", "{", "," or ")" (no operand of a cast).
size_t voidListEnd(const std::string& line, size_t open) {
  const size_t word = skipBlanks(line, open + 1);
  if (line.compare(word, 4, "void") != 0) return std::string::npos;
  const size_t close = skipBlanks(line, word + 4);
  if (close >= line.size() || line[close] != ')') return std::string::npos;
  const size_t next = skipBlanks(line, close + 1);
  if (next < line.size() && !std::strchr(";{,)", line[next])) return std::string::npos;
  return close;
}

// The ")" that closes the "(" at `open`, or npos when the line holds none.
size_t closingParen(const std::string& line, size_t open) {
  int depth = 0;
  for (size_t i = open; i < line.size(); ++i) {
    if (line[i] == '"' || line[i] == '\'') {
      i = quotedEnd(line, i);
      if (i == std::string::npos) return i;
      --i;
    } else if (line[i] == '(') {
      ++depth;
    } else if (line[i] == ')' && --depth == 0) {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace

void CCompBase::RefuseForeignForms() {
  std::string line(Line);
  const std::string_view refused = "a fordító nyelvjárása nem ismeri ";
  bool changed = false;
  // A declaration: the line begins with a type word; its sizes come before any "(", "{", "="
  // or ";" of the line.
  size_t first = skipBlanks(line, 0), firstEnd = first;
  while (firstEnd < line.size() && isWordChar(line[firstEnd])) ++firstEnd;
  const std::string_view firstWord(line.data() + first, firstEnd - first);
  bool declaration = isTypeWord(firstWord) || firstWord == "static" || firstWord == "extern" ||
                     firstWord == "register";
  // Where a "(void)" parameter list may stand: a function's head or prototype outside a
  // function, a prototype declared in one.
  const bool declaresFunctions = !InFunction || declaration;
  bool secondSize = false;
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c == '(' || c == '{' || c == '=' || c == ';') declaration = false;
    if (c == '"' || c == '\'') {
      const size_t end = quotedEnd(line, i);
      if (end == std::string::npos) break;
      const size_t next = skipBlanks(line, end);
      if (c == '"' && next < line.size() && line[next] == '"') {
        Error(std::string(refused) + "az egymás után írt szövegkonstansok összefűzését");
        // Joined into one literal: the closing quote, the blanks and the opening quote go.
        line.erase(end - 1, next - end + 2);
        changed = true;
        continue;
      }
      i = end;
    } else if (((c >= '0' && c <= '9') ||
                (c == '.' && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9')) &&
               (i == 0 || !(isWordChar(line[i - 1]) ||
                            (c == '.' && (line[i - 1] == ')' || line[i - 1] == ']'))))) {
      // A number that the dialects cannot read stands as a plain one, blanks after it.
      const auto replaceNumber = [&line, &changed](size_t from, size_t to, uint32_t value) {
        const std::string digits = std::to_string(value);
        line.replace(from, to - from, digits + std::string(to - from - digits.size(), ' '));
        changed = true;
      };
      if (const size_t end = floatConstantEnd(line, i); end != std::string::npos) {
        Error(std::string("lebegőpontos konstans nem használható a ") +
              (CompilerMacro() == "SMALL_C" ? "Small C" : "Fast C") +
              "-ben: " + line.substr(i, end - i));
        replaceNumber(i, end, 0);
        i = end;
        continue;
      }
      size_t end = i;
      while (end < line.size() && isWordChar(line[end])) ++end;
      if (end > i + 2 && line[i] == '0' && (line[i + 1] == 'b' || line[i + 1] == 'B') &&
          std::all_of(line.begin() + static_cast<long>(i) + 2,
                      line.begin() + static_cast<long>(end),
                      [](char d) { return d == '0' || d == '1'; })) {
        Error(std::string(refused) +
              "a kettes számrendszerbeli számot: " + line.substr(i, end - i));
        uint32_t value = 0;
        for (size_t k = i + 2; k < end; ++k)
          value = value << 1 | static_cast<uint32_t>(line[k] - '0');
        replaceNumber(i, end, value);
        i = end;
        continue;
      }
      size_t digits = end;
      while (digits > i + 1 && std::strchr("uUlL", line[digits - 1])) --digits;
      const bool hex = line.size() > i + 1 && (line[i + 1] == 'x' || line[i + 1] == 'X');
      if (digits < end && IsCNumber(std::string_view(line).substr(i, digits - i))) {
        Error(std::string(refused) + "a szám utótagját: " + line.substr(i, end - i));
        line.erase(digits, end - digits);
        changed = true;
        end = digits;
      } else if (!IsCNumber(std::string_view(line).substr(i, end - i))) {
        // Letters or a "_" in a number, or "0x" without its digits: no C number at all.
        Error((hex ? "hibás hexa szám: " : "hibás szám: ") + line.substr(i, end - i));
        replaceNumber(i, end, 0);
      }
      i = end;
    } else if (c == '(' && declaresFunctions && voidListEnd(line, i) != std::string::npos) {
      // "(void)" says what "()" says in the dialects: no parameters. It becomes "()" with the
      // blanks after it, so that the rest of the line keeps its columns.
      const size_t end = voidListEnd(line, i);
      line.replace(i, end + 1 - i, "()" + std::string(end - i - 1, ' '));
      changed = true;
      i = end + 1;
    } else if (c == '(') {
      // After a name (a call, "sizeof"), ")" or "]" the parenthesis is no cast; after
      // "return" it may be one.
      const size_t before = i == 0 ? std::string::npos : line.find_last_not_of(" \t", i - 1);
      size_t wordStart = before == std::string::npos ? 0 : before + 1;
      while (wordStart > 0 && isWordChar(line[wordStart - 1])) --wordStart;
      const bool afterReturn = before != std::string::npos &&
                               line.compare(wordStart, before + 1 - wordStart, "return") == 0;
      const bool afterValue =
          before != std::string::npos && !afterReturn &&
          (isWordChar(line[before]) || line[before] == ')' || line[before] == ']');
      const size_t end = afterValue ? std::string::npos : castEnd(line, i);
      if (end == std::string::npos) {
        ++i;
        continue;
      }
      Error(std::string(refused) + "a típuskényszerítést: " + line.substr(i, end - i));
      std::fill(line.begin() + static_cast<long>(i), line.begin() + static_cast<long>(end), ' ');
      changed = true;
      i = end;
    } else if (c == ']' && declaration && !secondSize) {
      const size_t next = skipBlanks(line, i + 1);
      const size_t close =
          next < line.size() && line[next] == '[' ? line.find(']', next) : std::string::npos;
      const size_t open = line.rfind('[', i);
      if (close == std::string::npos || open == std::string::npos) {
        ++i;
        continue;
      }
      Error(std::string(refused) +
            "a többdimenziós tömböt: " + line.substr(open, close + 1 - open));
      std::fill(line.begin() + static_cast<long>(i) + 1,
                line.begin() + static_cast<long>(close) + 1, ' ');
      secondSize = true;
      changed = true;
      i = close + 1;
    } else if (isWordChar(c)) {
      size_t end = i;
      while (end < line.size() && isWordChar(line[end])) ++end;
      if (line.compare(i, end - i, "for") == 0) {
        const size_t open = skipBlanks(line, end);
        const size_t typeStart = open + 1 < line.size() ? skipBlanks(line, open + 1) : open + 1;
        size_t typeEnd = typeStart;
        while (typeEnd < line.size() && isWordChar(line[typeEnd])) ++typeEnd;
        if (open < line.size() && line[open] == '(' &&
            isTypeWord(std::string_view(line).substr(typeStart, typeEnd - typeStart))) {
          const size_t declarationEnd = line.find_first_of("=;)", typeEnd);
          std::string declared = line.substr(typeStart, declarationEnd - typeStart);
          declared.erase(declared.find_last_not_of(" \t") + 1);
          Error(std::string(refused) + "a for fejében deklarált változót: " + declared);
          // The head goes: the loop compiles as "for (;;)" around its body. Without its ")" on
          // the line, only the declaration's type words go.
          const size_t close = closingParen(line, open);
          if (close != std::string::npos) {
            line.replace(open + 1, close - open - 1, ";;" + std::string(close - open - 3, ' '));
          } else {
            std::fill(line.begin() + static_cast<long>(typeStart),
                      line.begin() + static_cast<long>(typeEnd), ' ');
          }
          changed = true;
        }
      }
      i = end;
    } else {
      ++i;
    }
  }
  if (changed) std::memcpy(Line, line.c_str(), line.size() + 1);
}

bool CCompBase::RefuseFunctionLikeMacro(const std::string& name) {
  if (CurChar() != '(') return false;
  Error("a fordító nyelvjárása nem ismeri a paraméteres makrót: " + name);
  ClearLine();
  return true;
}

void CCompBase::ParseTopLevel() {
  while (!InputDone()) {
    // The pane may show what came meanwhile (it measures how often itself).
    if (Log) Log->repaint();
    if (RefuseForeignWord(false)) {
      // reported; the next line is read
    } else if (MatchWord("extern")) {
      GlobalDeclaration(kStorageExtern);
    } else if (GlobalDeclaration(kStorageDefinition)) {
      WriteStructDirectives();
    } else if (CurChar() != '#') {
      FunctionDefinition();
    } else if (MatchText("#options")) {
      OptionsBlock();
    } else if (MatchText("#asm")) {
      AsmDirective();
    } else if (IncludeDirective()) {
      // the included text is read next
    } else if (MatchText("#define")) {
      DefineMacro();
    } else if (MatchText("#pragma")) {
      HandlePragma();
    } else {
      FunctionDefinition();
    }
    SkipBlanks();
  }
}

void CCompBase::FunctionDefinition() {
  Error("Nem megengedett funkció vagy deklaráció");
  ClearLine();
}

void CCompBase::FlushHeapLines() {
  if (heapSection_ && !heapLines_.empty()) {
    std::vector<std::string>& lines = heapSection_->lines();
    const int at = std::clamp(HeapEndLine, 0, heapSection_->count());
    lines.insert(lines.begin() + at, std::make_move_iterator(heapLines_.begin()),
                 std::make_move_iterator(heapLines_.end()));
    HeapEndLine = at + heapLines_.count();
  }
  heapLines_.clear();
}

void CCompBase::FinishCompilation() {
  FlushHeapLines();
  WriteEndOfCompilation();
  FlushDeferred();
  Linker->WriteSections(OutputList);
  if (Log) Log->repaint();
  askAssembler();
  const int saved = OptimizeOutput();
  if (Log) Log->repaint();
  LogCompileSummary(SymbolCountLine(), saved);
}

void CCompBase::CopyBlockLines(std::string_view endWord,
                               const std::function<void(const char*)>& copy) {
  EchoEnabled = false;
  for (;;) {
    ReadLine();
    // An empty line is the end of the input: the reader skips empty lines.
    if (!Line[0] ||
        std::strncmp(Line + std::strspn(Line, " \t"), endWord.data(), endWord.size()) == 0)
      break;
    AssemblyLines.add(Line);
    copy(Line);
    if (Stop) break;
  }
}

void CCompBase::OptionsBlock() {
  SwitchSection(&Linker->Front);
  WriteCommentLine(";#options");
  CopyBlockLines("#endoptions", [this](const char* line) { CopySourceLine(line); });
  WriteCommentLine(";#endoptions");
  CurrentSection = &Linker->Main;
  FlushDeferred();
  ClearLine();
  EchoEnabled = true;
}

void CCompBase::HandlePragma() {
  const std::string word = directiveName();
  if (word == "mblock") {
    std::string operand;
    bool converted = false;
    long long value = 0;
    if (MblockPragma(operand, converted, value)) {
      // The block is open whatever its address reads as: while it is, no
      // global goes into the GLOBAL HEAP, whose own block would end the
      // program's block in the assembler.
      MblockOpen = converted && value > 0 && value <= 0xFFFF ? static_cast<int>(value) : 1;
      WriteDirectiveLine("mblock " + operand);
    }
  } else if (word == "endmb") {
    WriteDirectiveLine("endmb");
    MblockOpen = 0;
  } else if (word == "link") {
    PragmaLink();
  } else if (word != "rem") {
    Error("Hibás pragma!");
  }
  ClearLine();
  EchoEnabled = true;
}

}  // namespace ccomp
