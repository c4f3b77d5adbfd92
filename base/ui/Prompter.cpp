/*
 * Puts the prompter's questions, messages and choices on screen as modal Qt dialogs and turns
 * their results into plain answers or optionals. Both file dialogs go through run(), which differs
 * between saving and opening only in its modes. The short forms in the base class call the virtual
 * SaveFile and OpenFile, so another prompter gets them by overriding those two.
 */
#include "base/ui/Prompter.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "base/FileFilter.h"

namespace base::ui {

Prompter::Answer DialogPrompter::Ask(const QString& text, bool withCancel, Answer byDefault) {
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (withCancel) buttons |= QMessageBox::Cancel;
  // Cancel can be preset only when its button is shown: a default of Cancel with withCancel false
  // presets Yes.
  const QMessageBox::StandardButton preset = byDefault == No ? QMessageBox::No
                                             : byDefault == Cancel && withCancel
                                                 ? QMessageBox::Cancel
                                                 : QMessageBox::Yes;
  switch (QMessageBox::warning(parent_, QString(), text, buttons, preset)) {
    case QMessageBox::Yes:
      return Yes;
    case QMessageBox::No:
      return No;
    // Cancel arrives here, as does any result other than Yes or No; without a Cancel button it
    // counts as No, so only an explicit Yes is taken as agreement.
    default:
      return withCancel ? Cancel : No;
  }
}

void DialogPrompter::Inform(const QString& text) {
  QMessageBox::information(parent_, QString(), text);
}

void DialogPrompter::ShowError(const QString& text) {
  QMessageBox::critical(parent_, QString(), text);
}

void DialogPrompter::ShowWarning(const QString& text) {
  QMessageBox::warning(parent_, QString(), text, QMessageBox::Ok);
}

std::optional<QString> Prompter::SaveFileName(const QString& filter) {
  // Empty folder and name leave the start to the dialog, and entry 1 preselects the first filter.
  const auto chosen = SaveFile(QString(), QString(), filter, 1);
  if (!chosen) return std::nullopt;
  return chosen->path;
}

std::optional<QString> Prompter::OpenFileName(const QString& filter) {
  const auto chosen = OpenFile(QString(), QString(), filter, 1);
  if (!chosen) return std::nullopt;
  return chosen->path;
}

std::optional<Prompter::FileChoice> DialogPrompter::SaveFile(const QString& folder,
                                                             const QString& name,
                                                             const QString& filter, int entry) {
  return run(true, folder, name, filter, entry);
}

std::optional<Prompter::FileChoice> DialogPrompter::OpenFile(const QString& folder,
                                                             const QString& name,
                                                             const QString& filter, int entry) {
  return run(false, folder, name, filter, entry);
}

QString DialogPrompter::BrowseForFolder(const QString& title, const QString& start) {
  // A start such as "/" is a single character and is passed as empty, which leaves the starting
  // folder to Qt.
  return QFileDialog::getExistingDirectory(parent_, title, start.size() > 1 ? start : QString());
}

std::optional<QColor> DialogPrompter::ChooseColor(const QColor& initial) {
  const QColor chosen = QColorDialog::getColor(initial, parent_);
  // A cancelled colour dialog returns an invalid colour.
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

std::optional<Prompter::FileChoice> DialogPrompter::run(bool save, const QString& folder,
                                                        const QString& name, const QString& filter,
                                                        int entry) {
  QStringList filters;
  for (const std::string& f : base::fileDialogFilters(filter.toStdString()))
    filters << QString::fromStdString(f);
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving may name a file that does not exist yet; opening accepts only one that does.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  // Entries count from 1 and the list from 0, so entry 2 selects filters[1]. An entry outside the
  // list, such as 0, leaves the dialog's own selection.
  if (entry >= 1 && entry <= filters.size()) dialog.selectNameFilter(filters[entry - 1]);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (!name.isEmpty()) dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // Turns the index back into an entry: the second filter, at index 1, gives 2. A filter not found
  // in the list has index -1 and gives 0.
  return FileChoice{dialog.selectedFiles().first(),
                    static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1};
}

}  // namespace base::ui
