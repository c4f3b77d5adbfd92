// The question before a STRUCT-typed symbol is dropped on the watch grid:
// add the members of one array element, and which index.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace ide {

class TFormAddStructVar : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAddStructVar(QWidget* parent);

  // The index typed (digits only, "0" when empty).
  int Index() const;

  QLineEdit* TxtInd = nullptr;
  QPushButton* BtnYes = nullptr;
  QPushButton* BtnNo = nullptr;

 private:
  void TxtIndChange();
};

}  // namespace ide
