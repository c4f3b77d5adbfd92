#include "ide/FrmCWizard.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Text.h"
#include "ccomp/linker/AutoLinker.h"

namespace ide {

TFormCWizard::TFormCWizard(QWidget* owner) : QDialog(owner) {
  setObjectName("FormCWizard");
  setWindowTitle("Új C program");
  auto box = [](const char* name, const char* caption) {
    auto* check = new QCheckBox(QString::fromUtf8(caption));
    check->setObjectName(name);
    check->setLayoutDirection(Qt::RightToLeft);  // the caption before its box
    return check;
  };
  ChkPlaykern = box("ChkPlaykern", "Halvessen Playkern használata:");
  ChkExtraWidth = box("ChkExtraWidth", "Extra széles grafikai mód befordítása:");
  ChkSprMirror = box("ChkSprMirror", "Sprite tükrözését megvalósító kód befordítása:");
  ChkAfterDrawSpr = box("ChkAfterDrawSpr", "Visszahívás egy adott sprite kirajzolása után:");
  ChkAfterDrawAllSpr = box("ChkAfterDrawAllSpr", "Visszahívás az összes sprite kirajzolása után:");
  ChkBeforeSprClip = box("ChkBeforeSprClip", "Visszahívás egy adott sprite vágása előtt:");
  connect(ChkPlaykern, &QCheckBox::clicked, this, &TFormCWizard::ChkPlaykernClick);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ChkPlaykern);
  auto* options = new QGroupBox("Playkern fordítási opciói");
  auto* optionLayout = new QVBoxLayout(options);
  optionLayout->addWidget(ChkExtraWidth);
  optionLayout->addWidget(ChkSprMirror);
  layout->addWidget(options);
  auto* callbacks =
      new QGroupBox("A rendertelési folyamat során hívott callbac-ek (visszahívások)");
  auto* callbackLayout = new QVBoxLayout(callbacks);
  callbackLayout->addWidget(ChkAfterDrawSpr);
  callbackLayout->addWidget(ChkAfterDrawAllSpr);
  callbackLayout->addWidget(ChkBeforeSprClip);
  layout->addWidget(callbacks);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BtnOk = new QPushButton("Ok");
  BtnOk->setObjectName("BtnOk");
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton("Mégsem");
  BtnCancel->setObjectName("BtnCancel");
  connect(BtnOk, &QPushButton::clicked, this, &TFormCWizard::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TFormCWizard::BtnCancelClick);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  UpdateOptionStates();
}

void TFormCWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TFormCWizard::UpdateOptionStates() {
  const bool on = ChkPlaykern->isChecked();
  for (QCheckBox* box :
       {ChkExtraWidth, ChkSprMirror, ChkAfterDrawSpr, ChkAfterDrawAllSpr, ChkBeforeSprClip})
    box->setEnabled(on);
}

void TFormCWizard::AddCallbackStub(const std::string& name) {
  if (!Stubs) return;
  for (const std::string& line :
       {std::string(), name + "()", std::string("{"), std::string("}"), std::string()})
    Stubs->add(line);
}

void TFormCWizard::CopyMarkedRemarks(const std::string& entry, const std::string& marker) {
  const std::string start = "<<" + marker + ">>";
  const std::string end = "<<\\" + marker + ">>";
  const int anchor = Linker ? Linker->FindDocAnchor(entry) : -1;
  if (anchor >= 0) {
    bool copying = false;
    for (int i = anchor + 1; i < Linker->LibraryLines.count(); ++i) {
      const std::string& line = Linker->LibraryLines[i];
      if (!base::text::equalsIgnoreCase(std::string_view(line).substr(0, 5), ";rem:")) break;
      const std::string text = line.substr(5);
      if (text.find(start) != std::string::npos) {
        copying = true;
      } else if (text.find(end) != std::string::npos) {
        copying = false;
      } else if (copying) {
        size_t from = 0;
        for (size_t bar; (bar = text.find('|', from)) != std::string::npos; from = bar + 1)
          Lines.add(text.substr(from, bar - from));
        Lines.add(text.substr(from));
      }
    }
  }
  Lines.add("");
}

void TFormCWizard::BtnOkClick() {
  if (ForNewFile && ChkPlaykern->isChecked()) {
    if (Editor && !Editor->text().isEmpty())
      Lines.setText(base::text::utf8ToCp1250(Editor->text().toStdString()));
    Lines.add("");
    CopyMarkedRemarks("GobjStruct", "PlaykernStruct");
    if (ChkAfterDrawSpr->isChecked() || ChkAfterDrawAllSpr->isChecked() ||
        ChkBeforeSprClip->isChecked() || !ChkExtraWidth->isChecked() ||
        !ChkSprMirror->isChecked()) {
      if (Lines.count() == 0)
        Lines.add("#endoptions");
      else
        Lines.insert(0, "#endoptions");
      Lines.insert(0, "#options");
    }
    // Each lands directly after "#options", above the ones before it.
    auto define = [this](const char* line) { Lines.insert(1, line); };
    if (ChkAfterDrawAllSpr->isChecked()) {
      define("#define PK_RENDER_AFTER_DRAW_ALL_SPRITES");
      AddCallbackStub("RenderAfterDrawAllSprites");
    }
    if (ChkAfterDrawSpr->isChecked()) {
      define("#define PK_RENDER_AFTER_DRAW_SPRITE");
      AddCallbackStub("RenderAfterDrawSprite");
    }
    if (ChkBeforeSprClip->isChecked()) {
      define("#define PK_BEFORE_GOBJ_CLIP");
      AddCallbackStub("PkBeforeClipGOBJ");
    }
    if (!ChkExtraWidth->isChecked()) define("#define PK_TILT_EXTRA_WIDTH");
    if (!ChkSprMirror->isChecked()) define("#define PK_TILT_MIRROR");
    if (Editor) {
      std::string text;
      for (int i = 0; i < Lines.count(); ++i) text += (i ? "\r\n" : "") + Lines[i];
      Editor->setText(QString::fromStdString(base::text::cp1250ToUtf8(text)));
    }
  }
  accept();
}

}  // namespace ide
