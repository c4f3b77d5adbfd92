// The Small C compiler object and the run of one compile.
#include "base/Text.h"
#include "ccomp/smallc/CComp.h"

namespace ccomp {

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
  StageLimit = Stage.data() + kStageSize - 1;
}

CComp::~CComp() { ReleaseTables(); }

void CComp::ReleaseTables() {
  ReleaseBuffers();
  TypeSymbols.clear();
}

void CComp::Compile() {
  ResetState();
  LogLine("Indul a C fordítás..", kLogBlue);
  StageLimit = Stage.data() + kStageSize - 1;
  TagNext = Tags.data();
  MemberNext = Members.data();
  GlobalNext = GlobalSymbols.data();
  globalIndex_.clear();
  LocalNext = LocalSymbols.data();
  StructCount = 0;
  LastStatement = StatementKind::None;
  StageNext = nullptr;
  CurrentFunction = nullptr;
  FunctionName.clear();
  Cases.clear();
  GotoUsed = false;
  OutputList.clear();
  heapSection_ = nullptr;
  if (!Linker) {
    Error("internal error");
    return;
  }
  CurrentSection = &Linker->Main;
  PredefineMacros();
  LinkPrelude();
  ClearLine();
  CheckBraceBalance(SourceStream);
  if (Stop) return;
  StructNames.clear();
  try {
    ParseTopLevel();
  } catch (const AbortParse&) {
    // the reason has been reported
  } catch (...) {
    // Anything else is a fault of the compiler: count it, so that nothing is
    // assembled from a half-done output.
    StageNext = nullptr;
    Error("internal error");
  }
  StageNext = nullptr;
  FinishCompilation();
}

void CComp::PredefineMacros() {
  Predefine("Z80");
  Predefine("SMALL_C");
  FirstStructType = 4;
  TypeSymbols.assign(4, nullptr);
  // Pointer symbols that stand for the basic types at their type indexes.
  const auto typeSymbol = [this](const char* name, TypeCode type) {
    TypeSymbols[BasicTypeIndex(type)] =
        AddGlobal(name, IdentityCode::Pointer, "", 0, 0, 1, 0, type);
  };
  typeSymbol("0char", TypeCode::Char);
  typeSymbol("0int", TypeCode::Int);
  typeSymbol("0dbl", TypeCode::Double);
  for (const auto& line : Linker->DefLines) {
    std::string text;
    AutoLinker::DefLineText(line, text);  // the linker kept only the lines it can read
    DefineMacroText(text);
  }
  ClearLine();
}

void CComp::LinkPrelude() {
  Linker->ClearLinkLists();
  Linker->Front.add("\t#define SMALL_C");
  Linker->Front.add("");
  Linker->LinkRoutine("MIAINSEQ", nullptr);
  Linker->LinkRoutine("MINDIG", nullptr);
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
      i = end == std::string::npos ? s.size() : end + 1;
    } else if (c == '"' || c == '\'') {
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

void CComp::ParseTopLevel() {
  while (!InputDone()) {
    if (MatchWord("extern")) {
      DeclareGlobal(3, nullptr, false);
    } else if (DeclareGlobal(1, nullptr, false)) {
      EmitStructDefinitions();
    } else if (CurChar() != '#') {
      DefineFunction(nullptr, false);
    } else if (MatchText("#options")) {
      OptionsBlock();
    } else if (MatchText("#asm")) {
      AsmBlock();
    } else if (MatchText("#include")) {
      IncludeFile();
    } else if (MatchText("#define")) {
      DefineMacro();
    } else if (MatchText("#pragma")) {
      HandlePragma();
    } else {
      DefineFunction(nullptr, false);
    }
    SkipBlanks();
  }
}

void CComp::FinishCompilation() {
  NewLine();
  OutText(";");
  OutText(" --- End of Compilation ---\n");
  FlushDeferred();
  Linker->WriteSections(OutputList);
  const int saved = OptimizeListing(OutputList);
  const int globals = static_cast<int>(GlobalNext - GlobalSymbols.data());
  LogCompileSummary("Globális szimbólumok száma: " + std::to_string(globals), saved);
}

void CComp::Abort() {
  Error("Compilation aborted");
  throw AbortParse{};
}

}  // namespace ccomp
