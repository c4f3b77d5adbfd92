// The listing of one build, read for the debugger: which source line of
// which module each listing row is, its address, and whether it holds an
// instruction; the mapping between (tab, line) and Z80 addresses built on
// it.
//
// The rows come from the assembler's line map, one text per processed line:
// "n:<tab>source" for line n of the current module, "**** path ****" when
// the module changes, "#..." for marker rows. Rows before the first module
// row, and module rows naming the built file itself, belong to the main
// tab: the tab that was built (for a C program, its generated assembly).
//
// Tabs are found through a resolver that the window supplies (path, and
// whether a module without a tab may be opened; a tab slot or -1), so the
// class needs no widget. A map lives as long as its build; tests fill one
// directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ide/debug/BreakpointList.h"

namespace ide::debug {

// A breakpoint resolved for the bridge.
struct GlobalBreakpointElement {
  uint16_t address = 0;
  int tab = -1;  // slot of the module's tab
  int line = 0;  // 1-based source line
  bool operator==(const GlobalBreakpointElement&) const = default;
};

class SourceMap {
 public:
  using TabResolver = std::function<int(const std::string& path, bool open)>;
  using BreakpointsOf = std::function<const BreakpointList*(int slot)>;

  SourceMap() = default;
  // lineMap and addresses are index-parallel; isCode[i] tells whether row i's
  // source text holds an instruction. mainPath is the path the build was
  // named after, mainSlot the tab its unmarked rows belong to.
  SourceMap(const std::vector<std::string>& lineMap, const std::vector<int>& addresses,
            const std::vector<bool>& isCode, std::string mainPath, int mainSlot);

  bool empty() const { return rows_.empty(); }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  int mainSlot() const { return mainSlot_; }
  const std::string& mainPath() const { return mainPath_; }
  // Forgets the tab of the build (it was closed): nothing maps any more.
  void clear();

  // The number before the first ":" of a line-map text, -1 without ":";
  // text then keeps only what follows the ":".
  static int SplitLineMapEntry(std::string& text);

  // The row of a tab's line, -1 when none. With open, modules named before
  // the row that have no tab are opened on the way.
  int FindListingRow(int slot, int line, const TabResolver& resolve, bool open = true) const;
  // The address of the line's row when it holds an instruction, else 0.
  uint16_t LineToAddress(int slot, int line, const TabResolver& resolve) const;
  // The address of the line's row or of the first row after it that has
  // one; 0 when none.
  uint16_t NextCodeAddress(int slot, int line, const TabResolver& resolve) const;
  // The first row after row that holds an instruction and has an address,
  // -1 when none: where the program goes on after that copy of a line.
  int NextCodeRow(int row) const;
  // The last row whose address equals address, -1 when none.
  int RowOfAddress(uint16_t address) const;
  // The first row whose address equals address and that holds an
  // instruction of a source line: where the program stopped. -1 when none.
  int PcRow(uint16_t address) const;
  // The path of the module that row belongs to.
  std::string ModuleOfRow(int row) const;
  // The tab of the row's module, -1 when it has none (and cannot be opened).
  int TabOfRow(int row, const TabResolver& resolve, bool open) const;

  int Line(int row) const { return rows_[row].line; }
  int Address(int row) const { return rows_[row].address; }
  const std::string& SourceText(int row) const { return rows_[row].text; }

  // Every breakpoint of every tab that the listing holds, resolved to the
  // addresses of its rows that hold an instruction (one element per row; a
  // macro's definition, rows without an address and modules without a tab
  // give none).
  std::vector<GlobalBreakpointElement> BuildGlobalBreakpoints(const BreakpointsOf& breakpointsOf,
                                                              const TabResolver& resolve) const;

 private:
  struct Row {
    int line = -1;     // 1-based source line, -1 on module and marker rows
    int address = -1;  // -1 when the row emitted nothing
    bool code = false;
    int module = 0;    // index into modules_; 0 is the main module
    std::string text;  // source text after the line number
  };
  // Slot of a module, resolved once per walk.
  class Walk {
   public:
    Walk(const SourceMap& map, const TabResolver& resolve, bool open);
    int slotOf(int module);

   private:
    const SourceMap& map_;
    const TabResolver& resolve_;
    bool open_;
    std::vector<int> slots_;
  };

  std::vector<Row> rows_;
  std::vector<std::string> modules_;  // [0] is mainPath_
  std::string mainPath_;
  int mainSlot_ = -1;
  std::vector<int> lastRowOfAddress_;  // 65536 entries, -1 for none
  std::vector<int> firstPcRowOfAddress_;
};

}  // namespace ide::debug
