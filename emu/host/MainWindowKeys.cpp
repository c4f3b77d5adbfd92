// Keys into the machine's keyboard matrix, the key-mapping modes, and text
// through the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>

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
  for (KeyFeed& feed : feeds_) feed.heldKeys.clear();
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

// The key the symbolic mapping presses for the event.
SymbolicKey symbolicKeyOfEvent(const QKeyEvent* e) {
  return symbolicKeyOf(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0,
                       e->text().toStdString());
}

// A held key comes up in the keys of its view.
void keyUp(HostKeyState& keys, uint8_t vk, uint8_t scan) {
  keys.vkDown[vk] = false;
  keys.scanDown[scan] = false;
  keys.pressedWith[vk] = -1;
}

// The keys that give the modifiers the others are read with.
bool isModifierKey(uint8_t key) {
  switch (key) {
    case vk::Shift:
    case vk::Control:
    case vk::Menu:
    case vk::Capital:
    case vk::LShift:
    case vk::RShift:
    case vk::LControl:
    case vk::RControl:
    case vk::LMenu:
    case vk::RMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

QKeyEvent* MainWindow::realKeyEvent(QKeyEvent* e, bool down, std::unique_ptr<QKeyEvent>& plain) {
  const int identity = keyIdentity(e);
  const auto pressed = keyPressedAt_.find(identity);
  uint64_t pressedAt = e->timestamp();
  if (e->isAutoRepeat() && !keysHeard_.contains(identity)) {
    // The host repeats a key the window has not heard of since it got the
    // keyboard: the key was held since before, and is down. Its press goes
    // in as that of a key held for as long as the host waits to repeat.
    if (!down) return nullptr;
    pressedAt = e->timestamp() - kShortestAutoRepeatDelay;
  } else if (e->isAutoRepeat()) {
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
  keysHeard_.insert(identity);
  if (down)
    keyPressedAt_[identity] = pressedAt;
  else if (pressed != keyPressedAt_.end())
    keyPressedAt_.erase(pressed);
  if (!e->isAutoRepeat()) return e;
  plain = std::make_unique<QKeyEvent>(e->type(), e->key(), e->modifiers(), e->nativeScanCode(),
                                      e->nativeVirtualKey(), e->nativeModifiers(), e->text(), false,
                                      e->count(), e->device());
  plain->setTimestamp(e->timestamp());
  return plain.get();
}

void MainWindow::machineKey(QKeyEvent* e, bool down) {
  const int identity = keyIdentity(e);
  if (heldRelease_) {
    // The host's auto-repeat of a held key: its release and its next press
    // with one time stamp, which the platform did not flag as such (its
    // press had not come yet when it looked). The key stays down; a key held
    // since before the window got the keyboard goes down now.
    if (down && identity == keyIdentity(heldRelease_.get()) &&
        e->timestamp() == heldRelease_->timestamp()) {
      heldRelease_.reset();
      if (!keysHeard_.contains(identity)) pressKeyHeldBefore(e);
      return;
    }
    passHeldRelease();
  }
  // The release of a key held long enough for the host to repeat it, or of a
  // key held since before the window got the keyboard, waits until it is
  // known not to be a repeat's.
  const auto pressed = keyPressedAt_.find(identity);
  if (!down && !e->isAutoRepeat() && e->timestamp() != 0 &&
      (pressed != keyPressedAt_.end()
           ? static_cast<uint32_t>(e->timestamp() - pressed->second) >= kShortestAutoRepeatDelay
           : !keysHeard_.contains(identity))) {
    heldRelease_.reset(static_cast<QKeyEvent*>(e->clone()));
    heldReleaseWaited_ = false;
    return;
  }
  takeKey(e, down);
}

void MainWindow::pressKeyHeldBefore(QKeyEvent* e) {
  takeKey(e, true);
  keyPressedAt_[keyIdentity(e)] = e->timestamp() - kShortestAutoRepeatDelay;
}

void MainWindow::passHeldRelease() {
  const std::unique_ptr<QKeyEvent> release = std::move(heldRelease_);
  takeKey(release.get(), false);
}

void MainWindow::takeKey(QKeyEvent* event, bool down) {
  std::unique_ptr<QKeyEvent> plain;
  QKeyEvent* e = realKeyEvent(event, down, plain);
  if (!e) return;
  const SystemKeyQueue q = systemKeyQueue();
  const int identity = keyIdentity(e);
  for (KeyFeed& feed : feeds_) {
    if (feed.view == KeyView::Typed) {
      // A press the typed view does not keep, and then its release.
      if (down) {
        const auto presses = std::count_if(feed.queued.begin(), feed.queued.end(),
                                           [](const auto& queued) { return queued.second; });
        if (!typeAhead_.pressKept(q, static_cast<size_t>(presses))) {
          feed.skipped.insert(identity);
          continue;
        }
        feed.skipped.erase(identity);
      } else if (feed.skipped.erase(identity)) {
        continue;
      }
    }
    if (feed.queued.empty() && keyTakenNow(feed, e, down, q) &&
        !(down && releaseKeyOfItsPlace(feed, e))) {
      applyKey(feed, e, down);
      continue;
    }
    feed.queued.emplace_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(e->clone())), down);
  }
}

bool MainWindow::feedSeen(const KeyFeed& feed, const SystemKeyQueue& q) const {
  // The ROM's scan reads every row of the typed view at each frame while its
  // queue has room (and its interrupt runs); the live view is read by a game,
  // maybe a few rows only.
  if (feed.view == KeyView::Typed)
    return keyboard_.seen(feed.view) || TypeAheadHold::systemRomView(q) != KeyView::Typed ||
           !typeAhead_.systemRomScans();
  return keyboard_.seenWhereRead(feed.view);
}

bool MainWindow::keyTakenNow(const KeyFeed& feed, const QKeyEvent* e, bool down,
                             const SystemKeyQueue& q) {
  return feedSeen(feed, q) &&
         (!down || feed.view == KeyView::Live || typeAhead_.pressTaken(q, pressShifts(feed, e)));
}

bool MainWindow::pressShifts(const KeyFeed& feed, const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
      return true;
    default:
      break;
  }
  if (keyboard_.mode() != KeyMappingSymbolic) return false;
  const SymbolicKey symbolic = symbolicKeyOfEvent(e);
  const int now = keyboard_.modifiers(feed.view);
  if (symbolic.modifiers >= 0 && symbolic.modifiers != now) return true;
  // The same modifiers, but the machine's Shift changes: the press gives it
  // (its character is the machine key's shifted one), or the keys held give
  // it and the press does not (a symbol rolled into the next one, both typed
  // with AltGr), or a key read after the Shift's place in the last scan owes
  // its Shift to the next scan.
  const int entry = symbolic.modifiers < 0 ? -1 : keyboard_.entryOf(symbolic.vk, now);
  if (entry >= 80) return !keyboard_.givesShift(feed.view);
  return !(now & 0x100) && keyboard_.givesShift(feed.view);
}

bool MainWindow::releaseKeyOfItsPlace(KeyFeed& feed, const QKeyEvent* e) {
  if (keyboard_.mode() != KeyMappingSymbolic) return false;
  const SymbolicKey symbolic = symbolicKeyOfEvent(e);
  if (symbolic.modifiers < 0) return false;
  const int place = keyboard_.machineKeyOf(symbolic.vk, symbolic.modifiers);
  if (place < 0) return false;
  HostKeyState& keys = keyboard_.keys(feed.view);
  const auto before = keyboard_.peekRows(feed.view);
  bool released = false;
  for (auto it = feed.heldKeys.begin(); it != feed.heldKeys.end();) {
    const KeyFeed::HeldKey& held = it->second;
    int at = keyboard_.machineKeyOf(held.vk, symbolic.modifiers);
    if (at < 0) at = keyboard_.machineKeyOf(held.vk, keys.pressedWith[held.vk]);
    if (it->first == keyIdentity(e) || at != place) {
      ++it;
      continue;
    }
    keyUp(keys, held.vk, held.scan);
    if (it->first == feed.overrideOwner) feed.overrideReleased = true;
    it = feed.heldKeys.erase(it);
    released = true;
  }
  if (released) {
    keyboard_.noteChange(feed.view, before);
    feed.waitFrames = 0;
  }
  return released && !keyboard_.seen(feed.view);
}

void MainWindow::applyKey(KeyFeed& feed, QKeyEvent* e, bool down) {
  const auto before = keyboard_.peekRows(feed.view);
  endReleasedSymbol(feed, systemKeyQueue());
  handleKey(feed, e, down);
  // The Shift still owed to a key read after the machine's Shift belongs to
  // the keys before this press: a key without Shift is found without it.
  if (down && !(keyboard_.modifiers(feed.view) & 0x100)) keyboard_.dropVirtualShift(feed.view);
  keyboard_.noteChange(feed.view, before);
  feed.waitFrames = 0;
}

void MainWindow::endReleasedSymbol(KeyFeed& feed, const SystemKeyQueue& q) {
  if (!feed.overrideReleased || !feedSeen(feed, q)) return;
  keyboard_.keys(feed.view).modifierOverride = -1;
  feed.overrideReleased = false;
}

void MainWindow::drainKeys() {
  SystemKeyQueue q = systemKeyQueue();
  // A program that does not read the rows a key changed holds the view's
  // queue for a few frames at most.
  constexpr int kMaxWaitFrames = 4;
  for (KeyFeed& feed : feeds_) {
    // The typed view waits only while the ROM's scan reads it: while the
    // queue is full the scan reads the live view, and a release made in the
    // typed view meanwhile must still be read before the key's next press,
    // or the scan would take the key for held all along.
    const bool read =
        feed.view == KeyView::Live || TypeAheadHold::systemRomView(q) == KeyView::Typed;
    if (!keyboard_.seen(feed.view) && read && ++feed.waitFrames >= kMaxWaitFrames)
      keyboard_.forgetUnseen(feed.view);
    if (feed.overrideReleased && feedSeen(feed, q)) {
      const auto before = keyboard_.peekRows(feed.view);
      endReleasedSymbol(feed, q);
      keyboard_.noteChange(feed.view, before);
    }
  }
  const auto& typed = feeds_[static_cast<size_t>(KeyView::Typed)].queued;
  typeAhead_.frameEnd(q, !typed.empty() && typed.front().second);
  for (KeyFeed& feed : feeds_) {
    while (!feed.queued.empty() &&
           keyTakenNow(feed, feed.queued.front().first.get(), feed.queued.front().second, q) &&
           !(feed.queued.front().second &&
             releaseKeyOfItsPlace(feed, feed.queued.front().first.get()))) {
      auto [event, down] = std::move(feed.queued.front());
      feed.queued.pop_front();
      applyKey(feed, event.get(), down);
    }
  }
  keyboard_.frameEnd();
}

void MainWindow::dropQueuedKeys() {
  heldRelease_.reset();
  for (KeyFeed& feed : feeds_) {
    feed.queued.clear();
    feed.skipped.clear();
    keyboard_.forgetUnseen(feed.view);
  }
}

void MainWindow::typedViewFollowsLive() {
  KeyFeed& typed = feeds_[static_cast<size_t>(KeyView::Typed)];
  const KeyFeed& live = feeds_[static_cast<size_t>(KeyView::Live)];
  const auto before = keyboard_.peekRows(KeyView::Typed);
  typed.queued.clear();
  typed.skipped.clear();
  typed.heldKeys = live.heldKeys;
  typed.overrideOwner = live.overrideOwner;
  typed.overrideReleased = live.overrideReleased;
  keyboard_.keys(KeyView::Typed) = keyboard_.keys(KeyView::Live);
  // The live view's events still to come at once: what is held now.
  for (const auto& [event, down] : live.queued) handleKey(typed, event.get(), down);
  keyboard_.noteChange(KeyView::Typed, before);
}

void MainWindow::handleKey(KeyFeed& feed, QKeyEvent* e, bool down) {
  HostKeyState& keys = keyboard_.keys(feed.view);
  const int identity = keyIdentity(e);
  const Qt::KeyboardModifiers mods = e->modifiers();
  keys.vkDown[vk::Shift] = mods & Qt::ShiftModifier;
  keys.vkDown[vk::Control] = mods & Qt::ControlModifier;
  keys.vkDown[vk::Menu] = (mods & Qt::AltModifier) != 0;
  if (!down) {
    auto it = feed.heldKeys.find(identity);
    if (it != feed.heldKeys.end()) {
      keyUp(keys, it->second.vk, it->second.scan);
      feed.heldKeys.erase(it);
    }
    // A symbol's modifiers stand until its own key comes up, whichever key
    // (its AltGr or Shift too) is released first, and then until the
    // machine's scan has read its release: the system takes a key at the scan
    // after it found it, with the Shift of that scan too, which must not be
    // the one still held for the symbol (Shift+AltGr+I types a small í).
    if (identity == feed.overrideOwner) feed.overrideReleased = true;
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
  int standsWith = -1;
  const int mode = keyboard_.mode();
  if (mode == KeyMappingSymbolic) {
    const SymbolicKey symbolic = symbolicKeyOfEvent(e);
    key = symbolic.vk;
    standsWith = symbolic.modifiers;
    const int entry = symbolic.modifiers < 0 ? -1 : keyboard_.entryOf(key, symbolic.modifiers);
    if (entry >= 0 && entry < 80) {
      // A key typed without the machine's Shift: the keys held before it
      // no longer give that Shift.
      for (const auto& [id, held] : feed.heldKeys) keys.withoutShift[held.vk] = true;
    }
    if (symbolic.modifiers >= 0) {
      // A symbol still held whose layout key reads, with these modifiers, as
      // a machine key of another place (AltGr+7 types ` and 7 alone a 7) is up
      // from now on: it would turn into that key. The machine has read it, as
      // it reads every change before the next. A key that stays on its place
      // (a letter, small or capital) or reads as no key with them (a letter
      // beside AltGr) stays down.
      for (auto it = feed.heldKeys.begin(); it != feed.heldKeys.end();) {
        const KeyFeed::HeldKey& held = it->second;
        const int there = held.standsWith >= 0 && held.standsWith != symbolic.modifiers
                              ? keyboard_.machineKeyOf(held.vk, symbolic.modifiers)
                              : -1;
        if (there >= 0 && there != keyboard_.machineKeyOf(held.vk, held.standsWith)) {
          keyUp(keys, held.vk, held.scan);
          it = feed.heldKeys.erase(it);
        } else {
          ++it;
        }
      }
      keys.modifierOverride = symbolic.modifiers;
      feed.overrideOwner = identity;
      feed.overrideReleased = false;
    }
  } else {
    key = scan ? vkFromScanCode(scan) : qtVk;
  }
  if (key == vk::LShift || key == vk::RShift) keys.vkDown[vk::Shift] = true;
  if (key == vk::LControl || key == vk::RControl) keys.vkDown[vk::Control] = true;
  if (key == vk::LMenu || key == vk::RMenu) keys.vkDown[vk::Menu] = true;
  if (key) keys.vkDown[key] = true;
  if (scan) keys.scanDown[scan] = true;
  keys.withoutShift[key] = false;
  if (mode == KeyMappingSymbolic && key && !isModifierKey(key))
    keys.pressedWith[key] =
        static_cast<int16_t>(standsWith >= 0 ? standsWith : keyboard_.modifiers(feed.view));
  feed.heldKeys[identity] = {key, scan, standsWith};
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
  for (KeyFeed& feed : feeds_) feed.heldKeys.clear();
  keyPressedAt_.clear();
  keysHeard_.clear();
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
