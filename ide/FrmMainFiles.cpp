// Opening, creating and saving the sources of the code tabs.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Text.h"
#include "ide/FrmMain.h"

namespace ide {
namespace {

// The path with links, "." and ".." resolved as far as it exists.
std::string samePathKey(const std::string& path) {
  std::error_code error;
  const auto canonical = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::path(path).lexically_normal().string() : canonical.string();
}

// Line i of the editor without its line break (UTF-8), read by its length:
// a NUL byte in it is a character like any other.
std::string lineText(const QsciScintilla* editor, int i) {
  const auto line = static_cast<unsigned long>(i);
  const long start = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
  const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
  if (start < 0 || end <= start) return {};
  std::string text(static_cast<size_t>(end - start) + 1, '\0');
  editor->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, text.data());
  text.pop_back();
  return text;
}

}  // namespace

void TFormMain::ShowStatus(const std::string& text) {
  // The bar is made for the first message: most sessions never need one.
  if (text.empty()) {
    if (auto* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
      bar->clearMessage();
    return;
  }
  statusBar()->showMessage(QString::fromStdString(text));
}

void TFormMain::SetEditorText(QsciScintilla* editor, const std::string& utf8) {
  // Handed over with its length: a NUL byte in the text is a character too.
  editor->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
  editor->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, static_cast<unsigned long>(utf8.size()),
                        utf8.data());
  editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
}

std::string TFormMain::EditorText(const QsciScintilla* editor) {
  std::string out;
  for (int i = 0; i < editor->lines(); ++i) {
    if (i > 0) out += "\r\n";
    out += lineText(editor, i);
  }
  return out;
}

base::StringList TFormMain::EditorLines(const QsciScintilla* editor) {
  base::StringList lines;
  for (int i = 0; i < editor->lines(); ++i)
    lines.add(base::text::utf8ToCp1250(lineText(editor, i)));
  return lines;
}

Cp1250Form TFormMain::EditorLineForm(const QsciScintilla* editor, int line) {
  return Cp1250Form(lineText(editor, line));
}

std::vector<Cp1250Form> TFormMain::EditorLineForms(const QsciScintilla* editor) {
  std::vector<Cp1250Form> lines;
  for (int i = 0; i < editor->lines(); ++i) lines.push_back(EditorLineForm(editor, i));
  return lines;
}

std::string TFormMain::FolderOfPath(const std::string& path) {
  std::string folder = base::files::folderOf(path);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void TFormMain::ReplaceEditorLine(QsciScintilla* editor, int line, const std::string& utf8) {
  const auto at = static_cast<unsigned long>(line);
  const long start = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, at);
  const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, at);
  editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(start),
                        end);
  editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                        static_cast<unsigned long>(utf8.size()), utf8.c_str());
}

void TFormMain::ReplaceEditorText(QsciScintilla* editor,
                                  const std::vector<std::string>& utf8Lines) {
  std::string text;
  for (size_t i = 0; i < utf8Lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += utf8Lines[i];
  }
  editor->beginUndoAction();
  editor->SendScintilla(QsciScintillaBase::SCI_TARGETWHOLEDOCUMENT);
  editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                        static_cast<unsigned long>(text.size()), text.data());
  editor->endUndoAction();
  editor->SendScintilla(
      QsciScintillaBase::SCI_GOTOPOS,
      static_cast<unsigned long>(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH)));
}

std::string TFormMain::FirstFolder(bool c) const {
  const auto& dirs = c ? Settings.CSourceDirs : Settings.AsmSourceDirs;
  return dirs.empty() ? std::string() : dirs.front();
}

int TFormMain::CodeTabOfFile(const std::string& path) const {
  const std::string key = samePathKey(path);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const EditorPanelElement& panel = EditorPanels[slot];
    if (panel.CodeEditor && !panel.Folder.empty() && samePathKey(TabPath(slot)) == key) return slot;
  }
  return -1;
}

std::optional<FileStamp> TFormMain::StampOf(const std::string& path) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return FileStamp{
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count(), size};
}

bool TFormMain::ChangedOnDisk(int slot) const {
  const EditorPanelElement& panel = EditorPanels[slot];
  if (!panel.CodeEditor || !panel.DiskStamp) return false;
  // A file that is gone is no newer text: saving simply writes it again.
  const auto now = StampOf(TabPath(slot));
  return now && *now != *panel.DiskStamp;
}

bool TFormMain::ReloadFromDisk(int slot) {
  EditorPanelElement& panel = EditorPanels[slot];
  const std::string path = TabPath(slot);
  size_t strays = 0;
  const auto text = ReadSourceFile(path, nullptr, &strays);
  if (!text) return false;
  ShowStatus(StrayBytesNote(TabFileName(slot), strays));
  int line = 0, index = 0;
  panel.CodeEditor->getCursorPosition(&line, &index);
  SetEditorText(panel.CodeEditor, *text);
  panel.CodeEditor->setCursorPosition(std::min(line, panel.CodeEditor->lines() - 1), 0);
  panel.Modified = false;
  panel.DiskStamp = StampOf(path);
  panel.ReloadDeclined.reset();
  if (panel.CodeEditor == CurrentEditor) RequestBackgroundAssembly();
  return true;
}

void TFormMain::OfferReload(int slot) {
  if (slot < 0 || slot >= kSlotCount || !ChangedOnDisk(slot)) return;
  EditorPanelElement& panel = EditorPanels[slot];
  const auto now = StampOf(TabPath(slot));
  if (panel.Modified) {
    if (panel.ReloadDeclined == now) return;
    const auto answer = prompt().Ask(
        QString::fromStdString(TabFileName(slot)) +
            " file-t egy másik program megváltoztatta.\r\n\r\nBetöltsem újra? A nem mentett "
            "változtatások elvesznek.",
        false, Prompter::No);
    if (answer != Prompter::Yes) {
      panel.ReloadDeclined = now;
      return;
    }
  }
  ReloadFromDisk(slot);
}

bool TFormMain::OpenSourceFile(const std::string& path, std::string* failure) {
  if (failure) failure->clear();
  // A file open already is not opened twice: two tabs of one file would each
  // save over the other's edits.
  if (const int open = CodeTabOfFile(path); open >= 0) {
    PageControl1->setCurrentWidget(EditorPanels[open].TabSheet);
    PageControl1Change();
    return true;
  }
  std::string why;
  size_t strays = 0;
  const auto text = ReadSourceFile(path, &why, &strays);
  if (!text) {
    if (failure)
      *failure = why;
    else if (base::files::exists(path))
      ShowError(QString::fromStdString(path + ": " + why));
    return false;
  }
  LastFolder = FolderOfPath(path);
  const std::string name = base::files::fileNameOf(path);
  const int kind = FileKindForName(name);
  if (!AddCodeTab(name, LastFolder, kind)) return false;
  // The tab shows the file as it is on disk, so that the workbench builds the
  // same text as the tools do.
  SetEditorText(CurrentEditor, *text);
  ShowStatus(StrayBytesNote(name, strays));
  // Loading is no change of the file.
  EditorPanelElement& panel = EditorPanels[SlotOf(CurrentEditor)];
  panel.Modified = false;
  panel.DiskStamp = StampOf(path);
  AddRecentFile(path);
  if (Settings.CloseFoldersAfterLoad) CurrentEditor->foldAll(true);
  // The symbol grid follows the file just opened.
  RequestBackgroundAssembly();
  return true;
}

void TFormMain::OpenOrActivateFile(const std::string& path) {
  const std::string folder = FolderOfPath(path);
  const std::string name = base::files::fileNameOf(path);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const EditorPanelElement& panel = EditorPanels[slot];
    if (panel.CodeEditor && panel.Folder == folder && TabFileName(slot) == name) {
      PageControl1->setCurrentWidget(panel.TabSheet);
      CurrentEditor = panel.CodeEditor;
      return;
    }
  }
  OpenSourceFile(path);
}

void TFormMain::OpenAsmExecute() {
  if (auto choice =
          prompt().OpenFile(QString::fromStdString(FirstFolder(false)), {}, OpenFilter, 1))
    OpenSourceFile(choice->path.toStdString());
}

void TFormMain::OpenCExecute() {
  if (auto choice = prompt().OpenFile(QString::fromStdString(FirstFolder(true)), {}, OpenFilter, 5))
    OpenSourceFile(choice->path.toStdString());
}

void TFormMain::NewSourceFile(int kind) {
  const bool c = kind == fkC;
  const QString filter = c ? CFilter : AsmSaveFilter;
  const auto choice = prompt().SaveFile(QString::fromStdString(FirstFolder(c)),
                                        c ? "Proba.c" : "Proba.zq80asm", filter, 1);
  if (!choice) return;
  const std::string chosen = choice->path.toStdString();
  std::string name = base::files::fileNameOf(chosen);
  const std::string ext = base::files::extensionOf(name);
  const std::string pattern = FilterExtension(filter.toStdString(), choice->filterEntry);
  if (ext.empty()) name += c ? ".c" : ".zq80asm";
  // A name typed without extension under the auto-linker entry becomes a library file.
  if (!c && (ext == ".alnk" || pattern.find(".alnk") != std::string::npos)) {
    for (size_t at = name.find(".zq80asm"); at != std::string::npos; at = name.find(".zq80asm", at))
      name.replace(at, 8, ".alnk");
  }
  LastFolder = FolderOfPath(chosen);
  // A file open already keeps its one tab, which becomes the active one: a
  // second tab of it would save over the first one's edits.
  if (const int open = CodeTabOfFile(base::files::joinPath(LastFolder, name)); open >= 0) {
    PageControl1->setCurrentWidget(EditorPanels[open].TabSheet);
    PageControl1Change();
    return;
  }
  if (!AddCodeTab(name, LastFolder, kind)) return;
  static constexpr const char* kSections[] = {"NewAsmNormal", "NewAsmBas", "NewAsmInc", "",
                                              "NewCfile"};
  if (kind == fkC)
    RunCWizard(ActiveSlot());
  else
    SetEditorText(CurrentEditor, GetTemplateText(kSections[kind]));
}

bool TFormMain::SaveSourceFile(const std::string& path) {
  const int slot = ActiveSlot();
  if (slot < 0 || !EditorPanels[slot].CodeEditor) return false;
  CurrentEditor = EditorPanels[slot].CodeEditor;
  EditorPanelElement& panel = EditorPanels[slot];
  const bool ownFile = !panel.Folder.empty() && samePathKey(path) == samePathKey(TabPath(slot));
  // Another program's version of the tab's file is not overwritten unasked.
  if (ownFile && ChangedOnDisk(slot) &&
      prompt().Ask(QString::fromStdString(TabFileName(slot)) +
                       " file-t egy másik program megváltoztatta, mióta megnyitottad vagy "
                       "mentetted.\r\n\r\nFelülírjam?",
                   false, Prompter::No) != Prompter::Yes)
    return false;
  std::string error;
  if (!base::files::writeFile(path, EditorText(CurrentEditor), &error)) {
    ShowError(QString::fromStdString(base::files::writeFailureText(path, error)));
    return false;
  }
  panel.Modified = false;
  if (ownFile) {
    panel.DiskStamp = StampOf(path);
    panel.ReloadDeclined.reset();
  }
  AddRecentFile(path);
  return true;
}

bool TFormMain::SaveAsmExecute() {
  if (!CurrentEditor) return false;
  const int slot = ActiveSlot();
  if (slot < 0) return false;
  // Generated text has no file of its own yet: it gets a name first.
  if (EditorPanels[slot].Folder.empty()) return SaveAsmAsExecute();
  return SaveSourceFile(TabPath(slot));
}

bool TFormMain::SaveAsmAsExecute() {
  if (!CurrentEditor) return false;
  const int slot = ActiveSlot();
  if (slot < 0) return false;
  const EditorPanelElement& panel = EditorPanels[slot];
  const std::string old = TabFileName(slot);
  const bool c = panel.FileKind == fkC;
  const QString filter = c ? CFilter : AsmSaveFilter;
  const int entry =
      !c && base::text::equalsIgnoreCase(base::files::extensionOf(old), ".alnk") ? 4 : 1;
  const auto choice = prompt().SaveFile(QString::fromStdString(panel.Folder),
                                        QString::fromStdString(old), filter, entry);
  if (!choice) return false;
  std::string path = choice->path.toStdString();
  if (!base::text::equalsIgnoreCase(base::files::fileNameOf(path), old) &&
      prompt().Ask("A megadott file neve eltér a megnyitott / létrehozott file nevétől!!\r\n\r\n"
                   "Biztosan átnevezed?",
                   false) != Prompter::Yes)
    return false;
  if (base::files::extensionOf(base::files::fileNameOf(path)).empty())
    path += c ? ".c" : ".zq80asm";
  const bool generated = panel.FileKind == fkGenerated;
  // One file, one tab: two tabs of it would each save over the other's edits.
  if (const int open = CodeTabOfFile(path); !generated && open >= 0 && open != slot) {
    ShowError(QString::fromStdString(base::files::fileNameOf(path)) +
              " már nyitva van egy másik lapon: ott mentsd, vagy zárd be előbb.");
    return false;
  }
  if (!SaveSourceFile(path)) return false;
  LastFolder = FolderOfPath(path);
  // From now on the tab is the file it was saved as: its caption, Ctrl+S and
  // the close question all mean that file. Generated text stays the
  // generated tab, which the next C build fills again.
  if (!generated) {
    EditorPanelElement& own = EditorPanels[slot];
    own.Folder = LastFolder;
    PageControl1->setTabText(PageControl1->indexOf(own.TabSheet),
                             TabCaption(base::files::fileNameOf(path)));
    own.DiskStamp = StampOf(path);
    own.ReloadDeclined.reset();
  }
  return true;
}

void TFormMain::RecentFileClick() {
  const auto* item = qobject_cast<QAction*>(sender());
  if (!item || !item->objectName().startsWith("RecentFile")) return;
  const std::string path = item->data().toString().toStdString();
  if (base::files::extensionOf(path) == ".zq80work")
    OpenGraphWorksheet(path);
  else
    OpenSourceFile(path);
}

}  // namespace ide
