// The CAS image, the binary and listing files, and the listing and
// binary-debuggable-source texts.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "asm/AsmUtil.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/OutputFiles.h"
#include "base/Text.h"

using namespace asmtext;

using base::text::msg;

namespace {
// Drops what a line map entry holds before its first colon, since the listing prints its own line
// number. Only the first colon cuts, so a label's colon in the source text stays. An entry without
// a colon gives an empty text.
std::string afterFirstColon(const std::string& entry) {
  const size_t colon = entry.find(':');
  return colon == std::string::npos ? "" : entry.substr(colon + 1);
}
}  // namespace

// Appends a 144-byte header and the program to out, keeping what out already holds. A negative
// program length returns false before out is touched.
bool z80asm::WriteCas(std::vector<uint8_t>& out) const {
  const int length = ProgramLength();
  if (length < 0) return false;
  const size_t at = out.size();
  out.resize(at + 144, 0);
  uint8_t* h = out.data() + at;
  // The size in the header counts the header too, as whole 128-byte blocks (low byte first) and a
  // remainder. A program of 1000 bytes gives 1144, so h[2] = 8, h[3] = 0 and h[4] = 120.
  const int total = length + 144;
  h[0] = 0x11;
  h[2] = static_cast<uint8_t>((total / 128) & 0xFF);
  h[3] = static_cast<uint8_t>((total / 128) >> 8);
  h[4] = static_cast<uint8_t>(total % 128);
  h[129] = 0x01;
  h[130] = static_cast<uint8_t>(length & 0xFF);
  h[131] = static_cast<uint8_t>(length >> 8);
  h[132] = AutoRun ? 0xFF : 0x00;
  const auto program = ProgramBytes();
  // The insert may move the buffer and leave h dangling, so every header byte is set before it.
  out.insert(out.end(), program.begin(), program.end());
  return true;
}

// A given name is used as it stands. Otherwise the source's name, held in CP1250, is turned into a
// UTF-8 path and takes the extension.
std::string z80asm::OutputName(const std::string& outputName, const std::string& ext) const {
  if (!outputName.empty()) return outputName;
  return base::files::changeExtension(base::text::cp1250ToUtf8(FileName), ext);
}

namespace {
// No source line is to blame for a failed write, so the error goes to the last processed line. The
// path and the reason are UTF-8 and are converted because messages are CP1250.
bool saveOutput(z80asm& a, const std::string& path, const std::string& data) {
  std::string why;
  if (base::files::writeFile(path, data, &why)) return true;
  a.ReportError(AsmError::OutputNotWritable, a.ProcessedLines.count() - 1,
                {base::text::utf8ToCp1250(path), base::text::utf8ToCp1250(why)});
  return false;
}
}  // namespace

void z80asm::WriteOutputs() {
  struct Output {
    std::string Path;
    std::function<bool()> Write;
  };
  std::vector<Output> outputs;
  // The paths come from the same OutputName call that the writers make with an empty name, so the
  // files checked below are the files written.
  if (OutputFlags & 1)
    outputs.push_back({OutputName("", ".bin"), [this] { return WriteBinary(""); }});
  if (OutputFlags & 2)
    outputs.push_back({OutputName("", ".lst"), [this] { return WriteListing(""); }});
  if (!CasFile.empty()) outputs.push_back({CasFile, [this] { return WriteCasFile(CasFile); }});
  std::vector<std::string> outputPaths, inputPaths;
  for (const auto& out : outputs) outputPaths.push_back(out.Path);
  for (const auto& input : InputFiles) inputPaths.push_back(input.Path);
  // A failed run removes nothing: the files an earlier one wrote stay, and
  // the pane says which of them its sources have passed.
  if (ErrorCount != 0) {
    base::files::reportOutdatedOutputs(outputPaths, inputPaths, OutputLog);
    return;
  }
  // Every output is checked before any is written: nothing of a refused
  // build reaches the disk.
  const int lastRow = std::max(0, ProcessedLines.count() - 1);
  for (const auto& conflict : base::files::outputConflicts(outputPaths, inputPaths)) {
    // A clash with an input is reported at the row that brought the file in. A clash between two
    // outputs, or an input with a negative row, falls back to the last row.
    const int row = conflict.inputIndex >= 0
                        ? InputFiles[static_cast<size_t>(conflict.inputIndex)].Row
                        : lastRow;
    ReportError(conflict.otherIsOutput ? AsmError::OutputOfTwoOutputs : AsmError::OutputIsInput,
                row >= 0 ? row : lastRow, {base::text::utf8ToCp1250(conflict.output)});
  }
  for (const auto& out : outputPaths)
    if (const std::string why = base::files::outputRefusal(out); !why.empty())
      ReportError(AsmError::OutputNotWritable, lastRow,
                  {base::text::utf8ToCp1250(out), base::text::utf8ToCp1250(why)});
  // The error count is tested before each write, so an error from the checks above stops even the
  // first one, and a failed write stops those after it.
  for (const auto& out : outputs)
    if (ErrorCount != 0 || !out.Write()) break;
  if (ErrorCount != 0) base::files::reportOutdatedOutputs(outputPaths, inputPaths, OutputLog);
}

bool z80asm::WriteBinary(const std::string& outputName) {
  const auto bytes = ProgramBytes();
  return saveOutput(*this, OutputName(outputName, ".bin"), std::string(bytes.begin(), bytes.end()));
}

bool z80asm::WriteCasFile(const std::string& path) {
  std::vector<uint8_t> cas;
  if (!WriteCas(cas)) return false;  // the range error is already reported
  return saveOutput(*this, path, std::string(cas.begin(), cas.end()));
}

bool z80asm::WriteListing(const std::string& outputName) {
  // The listing is written as the source is: in UTF-8, the form sources are
  // saved in, unless the source file holds CP1250 text.
  std::string listing = BuildListing(0);
  const std::string source = base::text::cp1250ToUtf8(FileName);
  // The source is read again only to learn its encoding. One that cannot be read counts as
  // Unicode, so the listing is then UTF-8.
  const auto bytes = base::files::readText(source);
  if (!bytes || base::text::isValidUtf8(*bytes) || base::text::utf16FileToUtf8(*bytes))
    listing = base::text::cp1250ToUtf8(listing);
  return saveOutput(*this, OutputName(outputName, ".lst"), listing);
}

// Builds both texts on every call; mode only picks the one returned, 0 for the listing. It also
// fills in row addresses, so it belongs after assembly.
std::string z80asm::BuildListing(int mode) {
  // Lines without code show the address of the next line that has some; a
  // line holding only a label shows the label's value.
  const int n = std::min(ProcessedLines.count(), static_cast<int>(RowIndex.size()));
  // Label values must be set before the backward pass below, which would otherwise give these rows
  // the address of the code after them.
  for (int i = 0; i < n; ++i) {
    std::string text(ProcessedLines[i]);
    if (!text.empty() && text.back() == ':') text.pop_back();
    if (text.empty()) continue;
    const int s = FindSymbol(text);
    if (s >= 0)
      Rows.setAddress(i, static_cast<uint16_t>(Symbols.record(static_cast<size_t>(s)).value()));
  }
  // Walks backwards so that each unset row (-1) takes the next set address. Rows of -1, -1, 8000h,
  // -1 become 8000h, 8000h, 8000h, 0: nothing follows the last one.
  int carry = 0;
  for (int i = Rows.count(); i-- > 0;) {
    if (Rows.address(i) == -1)
      Rows.setAddress(i, carry);
    else
      carry = Rows.address(i);
  }

  ListingLines.clear();
  DebugSourceLines.clear();
  DebugSourceLines.add("binary-debuggable-source");
  if (!FileName.empty()) DebugSourceLines.add("0000 0000 f " + FileName);
  std::string lastPrefix;
  for (int i = 0; i < LineMap.count(); ++i) {
    const std::string entry = LineMap[i];
    // Entries opening with "####" mark the start and end of a macro expansion and appear in
    // neither text.
    if (entry.compare(0, 4, "####") == 0) continue;
    if (!entry.empty() && entry[0] == '*') {
      ListingLines.add(entry);
      // A file change has no address of its own and takes that of the last listed line; before the
      // first such line the prefix is empty.
      DebugSourceLines.add(lastPrefix + "f " + withoutStars(entry));
      continue;
    }
    // The row index can be shorter than the line map; lines past its end use a default element.
    const RowIndexElement r = static_cast<size_t>(i) < RowIndex.size()
                                  ? RowIndex[static_cast<size_t>(i)]
                                  : RowIndexElement{};
    const int address = r.Address < 0 ? 0 : r.Address;
    const std::string bytes = hexBytes(Memory, address, r.Size);
    char number[16];
    std::snprintf(number, sizeof number, "%5d", r.Line);
    ListingLines.add(std::string(number) + ":" + (r.Clocks.empty() ? " -" : " +") + "\t" +
                     hex4(address) + "\t" + bytes + "\t" + afterFirstColon(entry));
    if (std::string text = ErrorTextForLine(r.Line, RowModule(i)); !text.empty()) {
      // The listing marks an error with "E ", so a leading "Hiba!!" and the blanks after it are
      // dropped.
      if (text.compare(0, 6, "Hiba!!") == 0) text.erase(0, 6);
      size_t k = 0;
      while (k < text.size() && text[k] == ' ') ++k;
      ListingLines.add("E " + text.substr(k));
    }
    lastPrefix = hex4(address) + " " + hex4(address) + " ";
    if (!bytes.empty()) DebugSourceLines.add(lastPrefix + "d " + bytes);
    DebugSourceLines.add(lastPrefix + "s " + afterFirstColon(entry));
  }
  if (!Symbols.empty()) {
    ListingLines.add("Symbol Table:");
    ListingLines.add("");
  }
  DebugSourceLines.add(hex4(Origin) + " e");
  for (size_t i = 0; i < Symbols.size(); ++i) {
    const VarBaseElement s = Symbols[i];
    if (s.Kind != 0) continue;
    std::string name = s.Name;
    // Short names are padded to 16 columns so that the values line up. A longer name still gets a
    // blank, so it never runs into its value.
    if (name.size() < 16)
      name.resize(16, ' ');
    else
      name += ' ';
    // A label past the end of the memory (10000h and on) keeps its address
    // here as in every field that takes it, not its low 16 bits.
    const int64_t full = Symbols.record(i).value();
    char above[16];
    std::snprintf(above, sizeof above, "%X", static_cast<unsigned>(full));
    ListingLines.add(name + " " + (full > 0xFFFF ? std::string(above) : hex4(s.Value)));
    DebugSourceLines.add(hex4(s.Value) + " a " + s.Name);
  }
  return mode == 0 ? ListingLines.text() : DebugSourceLines.text();
}
