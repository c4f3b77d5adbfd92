// The graphics worksheet tab: making it, its file commands and the questions
// about unsaved work. There is at most one such tab.
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Files.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "ide/FrmEditTabSel.h"
#include "ide/FrmMain.h"
#include "ide/GraphicsTab.h"

namespace ide {
namespace {

constexpr const char* kUnsavedWorksheet = "A grafikus munkaasztal nincs mentve! Elmentsem?";
constexpr const char* kDefaultWorksheetName = "Proba.zq80work";

}  // namespace

void TFormMain::BuildGraphicsActions(QMenu* file, QMenu* program) {
  auto action = [this](const char* name, const QString& caption, auto slot) {
    return NewAction(name, caption, slot);
  };
  NewGraphUtil = action("NewGraphUtil", "Új grafikus munkaasztal", &TFormMain::NewGraphUtilExecute);
  QAction* open =
      action("OpenGraphUtil", "Grafikus munkaasztal megnyitása", &TFormMain::OpenGraphUtilExecute);
  QAction* save =
      action("SaveGraphUtil", "Grafikus munkaasztal mentése", &TFormMain::SaveGraphUtilExecute);
  QAction* saveAs = action("SaveGraphUtilAs", "Grafikus munkaasztal mentése más néven",
                           &TFormMain::SaveGraphUtilAsExecute);
  // After the source commands, before the sound tools and the exit item.
  QAction* before = nullptr;
  const QList<QAction*> items = file->actions();
  for (qsizetype i = items.indexOf(findChild<QAction*>("SaveAsmAs")) + 1; i < items.size(); ++i)
    if (items[i]->isSeparator()) {
      before = items[i];
      break;
    }
  file->insertSeparator(before);
  file->insertActions(before, {NewGraphUtil, open, save, saveAs});
  const QString exportCaption = "A grafikus munkaasztal exportálása az asm forrásba";
  WorksheetToPrgData =
      action("WorksheetToPrgData", exportCaption, &TFormMain::WorksheetToPrgDataExecute);
  WorksheetToPrgData->setToolTip(exportCaption);
  WorksheetToPrgData->setEnabled(false);
  program->addAction(WorksheetToPrgData);
}

void TFormMain::EnableTabCommands(bool codeTab) {
  if (WorksheetToPrgData) WorksheetToPrgData->setEnabled(!codeTab);
  // The editing commands act on a code editor only.
  for (const char* name : {"CmdCut", "CmdCopy", "CmdPaste"})
    if (auto* a = findChild<QAction*>(name)) a->setEnabled(codeTab);
  Debugger1->setEnabled(codeTab);
}

int TFormMain::WorksheetSlot() const {
  for (int page = 0; page < PageControl1->count(); ++page) {
    const int slot = SlotOf(PageControl1->widget(page));
    if (slot >= 0 && EditorPanels[slot].GraphicsFrame) return slot;
  }
  return -1;
}

namespace {

// The editing commands' way into the worksheet frame of a slot. Saving goes
// through the window's save command, which names the file and lists it.
class WorksheetCommands : public GraphicsTab {
 public:
  WorksheetCommands(TFormMain& form, gfx::ui::TFrameGraphEditor& frame)
      : form_(form), frame_(frame) {}
  bool Modified() const override { return frame_.Modified(); }
  bool SaveWorksheet() override { return form_.SaveGraphUtilExecute(); }
  void Undo() override { frame_.Undo(); }
  void Redo() override { frame_.Redo(); }
  void RefreshSceneSelection() override { frame_.RefreshSceneSelection(); }
  void SelectSpriteRelative(int step) override { frame_.SelectSpriteRelative(step); }
  bool HandleSceneDeleteKey(int key) override { return frame_.HandleSceneDeleteKey(key); }
  bool SceneViewMouseWheel(Qt::KeyboardModifiers shift, int step, const QPoint& pos) override {
    return frame_.SceneViewMouseWheel(shift, step, pos);
  }

 private:
  TFormMain& form_;
  gfx::ui::TFrameGraphEditor& frame_;
};

}  // namespace

bool TFormMain::AddGraphicsTab(const std::string& name, const std::string& folder) {
  const int slot = SlotForNewTab();
  if (slot < 0) return false;
  EditorPanelElement& panel = EditorPanels[slot];
  QWidget* sheet = NewTabSheet(slot, folder);
  panel.FileKind = fkWorksheet;
  panel.CodeEditor = nullptr;

  auto* frame = new gfx::ui::TFrameGraphEditor(sheet);
  frame->setObjectName(QString("GraphEdit%1").arg(slot));
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  frame->OnFormatBytes = [this](const gfx::Bytes& values, int& count, int last) {
    return FormatDbLines(values, count, last);
  };
  frame->OnFormatWords = [this](const std::vector<uint16_t>& values, int& count, int last) {
    return FormatDwLines(values, count, last);
  };
  frame->OnSetupGridColumns = [this](QTableWidget* grid, const std::string& spec) {
    SetupGridColumns(grid, spec);
  };
  frame->OnActivateEditorTab = [this](QsciScintilla* editor) { ActivateEditorTab(editor); };
  frame->OnSelectExportTarget = [this](int& flags, bool scenes, bool anims, bool baseTable) {
    return SelectExportTarget(flags, scenes, anims, baseTable);
  };
  frame->OnShowMessage = [this](const QString& text) { prompt().ShowWarning(text); };
  panel.GraphicsFrame = frame;
  panel.Graphics = std::make_shared<WorksheetCommands>(*this, *frame);
  panel.Modified = false;
  AddPage(sheet, name);
  frame->InitEditor();

  CurrentEditor = nullptr;
  EnableNewWorksheet(false);
  EnableTabCommands(false);
  UpdateInfoPanel();
  return true;
}

bool TFormMain::ActivateWorksheetTab() {
  const int slot = WorksheetSlot();
  if (slot < 0) return false;
  PageControl1->setCurrentWidget(EditorPanels[slot].TabSheet);
  PageControl1Change();
  return true;
}

void TFormMain::EnableNewWorksheet(bool enable) {
  if (NewGraphUtil) NewGraphUtil->setEnabled(enable);
}

bool TFormMain::SaveWorksheetQuestion(int slot) {
  GraphicsTab* sheet = GraphicsOf(slot);
  if (!sheet || !sheet->Modified()) return true;
  PageControl1->setCurrentWidget(EditorPanels[slot].TabSheet);
  switch (prompt().Ask(kUnsavedWorksheet, true)) {
    case Prompter::Cancel:
      return false;
    case Prompter::Yes:
      // A save that did not happen keeps the worksheet, so nothing is lost.
      return sheet->SaveWorksheet();
    case Prompter::No:
      break;
  }
  return true;
}

// The worksheet dialogs start in the worksheet folder of the settings.
static QString worksheetFolder(const std::string& defPath) {
  return QString::fromStdString(defPath.empty() ? base::files::programFolder() : defPath);
}

void TFormMain::NewGraphUtilExecute() {
  const auto choice = prompt().SaveFile(worksheetFolder(Settings.WorksheetDefPath),
                                        kDefaultWorksheetName, WorksheetFilter, 1);
  if (!choice) return;
  const std::string chosen = choice->path.toStdString();
  LastFolder = FolderOfPath(chosen);
  // Nothing is written: the worksheet has a file once it is saved.
  if (!ActivateWorksheetTab()) AddGraphicsTab(base::files::fileNameOf(chosen), LastFolder);
}

void TFormMain::OpenGraphUtilExecute() {
  if (const auto choice = prompt().OpenFile(worksheetFolder(Settings.WorksheetDefPath),
                                            kDefaultWorksheetName, WorksheetFilter, 1))
    OpenGraphWorksheet(choice->path.toStdString());
}

bool TFormMain::OpenGraphWorksheet(const std::string& path) {
  if (!base::files::exists(path)) return false;
  LastFolder = FolderOfPath(path);
  const std::string name = base::files::fileNameOf(path);
  int slot = WorksheetSlot();
  if (slot >= 0) {
    ActivateWorksheetTab();
    if (!SaveWorksheetQuestion(slot)) return false;
    // A refused file leaves the tab with its worksheet and its own file, so
    // that a later save cannot write the old worksheet over the refused one.
    if (!EditorPanels[slot].GraphicsFrame->LoadWorksheet(path)) return false;
    EditorPanels[slot].Folder = LastFolder;
    PageControl1->setTabText(PageControl1->indexOf(EditorPanels[slot].TabSheet), TabCaption(name));
  } else {
    if (!AddGraphicsTab(name, LastFolder)) return false;
    slot = ActiveSlot();
    // A tab named after a file it does not hold would overwrite it when saved.
    if (!EditorPanels[slot].GraphicsFrame->LoadWorksheet(path)) {
      CloseTab(slot);
      return false;
    }
  }
  AddRecentFile(path);
  return true;
}

bool TFormMain::SaveGraphUtilExecute() {
  const int slot = ActiveSlot();
  if (slot < 0 || !EditorPanels[slot].GraphicsFrame) return false;
  const std::string path = TabPath(slot);
  if (!EditorPanels[slot].GraphicsFrame->SaveWorksheet(path)) return false;
  AddRecentFile(path);
  return true;
}

bool TFormMain::SaveGraphUtilAsExecute() {
  const int slot = ActiveSlot();
  if (slot < 0 || !EditorPanels[slot].GraphicsFrame) return false;
  const auto choice =
      prompt().SaveFile(QString::fromStdString(Settings.WorksheetDefPath),
                        QString::fromStdString(TabFileName(slot)), WorksheetFilter, 1);
  if (!choice) return false;
  std::string path = choice->path.toStdString();
  if (base::files::extensionOf(base::files::fileNameOf(path)).empty()) path += ".zq80work";
  if (!EditorPanels[slot].GraphicsFrame->SaveWorksheet(path)) return false;
  // From now on the tab is the file it was saved as, as a code tab is: its
  // caption, the save command and the close question all mean that file.
  LastFolder = FolderOfPath(path);
  EditorPanels[slot].Folder = LastFolder;
  PageControl1->setTabText(PageControl1->indexOf(EditorPanels[slot].TabSheet),
                           TabCaption(base::files::fileNameOf(path)));
  AddRecentFile(path);
  return true;
}

QsciScintilla* TFormMain::SelectExportTarget(int& flags, bool scenes, bool anims, bool baseTable) {
  TFormEditTabSel dialog(this, prompter_);
  dialog.ChkAnimExport->setChecked(anims);
  dialog.ChkSceneExport->setChecked(scenes);
  dialog.ChkGrapBaseAddrExport->setChecked(baseTable);
  // Code tabs in page order; each item remembers its slot.
  std::vector<int> tabSlots;
  for (int page = 0; page < PageControl1->count(); ++page) {
    const int slot = SlotOf(PageControl1->widget(page));
    if (slot < 0 || !EditorPanels[slot].CodeEditor) continue;
    dialog.ListBox1->addItem(PageControl1->tabText(page));
    tabSlots.push_back(slot);
  }
  if (!tabSlots.empty()) dialog.ListBox1->setCurrentRow(0);
  if (RunModal(dialog) != QDialog::Accepted) return nullptr;
  const int row = dialog.ListBox1->currentRow();
  if (row < 0 || row >= static_cast<int>(tabSlots.size())) return nullptr;
  flags = dialog.Flags();
  return EditorPanels[tabSlots[static_cast<size_t>(row)]].CodeEditor;
}

void TFormMain::WorksheetToPrgDataExecute() {
  const int slot = ActiveSlot();
  if (slot >= 0 && EditorPanels[slot].GraphicsFrame)
    EditorPanels[slot].GraphicsFrame->ExportToProgramData();
}

}  // namespace ide
