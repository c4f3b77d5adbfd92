// The one-line input box of the main window: made once at start, shown
// without waiting and reused. Its caller names the text it edits, the caption
// and the label; Ok writes the edit back into that text, Mégsem only hides it.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ide {

class TFormInputData : public QDialog {
  Q_OBJECT
 public:
  explicit TFormInputData(QWidget* parent);

  // Shows the box over target (UTF-8), which must outlive it.
  void ShowFor(std::string* target, const QString& caption, const QString& label);

  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtNCancel = nullptr;

 public slots:
  void BtnOkClick();
  void BtNCancelClick() { hide(); }

 private:
  std::string* target_ = nullptr;
};

}  // namespace ide
