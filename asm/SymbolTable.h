// The assembler's symbol table, kept small: a large source defines tens of
// thousands of labels. A symbol's record holds only numbers; the names live
// together in one text, and the texts few symbols have (a pending defining
// expression, the structure a "ds sizeof(...)" reserved) in another.
// Readers get VarBaseElement copies, in definition order.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "asm/IndexIterator.h"

// One symbol as its readers see it.
struct VarBaseElement {
  std::string Name;
  std::string Expression;  // defining expression while pending
  std::string StructType;  // structure a "ds sizeof(...)" reserved here
  int Line = 0;            // processed-line index of the definition
  int Pass = 0;            // 0 pass 1, 2 pre-pass
  int State = 0;           // 0 resolved, 2 pending
  uint16_t Value = 0;
  uint16_t Location = 0;  // "$" of the defining line, for a pending expression
  uint8_t Kind = 0;       // 0 label, 1 constant (" equ ")
};

namespace asmtext {

class SymbolTable {
 public:
  struct Record {
    uint32_t NameStart = 0;  // in the name text
    uint32_t NameLength = 0;
    int Line = 0;
    int Extra = -1;  // where the symbol's texts begin in the side text, -1 for none
    // As the defining expression gave it: a constant keeps its sign and any
    // bits above 16, so that a field it is placed in can tell whether it fits.
    // A 32-bit value read signed or unsigned: the 32 bits, and whether they
    // read unsigned from 80000000h on (one byte that would be padding).
    int32_t Value = 0;
    uint16_t Location = 0;
    uint8_t Pass = 0;
    uint8_t State = 0;
    uint8_t Kind = 0;
    uint8_t Unsigned = 0;
    uint8_t LocationPastEnd = 0;  // "$" is Location + 10000h
    uint8_t Removed = 0;          // taken out; the next rebuild drops the record
    int64_t value() const {
      return Unsigned ? int64_t{static_cast<uint32_t>(Value)} : int64_t{Value};
    }
    void setValue(int64_t v) {
      Value = static_cast<int32_t>(static_cast<uint32_t>(v));
      Unsigned = v > INT32_MAX;
    }
  };

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  void clear();

  // A copy of symbol i with its texts.
  VarBaseElement operator[](size_t i) const;

  using const_iterator = IndexIterator<SymbolTable>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, records_.size()}; }

  Record& record(size_t i) { return records_[i]; }
  const Record& record(size_t i) const { return records_[i]; }
  std::string_view Name(size_t i) const {
    return std::string_view(names_).substr(records_[i].NameStart, records_[i].NameLength);
  }
  std::string_view Expression(size_t i) const;
  std::string_view StructType(size_t i) const;
  void SetExpression(size_t i, std::string_view text);
  void SetStructType(size_t i, std::string_view text);

  // The index of the symbol named name, -1 when there is none.
  int find(std::string_view name) const;
  // Appends a symbol (the caller has checked that the name is new); its index.
  int add(std::string_view name, const Record& values);
  // Takes symbol i out at once, without moving another: find() no longer
  // sees it, and a later rebuild drops its record. Until then a reader that
  // walks the table passes over it (removed(i)).
  void remove(size_t i);
  bool removed(size_t i) const { return records_[i].Removed != 0; }
  size_t removedCount() const { return removed_; }
  // The indexes a caller keeps into the table: each moves with its record
  // (or the record that takes its place) when a rebuild drops records.
  using Positions = std::initializer_list<size_t*>;
  // Whether a symbol stays though its name begins with the prefix dropped.
  using Keep = bool (*)(const Record& record, std::string_view name);
  // Drops every symbol from index from on whose name begins with prefix
  // (but those keep holds), and the records taken out there, keeping the
  // others' order; costs what lies from there on.
  void removePrefixed(std::string_view prefix, size_t from = 0, Positions positions = {},
                      Keep keep = nullptr);
  // Drops the records taken out.
  void compact(Positions positions);

 private:
  // A symbol's texts in texts_, each its length (4 bytes) and its bytes,
  // the expression first: a large source may leave hundreds of thousands of
  // constants waiting for a label further down.
  std::string_view text(size_t i, int which) const;
  void setText(size_t i, int which, std::string_view text);
  static size_t hash(std::string_view name);
  void insertSlot(int index);
  void eraseSlot(int index);
  void rehash(size_t slots);
  // Rebuilds the table from index first on without the records taken out
  // and those drop names (by the record and its name).
  template <class Drop>
  void rebuildFrom(size_t first, Drop drop, Positions positions);

  std::deque<Record> records_;  // no copying as it grows
  std::string names_;
  std::string texts_;
  std::vector<int> slots_;  // record index, -1 for an empty slot; size a power of 2
  size_t removed_ = 0;      // records taken out and not dropped yet
};

}  // namespace asmtext
