// The open and save dialogs of the emulator, chosen by purpose number: their
// titles, filter lists and default extensions, and the extension a saved
// name receives.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace emu::host {

struct FileDialogPurpose {
  bool save = false;
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;  // (description, pattern)
  bool confirmOverwrite = false;
  std::string defaultExtension;  // without the dot
};

FileDialogPurpose fileDialogPurpose(int purpose);

// After a successful save: when the file name (not the folder) has no
// extension, the purpose's extension is appended (filterIndex from 1).
std::string appendSaveExtension(int purpose, int filterIndex, const std::string& path);

}  // namespace emu::host
