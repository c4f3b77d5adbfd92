// The modeless find and replace dialogs of the main window: a search text,
// whole-word and match-case boxes, a direction (find only) and, for
// replacing, the replacement text. The window reacts to their signals.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ide {

class FindDialog : public QDialog {
  Q_OBJECT
 public:
  // replace: the replace dialog (replacement text, replace buttons, no direction).
  FindDialog(bool replace, QWidget* parent);

  QString FindText() const;
  QString ReplaceText() const;
  bool WholeWord() const;
  bool MatchCase() const;
  // Downwards unless "Fel" is chosen; always down in the replace dialog.
  bool Down() const;

  QLineEdit* TxtFind = nullptr;
  QLineEdit* TxtReplace = nullptr;
  QCheckBox* ChkWholeWord = nullptr;
  QCheckBox* ChkMatchCase = nullptr;
  QRadioButton* RbUp = nullptr;
  QRadioButton* RbDown = nullptr;
  QPushButton* BtnFindNext = nullptr;
  QPushButton* BtnReplace = nullptr;
  QPushButton* BtnReplaceAll = nullptr;

 signals:
  void findNext();
  // all: the replace-all button.
  void replace(bool all);
  void closed();

 protected:
  void hideEvent(QHideEvent* event) override;
};

}  // namespace ide
