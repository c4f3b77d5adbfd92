// The menu bar: its items, their check marks, and the dispatch of a command.
#include <QKeyEvent>
#include <QMenuBar>
#include <QProxyStyle>

#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/machine/tape_wav.h"

namespace emu::host {

// Gives null for an id that addItem() has not registered. Callers that use the result unchecked,
// such as showCard() and showDisk(), may therefore run only after their items are built.
QAction* MainWindow::action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

bool MainWindow::isChecked(int id) const {
  QAction* a = action(id);
  return a && a->isChecked();
}

// Setting the check from code does not emit triggered, so no command runs and handlers may call
// this freely. An unknown id is ignored.
void MainWindow::setChecked(int id, bool on) {
  if (QAction* a = action(id)) a->setChecked(on);
}

// Makes a menu item and files it under its id, the one key by which the rest of the window finds
// it. A key written after the tab in the text is only displayed; it works as a shortcut only if it
// is also given as the last argument. Pause, F1 and F2 are displayed but not registered here.
QAction* MainWindow::addItem(QMenu* menu, int id, const QString& text, bool checkable,
                             const QKeySequence& shortcut) {
  auto* a = menu->addAction(text);
  a->setCheckable(checkable);
  a->setData(id);
  if (!shortcut.isEmpty()) {
    a->setShortcut(shortcut);
    // The shortcut works whichever window of the application is active, not just this one.
    a->setShortcutContext(Qt::ApplicationShortcut);
    // Also the window's own: a shortcut of a menu lives only while the menu bar
    // is shown, and full screen hides it.
    addAction(a);
  }
  // The id is captured by value, so each item carries its own number into command() and no handler
  // is tied to the item itself.
  connect(a, &QAction::triggered, this, [this, id] { command(id); });
  actions_[id] = a;
  return a;
}

namespace {

// Alt on its own must not take the keyboard from the machine into the menu
// bar: the machine's keys keep coming after it. The menus still open with the
// mouse and their Alt+letter keys.
class NoAltNavigationStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // Only this one hint is answered here; all others go on to the base style, so the menu bar
    // looks as before.
    if (hint == SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

}  // namespace

// Tells whether a key press belongs to a menu item. It goes by the shortcuts set on the actions
// and not by the item texts, so a key that is merely displayed after a tab does not count.
bool MainWindow::isShortcutKey(const QKeyEvent* e) const {
  const QKeySequence pressed(e->keyCombination());
  for (const auto& [id, a] : actions_)
    if (!a->shortcut().isEmpty() && a->shortcut().matches(pressed) == QKeySequence::ExactMatch)
      return true;
  return false;
}

void MainWindow::buildMenus() {
  using K = QKeySequence;
  // A widget does not take ownership of a style given to it, so the style is made a child of the
  // menu bar and is deleted along with it.
  auto* style = new NoAltNavigationStyle;
  style->setParent(menuBar());
  menuBar()->setStyle(style);
  QMenu* file = menuBar()->addMenu("&File");
  addItem(file, cmd::Autostart, "&Autostart file...");
  addItem(file, cmd::CasDirectLoad, "CA&S direkt betöltése...\tAlt+C", false, K("Alt+C"));
  addItem(file, cmd::CasSaveMemory, "M&emória mentése CAS-ként...");
  file->addSeparator();
  addItem(file, cmd::CartridgeLoad, "&Cartridge betöltése...");
  addItem(file, cmd::CartridgeRemove, "C&artridge eltávolítása");
  QMenu* cardAttach = file->addMenu("&I/O kártya illesztése...");
  // The items start without text; showCard() fills it in below.
  for (int i = 0; i < 4; ++i) addItem(cardAttach, cmd::CardAttachFirst + i, QString());
  QMenu* cardRemove = file->addMenu("I/&O kártya eltávolítása");
  for (int i = 0; i < 4; ++i)
    addItem(cardRemove, cmd::CardRemoveFirst + i, QString("&%1. kártyahely").arg(i + 1));
  cardRemove->addSeparator();
  addItem(cardRemove, cmd::CardRemoveAll, "&Mind");
  // This must follow both loops, as showCard() uses the attach and the remove item of the slot. It
  // writes the empty slot texts and disables the remove items.
  for (int i = 0; i < 4; ++i) showCard(i, "");
  file->addSeparator();
  addItem(file, cmd::Copy, "Másolás &vágólapra\tAlt+X", false, K("Alt+X"));
  addItem(file, cmd::Paste, "&Beillesztés vágólapról\tAlt+V", false, K("Alt+V"));
  file->addSeparator();
  QMenu* snap = file->addMenu("Emulátor sna&pshot");
  addItem(snap, cmd::SnapshotSave, "Emulátor &snapshot mentése...");
  addItem(snap, cmd::SnapshotLoad, "&Emulátor snapshot töltése...");
  snap->addSeparator();
  addItem(snap, cmd::MemoryDump, "&Memória dump\tAlt+F3", false, K("Alt+F3"));
  addItem(snap, cmd::Disassembly, "Memória disassembly\tAlt+F5", false, K("Alt+F5"));
  QMenu* media = file->addMenu("&Média snapshot");
  addItem(media, cmd::BmpCapture, "Ablakkép mentése &BMP...\tCtrl+F2", false, K("Ctrl+F2"));
  media->addSeparator();
  addItem(media, cmd::GifCapture, "Framebuffer mentése &GIF-be\tF2");
  addItem(media, cmd::GifCaptureAs, "&Framebuffer mentése GIF-be mint...");
  addItem(media, cmd::PngCapture, "&D3D surface PNG-be mentése");
  media->addSeparator();
  addItem(media, cmd::AudioRecord, "&Hangfelvétel...\tAlt+U", true, K("Alt+U"));
  addItem(media, cmd::AviCapture, "&Videokészítés...\tAlt+I", false, K("Alt+I"));
  file->addSeparator();
  addItem(file, cmd::Exit, "&Kilépés");

  QMenu* machineMenu = menuBar()->addMenu("&Gép");
  addItem(machineMenu, cmd::Pause, "&Szünet\tPause", true);
  addItem(machineMenu, cmd::Reset, "&Reset\tF1");
  addItem(machineMenu, cmd::ColdReset, "&Hideg reset\tAlt+F1", false, K("Alt+F1"));
  machineMenu->addSeparator();
  addItem(machineMenu, cmd::CrtEmulation, "&CRT emuláció", true);
  addItem(machineMenu, cmd::BlackAndWhite, "&Fekete/fehér", true);
  addItem(machineMenu, cmd::VideoSettings, "&Képbeállítás...");
  machineMenu->addSeparator();
  addItem(machineMenu, cmd::Configuration, "&Konfiguráció...\tAlt+K", false, K("Alt+K"));
  addItem(machineMenu, cmd::Monitor, "&Monitor\tEsc", true, K("Esc"));

  QMenu* disk = menuBar()->addMenu("&Lemez");
  QMenu* insert = disk->addMenu("&Diszk behelyezés");
  // Only the first two drives have keys. An empty string makes an empty key sequence, for which
  // addItem() sets no shortcut.
  const char* insertKeys[4] = {"Alt+A", "Alt+B", "", ""};
  for (int i = 0; i < 4; ++i)
    addItem(insert, cmd::DiskInsertFirst + i, QString("&%1: meghajtó - <üres>").arg(QChar('A' + i)),
            false, K(insertKeys[i]));
  QMenu* eject = disk->addMenu("Diszk &kidobása");
  for (int i = 0; i < 4; ++i)
    addItem(eject, cmd::DiskEjectFirst + i, QString("&%1: meghajtóból").arg(QChar('A' + i)));
  eject->addSeparator();
  addItem(eject, cmd::DiskEjectAll, "&Mind");

  QMenu* tape = menuBar()->addMenu("&Magnó");
  addItem(tape, cmd::TapeAttach, "&Kazetta csatolása...\tAlt+T", false, K("Alt+T"));
  addItem(tape, cmd::TapeNew, "K&azetta készítése...");
  addItem(tape, cmd::TapeClose, "Ka&zetta lezárása");
  tape->addSeparator();
  // The item is checkable, so a click flips its check before the command runs; tapePlayToggle()
  // then sets it to the real state.
  addItem(tape, cmd::TapePlay, "&Play/Record\tAlt+P", true, K("Alt+P"));
  // The motor also starts and stops the tape: the check shows where it stands.
  connect(tape, &QMenu::aboutToShow, this,
          [this] { setChecked(cmd::TapePlay, machine::wav_tape_running()); });
  addItem(tape, cmd::TapeRewind, "Vissza&csévélés\tAlt+R", false, K("Alt+R"));
  tape->addSeparator();
  addItem(tape, cmd::TapeSettings, "&Magnóbeállítások...");
  addItem(tape, cmd::TtpAutomount, "&TTP automount", true);

  QMenu* opt = menuBar()->addMenu("&Opciók");
  addItem(opt, cmd::SyncSpeed, "&Eredeti sebesség\tAlt+W", true, K("Alt+W"));
  addItem(opt, cmd::FastBoot, "&Gyors boot", true);
  addItem(opt, cmd::RunInBackground, "Háttérben &aktív", true);
  opt->addSeparator();
  addItem(opt, cmd::StatusBar, "Á&llapotsor", true);
  addItem(opt, cmd::DoubleScan, "&Dupla scan", true);
  addItem(opt, cmd::KeepAspectRatio, "&4:3 képarány tartása", true);
  addItem(opt, cmd::VBlankSync, "V&Blank szinkronizáció", true);
  QMenu* view = opt->addMenu("&Nézet");
  addItem(view, cmd::Zoom23, "2/3x\tAlt+0", false, K("Alt+0"));
  addItem(view, cmd::Zoom1, "1x\tAlt+1", false, K("Alt+1"));
  addItem(view, cmd::Zoom2, "2x\tAlt+2", false, K("Alt+2"));
  addItem(view, cmd::Zoom3, "3x\tAlt+3", false, K("Alt+3"));
  QMenu* drivers = opt->addMenu("&Video driver");
  // The id is the first driver id plus the driver's own constant, so a handler gets the driver
  // back by subtraction. The items are not joined in an exclusive group here: a click flips only
  // the item's own check, and the others must be cleared with setChecked().
  addItem(drivers, cmd::DriverFirst + DriverGdi, "&WinGDI", true);
  addItem(drivers, cmd::DriverFirst + DriverDirectDraw, "&DirectDraw", true);
  addItem(drivers, cmd::DriverFirst + DriverDirect3D9, "Direct3D&9", true);
  addItem(drivers, cmd::DriverFirst + DriverOpenGL, "&OpenGL", true);
  QMenu* sound = opt->addMenu("&Hang");
  const char* qualities[4] = {"&Kikapcsolva", "&Alap minőség", "&Közepes minőség", "&Jó minőség"};
  // The offset from SoundFirst is the quality, with 0 for sound off. These items too are checked
  // independently of each other.
  for (int i = 0; i < 4; ++i) addItem(sound, cmd::SoundFirst + i, qualities[i], true);
  sound->addSeparator();
  addItem(sound, cmd::TapeSound, "&Magnóhangok", true);
  QMenu* keys = opt->addMenu("&Billentyűkezelés");
  addItem(keys, cmd::KeyMappingFirst + 0, "&DirectInput", true);
  addItem(keys, cmd::KeyMappingFirst + 1, "&Szimbolikus billentyűzet", true);
  addItem(keys, cmd::KeyMappingFirst + 2, "&Pozícionális kiosztás", true);
  opt->addSeparator();
  // Return here is the main key; Qt treats Enter on the keypad as a different key, which this
  // shortcut does not cover.
  addItem(opt, cmd::FullScreen, "&Teljes képernyő\tAlt+ENTER", false, K("Alt+Return"));

  QMenu* help = menuBar()->addMenu("&?");
  addItem(help, cmd::About, "&A programról...");
}

// Every menu item and its shortcut come through here. The audio is stopped before the handler,
// which may sit in a modal dialog for any length of time, and resumed after it. An id without a
// handler runs nothing, but the audio and the pacing are still treated the same way.
void MainWindow::command(int id) {
  audioStop();
  // The handler is given the id, so one function can serve a range: DiskEjectFirst + 1 ejects
  // drive 1, shown as B.
  if (auto it = commands_.find(id); it != commands_.end()) it->second(id);
  if (quit_) return;  // the window closed: nothing is to run on
  audioResume();
  // The pacing starts afresh, so that the time spent in the handler is not carried into it.
  pacing_reset();
}

}  // namespace emu::host
