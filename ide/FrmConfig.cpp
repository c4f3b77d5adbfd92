#include "ide/FrmConfig.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <charconv>

#include "ccomp/base/CompileOptions.h"
#include "ide/FrmMain.h"
#include "ide/Prompter.h"
#include "ide/SynHighlighterZ80.h"

namespace ide {
namespace {

constexpr const char* kTarget = "colorTarget";

// A small lowered panel whose colour is the value; a click edits it.
class ColorFrame : public QFrame {
 public:
  ColorFrame() {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    setFixedSize(40, 16);
  }
  void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QFrame::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

const char* const kAsmSample[] = {"\t#define TVC",
                                  "\tORG\t6639",
                                  "\tDB $10,15,' USR',0",
                                  "",
                                  "\t;{  Fold kezdete",
                                  "Cimke\tEQU\t126 + 4 * ( 5 * $12 )",
                                  "\tLD\tA,(IX+$10)",
                                  "[10]\tPUSH\tHL ",
                                  "",
                                  "\t;}  Fold vége",
                                  "\tJR\tNZ,Cimke"};
const char* const kCSample[] = {"#define EGY 1",
                                "",
                                "int valami;",
                                "char bfr[30];",
                                "",
                                "\t/* pontok adatai */",
                                "struct PPoint",
                                "{",
                                "\tint x,y,color;",
                                "};",
                                "PPoint points[10];",
                                "",
                                "main()",
                                "{",
                                "\tunsigned int a;",
                                "\tchar b;",
                                "",
                                "\tb=-3;",
                                "\ta=7000;",
                                "\tPrnConsole(itos(a/b));",
                                "}"};

template <size_t N>
QString joined(const char* const (&lines)[N]) {
  QStringList all;
  for (const char* line : lines) all << QString::fromUtf8(line);
  return all.join("\r\n");
}

QsciScintilla* sample(const char* name, QsciLexer* lexer, const QString& text) {
  auto* memo = new QsciScintilla;
  memo->setObjectName(name);
  memo->setUtf8(true);
  memo->setLexer(lexer);
  lexer->setParent(memo);
  memo->setText(text);
  memo->setReadOnly(true);
  memo->setMarginWidth(0, 0);
  memo->setMarginWidth(1, 0);
  memo->setFolding(QsciScintilla::NoFoldStyle);
  return memo;
}

QStringList listItems(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

std::vector<std::string> toStrings(const QStringList& items) {
  std::vector<std::string> out;
  for (const QString& s : items) out.push_back(s.toStdString());
  return out;
}

void fillList(QListWidget* list, const std::vector<std::string>& items) {
  list->clear();
  for (const std::string& s : items) list->addItem(QString::fromStdString(s));
}

}  // namespace

TFormConfig::TFormConfig(Prompter* prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
  setObjectName("FormConfig");
  setWindowTitle("Beállítások");
  PageControl1 = new QTabWidget;
  PageControl1->setObjectName("PageControl1");
  PageControl1->addTab(TabSheet1 = BuildAsmPage(), "Asm szövegszerkesztő és fordító");
  PageControl1->addTab(TabSheet3 = BuildCPage(), "C szövegszerkesztő és fordító");
  PageControl1->addTab(TabSheet2 = BuildWorksheetPage(), "Grafikus munkamenet");
  connect(PageControl1, &QTabWidget::currentChanged, this, &TFormConfig::PanelFontControl);

  BtnCancel = new QPushButton("Mégsem");
  BtnCancel->setObjectName("BtnCancel");
  BtnOk = new QPushButton("Ok");
  BtnOk->setObjectName("BtnOk");
  BtnOk->setDefault(true);
  connect(BtnCancel, &QPushButton::clicked, this, &TFormConfig::BtnCancelClick);
  connect(BtnOk, &QPushButton::clicked, this, &TFormConfig::BtnOkClick);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnCancel);
  buttons->addStretch();
  buttons->addWidget(BtnOk);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1, 1);
  layout->addWidget(BuildFontPanel());
  layout->addLayout(buttons);
}

QFrame* TFormConfig::ColorPanel(const char* name, uint32_t* target, bool c) {
  auto* panel = new ColorFrame;
  panel->setObjectName(name);
  panel->setProperty(kTarget, QVariant::fromValue(static_cast<void*>(target)));
  panel->setOnClick([this, panel, c] {
    if (c)
      PnlColBackgroundCClick(panel);
    else
      PnlColBackgroundClick(panel);
  });
  (c ? CColorPanels : AsmColorPanels).push_back(panel);
  return panel;
}

QGroupBox* TFormConfig::ColorGroup(std::initializer_list<ColorRow> rows, bool c) {
  auto* group = new QGroupBox("Szövegszerkesztő színei");
  auto* grid = new QFormLayout(group);
  for (const ColorRow& row : rows) grid->addRow(row.label, ColorPanel(row.name, row.target, c));
  return group;
}

QWidget* TFormConfig::BuildAsmPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheet1");
  QGroupBox* colors =
      ColorGroup({{"PnlColBackground", "Szövegszerkesztő háttere:", &Edited.AsmEditorColor},
                  {"PnlColFont", "Szövegszerkesztő betűi::", &Edited.AsmFontColor},
                  {"PnlColMnemonic", "Processzor utasítások:", &Edited.AsmColors[acMnemonic]},
                  {"PnlColDirectives", "Assembler utasítások:", &Edited.AsmColors[acDirective]},
                  {"PnlColRegister", "Regiszterek:", &Edited.AsmColors[acRegister]},
                  {"PnlColNumber", "Számok:", &Edited.AsmColors[acNumber]},
                  {"PnlColString", "Szövegek:", &Edited.AsmColors[acString]},
                  {"PnlColComment", "Megjegyzések, kommentek:", &Edited.AsmColors[acComment]},
                  {"PnlColSymbol", "Szimbólumok:", &Edited.AsmColors[acSymbol]},
                  {"PnlColClock", "CPU órajel, hexdump:", &Edited.AsmColors[acCpuClock]},
                  {"PnlColPreProc", "Preprocesszor utasításai", &Edited.AsmColors[acPreProc]}},
                 false);

  auto check = [](const char* name, const char* caption) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    box->setLayoutDirection(Qt::RightToLeft);  // caption left of the box
    return box;
  };
  ChkAsmEditAutoFormat = check("ChkAsmEditAutoFormat", "Automatikus kódformázás:");
  ChkCloseFolder = check("ChkCloseFolder", "Asm betöltéskor bezárja a foldereket a szerkesztőben:");
  ChkLoadSheet =
      check("ChkLoadSheet", "Program indításkor betölti a kilépésnél nyitva levő file-okat:");
  ChkAutoRun = check("ChkAutoRun", "Automatikus indítás TVC-n:");

  auto* right = new QVBoxLayout;
  for (QCheckBox* box : {ChkAsmEditAutoFormat, ChkCloseFolder, ChkLoadSheet, ChkAutoRun})
    right->addWidget(box);
  right->addWidget(new QLabel("Asm forrás file-ok elérési útvonala:"));
  right->addWidget(ListWithButtons(LbDefPathAsm, "LbDefPathAsm", 0, "BtnAddDefPathAsm",
                                   "BtnDelDefPathAsm", "BtnDefPathAsmUp", "BtnDefPathAsmDown"));
  auto pathRow = [&](const char* label, QLineEdit*& edit, const char* editName,
                     const char* buttonName, void (TFormConfig::*slot)()) {
    right->addWidget(new QLabel(label));
    auto* row = new QHBoxLayout;
    edit = new QLineEdit;
    edit->setObjectName(editName);
    row->addWidget(edit, 1);
    if (buttonName) {
      auto* button = new QPushButton("...");
      button->setObjectName(buttonName);
      connect(button, &QPushButton::clicked, this, slot);
      row->addWidget(button);
    }
    right->addLayout(row);
  };
  pathRow("Cas file-ok elérési útvonala:", TxtDefPathCas, "TxtDefPathCas", "BtnDefPathCas",
          &TFormConfig::BtnDefPathCasClick);
  pathRow("Emulátor:", TxtEmulator, "TxtEmulator", "BtnEmulator", &TFormConfig::BtnEmulatorClick);
  pathRow("Emulátor paraméterei:", TxtEmuParam, "TxtEmuParam", nullptr, nullptr);
  TxtEmuParam->setText("%cas%");

  SynMemo1 = sample("SynMemo1", new TSynZ80Syn, joined(kAsmSample));
  auto* left = new QVBoxLayout;
  left->addWidget(colors);
  left->addWidget(SynMemo1, 1);
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left, 1);
  layout->addLayout(right, 1);
  return page;
}

QWidget* TFormConfig::BuildCPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheet3");
  QGroupBox* colors =
      ColorGroup({{"PnlColBackgroundC", "Szövegszerkesztő háttere:", &Edited.CEditorColor},
                  {"PnlColFontC", "Szövegszerkesztő betűi:", &Edited.CFontColor},
                  {"PnlColIdentifierC", "Azonosítók:", &Edited.CColors[ccIdentifier]},
                  {"PnlColSymbolC", "Szimbólumok:", &Edited.CColors[ccSymbol]},
                  {"PnlColNumberC", "Számok:", &Edited.CColors[ccNumber]},
                  {"PnlColStringC", "Szövegek:", &Edited.CColors[ccString]},
                  {"PnlColCharacterC", "Karakterek:", &Edited.CColors[ccCharacter]},
                  {"PnlColCommentC", "Megjegyzések:", &Edited.CColors[ccComment]},
                  {"PnlColDirectiveC", "Direktívák:", &Edited.CColors[ccDirective]}},
                 true);

  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("C forrás file-ok elérési útvonala:"));
  right->addWidget(ListWithButtons(LbDefPathC, "LbDefPathC", 1, "BtnAddDefPathC", "BtnDelDefPathC",
                                   "BtnDefPathCUp", "BtnDefPathCDown"));
  right->addWidget(new QLabel("Auto-linker könyvtárak (*.alnk file-ok)"));
  right->addWidget(
      ListWithButtons(LbAlnk, "LbAlnk", 2, "BtnAddAlnk", "BtnDelAlnk", "BtnAlnkUp", "BtnAlnkDown"));
  auto* form = new QFormLayout;
  auto combo = [](const char* name, const QStringList& items) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->addItems(items);
    return box;
  };
  CmbCompiletType = combo("CmbCompiletType", {"Small C", "Fast C"});
  CmbOptimize = combo("CmbOptimize", {"Nincs", "1-es szintű"});
  CmbAutoLinkMode =
      combo("CmbAutoLinkMode",
            {"Szekvenciális: Az adott eljárás alnk-ból a fordítás sorrendjében linkelődik",
             "C kód végére: Az adott eljárás alnk-ból C kód után linkelődik"});
  TxtHeapStart = new QLineEdit;
  TxtHeapStart->setObjectName("TxtHeapStart");
  TxtHeapStart->setToolTip("Ajánlott értéke: 3756 ($0EAC)");
  TxtHeapSize = new QLineEdit;
  TxtHeapSize->setObjectName("TxtHeapSize");
  TxtHeapSize->setToolTip("Ajánlott értéke: 1536");
  for (QLineEdit* field : {TxtHeapStart, TxtHeapSize})
    connect(field, &QLineEdit::textChanged, this, [this, field] { TxtHeapStartChange(field); });
  form->addRow("Fordító:", CmbCompiletType);
  form->addRow("Kód optimalizálás:", CmbOptimize);
  form->addRow("HEAP kezdete:", TxtHeapStart);
  form->addRow("HEAP mérete:", TxtHeapSize);
  form->addRow("Automatikus linker működése:", CmbAutoLinkMode);
  right->addLayout(form);

  SynMemo2 = sample("SynMemo2", new QsciLexerCPP, joined(kCSample));
  auto* left = new QVBoxLayout;
  left->addWidget(colors);
  left->addWidget(SynMemo2, 1);
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left, 1);
  layout->addLayout(right, 1);
  return page;
}

QWidget* TFormConfig::BuildWorksheetPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheet2");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel("Forrás file-ok elérési útvonala:"));
  auto* row = new QHBoxLayout;
  TxtDefPathWs = new QLineEdit;
  TxtDefPathWs->setObjectName("TxtDefPathWs");
  auto* button = new QPushButton("...");
  button->setObjectName("BtnSetDefPathWs");
  connect(button, &QPushButton::clicked, this, &TFormConfig::BtnSetDefPathWsClick);
  row->addWidget(TxtDefPathWs, 1);
  row->addWidget(button);
  layout->addLayout(row);
  layout->addStretch();
  return page;
}

QWidget* TFormConfig::BuildFontPanel() {
  PanelFont = new QWidget;
  PanelFont->setObjectName("PanelFont");
  auto* row = new QHBoxLayout(PanelFont);
  row->setContentsMargins(0, 0, 0, 0);
  CmbFontName = new QComboBox;
  CmbFontName->setObjectName("CmbFontName");
  CmbFontName->setEditable(true);
  UpDownFont = new QSpinBox;
  UpDownFont->setObjectName("UpDownFont");
  UpDownFont->setRange(6, 72);
  // The size changes only through the arrows.
  UpDownFont->findChild<QLineEdit*>()->setReadOnly(true);
  connect(CmbFontName, &QComboBox::currentTextChanged, this, &TFormConfig::CmbFontNameChange);
  connect(UpDownFont, &QSpinBox::valueChanged, this, &TFormConfig::UpDownFontClick);
  row->addWidget(new QLabel("Betű típus:"));
  row->addWidget(CmbFontName, 1);
  row->addWidget(new QLabel("Méret:"));
  row->addWidget(UpDownFont);
  return PanelFont;
}

QWidget* TFormConfig::ListWithButtons(QListWidget*& list, const char* name, int tag,
                                      const char* add, const char* del, const char* up,
                                      const char* down) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  list = new QListWidget;
  list->setObjectName(name);
  row->addWidget(list, 1);
  auto* column = new QVBoxLayout;
  const std::tuple<const char*, const char*, void (TFormConfig::*)(int)> buttons[] = {
      {add, "+", &TFormConfig::BtnAddDefPathAsmClick},
      {del, "-", &TFormConfig::BtnDelDefPathAsmClick},
      {up, " ▲", &TFormConfig::BtnDefPathAsmUpClick},
      {down, " ▼", &TFormConfig::BtnDefPathAsmDownClick}};
  for (const auto& [buttonName, caption, slot] : buttons) {
    auto* button = new QPushButton(QString::fromUtf8(caption));
    button->setObjectName(buttonName);
    button->setProperty("tag", tag);
    connect(button, &QPushButton::clicked, this, [this, slot = slot, tag] { (this->*slot)(tag); });
    column->addWidget(button);
  }
  column->addStretch();
  row->addLayout(column);
  return box;
}

void TFormConfig::Fill(const WorkbenchSettings& settings,
                       const std::vector<std::string>& libraryFiles) {
  Edited = settings;
  openFontName_ = settings.FontName;
  openFontSize_ = settings.FontSize;
  fillList(LbDefPathAsm, settings.AsmSourceDirs);
  fillList(LbDefPathC, settings.CSourceDirs);
  fillList(LbAlnk, libraryFiles);
  TxtDefPathWs->setText(QString::fromStdString(settings.WorksheetDefPath));
  ChkAsmEditAutoFormat->setChecked(settings.AutoFormat);
  TxtDefPathCas->setText(QString::fromStdString(settings.DefPathCas));
  TxtEmulator->setText(QString::fromStdString(settings.Emulator));
  TxtEmuParam->setText(QString::fromStdString(settings.EmulatorParams));
  ChkAutoRun->setChecked(settings.AutoRun);
  ChkCloseFolder->setChecked(settings.CloseFoldersAfterLoad);
  ChkLoadSheet->setChecked(settings.LoadSheets);
  // A stored value that has no item shows no selection.
  CmbOptimize->setCurrentIndex(
      settings.OptimizeLevel < CmbOptimize->count() ? settings.OptimizeLevel : -1);
  CmbAutoLinkMode->setCurrentIndex(
      settings.AutoLinkerMode < CmbAutoLinkMode->count() ? settings.AutoLinkerMode : -1);
  CmbCompiletType->setCurrentIndex(
      settings.CompilerType < CmbCompiletType->count() ? settings.CompilerType : -1);
  TxtHeapStart->setText(QString::number(settings.HeapStart));
  TxtHeapSize->setText(QString::number(settings.HeapSize));
  FormActivate();
}

void TFormConfig::FormActivate() {
  PageControl1->setCurrentWidget(TabSheet1);
  PanelFontControl();
  for (QFrame* panel : AsmColorPanels)
    SetPanelColor(panel, *static_cast<uint32_t*>(panel->property(kTarget).value<void*>()));
  for (QFrame* panel : CColorPanels)
    SetPanelColor(panel, *static_cast<uint32_t*>(panel->property(kTarget).value<void*>()));
  {
    const QSignalBlocker blockName(CmbFontName);
    const QSignalBlocker blockSize(UpDownFont);
    if (CmbFontName->count() == 0) CmbFontName->addItems(QFontDatabase::families());
    CmbFontName->setCurrentText(QString::fromStdString(Edited.FontName));
    UpDownFont->setValue(Edited.FontSize);
  }
  ShowSamples();
}

void TFormConfig::ShowSamples() {
  TFormMain::ApplyEditorStyle(SynMemo1, Edited, false);
  WorkbenchSettings c = Edited;
  c.FontName = openFontName_;
  c.FontSize = openFontSize_;
  TFormMain::ApplyEditorStyle(SynMemo2, c, true);
}

void TFormConfig::SetPanelColor(QFrame* panel, uint32_t rgb) {
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, QColor(rgb));
  panel->setPalette(p);
}

void TFormConfig::PnlColBackgroundClick(QFrame* panel) {
  auto* target = static_cast<uint32_t*>(panel->property(kTarget).value<void*>());
  const auto chosen = prompter_->ChooseColor(QColor(*target));
  if (!chosen) return;
  *target = chosen->rgb() & 0xFFFFFFu;
  SetPanelColor(panel, *target);
  ShowSamples();
}

void TFormConfig::PnlColBackgroundCClick(QFrame* panel) { PnlColBackgroundClick(panel); }

void TFormConfig::CmbFontNameChange() {
  Edited.FontName = CmbFontName->currentText().toStdString();
  ShowSamples();
}

void TFormConfig::UpDownFontClick() {
  Edited.FontSize = UpDownFont->value();
  ShowSamples();
}

void TFormConfig::PanelFontControl() {
  QWidget* page = PageControl1->currentWidget();
  PanelFont->setVisible(page == TabSheet1 || page == TabSheet3);
}

QListWidget* TFormConfig::ListOf(int tag) const {
  return tag == 0 ? LbDefPathAsm : tag == 1 ? LbDefPathC : LbAlnk;
}

void TFormConfig::BtnAddDefPathAsmClick(int tag) {
  QListWidget* list = ListOf(tag);
  if (tag == 2) {
    const auto file = prompter_->OpenFile(
        {}, {}, "Auto-linker lib. file|*.alnk|Quorvant asm file|*.zq80asm|Minden file|*.*", 1);
    if (file && !file->path.isEmpty()) list->addItem(file->path);
    LibrariesChanged = true;
    return;
  }
  const QString folder = OnBrowseFolder("Asm és Inc. file-ok elérési útvonala:", {});
  if (!folder.isEmpty()) list->addItem(folder);
}

void TFormConfig::BtnDelDefPathAsmClick(int tag) {
  QListWidget* list = ListOf(tag);
  const int row = list->currentRow();
  if (row < 0) return;
  delete list->takeItem(row);
  if (tag == 2) LibrariesChanged = true;
}

void TFormConfig::BtnDefPathAsmUpClick(int tag) {
  QListWidget* list = ListOf(tag);
  const int row = list->currentRow();
  if (row < 1) return;
  list->insertItem(row - 1, list->takeItem(row));
  list->setCurrentRow(row - 1);
}

void TFormConfig::BtnDefPathAsmDownClick(int tag) {
  QListWidget* list = ListOf(tag);
  const int row = list->currentRow();
  if (row < 0 || row + 1 >= list->count()) return;
  list->insertItem(row + 1, list->takeItem(row));
  list->setCurrentRow(row + 1);
}

void TFormConfig::BtnDefPathCasClick() {
  const QString folder = OnBrowseFolder("Cas file-ok elérési útvonala:", {});
  if (!folder.isEmpty()) TxtDefPathCas->setText(folder);
}

void TFormConfig::BtnSetDefPathWsClick() {
  const QString folder = OnBrowseFolder("Grafikus munkamenet file-ok elérési útvonala:", {});
  if (!folder.isEmpty()) TxtDefPathWs->setText(folder);
}

void TFormConfig::BtnEmulatorClick() {
  const auto file = prompter_->OpenFile({}, {}, {}, 1);
  if (file && !file->path.isEmpty()) TxtEmulator->setText(file->path);
}

QString TFormConfig::FilterHeapText(const QString& text) {
  if (text.isEmpty()) return {};
  QString out;
  if (text[0] == '$') {
    out = "$";
    for (qsizetype i = 1; i < text.size(); ++i) {
      const QChar c = text[i].toLower();
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) out += c;
    }
    return out;
  }
  for (const QChar c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::optional<int> TFormConfig::ParseHeapText(const QString& text) {
  if (text.isEmpty()) return 0;
  const bool hex = text[0] == '$';
  const std::string digits = (hex ? text.mid(1) : text).toStdString();
  if (digits.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

void TFormConfig::TxtHeapStartChange(QLineEdit* field) {
  const QString filtered = FilterHeapText(field->text());
  if (filtered == field->text()) return;
  const QSignalBlocker block(field);
  field->setText(filtered);
  field->setCursorPosition(static_cast<int>(filtered.size()));
}

void TFormConfig::BtnOkClick() {
  // Every field is checked before anything is taken: a bad one names itself
  // and the dialog stays open with nothing changed.
  const std::pair<QLineEdit*, const char*> heap[] = {{TxtHeapStart, "HEAP kezdete"},
                                                     {TxtHeapSize, "HEAP mérete"}};
  int values[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    QLineEdit* field = heap[i].first;
    const auto value = ParseHeapText(field->text());
    // The compilers take a 16-bit address and size, as the command-line
    // tools do; a larger value would wrap into the system area.
    const char* fault = !value            ? "' is not a valid integer value"
                        : *value > 0xFFFF ? "' nem 0 és 65535 ($FFFF) közötti érték"
                                          : nullptr;
    if (fault) {
      prompter_->ShowError(QString::fromUtf8(heap[i].second) + ": '" + field->text() +
                           QString::fromUtf8(fault));
      PageControl1->setCurrentWidget(TabSheet3);
      field->setFocus();
      return;
    }
    values[i] = *value;
  }
  if (const ccomp::HeapFault fault = ccomp::CheckHeap(values[0], values[1]);
      fault != ccomp::HeapFault::None) {
    // A heap past FFFFh is too large for its start; one in the system's memory starts too low.
    const int i = fault == ccomp::HeapFault::PastMemoryEnd ? 1 : 0;
    QLineEdit* field = heap[i].first;
    prompter_->ShowError(QString::fromUtf8(heap[i].second) + ": '" + field->text() +
                         "': " + QString::fromUtf8(ccomp::HeapFaultText(fault, values[0])));
    PageControl1->setCurrentWidget(TabSheet3);
    field->setFocus();
    return;
  }
  WorkbenchSettings& s = Edited;
  s.AsmSourceDirs = toStrings(listItems(LbDefPathAsm));
  s.CSourceDirs = toStrings(listItems(LbDefPathC));
  s.WorksheetDefPath = TxtDefPathWs->text().toStdString();
  s.AutoFormat = ChkAsmEditAutoFormat->isChecked();
  s.DefPathCas = TxtDefPathCas->text().toStdString();
  s.Emulator = TxtEmulator->text().toStdString();
  s.EmulatorParams = TxtEmuParam->text().toStdString();
  s.AutoRun = ChkAutoRun->isChecked();
  s.CloseFoldersAfterLoad = ChkCloseFolder->isChecked();
  s.LoadSheets = ChkLoadSheet->isChecked();
  LibraryFiles = toStrings(listItems(LbAlnk));
  s.OptimizeLevel = CmbOptimize->currentIndex();
  s.AutoLinkerMode = CmbAutoLinkMode->currentIndex();
  s.CompilerType = CmbCompiletType->currentIndex();
  s.HeapStart = values[0];
  s.HeapSize = values[1];
  s.FontName = CmbFontName->currentText().toStdString();
  s.FontSize = UpDownFont->value();
  accept();
}

void TFormConfig::BtnCancelClick() { reject(); }

}  // namespace ide
