#include "StepModel.h"

#include <algorithm>
#include <utility>

namespace ide::test {

namespace {

constexpr uint8_t kHalt = 0x76;
constexpr uint8_t kSystemCall = 0xF7;           // RST 30h
constexpr uint8_t kJumpThroughRegister = 0xE9;  // JP (HL), JP (IX), JP (IY)
// Far more instructions than any step of the test programs runs.
constexpr int kInstructionLimit = 1000000;

constexpr Z80_REG_T kPairRegisters[] = {regAF, regBC,  regDE,  regHL,  regIX,
                                        regIY, regAF_, regBC_, regDE_, regHL_};
static_assert(std::size(kPairRegisters) == size_t(Pair::Count));

}  // namespace

void ReturnAddresses::clear() {
  pairs_.fill(0);
  words_.clear();
}

int ReturnAddresses::word(uint16_t address) const {
  const auto it = words_.find(address);
  return it == words_.end() ? 0 : it->second;
}

void ReturnAddresses::setWord(uint16_t address, int tag) {
  if (tag == 0) {
    words_.erase(address);
  } else {
    words_[address] = tag;
  }
}

int ReturnAddresses::take(uint16_t address) {
  const int tag = word(address);
  words_.erase(address);
  return tag;
}

bool ReturnAddresses::inMemory(int tag) const {
  return tag != 0 &&
         std::any_of(words_.begin(), words_.end(), [&](const auto& w) { return w.second == tag; });
}

bool ReturnAddresses::holds(int tag) const {
  return inMemory(tag) ||
         (tag != 0 && std::find(pairs_.begin(), pairs_.end(), tag) != pairs_.end());
}

int ReturnAddresses::follow(const Executed& e, int pushed) {
  const int onTop = word(e.spBefore);
  // A write ends the words it touches; what the instruction moved is put
  // back below.
  for (const uint16_t a : e.writes) {
    words_.erase(a);
    words_.erase(uint16_t(a - 1));
  }
  uint32_t decided = 0;  // the pairs whose tag this instruction sets
  const auto decide = [&](Pair p) { decided |= 1u << size_t(p); };
  const auto exchange = [&](Pair a, Pair b) {
    std::swap(pair(a), pair(b));
    decide(a);
    decide(b);
  };
  const auto takeTop = [&] {
    words_.erase(e.spBefore);
    return onTop;
  };
  const uint8_t op = e.op;
  const int rr = (op >> 4) & 3;  // the pair an opcode names in bits 4-5
  int through = 0;
  if (e.prefix == 0xED) {
    constexpr Pair named[] = {Pair::BC, Pair::DE, Pair::HL};  // 3 is SP
    if ((op & 0xCF) == 0x43 && rr < 3) {                      // LD (nn),rr
      setWord(e.word, pair(named[rr]));
    } else if ((op & 0xCF) == 0x4B && rr < 3) {  // LD rr,(nn)
      pair(named[rr]) = word(e.word);
      decide(named[rr]);
    } else if ((op & 0xC7) == 0x42) {  // ADC HL,rr and SBC HL,rr: HL stepped on
      decide(Pair::HL);
    } else if ((op & 0xC7) == 0x45 && e.spAfter == uint16_t(e.spBefore + 2)) {  // RETN, RETI
      through = takeTop();
    }
  } else if (e.prefix != 0xCB) {
    const Pair hl = e.prefix == 0xDD ? Pair::IX : e.prefix == 0xFD ? Pair::IY : Pair::HL;
    const Pair stacked[] = {Pair::BC, Pair::DE, hl, Pair::AF};
    const Pair named[] = {Pair::BC, Pair::DE, hl};  // 3 is SP
    const bool called = op == 0xCD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7;
    const bool returned = op == 0xC9 || (op & 0xC7) == 0xC0;
    if ((op & 0xCF) == 0xC5) {  // PUSH
      setWord(e.spAfter, pair(stacked[rr]));
    } else if ((op & 0xCF) == 0xC1) {  // POP
      pair(stacked[rr]) = takeTop();
      decide(stacked[rr]);
    } else if (op == 0xE3) {  // EX (SP),HL
      const int held = pair(hl);
      pair(hl) = onTop;
      setWord(e.spBefore, held);
      decide(hl);
    } else if (op == 0xEB) {  // EX DE,HL, whatever the prefix
      exchange(Pair::DE, Pair::HL);
    } else if (op == 0xD9) {  // EXX
      exchange(Pair::BC, Pair::BC2);
      exchange(Pair::DE, Pair::DE2);
      exchange(Pair::HL, Pair::HL2);
    } else if (op == 0x08) {  // EX AF,AF'
      exchange(Pair::AF, Pair::AF2);
    } else if (op == 0x22) {  // LD (nn),HL
      setWord(e.word, pair(hl));
    } else if (op == 0x2A) {  // LD HL,(nn)
      pair(hl) = word(e.word);
      decide(hl);
    } else if (((op & 0xCF) == 0x03 || (op & 0xCF) == 0x0B) && rr < 3) {  // INC rr, DEC rr
      decide(named[rr]);
    } else if ((op & 0xCF) == 0x09) {  // ADD HL,rr
      decide(hl);
    } else if (op == 0xE9) {  // JP (HL)
      through = pair(hl);
    } else if (returned && e.spAfter == uint16_t(e.spBefore + 2)) {
      through = takeTop();
    } else if (called && e.spAfter == uint16_t(e.spBefore - 2)) {
      setWord(e.spAfter, pushed);
    }
  }
  // Any other pair the instruction changed holds no return address now.
  for (size_t p = 0; p < pairs_.size(); ++p)
    if (!(decided >> p & 1) && e.before[p] != e.after[p]) pairs_[p] = 0;
  return through;
}

StepModel::StepModel(uint16_t codeStart, uint16_t codeEnd) : start_(codeStart), end_(codeEnd) {
  cpu_ = z80ex_create(read, this, write, this, in, this, out, this, vector, this);
}

StepModel::~StepModel() { z80ex_destroy(cpu_); }

std::optional<Place> StepModel::next(const Registers& r, const std::vector<uint8_t>& memory,
                                     bool into, const std::set<uint16_t>& breakpoints,
                                     std::optional<uint16_t> nextLine) {
  load(r, memory);
  const uint16_t start = r["PC"];
  const bool over = !into && nextLine && isCall(memory_[start]);
  returns_.clear();
  std::set<int> underWay;  // the calls from the stop's line that have not returned
  std::set<int> calledOn;  // those whose routine called on with the address off the stack
  int calls = 0;
  for (int n = 0; n < kInstructionLimit; ++n) {
    const uint16_t pc = z80ex_get_reg(cpu_, regPC);
    const uint8_t op = memory_[pc];
    bool dispatched = false;
    if (op == kHalt) {
      z80ex_set_reg(cpu_, regPC, uint16_t(pc + 1));  // its interrupt came and went
    } else {
      const Executed e = execute();
      const Place after = place();
      // A call from the stop's line that went elsewhere than to the next line.
      int pushed = 0;
      if (over && pc == start && after.pc != *nextLine && after.sp == uint16_t(e.spBefore - 2)) {
        pushed = ++calls;
        underWay.insert(pushed);
      }
      const int through = returns_.follow(e, pushed);
      underWay.erase(through);
      const int newest = underWay.empty() ? 0 : *underWay.rbegin();
      const bool offTheStack = newest != 0 && !returns_.inMemory(newest);
      // Another call made by the newest call's routine with its return
      // address off the stack: it went elsewhere for good.
      if (offTheStack && pc != start && e.prefix == 0 && isCall(e.op) &&
          e.spAfter == uint16_t(e.spBefore - 2))
        calledOn.insert(newest);
      // A jump through a register elsewhere than to the next line, with its
      // call's return address off the stack (its routine took it to read the
      // data after the call) and no call made since: a dispatch, through an
      // address the data held (the newest call's) or into the data itself
      // (through the call's own address, stepped on).
      const bool jumpThroughRegister =
          e.op == kJumpThroughRegister && (e.prefix == 0 || e.prefix == 0xDD || e.prefix == 0xFD);
      if (over && jumpThroughRegister && after.pc != *nextLine) {
        const int call = through != 0 ? through : newest;
        if (call != 0 && !returns_.inMemory(call) && !calledOn.contains(call)) {
          underWay.erase(call);
          dispatched = true;
        }
      }
      if (!programCode(after.pc)) {
        if (op == kSystemCall) {
          // The system's code serves the call and returns past the function
          // code, with A = 0 (XOR A).
          underWay.erase(returns_.take(after.sp));
          z80ex_set_reg(cpu_, regPC, uint16_t(memoryWord(after.sp) + 1));
          z80ex_set_reg(cpu_, regSP, uint16_t(after.sp + 2));
          z80ex_set_reg(cpu_, regAF, 0x0044);
        } else if (!over) {
          // A jump to the system's interrupt handler: it returns to the
          // interrupted program, its frame off the stack.
          return Place{memoryWord(after.sp), uint16_t(after.sp + 2)};
        } else {
          return std::nullopt;
        }
      }
    }
    const Place at = place();
    if (pc == start && at.pc == start) continue;  // a block instruction repeats
    if (!over || breakpoints.contains(at.pc)) return at;
    // A call whose return address is nowhere any more never returns.
    const bool returned = std::none_of(underWay.begin(), underWay.end(),
                                       [&](int call) { return returns_.holds(call); });
    if (returned && (at.pc == *nextLine || dispatched)) return at;
  }
  return std::nullopt;
}

std::set<uint16_t> StepModel::reached(const Registers& r, const std::vector<uint8_t>& memory,
                                      int steps) {
  load(r, memory);
  std::set<uint16_t> seen;
  for (int n = 0; n < steps; ++n) {
    seen.insert(z80ex_get_reg(cpu_, regPC));
    execute();
  }
  return seen;
}

void StepModel::load(const Registers& r, const std::vector<uint8_t>& memory) {
  std::copy_n(memory.begin(), std::min(memory.size(), memory_.size()), memory_.begin());
  z80ex_reset(cpu_);
  const std::pair<const char*, Z80_REG_T> names[] = {{"AF", regAF}, {"BC", regBC}, {"DE", regDE},
                                                     {"HL", regHL}, {"IX", regIX}, {"IY", regIY},
                                                     {"SP", regSP}, {"PC", regPC}};
  for (const auto& [name, reg] : names) z80ex_set_reg(cpu_, reg, r[name]);
}

Place StepModel::place() const { return {z80ex_get_reg(cpu_, regPC), z80ex_get_reg(cpu_, regSP)}; }

std::array<uint16_t, size_t(Pair::Count)> StepModel::pairs() const {
  std::array<uint16_t, size_t(Pair::Count)> values{};
  for (size_t p = 0; p < values.size(); ++p) values[p] = z80ex_get_reg(cpu_, kPairRegisters[p]);
  return values;
}

uint16_t StepModel::memoryWord(uint16_t address) const {
  return uint16_t(memory_[address] | memory_[uint16_t(address + 1)] << 8);
}

Executed StepModel::execute() {
  Executed e;
  uint16_t at = z80ex_get_reg(cpu_, regPC);
  uint8_t byte = memory_[at++];
  if (byte == 0xDD || byte == 0xFD || byte == 0xED || byte == 0xCB) {
    e.prefix = byte;
    byte = memory_[at++];
  }
  e.op = byte;
  e.word = memoryWord(at);
  e.spBefore = z80ex_get_reg(cpu_, regSP);
  e.before = pairs();
  writes_ = &e.writes;
  do z80ex_step(cpu_);
  while (z80ex_last_op_type(cpu_) != 0);
  writes_ = nullptr;
  e.spAfter = z80ex_get_reg(cpu_, regSP);
  e.after = pairs();
  return e;
}

Z80EX_BYTE StepModel::read(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* self) {
  return static_cast<StepModel*>(self)->memory_[a];
}

void StepModel::write(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* self) {
  auto* model = static_cast<StepModel*>(self);
  model->memory_[a] = v;
  if (model->writes_) model->writes_->push_back(a);
}

}  // namespace ide::test
