// TFormEditTabSel ("Asm forrás kiválasztása"): the code tab a graphics export
// writes into, and the parts and options of the export. The opener fills the
// list and the presets, shows it modally and reads Flags().
#pragma once

#include <QDialog>
#include <vector>

#include "ide/Prompter.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QWidget;

namespace ide {

class TFormEditTabSel : public QDialog {
  Q_OBJECT
 public:
  // The error message goes through the prompter, which must outlive the dialog.
  TFormEditTabSel(QWidget* owner, Prompter* prompter);

  // The option word of the ticked boxes (hidden ones included) and the C bit
  // when the chosen caption ends in ".c"; call after the dialog was confirmed.
  int Flags() const;

  QListWidget* ListBox1 = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;
  QCheckBox* ChkGrapBaseAddrExport = nullptr;
  QCheckBox* ChkDecompBuffExport = nullptr;
  QCheckBox* ChkSceneExport = nullptr;
  QCheckBox* ChkAnimExport = nullptr;
  QWidget* PanelSceneChkHolder = nullptr;
  QCheckBox* ChkSceneExportVidMode = nullptr;
  QCheckBox* ChkSceneExportSceneDim = nullptr;
  QCheckBox* ChkNotMergeSpriteIndex = nullptr;
  QCheckBox* ChkCompressSceneData = nullptr;
  QWidget* PanelAnimChkHolder = nullptr;
  QCheckBox* ChkAnimExportMinimal = nullptr;
  QCheckBox* ChkAnimHeadFlagExport = nullptr;
  QCheckBox* ChkAnimExportFirst = nullptr;

 public slots:
  void FormActivate();
  void ChkSceneExportClick();
  void ChkAnimExportClick();
  void BtnOkClick();
  void BtnCancelClick() { reject(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Prompter* prompter_;
};

}  // namespace ide
