#include "ide/FrmInputData.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ide {

TFormInputData::TFormInputData(QWidget* parent) : QDialog(parent) {
  setObjectName("FormInputData");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel;
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit;
  Edit1->setObjectName("Edit1");
  BtnOk = new QPushButton("Ok");
  BtnOk->setObjectName("BtnOk");
  BtnOk->setDefault(true);
  BtNCancel = new QPushButton("Mégsem");
  BtNCancel->setObjectName("BtNCancel");
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtNCancel);
  layout->addLayout(buttons);
  connect(BtnOk, &QPushButton::clicked, this, &TFormInputData::BtnOkClick);
  connect(BtNCancel, &QPushButton::clicked, this, &TFormInputData::BtNCancelClick);
}

void TFormInputData::ShowFor(std::string* target, const QString& caption, const QString& label) {
  target_ = target;
  setWindowTitle(caption);
  Label1->setText(label);
  Edit1->setText(target ? QString::fromStdString(*target) : QString());
  show();
}

void TFormInputData::BtnOkClick() {
  if (target_) *target_ = Edit1->text().toStdString();
  hide();
}

}  // namespace ide
