#include "emu/host/HostFileDialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <map>

#include "emu/host/FileDialogs.h"

namespace emu::host {

bool showFileDialog(QWidget* parent, int purpose, std::string& name, QWidget* panel, int* filter) {
  static std::map<int, int> rememberedFilter;
  const FileDialogPurpose p = fileDialogPurpose(purpose);
  QStringList filters;
  for (const auto& [desc, pattern] : p.filters) {
    QString d = QString::fromStdString(desc);
    const int paren = d.lastIndexOf('(');
    if (paren > 0) d = d.left(paren).trimmed();
    filters << QString("%1 (%2)").arg(d, QString::fromStdString(pattern).replace(';', ' '));
  }
  QFileDialog dialog(parent, QString::fromStdString(p.title), QString::fromStdString(name));
  dialog.setAcceptMode(p.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(p.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!p.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(filters);
  if (panel) {
    // Only Qt's own dialog can carry a panel of ours.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
      grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
    else
      panel->setParent(&dialog);
  }
  const int remembered = rememberedFilter[purpose];
  if (remembered < filters.size()) dialog.selectNameFilter(filters.value(remembered));
  const bool ok = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (ok) {
    const int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    rememberedFilter[purpose] = index < 0 ? 0 : index;
    name = dialog.selectedFiles().front().toStdString();
    if (p.save) name = appendSaveExtension(purpose, rememberedFilter[purpose] + 1, name);
    if (filter) *filter = rememberedFilter[purpose] + 1;
  }
  return ok;
}

}  // namespace emu::host
