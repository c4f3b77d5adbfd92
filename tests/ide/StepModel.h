// Where the debugger's steps must end, worked out on an independent Z80 core
// (z80ex) from a stop's registers and memory as the debugger's panels show
// them. The model runs the program itself and decides by its own definition:
//  - F10 and F11 end at the next instruction of the program's code. A block
//    instruction that repeats in place (LDIR, CPIR, INIR, OTIR and their
//    downward forms) runs to its end first; a HALT goes on after its
//    interrupt.
//  - F10 on a CALL or RST line goes over the call to the next line. It ends
//    there when control comes back through the return address that call
//    pushed, followed wherever the routine takes it (popped into a register,
//    pushed back elsewhere, exchanged with the stack's top, stored in memory,
//    stepped on past data after the call), with every later call from the
//    same line (a deeper copy of a recursion) returned through its own
//    address or its address lost (a routine that never returns); or at once,
//    when the call itself went on to the next line (a condition not met, a
//    call to the very next line). A dispatch ends it where it lands: a jump
//    through a register (JP (HL), (IX), (IY)) elsewhere than to the next
//    line, through the newest call's return address stepped on into the
//    data after the call (a table of jumps) or through another address (a
//    C switch's case table, a table of addresses), made while no memory word
//    holds that call's return address (its routine took it off the stack to
//    read the data) and its routine has made no call since it took it; when
//    no other call is under way. A breakpoint met on the way ends it first.
//  - The system's code is not in the program's memory: a system call (RST 30h
//    with its function code after it) returns past the function code with
//    A = 0, and the jump to the system's interrupt handler returns to the
//    interrupted program.
// The model takes no interrupts: the debugger runs an interrupt taken during
// a step through to its return.
#pragma once

#include <z80ex/z80ex.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ide::test {

// The registers of a stop by name (AF, BC, DE, HL, IX, IY, SP, PC).
struct Registers {
  std::map<std::string, uint16_t> words;
  uint16_t operator[](const std::string& name) const {
    const auto it = words.find(name);
    return it == words.end() ? 0 : it->second;
  }
};

// Where a stop is: its PC and SP.
struct Place {
  uint16_t pc = 0, sp = 0;
  bool operator==(const Place&) const = default;
};

// The register pairs a return address can be carried in.
enum class Pair { AF, BC, DE, HL, IX, IY, AF2, BC2, DE2, HL2, Count };

// One instruction as the model ran it: its bytes and the registers around it.
struct Executed {
  uint8_t prefix = 0;  // 0, DDh, FDh, EDh or CBh
  uint8_t op = 0;      // the opcode after the prefix
  uint16_t word = 0;   // the two bytes after the opcode
  uint16_t spBefore = 0, spAfter = 0;
  std::array<uint16_t, size_t(Pair::Count)> before{}, after{};
  std::vector<uint16_t> writes;  // the memory addresses written
};

// Where the return addresses of the calls the model follows are: in which
// register pairs and memory words. A tag names one call; 0 is none.
class ReturnAddresses {
 public:
  void clear();
  // After one instruction: the places move, and pushed is the tag of the
  // word a CALL or RST put on the stack. The tag control went through (a
  // return, a jump through a register), or 0.
  int follow(const Executed& e, int pushed);
  // The word at address is taken off as a return address (a system call's
  // return): its tag, or 0.
  int take(uint16_t address);
  // Some register or memory word still holds the tag.
  bool holds(int tag) const;
  // Some memory word still holds the tag.
  bool inMemory(int tag) const;

 private:
  int& pair(Pair p) { return pairs_[size_t(p)]; }
  int word(uint16_t address) const;
  void setWord(uint16_t address, int tag);

  std::array<int, size_t(Pair::Count)> pairs_{};
  std::map<uint16_t, int> words_;
};

class StepModel {
 public:
  // The program's code is [codeStart, codeEnd).
  StepModel(uint16_t codeStart, uint16_t codeEnd);
  ~StepModel();
  StepModel(const StepModel&) = delete;
  StepModel& operator=(const StepModel&) = delete;

  bool programCode(uint16_t pc) const { return pc >= start_ && pc < end_; }
  // A CALL, a conditional CALL or an RST: F10 goes over it.
  static bool isCall(uint8_t op) {
    return op == 0xCD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7;
  }

  // Where F10 (into false) or F11 (into true) from the stop ends; nextLine:
  // the address of the line after the stop's (none: the last line, F10 steps
  // one instruction); breakpoints: their addresses. Nothing when the model
  // cannot follow the program.
  std::optional<Place> next(const Registers& r, const std::vector<uint8_t>& memory, bool into,
                            const std::set<uint16_t>& breakpoints,
                            std::optional<uint16_t> nextLine);

  // The addresses the program runs through from the stop, for steps
  // instructions without interrupts.
  std::set<uint16_t> reached(const Registers& r, const std::vector<uint8_t>& memory, int steps);

 private:
  void load(const Registers& r, const std::vector<uint8_t>& memory);
  Place place() const;
  // Runs the instruction at PC and tells what it was.
  Executed execute();
  std::array<uint16_t, size_t(Pair::Count)> pairs() const;
  uint16_t memoryWord(uint16_t address) const;
  static Z80EX_BYTE read(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* self);
  static void write(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* self);
  static Z80EX_BYTE in(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void out(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE vector(Z80EX_CONTEXT*, void*) { return 0xFF; }

  uint16_t start_, end_;
  std::array<uint8_t, 0x10000> memory_{};
  std::vector<uint16_t>* writes_ = nullptr;  // the running instruction's writes
  ReturnAddresses returns_;
  Z80EX_CONTEXT* cpu_;
};

}  // namespace ide::test
