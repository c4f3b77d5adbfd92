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
#include "emu/machine/crtc.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/models.h"
#include "emu/machine/snapshot.h"
#include "emu/machine/tape_cas.h"
#include "emu/machine/tape_ttp.h"
#include "emu/machine/tape_wav.h"

namespace emu::host {

namespace {

// A file name inside a menu item: an "&" would mark an accelerator.
QString itemName(const std::string& file) {
  // An empty name means an empty slot or drive, so callers pass "" and leave the placeholder to
  // this function.
  return file.empty() ? QString("<üres>") : QString::fromStdString(file).replace("&", "&&");
}

// The cartridge removal item: a long path is cut to its last 15 characters.
QString cartridgeItemText(const std::string& file) {
  if (file.empty()) return "Cartridge eltávolítása.";
  QString shown = QString::fromStdString(file);
  // Only a path is cut, and only above 18 characters, the length of the cut form itself: three
  // dots plus 15 characters. "C:/games/arcade/galaxy.rom" has 26 and becomes "...cade/galaxy.rom".
  // A long name without a separator stays whole.
  if (shown.size() > 18 && (shown.contains('/') || shown.contains('\\')))
    shown = "..." + shown.right(15);
  // The "&" is doubled after the cut, so the length test counts real characters and a doubled pair
  // is never split.
  return "Cartridge eltávolítása: " + shown.replace("&", "&&");
}

}  // namespace

void MainWindow::buildMediaCommands() {
  on(cmd::CartridgeLoad, [this](int) { cartridgeLoad(); });
  on(cmd::CartridgeRemove, [this](int) { cartridgeRemove(); });
  // The 4 stands for consecutive ids, one for each slot. The handler subtracts the first id, so
  // CardAttachFirst + 2 reaches slot 2, which the menu shows as 3.
  on(
      cmd::CardAttachFirst, [this](int id) { cardAttach(id - cmd::CardAttachFirst); }, 4);
  on(
      cmd::CardRemoveFirst, [this](int id) { io_card_detach(id - cmd::CardRemoveFirst); }, 4);
  // Each slot goes through io_card_detach() and not straight to the machine, so that its menu
  // items are brought up to date as well.
  on(cmd::CardRemoveAll, [this](int) {
    for (int slot = 0; slot < 4; ++slot) io_card_detach(slot);
  });
  on(
      cmd::DiskInsertFirst, [this](int id) { diskInsert(id - cmd::DiskInsertFirst); }, 4);
  on(
      cmd::DiskEjectFirst, [](int id) { machine::disk_eject(id - cmd::DiskEjectFirst); }, 4);
  on(cmd::DiskEjectAll, [](int) { machine::disk_eject_all(); });
  on(cmd::TapeAttach, [this](int) { tapeAttach(); });
  on(cmd::TapeNew, [this](int) { tapeNew(); });
  // One item serves both kinds of tape, so both are closed without asking which is in use.
  on(cmd::TapeClose, [](int) {
    machine::wav_tape_close();
    machine::ttp_close(1);
  });
  on(cmd::TapePlay, [this](int) { tapePlayToggle(); });
  on(cmd::TapeRewind, [](int) {
    machine::wav_tape_rewind();
    machine::ttp_rewind();
  });
  on(cmd::TapeSettings, [this](int) { tapeSettingsDialog(); });
  on(cmd::TtpAutomount, [this](int) { ttpAutomountToggle(); });
}

void MainWindow::autostartFile() {
  std::string name;
  if (file_dialog(5, name)) machine::autoload_file(name.c_str(), 1);
}

void MainWindow::casDirectLoad() {
  std::string name;
  if (file_dialog(1, name)) machine::cas_direct_load(name, false);
}

// The saving itself is done by cas_save_memory_command(); the window only lends it a file dialog
// with the range panel and the status line for its messages.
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
  if (!file_dialog(3, name)) return;
  if (!machine::snapshot_load(name)) {
    // The hint may be empty; then the box holds the first sentence alone, otherwise the hint
    // follows after a blank line.
    const std::string hint = machine::snapshot_last_error_hint();
    message_box("Hiba!", "Ismeretlen snapshot formátum!" + (hint.empty() ? "" : "\n\n" + hint),
                BoxIcon::Warning);
    return;
  }
  // The loaded picture at once, also while the machine is paused.
  machine::video_render_still();
  present_frame();
}

// Cancelling leaves the slot as it was. Once a file is chosen, the menu shows its name if the
// machine takes the card, and an empty slot if it does not.
void MainWindow::cardAttach(int slot) {
  std::string name;
  if (!file_dialog(0, name) || name.empty()) return;
  showCard(slot, machine::io_card_insert(slot, name) ? name : "");
}

// Attaches a card whose path is already known, without a dialog. An empty path returns 0 and
// touches neither slot nor menu; otherwise the machine's own result is returned, and zero shows
// the slot as empty.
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

// Slots count from 0 here and from 1 in the text. Both items must already exist, as action() gives
// null for an unknown id and the result is used unchecked. The name is filled in last, so a "%1"
// within a file name stays as it is.
void MainWindow::showCard(int slot, const std::string& name) {
  action(cmd::CardAttachFirst + slot)
      ->setText(QString("&%1. kártyahely : %2").arg(slot + 1).arg(itemName(name)));
  action(cmd::CardRemoveFirst + slot)->setEnabled(!name.empty());
}

// The cartridge goes first, so that the memory reset and the CPU reset after it start the machine
// without it. The menu item is not changed here but in cartridge_changed().
void MainWindow::cartridgeRemove() {
  machine::cartridge_remove();
  machine::memory_reset();
  machine::cpu_reset(machine::z80);
}

void MainWindow::cartridge_changed(const std::string& file) {
  QAction* item = action(cmd::CartridgeRemove);
  item->setText(cartridgeItemText(file));
  item->setEnabled(!file.empty());
}

void MainWindow::diskInsert(int drive) {
  std::string name;
  if (file_dialog(4, name)) machine::disk_attach(drive, name);
}

void MainWindow::drive_changed(int drive, const std::string& file) { showDisk(drive, file); }

// Drive 0 with "GAME.DSK" reads "A: meghajtó - GAME.DSK". Only the text is replaced; a shortcut
// set by addItem() belongs to the action and stays.
void MainWindow::showDisk(int drive, const std::string& file) {
  action(cmd::DiskInsertFirst + drive)
      ->setText(QString("&%1: meghajtó - %2").arg(QChar('A' + drive)).arg(itemName(file)));
}

// The lowered extension decides the kind of tape, so ".WAV" works too; any other extension does
// nothing. The traps serve the virtual tape: they are removed once a WAV tape is accepted and
// installed once a TTP tape is.
void MainWindow::tapeAttach() {
  std::string name;
  if (!file_dialog(2, name)) return;
  const std::string ext = base::text::lower(base::files::extensionOf(name));
  if (ext == ".wav") {
    if (machine::wav_tape_attach(name)) machine::tape_traps_remove();
  } else if (ext == ".ttp") {
    // The WAV tape is closed before the attempt, because an open one keeps the traps out; it stays
    // closed even if the new tape is refused.
    machine::wav_tape_close();
    if (machine::ttp_attach(name, 0)) machine::tape_traps_install();
  }
}

void MainWindow::tapeNew() {
  std::string name;
  int filter = 0;
  if (!fileDialogWithPanel(17, name, nullptr, &filter) || name.empty()) return;
  if (filter == 1) {
    // A virtual tape; an open WAV tape would keep the traps out.
    machine::wav_tape_close();
    machine::ttp_create(name);  // a refusal is said in the status line
    return;
  }
  // Filter 2 asks for 8 bits and filter 3 for 1 bit. With any other filter the present sample size
  // is kept and the traps are left alone, so the test below can still hold back the new WAV tape.
  int bits = machine::wav_tape_sample_bits();
  if (filter == 2 || filter == 3) {
    machine::tape_traps_remove();
    bits = filter == 2 ? 8 : 1;
  }
  if (!machine::tape_traps_installed) machine::wav_tape_create(name, bits);
}

void MainWindow::tapePlayToggle() {
  machine::wav_tape_play(!machine::wav_tape_running());
  // A click has already flipped the check of this checkable item, so it is set again from what the
  // tape really does.
  setChecked(cmd::TapePlay, machine::wav_tape_running());
}

void MainWindow::tapeSettingsDialog() {
  TapeDialog dialog(tape_comparator_level_, settings_.TTPAutoMountFolder, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The mask keeps the level within 0 to 127; 130 would become 2. The new values go both to the
  // window's own copies and to the machine's settings, and a cancelled dialog changes neither.
  tape_comparator_level_ = dialog.level() & 127;
  settings_.TTPAutoMountFolder = dialog.folder();
  machine::machine_settings.tape_comparator_level = static_cast<uint32_t>(tape_comparator_level_);
  machine::machine_settings.ttp_automount_folder = settings_.TTPAutoMountFolder;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  if (serving_) return;  // the machine is held inside an instruction
  const QList<QUrl> urls = e->mimeData()->urls();
  if (urls.isEmpty()) return;
  // Only the first of several dropped files is used. The cut to 260 counts UTF-16 units before the
  // conversion to UTF-8, so the resulting string can have more bytes than that.
  const std::string path = urls.front().toLocalFile().left(260).toStdString();
  // Ctrl held at the drop passes 1, the same value that autostartFile() passes.
  const bool bootFirst = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
  machine::autoload_file(path.c_str(), bootFirst ? 1 : 0);
  activateWindow();
  raise();
  // A drop does not come through command(), so the pacing is reset here.
  pacing_reset();
}

// The direction is chosen by whether the traps are installed now, not by the saved setting, since
// attaching a tape also installs or removes them. The setting, the machine's copy and the check
// mark then follow.
void MainWindow::ttpAutomountToggle() {
  if (machine::tape_traps_installed) {
    machine::tape_traps_remove();
    settings_.VirtualTapeTraps = 0;
  } else {
    machine::tape_traps_install();
    settings_.VirtualTapeTraps = 1;
  }
  machine::machine_settings.virtual_tape_traps = settings_.VirtualTapeTraps;
  setChecked(cmd::TtpAutomount, settings_.VirtualTapeTraps);
}

}  // namespace emu::host
