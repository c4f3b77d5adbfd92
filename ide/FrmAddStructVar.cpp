#include "ide/FrmAddStructVar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ide {

TFormAddStructVar::TFormAddStructVar(QWidget* parent) : QDialog(parent) {
  setObjectName("FormAddStructVar");
  setWindowTitle("Struktúra tömb hozzáadása a változókhoz");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Struktúra tömböt adjunk hozzá a változókhoz?"));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Tömb index?"));
  TxtInd = new QLineEdit("0");
  TxtInd->setObjectName("TxtInd");
  row->addWidget(TxtInd);
  layout->addLayout(row);
  BtnYes = new QPushButton("Igen");
  BtnYes->setObjectName("BtnYes");
  BtnYes->setDefault(true);
  BtnNo = new QPushButton("Nem");
  BtnNo->setObjectName("BtnNo");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnYes);
  buttons->addWidget(BtnNo);
  layout->addLayout(buttons);
  connect(BtnYes, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnNo, &QPushButton::clicked, this, &QDialog::reject);
  connect(TxtInd, &QLineEdit::textChanged, this, &TFormAddStructVar::TxtIndChange);
}

void TFormAddStructVar::TxtIndChange() {
  QString digits;
  for (const QChar c : TxtInd->text())
    if (c >= '0' && c <= '9' && digits.size() < 4) digits += c;
  if (digits.isEmpty()) digits = "0";
  if (digits == TxtInd->text()) return;
  const QSignalBlocker block(TxtInd);
  TxtInd->setText(digits);
  TxtInd->setCursorPosition(static_cast<int>(digits.size()));
}

int TFormAddStructVar::Index() const { return TxtInd->text().toInt(); }

}  // namespace ide
