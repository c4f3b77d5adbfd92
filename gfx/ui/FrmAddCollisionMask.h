// TFormAddCollisionMask: asks the kind of collision mask to add, half or
// quarter height.
#pragma once

#include <QDialog>
#include <cstdint>

class QPushButton;

namespace gfx::ui {

class TFormAddCollisionMask : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAddCollisionMask(QWidget* parent = nullptr);
  uint8_t MaskKind = 0;
  QPushButton* BtnHalfSize = nullptr;
  QPushButton* BtnQuarterSize = nullptr;
  QPushButton* BtnCancel = nullptr;

 public slots:
  void BtnHalfSizeClick();
  void BtnQuarterSizeClick();
  void BtnCancelClick();
};

}  // namespace gfx::ui
