// The emulator's open and save dialogs as the user sees them: title, filters
// and default extension of a purpose number, the last filter chosen for that
// purpose preselected, and an optional panel below the file list.
#pragma once

#include <string>

class QWidget;

namespace emu::host {

// True when the user chose a file: `name` then holds it, with the purpose's
// extension added to a saved name that has none. `name` prefills the dialog;
// a cancelled dialog leaves it as it was. `panel`, when given, is placed
// below the file list and destroyed with the dialog. `filter`, when given,
// receives the number (from 1) of the filter the user chose.
bool showFileDialog(QWidget* parent, int purpose, std::string& name, QWidget* panel = nullptr,
                    int* filter = nullptr);

}  // namespace emu::host
