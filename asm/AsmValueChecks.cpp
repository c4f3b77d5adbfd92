// What the assembler says about the bytes it places: a value that does not
// fit its field, and bytes written over bytes another line wrote before.
#include <cstdio>

#include "asm/AsmUtil.h"
#include "asm/z80asm.h"

bool z80asm::FitsField(int64_t value, int bits) {
  // A field takes its unsigned range and, as two's complement, the negative
  // numbers of its width: -1 is FFh in a byte as it is FFFFh in a word.
  const int64_t top = (int64_t{1} << bits) - 1, bottom = -(int64_t{1} << (bits - 1));
  return value >= bottom && value <= top;
}

void z80asm::WarnUnlessFits(int64_t value, int bits, std::string_view expression, int line) {
  if (FitsField(value, bits)) return;
  char kept[16];
  std::snprintf(kept, sizeof kept, bits == 8 ? "%02Xh" : "%04Xh",
                static_cast<unsigned>(value) & ((1u << bits) - 1));
  ReportWarning(AsmWarning::ValueDoesNotFit, line,
                {expression, std::to_string(value), std::to_string(bits),
                 (kept[0] >= 'A' ? "0" : "") + std::string(kept)});
}

void z80asm::WarnUnlessFits(int64_t value, RefKind kind, std::string_view expression, int line) {
  if (kind == RefKind::Byte) WarnUnlessFits(value, 8, expression, line);
  if (kind == RefKind::Word) WarnUnlessFits(value, 16, expression, line);
}

void z80asm::NoteByteWritten(uint16_t address) {
  if (WriterRow != CurrentLine) {
    WriterRow = CurrentLine;
    WriterCount = 0;
  }
  // A line writes its bytes one after another: only past the first 64 KB,
  // wrapped round, does it meet its own, and those are no other line's.
  const bool ownByte = WriterCount++ >= 0x10000;
  if (!ByteWritten[address]) {
    ByteWritten[address] = true;
    return;
  }
  if (ownByte) return;
  // Runs of bytes one line writes again are one record.
  if (!Overwrites.empty()) {
    Overwrite& last = Overwrites.back();
    if (last.Row == CurrentLine && static_cast<uint16_t>(last.To + 1) == address) {
      last.To = address;
      return;
    }
  }
  Overwrites.push_back({CurrentLine, address, address});
}

std::pair<int, int> z80asm::RowBytes(int row) const {
  const auto incbin = IncbinBytes.find(row);
  return {Rows.address(row), incbin != IncbinBytes.end() ? incbin->second : Rows.row(row).Size};
}

void z80asm::WarnOverwrittenBytes() {
  if (Overwrites.empty()) return;
  // The first line that wrote each byte: lines write in their order.
  std::vector<int> first(0x10000, -1);
  for (int i = 0; i < Rows.count(); ++i) {
    const auto [at, size] = RowBytes(i);
    if (at < 0) continue;
    for (int k = 0; k < size; ++k) {
      int& f = first[static_cast<size_t>((at + k) & 0xFFFF)];
      if (f < 0) f = i;
    }
  }
  const auto warn = [&](int row, int firstRow, int from, int to) {
    char range[32];
    std::snprintf(range, sizeof range, "$%04X - $%04X", from, to);
    ReportWarning(AsmWarning::BytesWrittenOver, row,
                  {range, RowModule(firstRow), std::to_string(SourceLineOfLine(firstRow))});
  };
  for (size_t n = 0; n < Overwrites.size(); ++n) {
    const Overwrite& o = Overwrites[n];
    ShowProgress(static_cast<int>(n));
    // One warning for each line whose bytes the run wrote over.
    int from = o.From;
    for (int a = o.From;; a = (a + 1) & 0xFFFF) {
      const bool last = a == o.To;
      const int next = (a + 1) & 0xFFFF;
      if (last || first[static_cast<size_t>(next)] != first[static_cast<size_t>(a)]) {
        warn(o.Row, first[static_cast<size_t>(a)], from, a);
        from = next;
      }
      if (last) break;
    }
  }
  Overwrites.clear();
}
