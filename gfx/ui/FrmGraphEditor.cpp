#include "gfx/ui/FrmGraphEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <memory>
#include <thread>

#include "asm/DataLines.h"
#include "base/Text.h"
#include "base/ui/GridHeader.h"
#include "gfx/SpriteSizeReport.h"
#include "gfx/ui/AnimTab.h"
#include "gfx/ui/CollisionTab.h"
#include "gfx/ui/SceneTab.h"
#include "gfx/ui/SpritePanel.h"

namespace gfx::ui {

namespace {

// The widget in a scroll area that gives it all the room there is and
// scrolls when there is less than it needs.
QScrollArea* scrolling(QWidget* content, const char* name) {
  auto* area = new QScrollArea;
  area->setObjectName(name);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(content);
  return area;
}

}  // namespace

// The clipboard is the user's: opening a worksheet leaves it alone.
TFrameGraphEditor::TFrameGraphEditor(QWidget* parent) : QWidget(parent) {
  Sheet.OnDocumentReplaced = [this] { refresh(); };
  Sheet.OnSnapshotPushed = [this] { showSummary(); };
  // The placement key is followed wherever the focus is inside the frame:
  // placing a sprite moves the focus to the grid, which then gets the
  // key's release.
  qApp->installEventFilter(this);
}

// The pages use the worksheet: they go before it.
TFrameGraphEditor::~TFrameGraphEditor() {
  qApp->removeEventFilter(this);
  Sheet.OnDocumentReplaced = nullptr;
  Sheet.OnSnapshotPushed = nullptr;
  delete PageControlScene;
}

bool TFrameGraphEditor::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      auto* widget = qobject_cast<QWidget*>(watched);
      if (key->key() == Qt::Key_A && !key->isAutoRepeat() && widget && isAncestorOf(widget))
        PlaceKeyHeld = event->type() == QEvent::KeyPress;
      break;
    }
    case QEvent::ApplicationDeactivate:
      PlaceKeyHeld = false;  // the release goes to another program
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TFrameGraphEditor::InitEditor() {
  Sheet.InitEditor();
  if (OnFormatBytes) Sheet.OnFormatBytes = OnFormatBytes;
  if (OnFormatWords) Sheet.OnFormatWords = OnFormatWords;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* buttons = new QHBoxLayout;
  LblSummary = new QLabel(this);
  LblSummary->setObjectName("LblSummary");
  BtnSprCompressInfo = new QPushButton("?", this);
  BtnSprCompressInfo->setObjectName("BtnSprCompressInfo");
  connect(BtnSprCompressInfo, &QPushButton::clicked, this,
          &TFrameGraphEditor::BtnSprCompressInfoClick);
  buttons->addWidget(LblSummary, 1);
  buttons->addWidget(BtnSprCompressInfo);
  layout->addLayout(buttons);
  // The sprite editor above, the scene, animation and collision pages below.
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName("Splitter1");
  Sprites = new SpritePanel(this, Sheet, Splitter1);
  PageControlScene = new QTabWidget(Splitter1);
  PageControlScene->setObjectName("PageControlScene");
  TabSheetScene = new SceneTab(Sheet, *this, PageControlScene);
  TabSheetScene->setObjectName("TabSheetScene");
  PageControlScene->addTab(TabSheetScene, "Pálya szerkesztő");
  TabSheetAnim = new AnimTab(Sheet, *this, PageControlScene);
  TabSheetAnim->setObjectName("TabSheetAnim");
  PageControlScene->addTab(TabSheetAnim, "Animátor");
  TabSheetAnim->Anim.SceneBuffer = &TabSheetScene->Editor.SceneViewBuffer;
  // The collision table's page exists but its tab stays hidden.
  TabSheetTazmorTable = new CollisionTab(Sheet, *this, PageControlScene);
  TabSheetTazmorTable->setObjectName("TabSheetTazmorTable");
  PageControlScene->addTab(TabSheetTazmorTable, "Tazmor tábla");
  PageControlScene->setTabVisible(2, false);
  // The pages ask for the room of the page in front only: a wider page behind
  // it must not make the scene page scroll sideways.
  auto sizeByFrontPage = [this](int front) {
    for (int i = 0; i < PageControlScene->count(); ++i) {
      const auto policy = i == front ? QSizePolicy::Preferred : QSizePolicy::Ignored;
      PageControlScene->widget(i)->setSizePolicy(policy, policy);
    }
    PageControlScene->updateGeometry();
  };
  connect(PageControlScene, &QTabWidget::currentChanged, this, sizeByFrontPage);
  sizeByFrontPage(PageControlScene->currentIndex());
  // Both halves scroll inside the splitter, so the tab fits a window of
  // ordinary size and nothing of the editors is cut off.
  QScrollArea* spriteArea = scrolling(Sprites, "ScrollBoxSprites");
  Splitter1->addWidget(spriteArea);
  Splitter1->addWidget(scrolling(PageControlScene, "ScrollBoxPages"));
  // "Sprite szerkesztő:" shows or hides the sprite editor above the pages.
  ChkSprEditViewVisible = new QCheckBox("Sprite szerkesztő:", PageControlScene);
  ChkSprEditViewVisible->setObjectName("ChkSprEditViewVisible");
  ChkSprEditViewVisible->setLayoutDirection(Qt::RightToLeft);
  ChkSprEditViewVisible->setChecked(true);
  PageControlScene->setCornerWidget(ChkSprEditViewVisible);
  connect(ChkSprEditViewVisible, &QCheckBox::toggled, this, [this](bool on) {
    Sprites->PanelSprEditorMain->setVisible(on);
    SplitDefault();
  });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { SplitterDragged = true; });
  Splitter1->setChildrenCollapsible(false);
  layout->addWidget(Splitter1, 1);
  // Sprites renamed or deleted change what the scenes and animations show.
  Sprites->OnSceneRowsChanged = [this] {
    TabSheetScene->RefreshAll();
    TabSheetAnim->RefreshAll();
  };
  refresh();
}

// The pages get the height they need to show every control, the sprite
// editor the rest; with the editor hidden the atlas keeps its own height and
// the pages take the rest. A splitter the user dragged keeps its place until
// the editor is shown or hidden again.
void TFrameGraphEditor::SplitDefault() {
  if (!Splitter1) return;
  const int total = Splitter1->height() - Splitter1->handleWidth();
  if (total <= 0) return;
  SplitterDragged = false;
  // The tallest page counts, not only the one in front.
  int pages = 0;
  for (int i = 0; i < PageControlScene->count(); ++i)
    if (PageControlScene->isTabVisible(i))
      pages = std::max(pages, PageControlScene->widget(i)->minimumSizeHint().height());
  pages += PageControlScene->tabBar()->sizeHint().height() + 4;
  const int sprites = Sprites->minimumSizeHint().height();
  if (ChkSprEditViewVisible->isChecked())
    Splitter1->setSizes({std::max(total - pages, sprites), pages});
  else
    Splitter1->setSizes({sprites, std::max(total - sprites, pages)});
}

void TFrameGraphEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!SplitterDragged) SplitDefault();
}

void TFrameGraphEditor::showMessage(const QString& text) {
  if (OnShowMessage)
    OnShowMessage(text);
  else
    QMessageBox::information(this, QString(), text);
}

void TFrameGraphEditor::refresh() {
  if (!LblSummary) return;
  Sprites->RefreshAll();
  TabSheetScene->RefreshAll();
  TabSheetAnim->RefreshAll();
  showSummary();
}

void TFrameGraphEditor::showSummary() {
  if (!LblSummary) return;
  LblSummary->setText(QString("%1 sprite, %2 pálya, %3 animáció")
                          .arg(Sheet.Sprites.size())
                          .arg(Sheet.Scenes.size())
                          .arg(Sheet.Anims.size()));
}

bool TFrameGraphEditor::SaveWorksheet(const std::string& path) {
  std::string error;
  if (Sheet.SaveWorksheet(path, &error)) return true;
  showMessage(QString::fromStdString(error));
  return false;
}

bool TFrameGraphEditor::LoadWorksheet(const std::string& path) {
  std::string error;
  if (Sheet.LoadWorksheet(path, &error)) return true;
  showMessage(QString::fromStdString(error));
  return false;
}

void TFrameGraphEditor::Undo() { Sheet.Undo(); }
void TFrameGraphEditor::Redo() { Sheet.Redo(); }

void TFrameGraphEditor::FillColorBox(QComboBox* box) const {
  box->clear();
  for (const ColorBoxItem& c : colorTable()) {
    QPixmap swatch(16, 16);
    swatch.fill(QColor::fromRgb(c.Rgb));
    box->addItem(QIcon(swatch), QString::fromUtf8(c.Name), QColor::fromRgb(c.Rgb));
  }
}

bool TFrameGraphEditor::askYesNo(const QString& text, bool yesByDefault) {
  if (OnAskYesNo) return OnAskYesNo(text);
  return QMessageBox::warning(this, QString(), text, QMessageBox::Yes | QMessageBox::No,
                              yesByDefault ? QMessageBox::Yes : QMessageBox::No) ==
         QMessageBox::Yes;
}

void TFrameGraphEditor::SetupGridColumns(QTableWidget* grid, const std::string& spec) {
  const auto columns = asmtext::SetupGridColumns(spec, grid->columnCount());
  if (!columns) return;
  grid->horizontalHeader()->setMinimumSectionSize(0);
  for (const asmtext::GridColumn& c : *columns) {
    grid->setHorizontalHeaderItem(
        c.Column, new QTableWidgetItem(c.HasTitle ? QString::fromStdString(c.Title) : QString()));
    base::ui::setColumnWidthFittingHeader(grid, c.Column, c.Width);
  }
}

void TFrameGraphEditor::SetupGrid(QTableWidget* grid, const std::string& spec) {
  if (OnSetupGridColumns)
    OnSetupGridColumns(grid, spec);
  else
    SetupGridColumns(grid, spec);
  // A column without a title has an empty header; without a header item the
  // grid would number it.
  for (int c = 0; c < grid->columnCount(); ++c)
    if (!grid->horizontalHeaderItem(c)) grid->setHorizontalHeaderItem(c, new QTableWidgetItem);
}

void TFrameGraphEditor::RefreshSceneSelection() {
  if (TabSheetScene && Sheet.SelectedScene >= 0) TabSheetScene->LBoxSceneHeadClick();
}

bool TFrameGraphEditor::HandleSceneDeleteKey(int key) {
  if (!PageControlScene || PageControlScene->currentWidget() != TabSheetScene ||
      key != Qt::Key_Delete)
    return false;
  TabSheetScene->BtnDelSceneRowClick();
  return true;
}

bool TFrameGraphEditor::SceneViewMouseWheel(Qt::KeyboardModifiers mods, int step,
                                            const QPoint& globalPos) {
  return TabSheetScene && TabSheetScene->SceneViewMouseWheel(mods, step, globalPos);
}

std::optional<QString> TFrameGraphEditor::askText(const QString& caption, const QString& prompt,
                                                  const QString& value) {
  if (OnInputQuery) return OnInputQuery(caption, prompt, value);
  bool ok = false;
  const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
  if (!ok) return std::nullopt;
  return text;
}

QString TFrameGraphEditor::inputText(const QString& caption, const QString& prompt,
                                     const QString& value) {
  return askText(caption, prompt, value).value_or(value);
}

QStringList TFrameGraphEditor::openPictures(const QString& start, bool multi) {
  if (OnOpenPictures) return OnOpenPictures(start, multi);
  const QString filter = QString::fromUtf8("Képek (*.bmp *.png);;Minden fájl (*)");
  if (multi) return QFileDialog::getOpenFileNames(this, QString(), start, filter);
  const QString file = QFileDialog::getOpenFileName(this, QString(), start, filter);
  return file.isEmpty() ? QStringList() : QStringList{file};
}

QString TFrameGraphEditor::savePicture(const QString& start) {
  if (OnSavePicture) return OnSavePicture(start);
  return QFileDialog::getSaveFileName(this, QString(), start,
                                      QString::fromUtf8("Képek (*.bmp *.png);;Minden fájl (*)"));
}

int TFrameGraphEditor::execDialog(QDialog* dialog) {
  return OnExecDialog ? OnExecDialog(dialog) : dialog->exec();
}

void TFrameGraphEditor::SelectSpriteRelative(int step) {
  if (Sprites) Sprites->SelectSpriteRelative(step);
}

void TFrameGraphEditor::ShowSelectedSprite(int previous) {
  if (Sprites) Sprites->ShowSelectedSprite(previous);
}

void TFrameGraphEditor::SpriteSelectionChanged(int previous) {
  if (!Sprites) return;
  Sprites->ShowSelectedSprite(previous);
  Sprites->PlaceAtlasMarker();
}

void TFrameGraphEditor::PlaceAtlasMarker() {
  if (Sprites) Sprites->PlaceAtlasMarker();
}

void TFrameGraphEditor::FitAtlasWidth() {
  if (Sprites) Sprites->FitAtlasWidth();
}

void TFrameGraphEditor::RefreshAtlasImage(int index) {
  if (Sprites) Sprites->RefreshAtlasImage(index);
}

std::array<uint8_t, 4> TFrameGraphEditor::ReadPalette4() const {
  return Sprites ? Sprites->ReadPalette4() : std::array<uint8_t, 4>{0, 10, 12, 9};
}

bool TFrameGraphEditor::RunOffWindow(const QString& label, int steps,
                                     std::function<void(std::atomic<int>& done)> work) {
  struct State {
    std::atomic<int> done{0};
    std::atomic<bool> finished{false};
  };
  auto state = std::make_shared<State>();
  std::thread worker([state, work = std::move(work)] {
    work(state->done);
    state->finished = true;
  });
  // The frame takes no input meanwhile; it may still go (its tab closed)
  // while the loop below runs, and then nothing of it is touched after.
  setEnabled(false);
  QPointer<TFrameGraphEditor> self(this);
  QPointer<QProgressDialog> progress = new QProgressDialog(label, QString(), 0, steps, this);
  progress->setObjectName("ProgressOffWindow");
  progress->setWindowModality(Qt::WindowModal);
  progress->setMinimumDuration(100);
  progress->setCancelButton(nullptr);
  progress->setValue(0);
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(20);
  int shown = 0;
  // The dialog is told of changes only: a value at the start of the range
  // would start its waiting time again and keep it hidden.
  connect(&poll, &QTimer::timeout, &loop, [&] {
    const int now = std::min(int(state->done), steps);
    if (progress && now != shown) progress->setValue(shown = now);
    if (state->finished) loop.quit();
  });
  poll.start();
  loop.exec();
  if (!self) {
    worker.detach();  // it holds nothing but its own copies
    return false;
  }
  worker.join();
  delete progress;
  setEnabled(true);
  return true;
}

// Compressing a large atlas takes a while: the report is made off the
// window from a copy of the sprites.
void TFrameGraphEditor::BtnSprCompressInfoClick() {
  if (Sheet.SelectedSprite < 0 || Sheet.SelectedSprite >= int(Sheet.Sprites.size())) return;
  auto copy = std::make_shared<Worksheet>();
  copy->Sprites = Sheet.Sprites;
  copy->SelectedSprite = Sheet.SelectedSprite;
  auto text = std::make_shared<std::string>();
  const bool done =
      RunOffWindow(QString::fromUtf8("A sprite-ok tömörítése..."), int(copy->Sprites.size()),
                   [copy, text](std::atomic<int>& step) {
                     *text = SpriteSizeReportText(*copy, [&step](int done, int) { step = done; });
                   });
  if (done && !text->empty()) showMessage(QString::fromStdString(base::text::cp1250ToUtf8(*text)));
}

}  // namespace gfx::ui
