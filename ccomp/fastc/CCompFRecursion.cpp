// Fast C recursion warnings. Parameters and locals live in static cells: a
// function that is entered again before it returns overwrites its own. The
// compiler keeps a graph of the calls by name and warns of every call that
// may enter a function again: a direct one where the call that closes the
// cycle is compiled, one through a pointer once the whole source is read
// (the address it calls may be taken after it).
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

void CCompF::NoteCall(const std::string& callee) {
  // Warned where the call that closes the cycle is compiled, naming the function entered
  // again.
  if (FunctionName.empty()) return;
  callGraph_[FunctionName].insert(callee);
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

}  // namespace ccomp
