#include "ide/FrmEditTabSel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "gfx/GraphicsExport.h"
#include "ide/Prompter.h"

namespace ide {
namespace {

// A box with its caption on the left.
QCheckBox* box(const char* name, const QString& caption, bool checked, QWidget* parent) {
  auto* b = new QCheckBox(caption, parent);
  b->setObjectName(name);
  b->setLayoutDirection(Qt::RightToLeft);
  b->setChecked(checked);
  return b;
}

}  // namespace

TFormEditTabSel::TFormEditTabSel(QWidget* owner, Prompter* prompter)
    : QDialog(owner), prompter_(prompter) {
  setWindowTitle("Asm forrás kiválasztása");
  auto* layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  layout->addWidget(ListBox1);

  ChkGrapBaseAddrExport = box("ChkGrapBaseAddrExport", "Grafika bázis címzés:", false, this);
  ChkDecompBuffExport = box("ChkDecompBuffExport", "Sprite decompress buffer export:", false, this);
  layout->addWidget(ChkGrapBaseAddrExport);
  layout->addWidget(ChkDecompBuffExport);

  const QString hint =
      "Csak akkor használdd, ha a ptogramban ezt lekezeled! Célszerű az exportra "
      "tiltott sprite-okat az atlasz végére tenni.";
  auto* scenes = new QHBoxLayout;
  ChkSceneExport = box("ChkSceneExport", "Scene adatokat is exportáljuk:", true, this);
  PanelSceneChkHolder = new QWidget(this);
  PanelSceneChkHolder->setObjectName("PanelSceneChkHolder");
  auto* sceneBoxes = new QVBoxLayout(PanelSceneChkHolder);
  ChkSceneExportVidMode = box("ChkSceneExportVidMode", "Video mód mentése:", false, this);
  ChkSceneExportSceneDim = box("ChkSceneExportSceneDim", "A scene méret mentése:", false, this);
  ChkNotMergeSpriteIndex = box("ChkNotMergeSpriteIndex",
                               "Az tiltott sprite-ok változatlan indexel exportálva:", false, this);
  ChkCompressSceneData =
      box("ChkCompressSceneData", "A scene adatok tömörítve exportálódnak:", false, this);
  ChkNotMergeSpriteIndex->setToolTip(hint);
  ChkCompressSceneData->setToolTip(hint);
  for (QCheckBox* b : {ChkSceneExportVidMode, ChkSceneExportSceneDim, ChkNotMergeSpriteIndex,
                       ChkCompressSceneData})
    sceneBoxes->addWidget(b);
  scenes->addWidget(ChkSceneExport, 0, Qt::AlignTop);
  scenes->addWidget(PanelSceneChkHolder);
  layout->addLayout(scenes);

  auto* anims = new QHBoxLayout;
  ChkAnimExport = box("ChkAnimExport", "Animációkat is exportáljuk:", false, this);
  PanelAnimChkHolder = new QWidget(this);
  PanelAnimChkHolder->setObjectName("PanelAnimChkHolder");
  PanelAnimChkHolder->hide();
  auto* animBoxes = new QVBoxLayout(PanelAnimChkHolder);
  ChkAnimExportMinimal = box("ChkAnimExportMinimal", "Minimál anim adatok mentése:", true, this);
  ChkAnimHeadFlagExport =
      box("ChkAnimHeadFlagExport", "Mentsük a flag-et is az anim fejbe:", false, this);
  ChkAnimExportFirst =
      box("ChkAnimExportFirst", "Az anim első képkockája is exportálva:", true, this);
  for (QCheckBox* b : {ChkAnimExportMinimal, ChkAnimHeadFlagExport, ChkAnimExportFirst})
    animBoxes->addWidget(b);
  anims->addWidget(ChkAnimExport, 0, Qt::AlignTop);
  anims->addWidget(PanelAnimChkHolder);
  layout->addLayout(anims);

  auto* buttons = new QHBoxLayout;
  BtnOk = new QPushButton("Ok", this);
  BtnOk->setObjectName("BtnOk");
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton("Mégsem", this);
  BtnCancel->setObjectName("BtnCancel");
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);

  connect(ChkSceneExport, &QCheckBox::toggled, this, &TFormEditTabSel::ChkSceneExportClick);
  connect(ChkAnimExport, &QCheckBox::toggled, this, &TFormEditTabSel::ChkAnimExportClick);
  connect(BtnOk, &QPushButton::clicked, this, &TFormEditTabSel::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TFormEditTabSel::BtnCancelClick);
}

void TFormEditTabSel::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TFormEditTabSel::FormActivate() {
  ChkSceneExportClick();
  ChkAnimExportClick();
}

void TFormEditTabSel::ChkSceneExportClick() {
  PanelSceneChkHolder->setVisible(ChkSceneExport->isChecked());
}

void TFormEditTabSel::ChkAnimExportClick() {
  PanelAnimChkHolder->setVisible(ChkAnimExport->isChecked());
}

void TFormEditTabSel::BtnOkClick() {
  if (!ListBox1->currentItem()) {
    prompter_->ShowError("Nincs kiválasztva tétel!");
    return;
  }
  accept();
}

int TFormEditTabSel::Flags() const {
  const std::pair<const QCheckBox*, int> bits[] = {
      {ChkSceneExport, gfx::gefScenes},
      {ChkAnimExport, gfx::gefAnims},
      {ChkAnimHeadFlagExport, gfx::gefAnimHeadFlag},
      {ChkAnimExportMinimal, gfx::gefAnimMinimal},
      {ChkAnimExportFirst, gfx::gefAnimFirst},
      {ChkDecompBuffExport, gfx::gefDecompBuffer},
      {ChkSceneExportVidMode, gfx::gefSceneVidMode},
      {ChkSceneExportSceneDim, gfx::gefSceneDim},
      {ChkGrapBaseAddrExport, gfx::gefBaseTable},
      {ChkNotMergeSpriteIndex, gfx::gefKeepSpriteIndex},
      {ChkCompressSceneData, gfx::gefCompressScenes}};
  int flags = 0;
  for (const auto& [b, bit] : bits)
    if (b->isChecked()) flags |= bit;
  if (const QListWidgetItem* item = ListBox1->currentItem()) {
    QString caption = item->text();
    while (caption.endsWith(' ')) caption.chop(1);
    if (caption.right(2).toLower() == ".c") flags |= gfx::gefCTarget;
  }
  return flags;
}

}  // namespace ide
