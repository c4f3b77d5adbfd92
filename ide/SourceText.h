// Source files and names as the workbench handles them, without widgets:
// reading a file that may be UTF-8 or CP1250, the new-file templates, file
// kinds by extension, the CAS file's name, the marks of an output line and the
// emulator's argument list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Files.h"

namespace ide {

// What a tab holds.
enum FileKind {
  fkAsm = 0,         // assembly source
  fkAsmBasic = 1,    // assembly source placed at the BASIC start address
  fkAsmInclude = 2,  // assembly include file
  fkGenerated = 3,   // assembly written by a C build
  fkC = 4,           // C source
  fkWorksheet = 5,   // graphics worksheet
};

// The largest file the workbench opens into a tab: far beyond any source,
// small enough that the editor still works with it.
constexpr uint64_t kMaxSourceFileBytes = base::files::kMaxWholeFileSize;

// A file's text as UTF-8: a UTF-8 mark is dropped; what is valid UTF-8 is
// UTF-8 (any script), and each other byte was written in CP1250. nullopt when
// the file is missing, no regular file, larger than kMaxSourceFileBytes or
// unreadable; failure then says which, in the workbench's language.
// strayBytes: how many bytes were read by the code page.
std::optional<std::string> ReadSourceFile(const std::string& path, std::string* failure = nullptr,
                                          size_t* strayBytes = nullptr);

// What the status line says of a file opened with stray bytes; "" for none.
std::string StrayBytesNote(const std::string& fileName, size_t strayBytes);

// The kind of a file opened from disk: assembly for exactly ".zq80asm",
// ".tvcasm" and ".alnk", C for every other extension.
FileKind FileKindForName(std::string_view fileName);

// The lines of the named template ("NewAsmBas", "NewAsmNormal", "NewAsmInc",
// "NewCfile"), joined by CR LF; "" for an unknown name.
std::string GetTemplateText(std::string_view section);

// The pattern of entry n (from 1) of a dialog filter "text|pattern|...", with
// every "*" removed: "*.alnk" gives ".alnk".
std::string FilterExtension(std::string_view filter, int entry);

// A folder with the trailing "/" that this platform's folders end in.
std::string WithTrailingSlash(const std::string& folder);

// The CAS file's name: the last extension replaced by ".cas", or ".cas"
// appended.
std::string CasFileName(std::string_view sourceName);

// The marks of an output-pane line: the module after "[Modul: " and the line
// number after "[Sor: ".
struct OutputLineMarks {
  std::optional<std::string> module;
  bool hasLine = false;
  std::optional<int> line;  // unset when the text after "[Sor:" is no number
};
OutputLineMarks ParseOutputLine(std::string_view line);

// A command line split at blanks outside double quotes (the quotes removed).
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The emulator's arguments for a built CAS file: the template with "%cas%"
// replaced in each of its arguments, or the path alone when it is empty. The
// path stays one argument whatever it holds.
std::vector<std::string> EmulatorArguments(std::string_view paramTemplate,
                                           const std::string& casPath);

}  // namespace ide
