// The media commands: files loaded by type, CAS files, snapshots, the
// cartridge, the card slots, disks and tapes, and files dropped on the window.
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>

#include "base/Files.h"
#include "base/Text.h"
#include "emu/host/Dialogs.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MemorySave.h"
#include "emu/host/MenuIds.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/tape_ttp.h"
#include "emu/machine/tape_wav.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/snapshot.h"
#include "emu/machine/tape_cas.h"

namespace emu::host {

void MainWindow::autostartFile() {
  std::string name;
  if (file_dialog(5, name)) machine::autoload_file(name.c_str(), 1);
}

void MainWindow::casDirectLoad() {
  std::string name;
  if (file_dialog(1, name)) machine::cas_direct_load(name, false);
}

void MainWindow::casSaveMemory() {
  cas_save_memory_command(
      [this](std::string& file, MemoryRangeTexts& range) {
        return fileDialogWithPanel(18, file, new MemoryRangePanel(range));
      },
      [this](const std::string& text) { status_message(text); });
}

void MainWindow::cartridgeLoad() {
  std::string name;
  if (file_dialog(0, name)) machine::cartridge_insert(name);
}

void MainWindow::snapshotLoad() {
  std::string name;
  if (file_dialog(3, name) && !machine::snapshot_load(name))
    message_box("Hiba!", "Ismeretlen snapshot formátum!");
}

void MainWindow::cardAttach(int slot) {
  std::string name;
  if (!file_dialog(0, name) || name.empty()) return;
  showCard(slot, machine::io_card_insert(slot, name) ? name : "");
}

int MainWindow::io_card_attach(int slot, const std::string& path) {
  if (path.empty()) return 0;
  const int bound = machine::io_card_attach(slot, path);
  showCard(slot, bound ? path : "");
  return bound;
}

void MainWindow::io_card_detach(int slot) {
  machine::io_card_eject(slot);
  showCard(slot, "");
}

void MainWindow::showCard(int slot, const std::string& name) {
  const QString held = name.empty() ? QString("<üres>") : QString::fromStdString(name);
  action(cmd::CardAttachFirst + slot)
      ->setText(QString("&%1. kártyahely : %2").arg(slot + 1).arg(held));
  action(cmd::CardRemoveFirst + slot)->setEnabled(!name.empty());
}

void MainWindow::diskInsert(int drive) {
  std::string name;
  if (file_dialog(4, name)) machine::disk_attach(drive, name);
}

void MainWindow::tapeAttach() {
  std::string name;
  if (!file_dialog(2, name)) return;
  const std::string ext = base::text::lower(base::files::extensionOf(name));
  if (ext == ".wav") {
    if (machine::wav_tape_attach(name)) machine::tape_traps_remove();
  } else if (ext == ".ttp") {
    machine::wav_tape_close();
    if (machine::ttp_attach(name, 0)) machine::tape_traps_install();
  }
}

void MainWindow::tapeSettingsDialog() {
  TapeDialog dialog(tape_comparator_level_, settings_.TTPAutoMountFolder, this);
  if (dialog.exec() != QDialog::Accepted) return;
  tape_comparator_level_ = dialog.level() & 127;
  settings_.TTPAutoMountFolder = dialog.folder();
  machine::machine_settings.tape_comparator_level = static_cast<uint32_t>(tape_comparator_level_);
  machine::machine_settings.ttp_automount_folder = settings_.TTPAutoMountFolder;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  const QList<QUrl> urls = e->mimeData()->urls();
  if (urls.isEmpty()) return;
  const std::string path = urls.front().toLocalFile().left(260).toStdString();
  const bool bootFirst = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
  machine::autoload_file(path.c_str(), bootFirst ? 1 : 0);
  activateWindow();
  raise();
  pacing_reset();
}

void MainWindow::ttpAutomountToggle() {
  if (machine::tape_traps_installed) {
    machine::tape_traps_remove();
    settings_.VirtualTapeTraps = 0;
  } else {
    machine::tape_traps_install();
    settings_.VirtualTapeTraps = 1;
  }
  setChecked(cmd::TtpAutomount, settings_.VirtualTapeTraps);
}

}  // namespace emu::host
