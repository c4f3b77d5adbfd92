// The Fast C peephole optimiser: one pass over the joined output that
// rewrites five short sequences the code generator leaves behind.
#include "asm/CSymbolLabel.h"
#include "base/Text.h"
#include "ccomp/base/ListingWalk.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

namespace {

std::string trimLeft(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a);
}

bool isComment(const std::string& windowLine) {
  return !windowLine.empty() && windowLine[0] == ';';
}

// "LD DE,(" also matches "LD\tDE,(": a mnemonic may be followed by a blank or a tab.
bool has(const std::string& line, const std::string& text) {
  if (line.find(text) != std::string::npos) return true;
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  std::string tabbed = text;
  tabbed[blank] = '\t';
  return line.find(tabbed) != std::string::npos;
}

// A routine name that stands as a whole word in the line (CCNE is not CCNEG).
bool hasName(const std::string& line, const std::string& name) {
  for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
    const size_t end = at + name.size();
    const bool startOk = at == 0 || !CCompBase::IsAlnum(line[at - 1]);
    const bool endOk = end >= line.size() || !CCompBase::IsAlnum(line[end]);
    if (startOk && endOk) return true;
  }
  return false;
}

void replaceAll(std::string& line, const std::string& from, const std::string& to) {
  for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
    line.replace(at, from.size(), to);
}

// Registers as bits, for the check that a rewrite keeps every value in use.
enum : unsigned { kA = 1, kF = 2, kB = 4, kC = 8, kD = 16, kE = 32, kH = 64, kL = 128 };

// The registers an operand text names ("(HL)" names H and L, "qx" none).
unsigned registerBits(const std::string& operands) {
  unsigned bits = 0;
  std::string token;
  const auto flush = [&]() {
    static const struct {
      const char* name;
      unsigned bits;
    } kNames[] = {{"A", kA},       {"F", kF},       {"B", kB},       {"C", kC},
                  {"D", kD},       {"E", kE},       {"H", kH},       {"L", kL},
                  {"AF", kA | kF}, {"BC", kB | kC}, {"DE", kD | kE}, {"HL", kH | kL}};
    for (const auto& n : kNames)
      if (token == n.name) bits |= n.bits;
    token.clear();
  };
  for (char c : operands) {
    if (CCompBase::IsAlnum(c) || c == '_' || c == '$' || c == '@' || c == '.')
      token += c;
    else
      flush();
  }
  flush();
  return bits;
}

// Whether the registers in `changed`, which a rewrite leaves holding other
// values than the original sequence did, are dead from line `from` of the
// output on: each is written before anything reads it, or the code returns
// (a C function's value is HL alone) or jumps to an internal label (at those
// the code generator keeps no value in any register but HL). Any instruction
// that is not known here counts as a read.
bool deadFrom(const ListingWalk& output, int from, unsigned changed) {
  constexpr int kLimit = 64;
  for (int i = from; i < output.count() && i < from + kLimit; ++i) {
    const std::string& raw = output[i];
    std::string line = CCompBase::StripAsmLine(raw);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    if (changed == 0) return true;
    if (raw[0] != ' ' && raw[0] != '\t') {
      // A label: the code runs on through it.
      if (line.back() == ':') continue;
      return false;
    }
    for (char& c : line) c = CCompBase::ToUpper(c);
    const size_t blank = line.find(' ');
    const std::string mnemonic = line.substr(0, blank);
    const std::string operands = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (mnemonic == "RET" || mnemonic == "JP" || mnemonic == "JR") {
      const size_t comma = operands.find(',');
      const bool conditional = mnemonic == "RET" ? !operands.empty() : comma != std::string::npos;
      if (conditional && (changed & kF)) return false;
      if (changed & (kH | kL)) return false;
      if (mnemonic != "RET") {
        const std::string target =
            comma == std::string::npos ? operands : operands.substr(comma + 1);
        if (target.size() < 3 || target.compare(0, 2, "CC") != 0 ||
            target.find_first_not_of("0123456789", 2) != std::string::npos)
          return false;
      }
      if (!conditional) return true;
      continue;
    }
    if (mnemonic == "EX" && operands == "DE,HL") {
      const unsigned de = changed & (kD | kE), hl = changed & (kH | kL);
      changed = (changed & ~(kD | kE | kH | kL)) | (de << 2) | (hl >> 2);
      continue;
    }
    if (mnemonic == "LD") {
      const size_t comma = operands.find(',');
      if (comma == std::string::npos) return false;
      const std::string target = operands.substr(0, comma);
      unsigned reads = registerBits(operands.substr(comma + 1));
      unsigned writes = 0;
      if (!target.empty() && target[0] == '(')
        reads |= registerBits(target);
      else
        writes = registerBits(target);
      if (changed & reads) return false;
      changed &= ~writes;
      continue;
    }
    if (mnemonic == "POP") {
      changed &= ~registerBits(operands);
      continue;
    }
    // Instructions that read all the registers they name and write no other
    // (the flags aside, which only the logic group writes in full).
    if (mnemonic == "PUSH" || mnemonic == "ADD" || mnemonic == "INC" || mnemonic == "DEC") {
      if (changed & registerBits(operands)) return false;
      continue;
    }
    if (mnemonic == "OR" || mnemonic == "AND" || mnemonic == "XOR" || mnemonic == "CP" ||
        mnemonic == "SUB") {
      if (changed & (registerBits(operands) | kA)) return false;
      changed &= ~kF;
      continue;
    }
    return false;
  }
  return false;
}

}  // namespace

std::string CCompF::NextInstruction(const base::StringList& window, int& index) {
  while (index < window.count() - 1 && isComment(window[index])) ++index;
  if (index >= window.count()) return {};
  return window[index];
}

std::string CCompF::MirrorComparison(const std::string& line, std::string& mirrored) {
  static const char* const kTable[][2] = {
      {"CCEQ", "CCEQ"},   {"CCNE", "CCNE"},   {"CCGT", "CCLT"},   {"CCLT", "CCGT"},
      {"CCGE", "CCLE"},   {"CCLE", "CCGE"},   {"CCUGT", "CCULT"}, {"CCULT", "CCUGT"},
      {"CCUGE", "CCULE"}, {"CCULE", "CCUGE"},
  };
  for (const auto& row : kTable) {
    if (hasName(line, row[0])) {
      mirrored = row[1];
      return row[0];
    }
  }
  mirrored.clear();
  return {};
}

int CCompF::OptimizeListing(base::StringList& listing) {
  if (OptimizeLevel == 0) return 0;
  const std::string marker = FastMultiplyComment.substr(0, 8);
  int saved = 0;
  // The rewrites edit lines at and after `start` only.
  ListingWalk output(listing);
  for (int start = 0; start < output.count() - 1; output.settle(++start)) {
    base::StringList window;
    int instructions = 0;
    for (int i = start; i < output.count() - 1 && instructions < 6; ++i) {
      window.add(trimLeft(output[i]));
      if (!isComment(window[window.count() - 1])) ++instructions;
    }
    if (window.empty()) continue;
    const std::string first = window[0];
    // The output line right after window line k, when it exists.
    const auto followedByMultiply = [&](int k) {
      const int line = start + k + 1;
      return line < output.count() - 1 && output[line].find(marker) != std::string::npos;
    };
    int k1 = 1;
    const std::string second = NextInstruction(window, k1);
    if (asmtext::IsCSymbolLabel(first) && first.back() == ':') {
      if (!has(second, "LD (") || second.find(",HL") == std::string::npos) continue;
      const size_t open = second.find('(');
      const size_t comma = second.find(',', open);
      if (open == std::string::npos || comma == std::string::npos) continue;
      const std::string cell = "," + second.substr(open, comma - open);
      int k2 = k1 + 1;
      const std::string third = NextInstruction(window, k2);
      if (k2 >= window.count() || third.find(cell) == std::string::npos) continue;
      if (third.find("DE,") != std::string::npos) {
        // HL then holds what DE held, not the parameter.
        if (!deadFrom(output, start + k2 + 1, kH | kL)) continue;
        output[start + k2] = base::text::msg("\tEX\tDE,HL\t\t; 'DE'-be az utolsó paraméter..");
        saved += 3;
      } else if (third.find("HL,") != std::string::npos) {
        output.remove(start + k2);
        saved += 3;
      }
      continue;
    }
    if (has(first, "EX DE,HL") && has(second, "LD HL,")) {
      int k2 = k1 + 1;
      const std::string third = NextInstruction(window, k2);
      if (k2 < window.count() && !third.empty() && third[0] == 'C' &&
          third.find("CALL") != std::string::npos) {
        std::string mirrored;
        const std::string found = MirrorComparison(third, mirrored);
        // The comparison routines keep DE, which then holds the constant
        // instead of the left value; A, BC and the flags differ as well.
        if (!found.empty() && deadFrom(output, start + k2 + 1, kA | kF | kB | kC | kD | kE)) {
          replaceAll(output[start + k1], "HL,", "DE,");
          if (mirrored != found) {
            std::string& call = output[start + k2];
            // The name as a whole word only.
            for (size_t at = call.find(found); at != std::string::npos;
                 at = call.find(found, at + 1)) {
              const size_t end = at + found.size();
              if ((at == 0 || !IsAlnum(call[at - 1])) &&
                  (end >= call.size() || !IsAlnum(call[end]))) {
                call.replace(at, found.size(), mirrored);
                break;
              }
            }
            call += base::text::msg("\t; Konstans hasonlítás paraméter csere");
          }
          output.remove(start);
          saved += 1;
        }
      }
      continue;
    }
    // In patterns 3 to 5 DE no longer receives what HL held before the load.
    if (has(first, "LD DE,(") && has(second, "EX DE,HL") && followedByMultiply(k1) &&
        deadFrom(output, start + k1 + 1, kD | kE)) {
      std::string& line = output[start];
      replaceAll(line, "DE,", "HL,");
      line += base::text::msg("\t; Optimalizálásnál megcserélve.");
      output.remove(start + k1);
      saved += 1;
      continue;
    }
    if (has(first, "LD A,(")) {
      if (hasName(second, "CC_SFETCH_DE")) {
        int k2 = k1 + 1;
        const std::string third = NextInstruction(window, k2);
        if (k2 < window.count() && has(third, "EX DE,HL") && followedByMultiply(k2) &&
            deadFrom(output, start + k2 + 1, kD | kE)) {
          replaceAll(output[start + k1], "FETCH_DE", "FETCH_HL");
          output.remove(start + k2);
          saved += 1;
        }
        continue;
      }
      if (!has(second, "LD E,A")) continue;
      int k2 = k1 + 1;
      const std::string third = NextInstruction(window, k2);
      int k3 = k2 + 1;
      const std::string fourth = NextInstruction(window, k3);
      if (k3 < window.count() && has(third, "LD D,0") && has(fourth, "EX DE,HL") &&
          followedByMultiply(k3) && deadFrom(output, start + k3 + 1, kD | kE)) {
        replaceAll(output[start + k1], "E,", "L,");
        replaceAll(output[start + k2], "D,", "H,");
        output.remove(start + k3);
        saved += 1;
      }
    }
  }
  return saved;
}

}  // namespace ccomp
