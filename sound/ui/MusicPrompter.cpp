#include "sound/ui/MusicPrompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "base/FileFilter.h"

namespace sound::ui {

bool DialogMusicPrompter::Confirm(const QString& text) {
  return QMessageBox::warning(parent_, QString(), text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void DialogMusicPrompter::Inform(const QString& text) {
  QMessageBox::information(parent_, QString(), text);
}

void DialogMusicPrompter::ShowError(const QString& text) {
  QMessageBox::critical(parent_, QString(), text);
}

void DialogMusicPrompter::Warn(const QString& text) {
  QMessageBox::warning(parent_, QString(), text);
}

std::optional<QString> DialogMusicPrompter::SaveFileName(const QString& filter) {
  return fileName(true, filter);
}

std::optional<QString> DialogMusicPrompter::OpenFileName(const QString& filter) {
  return fileName(false, filter);
}

std::optional<QString> DialogMusicPrompter::fileName(bool save, const QString& filter) {
  QStringList filters;
  for (const std::string& f : base::fileDialogFilters(filter.toStdString()))
    filters << QString::fromStdString(f);
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

}  // namespace sound::ui
