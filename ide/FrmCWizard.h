// TFormCWizard ("Új C program"): asked when a new C file is made. When the
// program uses the game runtime library Playkern, Ok writes its compile-time
// option block ("#options" ... "#endoptions" with the chosen #define
// switches), the structure snippet of the library's documentation entry
// "GobjStruct" and the callback stubs the chosen callbacks need. The caller
// sets Editor, ForNewFile, Linker and Stubs (none owned) before showing it.
//
// The wizard writes into Lines (the editor's lines, CP1250) and puts the same
// text into Editor; the caller adds the new-file template after them.
#pragma once

#include <QDialog>
#include <string>

#include "base/StringList.h"

class QCheckBox;
class QPushButton;
class QsciScintilla;

namespace ccomp {
class AutoLinker;
}

namespace ide {

class TFormCWizard : public QDialog {
  Q_OBJECT
 public:
  explicit TFormCWizard(QWidget* owner);

  QsciScintilla* Editor = nullptr;
  bool ForNewFile = false;
  const ccomp::AutoLinker* Linker = nullptr;
  base::StringList* Stubs = nullptr;
  // What the editor holds after Ok, line by line.
  base::StringList Lines;

  QCheckBox* ChkPlaykern = nullptr;
  QCheckBox* ChkExtraWidth = nullptr;
  QCheckBox* ChkSprMirror = nullptr;
  QCheckBox* ChkAfterDrawSpr = nullptr;
  QCheckBox* ChkAfterDrawAllSpr = nullptr;
  QCheckBox* ChkBeforeSprClip = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

  // Copies the documentation lines of entry between "<<marker>>" and
  // "<<\marker>>", "|" starting a new line, then an empty line.
  void CopyMarkedRemarks(const std::string& entry, const std::string& marker);
  // An empty line, name + "()", "{", "}" and an empty line into Stubs.
  void AddCallbackStub(const std::string& name);
  void UpdateOptionStates();

 public slots:
  void FormActivate() { UpdateOptionStates(); }
  void ChkPlaykernClick() { UpdateOptionStates(); }
  void BtnOkClick();
  void BtnCancelClick() { reject(); }

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace ide
