// Keys into the machine's keyboard matrix, the key-mapping modes, and text
// through the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include "base/Text.h"
#include "emu/host/CharConv.h"
#include "emu/host/KeyTables.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/host/QtKeys.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"

namespace emu::host {

bool MainWindow::rawKeysAvailable() const { return QGuiApplication::platformName() == "xcb"; }

void MainWindow::keyMapping(int id) {
  setChecked(cmd::KeyMappingFirst + static_cast<int>(settings_.KeyMapping), false);
  settings_.KeyMapping = static_cast<uint32_t>(
      Keyboard::input_select_mode(id - cmd::KeyMappingFirst, rawKeysAvailable()));
  machine::machine_settings.key_mapping = settings_.KeyMapping;
  setChecked(cmd::KeyMappingFirst + static_cast<int>(settings_.KeyMapping), true);
  heldKeys_.clear();
  dropQueuedKeys();
  input_setup(machine::current_model == 3);
}

namespace {

// A host key, by its raw code where the platform gives one.
int keyIdentity(const QKeyEvent* e) {
  return e->nativeScanCode() ? static_cast<int>(e->nativeScanCode()) : 0x10000 + e->key();
}

// No host repeats a key sooner than this after its press (milliseconds).
constexpr uint32_t kShortestAutoRepeatDelay = 100;

}  // namespace

QKeyEvent* MainWindow::realKeyEvent(QKeyEvent* e, bool down, std::unique_ptr<QKeyEvent>& plain) {
  const int identity = keyIdentity(e);
  const auto pressed = keyPressedAt_.find(identity);
  if (e->isAutoRepeat()) {
    // X11 gives the release and the next press of a key within one
    // millisecond the same time stamp, and Qt flags such a pair as the key's
    // auto-repeat: a script or a pasted text types a doubled letter that way.
    // A key released sooner after its press than any host repeats a key was
    // really released, and a press of a key not held is a new one. Without
    // time stamps nothing tells them apart, and the flag stands.
    const bool repeat = e->timestamp() == 0 ||
                        (down ? pressed != keyPressedAt_.end()
                              : pressed == keyPressedAt_.end() ||
                                    static_cast<uint32_t>(e->timestamp() - pressed->second) >=
                                        kShortestAutoRepeatDelay);
    if (repeat) return nullptr;
  }
  if (down)
    keyPressedAt_[identity] = e->timestamp();
  else if (pressed != keyPressedAt_.end())
    keyPressedAt_.erase(pressed);
  if (!e->isAutoRepeat()) return e;
  plain = std::make_unique<QKeyEvent>(e->type(), e->key(), e->modifiers(), e->nativeScanCode(),
                                      e->nativeVirtualKey(), e->nativeModifiers(), e->text(), false,
                                      e->count(), e->device());
  plain->setTimestamp(e->timestamp());
  return plain.get();
}

void MainWindow::machineKey(QKeyEvent* event, bool down) {
  std::unique_ptr<QKeyEvent> plain;
  QKeyEvent* e = realKeyEvent(event, down, plain);
  if (!e) return;
  // A press that has just come is not known to be held yet.
  if (queuedKeys_.empty() && keyTakenNow(down, false)) {
    applyKey(e, down);
    return;
  }
  queuedKeys_.emplace_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(e->clone())), down);
}

bool MainWindow::keyTakenNow(bool down, bool keyHeld) const {
  return keyboard_.seen() && (!down || typeAhead_.pressTaken(systemKeyQueue(), keyHeld));
}

bool MainWindow::firstQueuedKeyHeld() const {
  const QKeyEvent* press = queuedKeys_.front().first.get();
  const int identity = keyIdentity(press);
  for (auto it = std::next(queuedKeys_.begin()); it != queuedKeys_.end(); ++it) {
    const QKeyEvent* e = it->first.get();
    if (!it->second && keyIdentity(e) == identity)
      return !TypeAheadHold::tapped(e->timestamp() - press->timestamp());
  }
  return true;
}

void MainWindow::applyKey(QKeyEvent* e, bool down) {
  const auto before = keyboard_.peekRows();
  endReleasedSymbol();
  handleKey(e, down);
  keyboard_.noteChange(before);
  keyWaitFrames_ = 0;
}

void MainWindow::endReleasedSymbol() {
  if (!overrideReleased_ || !keyboard_.seen()) return;
  keyboard_.keys().modifierOverride = -1;
  overrideReleased_ = false;
}

void MainWindow::drainKeys() {
  // A program that does not read the rows a key changed holds the queue for
  // a few frames at most.
  constexpr int kMaxWaitFrames = 4;
  if (!keyboard_.seen() && ++keyWaitFrames_ >= kMaxWaitFrames) keyboard_.forgetUnseen();
  if (overrideReleased_ && keyboard_.seen()) {
    const auto before = keyboard_.peekRows();
    endReleasedSymbol();
    keyboard_.noteChange(before);
  }
  typeAhead_.frameEnd(systemKeyQueue(), !queuedKeys_.empty() && queuedKeys_.front().second);
  while (!queuedKeys_.empty() && keyTakenNow(queuedKeys_.front().second, firstQueuedKeyHeld())) {
    auto [event, down] = std::move(queuedKeys_.front());
    queuedKeys_.pop_front();
    applyKey(event.get(), down);
  }
}

void MainWindow::dropQueuedKeys() {
  queuedKeys_.clear();
  keyboard_.forgetUnseen();
}

void MainWindow::handleKey(QKeyEvent* e, bool down) {
  HostKeyState& keys = keyboard_.keys();
  const int identity = keyIdentity(e);
  const Qt::KeyboardModifiers mods = e->modifiers();
  keys.vkDown[vk::Shift] = mods & Qt::ShiftModifier;
  keys.vkDown[vk::Control] = mods & Qt::ControlModifier;
  keys.vkDown[vk::Menu] = (mods & Qt::AltModifier) != 0;
  if (!down) {
    auto it = heldKeys_.find(identity);
    if (it != heldKeys_.end()) {
      if (it->second.first) keys.vkDown[it->second.first] = false;
      if (it->second.second) keys.scanDown[it->second.second] = false;
      heldKeys_.erase(it);
    }
    // A symbol's modifiers stand until its own key comes up, whichever key
    // (its AltGr or Shift too) is released first, and then until the
    // machine's scan has read its release: the system takes a key at the scan
    // after it found it, with the Shift of that scan too, which must not be
    // the one still held for the symbol (Shift+AltGr+I types a small í).
    if (identity == overrideOwner_) overrideReleased_ = true;
    if (e->key() == Qt::Key_Shift) keys.vkDown[vk::Shift] = false;
    if (e->key() == Qt::Key_Control) keys.vkDown[vk::Control] = false;
    if (e->key() == Qt::Key_Alt || e->key() == Qt::Key_AltGr) keys.vkDown[vk::Menu] = false;
    return;
  }
  const bool keypad = mods & Qt::KeypadModifier;
  uint8_t scan = e->nativeScanCode() ? scanCodeFromX11(e->nativeScanCode()) : 0;
  const uint8_t qtVk = vkFromQtKey(e->key(), keypad);
  if (!scan) scan = scanCodeFromVk(qtVk);
  uint8_t key = 0;
  const int mode = keyboard_.mode();
  if (mode == KeyMappingSymbolic) {
    const SymbolicKey symbolic = symbolicKeyOf(e->key(), keypad, e->text().toStdString());
    key = symbolic.vk;
    if (symbolic.modifiers >= 0) {
      keys.modifierOverride = symbolic.modifiers;
      overrideOwner_ = identity;
      overrideReleased_ = false;
    }
  } else {
    key = scan ? vkFromScanCode(scan) : qtVk;
  }
  if (key == vk::LShift || key == vk::RShift) keys.vkDown[vk::Shift] = true;
  if (key == vk::LControl || key == vk::RControl) keys.vkDown[vk::Control] = true;
  if (key == vk::LMenu || key == vk::RMenu) keys.vkDown[vk::Menu] = true;
  if (key) keys.vkDown[key] = true;
  if (scan) keys.scanDown[scan] = true;
  heldKeys_[identity] = {key, scan};
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
  if (monitorKey(e)) return;
  switch (e->key()) {
    case Qt::Key_F1:
      if (!e->isAutoRepeat()) command(cmd::Reset);
      return;
    case Qt::Key_F2:
      if (!e->isAutoRepeat()) command(cmd::GifCapture);
      return;
    case Qt::Key_Pause:
      command(cmd::Pause);
      return;
    case Qt::Key_PageDown:
      if (user_paused_) {
        pacing_reset();
        machine::machine_run_frame();
        present_frame();
      } else {
        command(cmd::Pause);
      }
      return;
    default:
      break;
  }
  // A key of the window's own (one whose shortcut did not fire, its command
  // being off just now) is still not the machine's.
  if (isShortcutKey(e)) return;
  machineKey(e, true);
}

void MainWindow::keyReleaseEvent(QKeyEvent* e) { machineKey(e, false); }

void MainWindow::releaseHeldKeys() {
  // Their releases go to the menu, the dialog or the other window.
  dropQueuedKeys();
  heldKeys_.clear();
  keyPressedAt_.clear();
  keyboard_.input_clear_state();
}

void MainWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange && !isActiveWindow()) releaseHeldKeys();
  QMainWindow::changeEvent(e);
}

void MainWindow::focusOutEvent(QFocusEvent* e) {
  // A menu opened (by the mouse or its key) or another widget took the keys.
  releaseHeldKeys();
  QMainWindow::focusOutEvent(e);
}

void MainWindow::clipboardCopy() {
  const std::string ansi = tvcTextToAnsi(machine::ram + 0x100, 1536);
  QApplication::clipboard()->setText(QString::fromStdString(base::text::cp1250ToUtf8(ansi)));
}

void MainWindow::clipboardPaste() {
  const QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return;
  std::string cp = base::text::utf8ToCp1250(text.toStdString());
  // Host line ends become the Enter the ROM reads.
  std::string typed;
  for (size_t i = 0; i < cp.size(); ++i) {
    if (cp[i] == '\r' && i + 1 < cp.size() && cp[i + 1] == '\n') continue;
    typed.push_back(cp[i] == '\n' ? '\r' : cp[i]);
  }
  machine::autotype_text(typed.c_str());
}

}  // namespace emu::host
