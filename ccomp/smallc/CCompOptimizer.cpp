// The Small C peephole optimiser: short patterns over the finished listing.
#include "ccomp/base/ListingWalk.h"
#include "ccomp/smallc/CComp.h"

namespace ccomp {

namespace {

// Compare form: the tab between mnemonic and operands back to a blank.
std::string compareForm(const std::string& line) { return CCompBase::TabifyAsmLine(line, false); }

bool startsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// One pass over the listing: `rule` sees each window of three lines that does not begin
// with a source comment, at its index and in compare form, and answers how far to move on.
// It edits the listing through `list`, at and after the window only.
template <class Rule>
void eachWindow(base::StringList& listing, Rule rule) {
  ListingWalk list(listing);
  for (int i = 0; i < list.count() - 3; list.settle(i)) {
    if (!list[i].empty() && list[i][0] == ';') {
      ++i;
      continue;
    }
    i += rule(list, i, compareForm(list[i]), compareForm(list[i + 1]), compareForm(list[i + 2]));
  }
}

}  // namespace

int CComp::OptimizeListing(base::StringList& listing) {
  if (OptimizeLevel == 0) return 0;
  int saved = 0;
  // Pass 1.
  eachWindow(listing, [&](ListingWalk& list, int i, const std::string& a, const std::string& b,
                          const std::string& c) {
    // A pattern names the instruction a line begins with, never one inside a comment.
    if (a == "\tPUSH HL" && startsWith(b, "\tLD HL,") && c == "\tPOP DE") {
      const std::string load = list[i + 1];
      list.remove(i);
      list.put(i, TabifyAsmLine("\tEX DE,HL", true));
      list.put(i + 1, load + "\t; push hl - ld hl,n - pop de  (1)");
      saved += 1;
      return 2;
    }
    if (a == "\tLD HL,0" && b == "\tADD HL,SP" && c == "\tCALL CC_HL_FROM_ADDR_HL") {
      list.remove(i);
      list.put(i, "\tPOP\tHL\t\t; ld hl,0 - add sp,hl - call CC_HL_FROM_ADDR_HL  (5)");
      list.put(i + 1, "\tPUSH\tHL");
      saved += 5;
      return 2;
    }
    if (a == "\tLD HL,2" && b == "\tADD HL,SP" && c == "\tCALL CC_HL_FROM_ADDR_HL") {
      list.put(i, "\tPOP\tBC\t\t; ld hl,2 - add sp,hl - call CC_HL_FROM_ADDR_HL  (3)");
      list.put(i + 1, "\tPOP\tHL");
      list.put(i + 2, "\tPUSH\tHL");
      list.insert(i + 3, "\tPUSH\tBC");
      saved += 3;
      return 4;
    }
    if (a == "\tCALL DLOAD" && b == "\tCALL DPUSH") {
      list.remove(i);
      list.put(i, "\tCALL\tDLDPSH\t; call dload - call dpush (3)");
      saved += 3;
    }
    return 1;
  });
  // Pass 2.
  eachWindow(listing, [&](ListingWalk& list, int j, const std::string& a, const std::string& b,
                          const std::string& c) {
    if (a == "\tEX DE,HL" && b == "\tEX DE,HL") {
      list.remove(j + 1);
      list.remove(j);
      saved += 2;
      return 1;
    }
    if (a == "\tEX DE,HL" && startsWith(b, "\tLD HL,") && c == "\tEX DE,HL") {
      std::string load = b;
      load.replace(4, 2, "DE");
      const size_t comment = load.find(';');
      if (comment != std::string::npos) load.resize(load.find_last_not_of(" \t", comment - 1) + 1);
      list.put(j + 1, TabifyAsmLine(load, true) + "\t; ex de,hl - ld hl,x - ex de,hl (2)");
      list.remove(j + 2);
      list.remove(j);
      saved += 2;
      return 0;
    }
    return 1;
  });
  return saved;
}

}  // namespace ccomp
