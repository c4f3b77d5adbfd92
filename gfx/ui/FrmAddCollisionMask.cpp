#include "gfx/ui/FrmAddCollisionMask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace gfx::ui {

TFormAddCollisionMask::TFormAddCollisionMask(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Ütkötési maszk hozzáadása"));
  BtnHalfSize = new QPushButton(QString::fromUtf8("Felezett magasságú"), this);
  BtnQuarterSize = new QPushButton(QString::fromUtf8("Negyedelt magasságú"), this);
  BtnCancel = new QPushButton(QString::fromUtf8("Mégsem"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnHalfSize);
  buttons->addWidget(BtnQuarterSize);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("A hozzá adandó ütközési maszk tipusa:"), this));
  layout->addLayout(buttons);
  connect(BtnHalfSize, &QPushButton::clicked, this, &TFormAddCollisionMask::BtnHalfSizeClick);
  connect(BtnQuarterSize, &QPushButton::clicked, this, &TFormAddCollisionMask::BtnQuarterSizeClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TFormAddCollisionMask::BtnCancelClick);
}

void TFormAddCollisionMask::BtnHalfSizeClick() {
  MaskKind = 1;
  accept();
}

void TFormAddCollisionMask::BtnQuarterSizeClick() {
  MaskKind = 2;
  accept();
}

void TFormAddCollisionMask::BtnCancelClick() { reject(); }

}  // namespace gfx::ui
