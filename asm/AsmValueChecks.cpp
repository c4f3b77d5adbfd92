// What the assembler says about the bytes it places: a value that does not
// fit its field, and bytes written over bytes another line wrote before.
#include <cstdio>

#include "asm/AsmUtil.h"
#include "asm/z80asm.h"
#include "base/Text.h"

using base::text::msg;

bool z80asm::FitsField(int32_t value, int bits) {
  // A field takes its unsigned range and, as two's complement, the negative
  // numbers of its width: -1 is FFh in a byte as it is FFFFh in a word.
  const int32_t top = (int32_t{1} << bits) - 1, bottom = -(int32_t{1} << (bits - 1));
  return value >= bottom && value <= top;
}

void z80asm::WarnUnlessFits(int32_t value, int bits, std::string_view expression, int line) {
  if (FitsField(value, bits)) return;
  char kept[16];
  std::snprintf(kept, sizeof kept, bits == 8 ? "%02Xh" : "%04Xh",
                static_cast<unsigned>(value) & ((1u << bits) - 1));
  const std::string width = std::to_string(bits);
  ReportWarning(msg("A(z) '") + std::string(expression) + msg("' értéke (") +
                    std::to_string(value) + msg(") nem fér el a(z) ") + width +
                    msg(" bites mezőben, csak az alsó ") + width + msg(" bitje (") +
                    (kept[0] >= 'A' ? "0" : "") + kept + msg(") kerül be"),
                line);
}

void z80asm::WarnUnlessFits(int32_t value, RefKind kind, std::string_view expression, int line) {
  if (kind == RefKind::Byte) WarnUnlessFits(value, 8, expression, line);
  if (kind == RefKind::Word) WarnUnlessFits(value, 16, expression, line);
}

void z80asm::NoteByteWritten(uint16_t address) {
  const int first = ByteWriter[address];
  ByteWriter[address] = CurrentLine;
  if (first < 0 || first == CurrentLine) return;
  // Runs of bytes one line writes over the bytes of another are one record.
  if (!Overwrites.empty()) {
    Overwrite& last = Overwrites.back();
    if (last.Row == CurrentLine && last.FirstRow == first &&
        static_cast<uint16_t>(last.To + 1) == address) {
      last.To = address;
      return;
    }
  }
  Overwrites.push_back({CurrentLine, first, address, address});
}

void z80asm::WarnOverwrittenBytes() {
  for (const Overwrite& o : Overwrites) {
    char range[32];
    std::snprintf(range, sizeof range, "$%04X - $%04X", o.From, o.To);
    ReportWarning(msg("A sor felülírja a(z) ") + range + msg(" címen a(z) ") +
                      RowModule(o.FirstRow) + " " + std::to_string(SourceLineOfLine(o.FirstRow)) +
                      msg(". sora által már megírt bájtokat"),
                  o.Row);
  }
  Overwrites.clear();
}
