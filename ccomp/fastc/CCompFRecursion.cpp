// Fast C recursion warnings. Parameters and locals live in static cells: a
// function that is entered again before it returns overwrites its own. The
// compiler keeps a graph of the calls by name and warns of every call that
// may enter a function again: a direct one where the call that closes the
// cycle is compiled, one through a pointer once the whole source is read
// (the address it calls may be taken after it). The interrupt enters its callback in the
// middle of any call of the main program: a routine with cells that both reach is warned
// about once the whole source is read.
#include <cctype>
#include <deque>

#include "ccomp/fastc/CCompF.h"
#include "ccomp/linker/AutoLinker.h"

namespace ccomp {

void CCompF::NoteCall(const std::string& callee) {
  // Warned where the call that closes the cycle is compiled, naming the function entered
  // again.
  if (FunctionName.empty()) return;
  callGraph_[FunctionName].insert(callee);
  callPlaces_.try_emplace({FunctionName, callee}, currentPlace());
  std::set<std::string> seen{callee};
  std::vector<std::string> open{callee};
  while (!open.empty()) {
    const std::string f = open.back();
    open.pop_back();
    if (f == FunctionName) {
      Warning("rekurzív hívás, a Fast C függvényei nem hívhatják újra magukat: " + callee);
      return;
    }
    const auto it = callGraph_.find(f);
    if (it == callGraph_.end()) continue;
    for (const std::string& g : it->second)
      if (seen.insert(g).second) open.push_back(g);
  }
}

void CCompF::NotePointerCall() {
  if (FunctionName.empty()) return;
  SourcePlace place = currentPlace();
  place.InFunction = true;
  pointerCalls_.push_back(place);
}

void CCompF::NoteAddressesTaken() {
  // A name that is not called but used as a value: a function's name there is its address.
  // A name still unknown may name a function defined later.
  for (int i = 0; i < Postfix.Count(); ++i) {
    const ExprElement& e = Postfix.At(i);
    if (e.Kind != ElementKind::Identifier) continue;
    if (!e.Symbol || Sym(e.Symbol).Identity == IdentityCode::Function) addressTaken_.insert(e.Text);
  }
}

void CCompF::WarnRecursionThroughPointers() {
  if (pointerCalls_.empty()) return;
  // What a call through a pointer may enter: a function whose address is taken, and every
  // function that one reaches (through a further pointer only functions of the first kind).
  std::set<std::string> reached;
  std::vector<std::string> open(addressTaken_.begin(), addressTaken_.end());
  while (!open.empty()) {
    const std::string f = open.back();
    open.pop_back();
    if (!reached.insert(f).second) continue;
    const auto it = callGraph_.find(f);
    if (it == callGraph_.end()) continue;
    for (const std::string& g : it->second) open.push_back(g);
  }
  // Each warning at the line of its call.
  for (const SourcePlace& call : pointerCalls_)
    if (reached.contains(call.FunctionName))
      warningAt(call,
                "rekurzív hívás függvénymutatón át, a Fast C függvényei nem hívhatják újra "
                "magukat: " +
                    call.FunctionName);
}

namespace {

// The labels a library routine's lines call or jump to ("call", "jp", "jr", with or without a
// condition): its own "@" labels, addresses and jumps through a register are none.
std::set<std::string> labelsCalledBy(const base::StringList& lines) {
  std::set<std::string> labels;
  for (const std::string& line : lines) {
    const std::string code = line.substr(0, line.find(';'));
    size_t at = 0;
    // A label at the line's start is not the instruction.
    if (!code.empty() && code[0] != ' ' && code[0] != '\t')
      while (at < code.size() && code[at] != ' ' && code[at] != '\t') ++at;
    while (at < code.size() && (code[at] == ' ' || code[at] == '\t')) ++at;
    size_t end = at;
    while (end < code.size() && std::isalpha(static_cast<unsigned char>(code[end]))) ++end;
    const std::string mnemonic = textutil::lowerAscii(code.substr(at, end - at));
    if (mnemonic != "call" && mnemonic != "jp" && mnemonic != "jr") continue;
    std::string operand = textutil::trim(code.substr(end));
    if (const size_t comma = operand.rfind(','); comma != std::string::npos)
      operand = textutil::trim(operand.substr(comma + 1));
    if (operand.empty() || operand[0] == '@' || operand[0] == '(' || operand[0] == '$' ||
        std::isdigit(static_cast<unsigned char>(operand[0])))
      continue;
    labels.insert(operand);
  }
  return labels;
}

}  // namespace

void CCompF::WarnRoutinesSharedWithTheInterrupt() {
  // The library's interrupt entry calls the program's ItCallBack; the program's frame calls
  // main. Both are the program's own functions.
  static const std::string kCallback = "ItCallBack", kMain = "main";
  const auto definedHere = [this](const std::string& name) {
    const int i = FindGlobal(name);
    return i != 0 && Sym(i).Identity == IdentityCode::Function &&
           Sym(i).Value == kStorageDefinition;
  };
  if (!definedHere(kCallback) || !definedHere(kMain)) return;

  // The routines by their labels: the program's functions ("q" and the name) and the library's
  // routines. A library routine's calls of the program's functions are its frame's and its
  // interrupt entry's (the two roots), not calls the program makes.
  std::set<std::string> withCells;
  for (const auto& [slot, owner] : cellOwners_) withCells.insert(SymbolLabel(owner));
  std::map<std::string, std::set<std::string>> libraryCalls;
  // A call through a pointer may enter any function whose address the program takes; the
  // first such call of each function stands for them.
  std::map<std::string, SourcePlace> pointerCallOf;
  for (const SourcePlace& call : pointerCalls_) pointerCallOf.try_emplace(call.FunctionName, call);
  const auto callees = [&](const std::string& label) {
    std::set<std::string> out;
    const std::string name(asmtext::CNameOfLabel(label));
    if (asmtext::IsCSymbolLabel(label) && definedHere(name)) {
      if (const auto it = callGraph_.find(name); it != callGraph_.end())
        for (const std::string& callee : it->second) out.insert(SymbolLabel(callee));
      if (pointerCallOf.contains(name))
        for (const std::string& target : addressTaken_) out.insert(SymbolLabel(target));
      return out;
    }
    if (!Linker) return out;
    auto known = libraryCalls.find(label);
    if (known == libraryCalls.end()) {
      const base::StringList body = Linker->RoutineBody(label);
      // A parameter's or local's cell of a library routine lies in its data area.
      for (const std::string& line : body)
        if (textutil::trim(line) == label + DataAreaSuffix + ":") withCells.insert(label);
      std::set<std::string> called;
      for (const std::string& target : labelsCalledBy(body)) {
        const std::string targetName(asmtext::CNameOfLabel(target));
        if (!(asmtext::IsCSymbolLabel(target) && definedHere(targetName))) called.insert(target);
      }
      known = libraryCalls.emplace(label, std::move(called)).first;
    }
    return known->second;
  };
  // Each routine one root reaches, with the routine that calls it on the way found first.
  const auto reach = [&](const std::string& root) {
    std::map<std::string, std::string> callerOf{{SymbolLabel(root), ""}};
    std::deque<std::string> open{SymbolLabel(root)};
    while (!open.empty()) {
      const std::string f = open.front();
      open.pop_front();
      for (const std::string& g : callees(f))
        if (callerOf.emplace(g, f).second) open.push_back(g);
    }
    return callerOf;
  };
  const auto fromInterrupt = reach(kCallback), fromMain = reach(kMain);

  struct Shared {
    SourcePlace place;
    std::string text;
  };
  std::vector<Shared> shared;
  const auto shown = [](const std::string& label) {
    return std::string(asmtext::CNameOfLabel(label));
  };
  // The place of the program's call that leads to the routine on one side: the call of its
  // caller, or of the first of the program's functions on the way to it.
  const auto placeOf = [&](const std::map<std::string, std::string>& callerOf,
                           std::string label) -> std::optional<SourcePlace> {
    for (size_t steps = 0; steps <= callerOf.size(); ++steps) {
      const auto it = callerOf.find(label);
      if (it == callerOf.end() || it->second.empty()) return std::nullopt;
      const std::string caller = shown(it->second);
      const auto call = callPlaces_.find({caller, shown(label)});
      if (call != callPlaces_.end() && asmtext::IsCSymbolLabel(it->second)) return call->second;
      if (const auto pointer = pointerCallOf.find(caller); pointer != pointerCallOf.end())
        return pointer->second;
      label = it->second;
    }
    return std::nullopt;
  };
  for (const auto& [label, mainCaller] : fromMain) {
    const auto interrupt = fromInterrupt.find(label);
    if (interrupt == fromInterrupt.end() || !withCells.contains(label)) continue;
    // A root's own caller is the library's entry that calls it.
    const std::string inInterrupt =
        interrupt->second.empty() ? "DefUserIT" : shown(interrupt->second);
    const std::string inMain = mainCaller.empty() ? "MIAINSEQ" : shown(mainCaller);
    std::optional<SourcePlace> place = placeOf(fromMain, label);
    if (!place) place = placeOf(fromInterrupt, label);
    shared.push_back({place.value_or(currentPlace()),
                      "hívás a megszakításból és a főprogramból, a Fast C függvényei nem "
                      "hívhatják újra magukat: " +
                          shown(label) + " (hívója a megszakításban: " + inInterrupt +
                          ", a főprogramban: " + inMain + ")"});
  }
  // In the order of their lines.
  std::stable_sort(shared.begin(), shared.end(), [](const Shared& a, const Shared& b) {
    return a.place.LineNumber < b.place.LineNumber;
  });
  for (const Shared& s : shared) warningAt(s.place, s.text);
}

}  // namespace ccomp
