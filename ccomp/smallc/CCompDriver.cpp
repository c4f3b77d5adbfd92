// The Small C compiler object and its side of the compile run (CCompBase::Compile).
#include "base/Text.h"
#include "ccomp/smallc/CComp.h"

namespace ccomp {

// Sets up the fixed-size symbol, tag, member and staging tables and supplies the steps a compile
// run calls: reset, predefined types, brace check, directives, output lines and abort. The tables
// are filled through "next" pointers into their storage, so emptying one means moving its pointer
// back to the start. ResetTables must come before PredefineSymbols, whose entries would otherwise
// be given up again. A failed brace check sets Stop, which makes BeginParse answer false.
CComp::CComp(AutoLinker* linker, base::OutputLog* log)
    : CCompBase(linker, log),
      GlobalSymbols(kGlobalCount),
      LocalSymbols(kLocalCount),
      Tags(kTagCount),
      Members(kMemberCount),
      Stage(kStageSize) {
  GlobalNext = GlobalSymbols.data();
  LocalNext = LocalSymbols.data();
  TagNext = Tags.data();
  MemberNext = Members.data();
  // One byte stays free past the limit: StageByte refuses to write at StageLimit, so the 0 that
  // ClearStage puts at StageNext still fits.
  StageLimit = Stage.data() + kStageSize - 1;
}

CComp::~CComp() { ReleaseTables(); }

void CComp::ReleaseTables() {
  ReleaseBuffers();
  TypeSymbols.clear();
}

void CComp::ResetTables() {
  StageLimit = Stage.data() + kStageSize - 1;
  TagNext = Tags.data();
  MemberNext = Members.data();
  GlobalNext = GlobalSymbols.data();
  globalIndex_.clear();
  longLabelOwners_.clear();
  LocalNext = LocalSymbols.data();
  StructCount = 0;
  // Null means no staging is active; the next SetStage then starts at the front of the buffer.
  StageNext = nullptr;
  CurrentFunction = nullptr;
}

void CComp::PredefineSymbols() {
  FirstStructType = 4;
  TypeSymbols.assign(4, nullptr);
  // Pointer symbols that stand for the basic types at their type indexes.
  const auto typeSymbol = [this](const char* name, TypeCode type) {
    TypeSymbols[BasicTypeIndex(type)] =
        AddGlobal(name, IdentityCode::Pointer, "", 0, 0, 1, 0, type);
  };
  // A C identifier cannot begin with a digit, so these names cannot clash with one in the source.
  typeSymbol("0char", TypeCode::Char);
  typeSymbol("0int", TypeCode::Int);
  typeSymbol("0dbl", TypeCode::Double);
}

bool CComp::BeginParse() {
  CheckBraceBalance(SourceStream);
  return !Stop;
}

void CComp::CheckBraceBalance(const SourceText& source) {
  // Only braces of the code count: not those in comments, strings or
  // character constants.
  int open = 0, close = 0;
  const std::string& s = source.Bytes;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      // Stops on the closing '/', which the loop's ++i then passes; an unclosed comment ends the
      // scan.
      i = end == std::string::npos ? s.size() : end + 1;
    } else if (c == '"' || c == '\'') {
      // An escaped quote does not end the literal, and an unclosed one ends at its line's end, so
      // later braces still count.
      for (++i; i < s.size() && s[i] != c && s[i] != '\n'; ++i)
        if (s[i] == '\\') ++i;
    } else if (c == '{') {
      ++open;
    } else if (c == '}') {
      ++close;
    }
  }
  if (open == close) return;
  Stop = true;
  Error("A kezdő '{'-ek és a záró '}'-ek száma nem egyezik!");
  Error(open < close ? "Hiányzó kezdő '{' !" : "Hiányzó záró '}' !");
}

bool CComp::GlobalDeclaration(int storage) { return DeclareGlobal(storage, nullptr, false); }

bool CComp::IncludeDirective() {
  if (!MatchText("#include")) return false;
  IncludeFile();
  return true;
}

void CComp::SkippedLine() {
  const char* at = Line;
  while (*at == ' ' || *at == '\t') ++at;
  const int word = PrefixLength(at, "#include");
  if (word == 0) return;
  for (auto& path : IncludeCandidates(at + word)) ReadFiles.push_back(std::move(path));
}

void CComp::WriteCommentLine(std::string_view text) {
  OutText(text);
  OutText("\n");
}

void CComp::CopySourceLine(std::string_view line) {
  WriteSectionText(line);
  NewLine();
}

void CComp::WriteEndOfCompilation() {
  NewLine();
  OutText(";");
  OutText(" --- End of Compilation ---\n");
}

std::string CComp::SymbolCountLine() const {
  const int globals = static_cast<int>(GlobalNext - GlobalSymbols.data());
  return "Globális szimbólumok száma: " + std::to_string(globals);
}

void CComp::Abort() {
  Error("A fordítás megszakadt");
  // Unwinds out of the parse, so nothing after a call to Abort runs.
  throw AbortParse{};
}

}  // namespace ccomp
