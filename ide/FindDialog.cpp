#include "ide/FindDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ide {

FindDialog::FindDialog(bool replace, QWidget* parent) : QDialog(parent) {
  setObjectName(replace ? "ReplaceDialog1" : "FindDialog1");
  setWindowTitle(replace ? "Csere" : "Keresés");
  setModal(false);
  auto* fields = new QFormLayout;
  TxtFind = new QLineEdit;
  TxtFind->setObjectName("TxtFind");
  fields->addRow("Keresett szöveg:", TxtFind);
  if (replace) {
    TxtReplace = new QLineEdit;
    TxtReplace->setObjectName("TxtReplace");
    fields->addRow("Csere erre:", TxtReplace);
  }
  ChkWholeWord = new QCheckBox("Csak teljes szavak");
  ChkWholeWord->setObjectName("ChkWholeWord");
  ChkMatchCase = new QCheckBox("Kis- és nagybetű különbözik");
  ChkMatchCase->setObjectName("ChkMatchCase");
  auto* options = new QVBoxLayout;
  options->addLayout(fields);
  options->addWidget(ChkWholeWord);
  options->addWidget(ChkMatchCase);
  if (!replace) {
    auto* direction = new QGroupBox("Irány");
    auto* row = new QHBoxLayout(direction);
    RbUp = new QRadioButton("Fel");
    RbDown = new QRadioButton("Le");
    RbDown->setChecked(true);
    row->addWidget(RbUp);
    row->addWidget(RbDown);
    options->addWidget(direction);
  }
  auto* buttons = new QVBoxLayout;
  BtnFindNext = new QPushButton("Következő");
  BtnFindNext->setObjectName("BtnFindNext");
  BtnFindNext->setDefault(true);
  buttons->addWidget(BtnFindNext);
  connect(BtnFindNext, &QPushButton::clicked, this, &FindDialog::findNext);
  if (replace) {
    BtnReplace = new QPushButton("Csere");
    BtnReplace->setObjectName("BtnReplace");
    BtnReplaceAll = new QPushButton("Az összes cseréje");
    BtnReplaceAll->setObjectName("BtnReplaceAll");
    buttons->addWidget(BtnReplace);
    buttons->addWidget(BtnReplaceAll);
    connect(BtnReplace, &QPushButton::clicked, this, [this] { emit this->replace(false); });
    connect(BtnReplaceAll, &QPushButton::clicked, this, [this] { emit this->replace(true); });
  }
  auto* cancel = new QPushButton("Mégse");
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(options, 1);
  layout->addLayout(buttons);
}

QString FindDialog::FindText() const { return TxtFind->text(); }
QString FindDialog::ReplaceText() const { return TxtReplace ? TxtReplace->text() : QString(); }
bool FindDialog::WholeWord() const { return ChkWholeWord->isChecked(); }
bool FindDialog::MatchCase() const { return ChkMatchCase->isChecked(); }
bool FindDialog::Down() const { return !RbUp || !RbUp->isChecked(); }

void FindDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  emit closed();
}

}  // namespace ide
