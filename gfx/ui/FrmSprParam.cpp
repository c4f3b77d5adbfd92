#include "gfx/ui/FrmSprParam.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Text.h"
#include "gfx/SpriteEdit.h"
#include "gfx/Tvcsprite.h"

namespace gfx::ui {

namespace {
// Sizes up to this bound keep a sprite's pixel buffer within a few MB.
constexpr int kMaxSpriteSide = 4096;
}  // namespace

void connectDigitFilter(QLineEdit* edit) {
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    const QString digits = TFormSprParam::DigitsOnly(text);
    if (digits == text) return;
    edit->setText(digits);
    edit->setCursorPosition(static_cast<int>(digits.size()));
  });
}

void fillTypeAndCompression(QComboBox* type, QComboBox* compression) {
  for (const char* t : SpriteTypeNames()) type->addItem(QString::fromUtf8(t));
  for (uint8_t c = 0; c < 5; ++c) compression->addItem(QString::fromUtf8(CompressionName(c)));
}

QWidget* makePalettePanel(QWidget* parent, const std::array<QComboBox**, 4>& boxes) {
  auto* panel = new QWidget(parent);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  for (QComboBox** box : boxes) {
    *box = new QComboBox(panel);
    row->addWidget(*box);
  }
  panel->hide();
  return panel;
}

void finishSpriteDialog(QDialog* dialog, QLayout* form, QPushButton*& ok, const QString& okText,
                        QPushButton*& cancel) {
  ok = new QPushButton(okText, dialog);
  cancel = new QPushButton(QString::fromUtf8("Mégsem"), dialog);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

TFormSprParam::TFormSprParam(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Sprite adatai");
  auto* form = new QFormLayout;
  TxtName = new QLineEdit(this);
  TxtWidth = new QLineEdit(this);
  TxtHeight = new QLineEdit(this);
  connectDigitFilter(TxtWidth);
  connectDigitFilter(TxtHeight);
  auto* size = new QHBoxLayout;
  size->addWidget(TxtWidth);
  size->addWidget(new QLabel("X", this));
  size->addWidget(TxtHeight);
  CmbType = new QComboBox(this);
  CmbComressType = new QComboBox(this);
  fillTypeAndCompression(CmbType, CmbComressType);
  CmbFntChar = new QComboBox(this);
  CmbFntChar->setEditable(true);
  CmbFntChar->setInsertPolicy(QComboBox::NoInsert);
  ChkExpEnable = new QCheckBox(QString::fromUtf8("Export egedélyezve:"), this);
  ChkExpCompressPal8 =
      new QCheckBox(QString::fromUtf8("Exportálni az eredeti szín adatokat is:"), this);
  ChkFixPalette = new QCheckBox("Fix paletta:", this);
  ChkFixPalette->hide();
  PnlPalette = makePalettePanel(this, {&ColorBox1, &ColorBox2, &ColorBox3, &ColorBox4});
  PanelSprDrawer = new QWidget(this);
  auto* drawer = new QVBoxLayout(PanelSprDrawer);
  drawer->setContentsMargins(0, 0, 0, 0);
  drawer->addWidget(new QLabel("Sprite rajzoló eljárás:", PanelSprDrawer));
  LbSpriteDrawer = new QListWidget(PanelSprDrawer);
  LbSpriteDrawer->setMaximumHeight(60);
  drawer->addWidget(LbSpriteDrawer);

  form->addRow("Sprite neve:", TxtName);
  form->addRow(QString::fromUtf8("Mérete:"), size);
  form->addRow("Sprite tipusa:", CmbType);
  form->addRow(QString::fromUtf8("Tömörítés:"), CmbComressType);
  form->addRow("Font karakter:", CmbFntChar);
  form->addRow(ChkExpEnable);
  form->addRow(ChkExpCompressPal8);
  form->addRow(ChkFixPalette);
  form->addRow(PnlPalette);
  form->addRow(PanelSprDrawer);

  finishSpriteDialog(this, form, BtnOk, "&Ok", BtnCancel);

  connect(BtnOk, &QPushButton::clicked, this, &TFormSprParam::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TFormSprParam::BtnCancelClick);
  connect(CmbType, &QComboBox::activated, this, &TFormSprParam::CmbTypeChange);
  connect(CmbComressType, &QComboBox::activated, this, &TFormSprParam::CmbComressTypeChange);
  connect(ChkFixPalette, &QCheckBox::clicked, this, &TFormSprParam::ChkFixPaletteClick);
  connect(LbSpriteDrawer, &QListWidget::itemDoubleClicked, this,
          &TFormSprParam::LbSpriteDrawerDblClick);
}

QString TFormSprParam::DigitsOnly(const QString& text) {
  QString digits;
  for (QChar c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits.isEmpty() ? QString("1") : digits;
}

bool TFormSprParam::HasAccent(const std::string& name) { return SpriteNameHasAccent(name); }

QStringList TFormSprParam::DrawerNames(int type, int compression) {
  static const char* const plain[6][2] = {
      {"PkSprite16c16MaskCut", "PkSprite16c16Mask"}, {"PkSprite16c16Cut", "PkSprite16c16"},
      {"PkSprite16c4MaskCut", "PkSprite16c4Mask"},   {"PkSprite16c4Cut", "PkSprite16c4"},
      {"PkSprite4c4MaskCut", "PkSprite4c4Mask"},     {"PkSprite4c4Cut", "PkSprite4c4"}};
  if (type < 0 || type > 5) return {};
  if (compression == 0) return {plain[type][0], plain[type][1]};
  if (compression == 3 && type < 2) return {"PkSprite16c8Cut", "PkSprite16c8"};
  return {};
}

void TFormSprParam::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!activated_) {
    activated_ = true;
    FormActivate();
  }
}

void TFormSprParam::FormActivate() {
  OrigName = base::text::utf8ToCp1250(TxtName->text().toStdString());
  CmbComressType->setCurrentIndex(std::min(Flags & 7, 4));
  updatePal8Box();
  if (OnFillColorBox)
    for (QComboBox* box : {ColorBox1, ColorBox2, ColorBox3, ColorBox4}) OnFillColorBox(box);
  QComboBox* const boxes[] = {ColorBox1, ColorBox2, ColorBox3, ColorBox4};
  for (int i = 0; i < 4; ++i) boxes[i]->setCurrentIndex(Palette4[size_t(i)] & 15);
  CmbFntChar->clear();
  for (const std::string& n : CharNames) CmbFntChar->addItem(QString::fromStdString(n));
  CmbFntChar->setCurrentIndex(FontChar < CmbFntChar->count() ? FontChar : 0);
  FillDrawerList();
}

void TFormSprParam::updatePal8Box() {
  const int type = CmbType->currentIndex(), compression = CmbComressType->currentIndex();
  ChkExpCompressPal8->setVisible((compression == 3 && type < 2) || type == 2 || type == 3);
}

void TFormSprParam::CmbTypeChange() {
  ChkFixPalette->setVisible(CmbType->currentIndex() > 3);
  FillDrawerList();
}

void TFormSprParam::CmbComressTypeChange() {
  updatePal8Box();
  FillDrawerList();
}

void TFormSprParam::ChkFixPaletteClick() { PnlPalette->setVisible(ChkFixPalette->isChecked()); }

void TFormSprParam::FillDrawerList() {
  LbSpriteDrawer->clear();
  LbSpriteDrawer->addItems(DrawerNames(CmbType->currentIndex(), CmbComressType->currentIndex()));
}

void TFormSprParam::LbSpriteDrawerDblClick() {
  const QListWidgetItem* item = LbSpriteDrawer->currentItem();
  if (!item) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(item->text());
  reject();
}

void TFormSprParam::BtnCancelClick() { reject(); }

void TFormSprParam::refuse(const QString& text) {
  if (OnShowMessage)
    OnShowMessage(text);
  else
    QMessageBox::information(this, windowTitle(), text);
}

void TFormSprParam::BtnOkClick() {
  QString shown = TxtName->text();
  shown.replace('\t', ' ');
  const std::string name = base::text::utf8ToCp1250(shown.toStdString());
  if (name.empty()) return refuse("A sprite neve nincs megadva!");
  TxtName->setText(shown);
  if (name.find(' ') != std::string::npos)
    return refuse(QString::fromUtf8("A sprite nevében nem szerepelhet szóköz!"));
  if (HasAccent(name))
    return refuse(QString::fromUtf8("A sprite nevében nem szerepelhet ékezetes betű!"));
  const bool taken = OnFindSprite && OnFindSprite(name) >= 0;
  if (taken && (!EditMode || name != OrigName))
    return refuse(QString::fromUtf8("Ilyen néven már van sprite rögzítve!"));
  // The worksheet file ends its sprite list with this name.
  if (name == Worksheet::SpriteEndMarker)
    return refuse(QString::fromUtf8("A sprite neve nem lehet ") + Worksheet::SpriteEndMarker + "!");
  // The name becomes a label of the export: the assembler must read it as one name.
  if (!SpriteNameIsLabel(name)) return refuse(QString::fromUtf8(kSpriteNameCharsMessage));
  if (const auto clash = OnNameClash ? OnNameClash(name) : std::nullopt)
    return refuse(QString::fromStdString(*clash));
  const int type = CmbType->currentIndex(), compression = CmbComressType->currentIndex();
  if (type > 1 && compression == 3)
    return refuse(QString::fromUtf8("Csak 16 színű sprite-hoz állítható be ez a tömörítés!"));
  if (type < 2 && compression == 3 && !Max8Colors)
    return refuse(QString::fromUtf8(
        "Ez a tömörítés csak olyan sprite esetén állítható be ami max. 8 színt tartalmaz!"));
  if (const char* why = TVCSprite::CompressionProblem(static_cast<uint8_t>(type),
                                                      static_cast<uint8_t>(compression)))
    return refuse(QString::fromUtf8("A sprite nem kódolható: ") + QString::fromUtf8(why));
  const int w = TxtWidth->text().toInt(), h = TxtHeight->text().toInt();
  if (w < 1 || h < 1 || w > kMaxSpriteSide || h > kMaxSpriteSide)
    return refuse(
        QString::fromUtf8("A sprite mérete 1 és %1 pixel között lehet!").arg(kMaxSpriteSide));
  // The export writes the width and the height into one byte each.
  const std::string why =
      TVCSprite::SizeProblem(static_cast<uint8_t>(type), static_cast<uint8_t>(compression), w, h);
  if (!why.empty())
    return refuse(QString::fromUtf8("A sprite nem kódolható: ") + QString::fromStdString(why));
  // The box's own search ignores case: "s" would find "S" or "Space".
  const QString fontText = CmbFntChar->currentText();
  int font = CmbFntChar->findText(fontText, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (font < 0) font = CmbFntChar->findText(fontText, Qt::MatchFixedString);
  if (font < 0 && CmbFntChar->count() > 0) return refuse("Nincs ilyen font karakter!");
  CmbFntChar->setCurrentIndex(font);
  Flags = static_cast<uint8_t>(compression + (Flags & 0xF8));
  accept();
}

}  // namespace gfx::ui
