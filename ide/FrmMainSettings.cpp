// The settings file, the recent-file list and the session of the main window.
#include <QAction>
#include <QMenu>
#include <QStringList>
#include <QTabWidget>

#include "base/Files.h"
#include "ccomp/linker/AutoLinker.h"
#include "ide/FrmConfig.h"
#include "ide/FrmMain.h"
#include "toolchain/Toolchain.h"

namespace ide {

void TFormMain::LoadSettings() {
  // What the user keeps in a file that cannot be read is not known: the
  // workbench runs on its built-in values and leaves that file alone.
  SettingsUnreadable = SettingsFile(SettingsFileName).Unreadable();
  if (!SettingsUnreadable.empty())
    ShowError(QString::fromStdString("A beállítások file-ja nem olvasható (" + SettingsUnreadable +
                                     "). A program az alapértékekkel fut, és most nem írja "
                                     "felül a file-t."));
  std::vector<std::string> problems;
  SettingsFile(SettingsFileName).Load(Settings, problems);
  if (!Settings.AutoLinkFiles.empty()) toolchain_->SetLibraryFiles(Settings.AutoLinkFiles);
  ApplyEditorSettings();
  RebuildRecentMenu();
  UpdateCaption();
  // Every bad value kept its default; they are reported together, once.
  if (!problems.empty()) {
    QStringList lines;
    for (const auto& p : problems) lines << QString::fromStdString(p);
    ShowError(QString::fromStdString(SettingsFileName) + ":\n" + lines.join('\n'));
  }
}

bool TFormMain::SaveSettings() {
  if (!SettingsUnreadable.empty()) return false;  // said at start
  if (auto failure = SettingsFile(SettingsFileName).Save(Settings)) {
    ShowError(QString::fromStdString(*failure));
    return false;
  }
  return true;
}

void TFormMain::UpdateCaption() {
  setWindowTitle(BaseCaption + "    -  " + (Settings.CompilerType == 0 ? "Small C" : "Fast C"));
}

void TFormMain::AddRecentFile(const std::string& path) {
  ide::AddRecentFile(Settings.RecentFiles, path);
  SaveSettings();
  RebuildRecentMenu();
}

void TFormMain::RebuildRecentMenu() {
  const QList<QAction*> items = MnuFile->actions();
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if ((*it)->objectName().startsWith("Recent")) {
      // The item may be the one whose click is running: freed later.
      MnuFile->removeAction(*it);
      (*it)->deleteLater();
    }
  if (!MnuExit) return;
  for (size_t i = 0; i < Settings.RecentFiles.size(); ++i) {
    QString caption = QString::fromStdString(Settings.RecentFiles[i]);
    // A "&" in a path is text, not a mnemonic mark; the path itself rides in the data.
    auto* item = new QAction(caption.replace('&', "&&"), MnuFile);
    item->setObjectName(QString("RecentFile%1").arg(i));
    item->setData(QString::fromStdString(Settings.RecentFiles[i]));
    connect(item, &QAction::triggered, this, &TFormMain::RecentFileClick);
    MnuFile->insertAction(MnuExit, item);
  }
  if (!Settings.RecentFiles.empty()) {
    auto* separator = new QAction(MnuFile);
    separator->setSeparator(true);
    separator->setObjectName("RecentSep");
    MnuFile->insertAction(MnuExit, separator);
  }
}

bool TFormMain::SaveSession() {
  Session session;
  // Tabs are written in the order they stand, so the saved page number names
  // the same tab when they come back.
  for (int page = 0; page < PageControl1->count(); ++page) {
    const int slot = SlotOf(PageControl1->widget(page));
    if (slot < 0) continue;
    const EditorPanelElement& panel = EditorPanels[slot];
    if (!panel.CodeEditor && !panel.GraphicsFrame) continue;
    // Generated text and new files never saved have no file to come back
    // from.
    if (panel.Folder.empty() || !base::files::isRegularFile(TabPath(slot))) continue;
    // The saved page counts the tabs written, so that it names the same tab.
    if (page == PageControl1->currentIndex())
      session.activePage = static_cast<int>(session.tabs.size());
    session.tabs.push_back({TabPath(slot), !panel.CodeEditor});
  }
  if (!SettingsUnreadable.empty()) return false;
  if (auto failure = SettingsFile(SettingsFileName).SaveSession(session)) {
    ShowError(QString::fromStdString(*failure));
    return false;
  }
  return true;
}

void TFormMain::RestoreSession() {
  if (!Settings.LoadSheets) return;
  std::vector<std::string> problems;
  const Session session = SettingsFile(SettingsFileName).LoadSession(problems);
  QWidget* active = nullptr;
  QStringList skipped;
  for (size_t i = 0; i < session.tabs.size(); ++i) {
    const SessionEntry& entry = session.tabs[i];
    std::string failure;
    bool opened = false;
    if (entry.worksheet) {
      // A worksheet the graphics tab refuses is reported by the tab itself.
      if (!base::files::exists(entry.path)) failure = "a file nem létezik";
      opened = failure.empty() && OpenGraphWorksheet(entry.path);
    } else {
      opened = OpenSourceFile(entry.path, &failure);
    }
    if (opened) {
      // A file that is gone opens nothing; the saved page still names its own tab.
      if (static_cast<int>(i) == session.activePage) active = PageControl1->currentWidget();
    } else if (!failure.empty()) {
      skipped << QString::fromStdString(entry.path + ": " + failure);
    }
  }
  if (active) {
    PageControl1->setCurrentWidget(active);
    PageControl1Change();
  }
  // One message for the whole session, once start-up has done its work.
  QStringList report;
  if (!skipped.isEmpty())
    report << "A munkamenet nem minden file-ja nyitható meg, ezek kimaradnak:\n" +
                  skipped.join('\n');
  for (const std::string& problem : problems) report << QString::fromStdString(problem);
  if (!report.isEmpty()) ShowError(report.join("\n\n"));
}

void TFormMain::CmdSettingsExecute() {
  TFormConfig config(prompter_, this);
  config.OnBrowseFolder = [this](const QString& title, const QString& start) {
    return BrowseForFolder(title, start);
  };
  config.Fill(Settings, Linker().LibraryFiles.lines());
  if (RunModal(config) != QDialog::Accepted) return;
  // The dialog edits neither the recent files nor the browser rectangle.
  WorkbenchSettings edited = config.Edited;
  edited.RecentFiles = Settings.RecentFiles;
  edited.AutoLinkerViewRect = Settings.AutoLinkerViewRect;
  edited.AutoLinkFiles = config.LibraryFiles;
  Settings = std::move(edited);
  Linker().LibraryFiles = base::StringList(config.LibraryFiles);
  SaveSettings();
  ApplyEditorSettings();
  if (config.LibrariesChanged) toolchain_->ReloadLinker();
  UpdateCaption();
}

QString TFormMain::BrowseForFolder(const QString& title, const QString& start) {
  return prompt().BrowseForFolder(title, start);
}

}  // namespace ide
