// Keys held as people hold them (three to seven frames, 60-140 ms), with the
// system's queue of typed keys full: typed into a program that is busy and
// takes them later, and into a game that reads the keyboard matrix, with the
// host's auto-repeat of a key held long. The key events carry the time stamps
// the X server gives (20 ms a frame); the test runs the machine's frames
// itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "emu/host/MainWindow.h"
#include "emu/host/TypeAhead.h"
#include "emu/machine/machine.h"
#include "tests/emuhost/MachinePrograms.h"
#include "tests/emuhost/WindowFixture.h"

using namespace emu::host;
using namespace tvc::test;

namespace {

// The window has the keyboard and its machine waits at the line input.
void bootedWithTheKeyboard(Window& w) {
  w->activateWindow();
  QApplication::processEvents();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.w.get(), 20000));
  for (int f = 0; f < 100; ++f) machine::machine_run_frame();
}

// Key events into the window as the X server sends them: a modifier's press
// without its own modifier, its release with it; the time stamps move on by
// 20 ms with each frame run, and by a millisecond after each event (no one
// presses a key again within the millisecond they released it).
struct Typist {
  Window& w;
  ulong ms = 1000;
  bool sawFullQueue = false;

  void send(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text,
            bool autoRepeat = false) {
    QKeyEvent e(type, key, mods, text, autoRepeat);
    e.setTimestamp(ms++);
    QApplication::sendEvent(w.w.get(), &e);
  }
  void frames(int n) {
    for (int f = 0; f < n; ++f) {
      machine::machine_run_frame();
      ms += 20;
      sawFullQueue = sawFullQueue || systemKeyQueue().full;
    }
  }
  // One character: its key held `hold` frames, Shift (capitals) or AltGr
  // (the symbols) pressed a frame before it and released a frame after.
  void type(char c, int hold) {
    Qt::Key key = Qt::Key(QChar(c).toUpper().unicode());
    Qt::Key modifier = Qt::Key_unknown;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    if (c >= 'A' && c <= 'Z') modifier = Qt::Key_Shift, mods = Qt::ShiftModifier;
    if (c == '@' || c == '<' || c == '>') modifier = Qt::Key_AltGr, mods = Qt::GroupSwitchModifier;
    if (c == '<') key = Qt::Key_Less;
    if (c == '>') key = Qt::Key_Greater;
    const QString text(QChar::fromLatin1(c));
    if (modifier != Qt::Key_unknown) {
      send(QEvent::KeyPress, modifier, Qt::NoModifier, {});
      frames(1);
    }
    send(QEvent::KeyPress, key, mods, text);
    frames(hold);
    send(QEvent::KeyRelease, key, mods, text);
    if (modifier != Qt::Key_unknown) {
      frames(1);
      send(QEvent::KeyRelease, modifier, mods, {});
    }
  }
  // How the host repeats a held key: a release and a press with one time
  // stamp, flagged as the key's auto-repeat or not (the platform flags them
  // only when it sees the press already waiting), and the press coming in
  // the same frame or the next.
  enum class Repeat { Flagged, UnflaggedTogether, UnflaggedNextFrame };
  // One repeat of the held key; the frames it ran (0 or 1).
  int repeat(Qt::Key key, const QString& text, Repeat kind) {
    const bool flagged = kind == Repeat::Flagged;
    const ulong at = ms;
    send(QEvent::KeyRelease, key, Qt::NoModifier, text, flagged);
    const int ran = kind == Repeat::UnflaggedNextFrame ? 1 : 0;
    frames(ran);
    const ulong now = ms;
    ms = at;  // the pair's press has its release's time stamp
    send(QEvent::KeyPress, key, Qt::NoModifier, text, flagged);
    ms = now;
    return ran;
  }
  // Text as people type it: each key held `hold` frames and `gap` frames
  // between keys. Shift (capitals) and AltGr (@ < >) go down a frame before
  // their key and up a frame after it, or as the next key goes down. Around
  // a symbol, and before a key that the machine types with its Shift (a
  // capital, the US layout's ' = / `, which it types without Shift, and > <),
  // the keys are rolled over: the next goes down a frame before the one ahead
  // of it comes up.
  void typeRolling(const std::string& text, int hold, int gap) {
    struct Event {
      int frame;
      bool press;
      Qt::Key key;
      Qt::KeyboardModifiers mods;
      QString text;
    };
    std::vector<Event> events;
    int start = 0;
    size_t modifierUp = 0;  // the last modifier's release among the events, 0 for none
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const bool capital = c >= 'A' && c <= 'Z';
      const bool altGr = std::strchr("@<>", c) != nullptr;
      const Qt::Key modifier = capital ? Qt::Key_Shift : altGr ? Qt::Key_AltGr : Qt::Key_unknown;
      const Qt::KeyboardModifiers mods = capital ? Qt::ShiftModifier
                                         : altGr ? Qt::GroupSwitchModifier
                                                 : Qt::NoModifier;
      const Qt::Key key = c == '\''  ? Qt::Key_Apostrophe
                          : c == '=' ? Qt::Key_Equal
                          : c == '/' ? Qt::Key_Slash
                          : c == '`' ? Qt::Key_QuoteLeft
                          : c == '@' ? Qt::Key_At
                          : c == '<' ? Qt::Key_Less
                          : c == '>' ? Qt::Key_Greater
                                     : Qt::Key(QChar(c).toUpper().unicode());
      const QString typed(QChar::fromLatin1(c));
      if (modifierUp) events[modifierUp].frame = std::min(events[modifierUp].frame, start);
      modifierUp = 0;
      int down = start;
      if (modifier != Qt::Key_unknown) events.push_back({down++, true, modifier, {}, {}});
      events.push_back({down, true, key, mods, typed});
      events.push_back({down + hold, false, key, mods, typed});
      int end = down + hold;
      if (modifier != Qt::Key_unknown) {
        modifierUp = events.size();
        events.push_back({++end, false, modifier, mods, {}});
      }
      const bool rolled =
          i + 1 < text.size() && (std::strchr("'=/`<>@", c) ||
                                  std::strchr("'=/`<>ABCDEFGHIJKLMNOPQRSTUVWXYZ", text[i + 1]));
      start = rolled ? down + hold - 1 : end + gap;
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.frame != b.frame ? a.frame < b.frame : !a.press && b.press;
    });
    int now = 0;
    for (const Event& e : events) {
      frames(e.frame - now);
      now = e.frame;
      send(e.press ? QEvent::KeyPress : QEvent::KeyRelease, e.key, e.mods, e.text);
    }
  }
};

}  // namespace

// A program that computes for six seconds taking no key, then takes one key a
// frame: every key typed meanwhile, each held as long as people hold keys,
// reaches it in order, with the Shift or AltGr held around it, once its queue
// has room again. In both key mappings (the positional one has no AltGr
// symbols), with two patterns of holds and pauses.
TEST(TypeAhead, KeysHeldAsPeopleHoldThemAllReachABusyProgramInOrder) {
  const struct {
    uint32_t mapping;
    std::string text;              // 50 keys
    std::vector<int> holds, gaps;  // in frames, used in turn
  } cases[] = {
      {2, "Each Press Held As People Hold It Arrives In Order", {3, 5, 4}, {0, 2, 1}},
      {2, "each press held as people hold it arrives in order", {5, 3, 4, 3}, {1, 0, 2}},
      {1, "Each Press @ Held As <People> Hold It Arrives In O", {3, 5, 4}, {0, 2, 1}},
      {1, "each press held @ 1 2 3 as <people hold> it arrive", {4, 3, 5, 3}, {1, 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("KeyMapping " + std::to_string(c.mapping) + ": " + c.text);
    Window w({{"KeyMapping", c.mapping}});
    ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
    runQueueReader(1, ReaderStart::AfterAWhile, 300);
    Typist t{w};
    for (size_t i = 0; i < c.text.size(); ++i) {
      t.type(c.text[i], c.holds[i % c.holds.size()]);
      t.frames(c.gaps[i % c.gaps.size()]);
    }
    ASSERT_TRUE(keysTaken().empty()) << "the program took keys before the typing ended";
    EXPECT_TRUE(t.sawFullQueue) << "the keys never filled the queue";
    t.frames(400);
    EXPECT_EQ(keysTaken(), c.text);
  }
}

// The system's line input takes the same keys, held from 60 to 140 ms, as
// typed.
TEST(TypeAhead, KeysHeldAsPeopleHoldThemReachTheLineInputAsTyped) {
  constexpr uint16_t LINE_LEN = 0x0C16, LINEBUF = 0x0C40;
  const struct {
    uint32_t mapping;
    std::string text;
  } cases[] = {
      {2, "Each Press Held As People Hold It Arrives"},
      {1, "Each Press @ Held As <People> Hold It Arrives"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("KeyMapping " + std::to_string(c.mapping));
    Window w({{"KeyMapping", c.mapping}});
    ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
    Typist t{w};
    for (size_t i = 0; i < c.text.size(); ++i) {
      t.type(c.text[i], 3 + static_cast<int>(i % 5));
      t.frames(static_cast<int>(i % 3));
    }
    t.frames(20);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(machine::ram + LINEBUF), machine::ram[LINE_LEN]),
        c.text);
  }
}

// A program that never takes keys (nor reads the keyboard): the window keeps
// 96 keys typed beyond its full queue, and they come, in order, once a
// program takes keys; keys typed beyond those are not kept.
TEST(TypeAhead, AQueueNoProgramTakesKeysFromHasAtMost96KeysWaitingBeyondIt) {
  Window w({{"KeyMapping", 2}});
  ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
  const uint8_t loop[] = {0xFB, 0x18, 0xFE};  // EI; JR $
  startProgram(loop, sizeof loop);
  Typist t{w};
  const std::string keys = "abcdefghijklmnopqrstuvwx123456789";
  std::string typed;
  for (size_t i = 0; i < 32 + TypeAheadHold::kMaxUnreadPresses + 20; ++i) {
    typed.push_back(keys[i % keys.size()]);
    t.type(typed.back(), 2);
    t.frames(1);
  }
  runQueueReader(1, ReaderStart::AtOnce);
  t.frames(400);
  EXPECT_EQ(keysTaken(), typed.substr(0, 32 + TypeAheadHold::kMaxUnreadPresses));
}

// A game that reads the keyboard matrix and never takes a key from the full
// queue sees each press from the frame it is made, and each long hold
// unbroken while the host repeats the key: as a release and a press with one
// time stamp, flagged as the key's auto-repeat or not (the platform flags them
// only when it sees the press already waiting), and the press coming in the
// same frame or the next. A game reading the ports and one reading only the
// matrix the system's interrupt keeps, in both key mappings. The presses are
// the game's: they never reach the queue later.
TEST(TypeAhead, AGameSeesEveryPressAndEveryLongHoldWithTheQueueFullAndAutoRepeat) {
  // The O key: row 3, column 5 of the matrix.
  constexpr uint8_t kRow = 3, kBit = 0x04;
  using Repeat = Typist::Repeat;
  const int holds[] = {3, 5, 7, 60, 100};  // frames
  for (const uint32_t mapping : {1u, 2u})
    for (const bool readsPorts : {true, false})
      for (const Repeat repeat :
           {Repeat::Flagged, Repeat::UnflaggedTogether, Repeat::UnflaggedNextFrame}) {
        SCOPED_TRACE("KeyMapping " + std::to_string(mapping) +
                     (readsPorts ? ", reading the ports" : ", reading the system's copy") +
                     ", repeat kind " + std::to_string(static_cast<int>(repeat)));
        Window w({{"KeyMapping", mapping}});
        ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
        runMatrixReader(kRow, readsPorts);
        Typist t{w};
        // 32 keys fill the queue: 31 in its ring, one waiting for room.
        for (const char c : std::string("abcdefghijklmnpqrstuvwxz12345678")) {
          t.type(c, 3);
          t.frames(1);
        }
        t.frames(20);
        ASSERT_TRUE(systemKeyQueue().full);

        std::vector<HeldPress> presses;
        const QString o("o");
        for (const int hold : holds) {
          HeldPress p{};
          t.send(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, o);
          p.made = seenFrames(kBit).size();
          // The host repeats a key held for 500 ms, every 40 ms.
          for (int f = 0; f < hold; ++f) {
            t.frames(1);
            if (f < 25 || f % 2) continue;
            f += t.repeat(Qt::Key_O, o, repeat);
          }
          t.send(QEvent::KeyRelease, Qt::Key_O, Qt::NoModifier, o);
          p.released = seenFrames(kBit).size();
          t.frames(20);
          p.next = seenFrames(kBit).size();
          presses.push_back(p);
        }
        EXPECT_TRUE(systemKeyQueue().full) << "the game never took a key from the queue";
        const std::vector<SeenFrame> seen = seenFrames(kBit);

        // Once a program takes keys: the keys that filled the queue, each once.
        const std::string expected = mapping == 2
                                         ? "abcdefghijklmnpqrstuvwxy12345678"  // Z is Y there
                                         : "abcdefghijklmnpqrstuvwxz12345678";
        runQueueReader(1, ReaderStart::AtOnce);
        t.frames(200);
        EXPECT_EQ(keysTaken(), expected);
        for (size_t i = 0; i < presses.size(); ++i) {
          const HeldPress& p = presses[i];
          SCOPED_TRACE("a press held " + std::to_string(holds[i]) + " frames");
          for (const bool viaPorts : {true, false})
            if (!viaPorts || readsPorts) expectSeenUnbroken(seen, p, viaPorts);
        }
      }
}

// A key rolled over into one that the machine types with its Shift (a small
// letter held while a capital's Shift goes down, or a symbol: the US
// layout's ' = / `, which the host types without Shift, and the Hungarian
// layout's > < with AltGr, in the symbolic mapping; capitals in the
// positional one too), and a symbol rolled over into the next key: each key
// arrives with the Shift and AltGr of its own press, the letter small, the
// symbol as typed. Typed ahead of a
// program that takes keys from the queue once it has computed for eight
// seconds, into the line input after such a program, and into the line input
// at once.
TEST(TypeAhead, AKeyRolledOverIntoAShiftedOneArrivesWithItsOwnShift) {
  // 31 keys in the queue and one waiting to go in, then the rolled ones.
  const std::string filler = "abcdefghijklmnopqrstuvwx12345678";
  enum class Into { BusyReader, LineInputAfterABusyProgram, LineInput };
  const struct {
    uint32_t mapping;
    std::string rolled;
  } cases[] = {{1, " don't x=y u/v q`w aNd"}, {1, " a>b c<d e@f gHi jK"}, {2, " aNd oK tHe eNd"}};
  for (const auto& [mapping, rolled] : cases)
    for (const Into into : {Into::BusyReader, Into::LineInputAfterABusyProgram, Into::LineInput}) {
      SCOPED_TRACE("KeyMapping " + std::to_string(mapping) + ", \"" + rolled + "\" typed into " +
                   std::to_string(static_cast<int>(into)));
      Window w({{"KeyMapping", mapping}});
      ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
      if (into == Into::BusyReader) runQueueReader(1, ReaderStart::AfterAWhile, 400);
      if (into == Into::LineInputAfterABusyProgram) runBusyProgramFromLineInput(400);
      Typist t{w};
      t.typeRolling(filler + rolled, 4, 1);
      if (into != Into::LineInput) {
        ASSERT_TRUE(keysTaken().empty()) << "the program took keys before the typing ended";
        EXPECT_TRUE(t.sawFullQueue) << "the keys never filled the queue";
      }
      t.frames(500);
      EXPECT_EQ(into == Into::BusyReader ? keysTaken() : lineInputBytes(), filler + rolled);
    }
}

// A game that reads the matrix the system's interrupt keeps and takes no key
// from the queue, the queue full of keys typed while it ran: the presses made
// meanwhile are the game's, so back at the line input the line holds what the
// queue held, as on the machine. The game sees each press when made, each
// held unbroken, also when the next key is pressed before it comes up.
TEST(TypeAhead, AfterAGameReadingTheInterruptsMatrixTheLineHoldsWhatTheQueueHeld) {
  constexpr uint8_t kRow = 3, kBit = 0x04;                        // the O key
  const std::string filler = "abcdefghijklmnpqrstuvwx123456789";  // 31 in the ring, one waiting
  for (const uint32_t mapping : {1u, 2u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    Window w({{"KeyMapping", mapping}});
    ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
    runLevelGame(kRow, 50, Emptying::TailToHead);
    Typist t{w};
    for (const char c : filler) {
      t.type(c, 3);
      t.frames(1);
    }
    t.frames(5);
    ASSERT_TRUE(systemKeyQueue().full);

    // O held 3 to 12 frames, I pressed a frame before O comes up.
    std::vector<HeldPress> presses;
    const int holds[] = {3, 4, 6, 8, 12, 5, 3, 7};
    for (const int hold : holds) {
      HeldPress p{};
      t.send(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, "o");
      p.made = recordedFrames();
      t.frames(hold - 1);
      t.send(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, "i");
      t.frames(1);
      t.send(QEvent::KeyRelease, Qt::Key_O, Qt::NoModifier, "o");
      p.released = recordedFrames();
      t.frames(2);
      t.send(QEvent::KeyRelease, Qt::Key_I, Qt::NoModifier, "i");
      t.frames(4);
      p.next = recordedFrames();
      presses.push_back(p);
    }
    machine::ram[kGameControl] = 2;  // the game ends
    t.frames(100);
    ASSERT_GE(machine::z80.PC, 0xC000) << "the game never went back to the line input";
    EXPECT_EQ(lineInputBytes(), filler);
    const std::vector<SeenFrame> seen = seenFrames(kBit);
    for (size_t i = 0; i < presses.size(); ++i) {
      SCOPED_TRACE("a press held " + std::to_string(holds[i]) + " frames");
      expectSeenUnbroken(seen, presses[i], false);
    }
  }
}

// A game that empties the queue between levels and then waits for a key in it
// ("press a key"): keys pressed while it computed between levels, the queue
// full, go with the queue, as on the machine, and each prompt waits for a key
// pressed after it. Three levels, the queue filled in each; emptied by moving
// the tail to the head or the head to the tail.
TEST(TypeAhead, AGamesPromptAfterItEmptiesTheQueueWaitsForANewKey) {
  const std::string filler = "abcdefghijklmnpqrstuvwx123456789";  // 31 in the ring, one waiting
  for (const Emptying emptying : {Emptying::TailToHead, Emptying::HeadToTail}) {
    SCOPED_TRACE(emptying == Emptying::TailToHead ? "the tail to the head"
                                                  : "the head to the tail");
    Window w({{"KeyMapping", 2}});
    ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
    runLevelGame(3, 100, emptying);
    Typist t{w};
    for (int level = 1; level <= 3; ++level) {
      SCOPED_TRACE("level " + std::to_string(level));
      for (const char c : filler) {
        t.type(c, 3);
        t.frames(1);
      }
      t.frames(5);
      ASSERT_TRUE(systemKeyQueue().full);
      machine::ram[kGameControl] = 1;  // the level is over: the game computes
      t.frames(20);
      for (const char c : std::string("zxcvb")) {
        t.type(c, 3);
        t.frames(2);
      }
      t.frames(100);
      EXPECT_EQ(machine::ram[kPromptsAnswered], level - 1) << "the prompt took an earlier key";
      t.type('k', 3);
      t.frames(5);
      EXPECT_EQ(machine::ram[kPromptsAnswered], level) << "the prompt took no key";
      EXPECT_EQ(machine::ram[kKeyAtPrompt], 'k');
    }
  }
}

// A key held while the window loses the keyboard and gets it back, the host
// repeating it meanwhile: the window hears of it again only through its
// repeats, and a game sees it held from the first of them, in one piece,
// until it is released. Each kind of repeat, in both key mappings, the queue
// holding room.
TEST(TypeAhead, AKeyHeldAcrossAFocusChangeIsOneUnbrokenPress) {
  constexpr uint8_t kRow = 3, kBit = 0x04;  // the O key
  using Repeat = Typist::Repeat;
  for (const uint32_t mapping : {1u, 2u})
    for (const Repeat repeat :
         {Repeat::Flagged, Repeat::UnflaggedTogether, Repeat::UnflaggedNextFrame}) {
      SCOPED_TRACE("KeyMapping " + std::to_string(mapping) + ", repeat kind " +
                   std::to_string(static_cast<int>(repeat)));
      Window w({{"KeyMapping", mapping}});
      ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
      runMatrixReader(kRow);
      Typist t{w};
      const QString o("o");
      t.send(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, o);
      t.frames(30);
      QWidget other;
      other.show();
      other.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 20000));
      t.frames(10);
      w->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(w.w.get(), 20000));
      t.frames(1);
      // The host goes on repeating the key every 40 ms.
      HeldPress p{};
      for (int f = 0; f < 60; f += 2) {
        f += t.repeat(Qt::Key_O, o, repeat);
        if (!p.made) p.made = recordedFrames();
        t.frames(2);
      }
      t.send(QEvent::KeyRelease, Qt::Key_O, Qt::NoModifier, o);
      p.released = recordedFrames();
      t.frames(20);
      p.next = recordedFrames();
      const std::vector<SeenFrame> seen = seenFrames(kBit);
      for (const bool viaPorts : {true, false}) expectSeenUnbroken(seen, p, viaPorts);
    }
}

// A game that reads the keyboard matrix while the queue has room (the keys
// also go into it): two keys pressed in the same frame, the second a few
// milliseconds after the first, are each seen from the frame after they are
// made, through the ports and in the matrix the interrupt keeps, and held
// unbroken.
TEST(TypeAhead, AGameWithRoomInTheQueueSeesKeysPressedTogetherAtOnce) {
  constexpr uint8_t kRow = 3, kO = 0x04, kI = 0x02;  // row 3: O column 5, I column 6
  for (const uint32_t mapping : {1u, 2u}) {
    SCOPED_TRACE("KeyMapping " + std::to_string(mapping));
    Window w({{"KeyMapping", mapping}});
    ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
    runMatrixReader(kRow);
    Typist t{w};
    std::vector<HeldPress> os, is;
    for (int i = 0; i < 10; ++i) {
      HeldPress o{}, in{};
      t.send(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, "o");
      o.made = recordedFrames();
      t.send(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, "i");
      in.made = recordedFrames();
      t.frames(5);
      t.send(QEvent::KeyRelease, Qt::Key_O, Qt::NoModifier, "o");
      o.released = recordedFrames();
      t.send(QEvent::KeyRelease, Qt::Key_I, Qt::NoModifier, "i");
      in.released = recordedFrames();
      t.frames(5);
      o.next = in.next = recordedFrames();
      os.push_back(o);
      is.push_back(in);
    }
    ASSERT_FALSE(systemKeyQueue().full);
    for (const auto& [bit, presses] : {std::pair{kO, os}, std::pair{kI, is}}) {
      const std::vector<SeenFrame> seen = seenFrames(bit);
      for (size_t i = 0; i < presses.size(); ++i) {
        SCOPED_TRACE((bit == kO ? "O, press " : "I, press ") + std::to_string(i));
        for (const bool viaPorts : {true, false}) expectSeenUnbroken(seen, presses[i], viaPorts);
      }
    }
  }
}

namespace {

// One key event of a script, at `at` milliseconds from the script's start.
// `autoRepeat`: the host's repeat of a held key, a release and a press with
// one time stamp, both flagged.
struct TimedKey {
  int at;
  bool press;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  QString text;
  bool autoRepeat = false;
};

// Plays the events in time order, the machine's frames (20 ms each) running
// between them; each event carries its own time stamp. `onEvent` is told of
// each event just before it is sent.
void play(Typist& t, std::vector<TimedKey> events,
          const std::function<void(const TimedKey&)>& onEvent = {}) {
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedKey& a, const TimedKey& b) { return a.at < b.at; });
  const ulong start = t.ms;
  int elapsed = 0;
  ulong last = 0;
  for (const TimedKey& e : events) {
    if (e.at > elapsed) {
      const int n = (e.at - elapsed) / 20;
      t.frames(n);
      elapsed += n * 20;
    }
    t.ms = e.autoRepeat && e.press ? last
                                   : std::max(t.ms, start + static_cast<ulong>(std::max(e.at, 0)));
    last = t.ms;
    if (onEvent) onEvent(e);
    t.send(e.press ? QEvent::KeyPress : QEvent::KeyRelease, e.key, e.mods, e.text, e.autoRepeat);
  }
}

// A character's key as a plain or Shift press gives it (letters and digits).
TimedKey keyOf(char c, int at, bool press) {
  const bool capital = c >= 'A' && c <= 'Z';
  return {at, press, Qt::Key(QChar(c).toUpper().unicode()),
          capital ? Qt::ShiftModifier : Qt::NoModifier, QString(QChar::fromLatin1(c))};
}

// "small, Capital, small" as people type it: the Shift goes down while the
// letter before is still held, that letter comes up, the capital goes down
// and up, the Shift comes up, and the next key follows about 25 ms later.
// Holds and pauses drawn from `seed`; returns the events from `at` on and
// moves `at` past them.
std::vector<TimedKey> smallCapitalSmall(const std::string& triple, std::mt19937& rng, int& at) {
  auto ms = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<TimedKey> e;
  const int firstDown = at;
  const int firstUp = firstDown + ms(70, 130);
  const int shiftDown = firstUp - ms(10, 40);
  const int capitalDown = firstUp + ms(15, 50);
  const int capitalUp = capitalDown + ms(60, 120);
  const int shiftUp = capitalUp + ms(5, 30);
  const int lastDown = shiftUp + ms(20, 30);
  const int lastUp = lastDown + ms(60, 120);
  e.push_back(keyOf(triple[0], firstDown, true));
  e.push_back({shiftDown, true, Qt::Key_Shift, Qt::NoModifier, {}});
  e.push_back(keyOf(triple[0], firstUp, false));
  e.push_back(keyOf(triple[1], capitalDown, true));
  e.push_back(keyOf(triple[1], capitalUp, false));
  e.push_back({shiftUp, false, Qt::Key_Shift, Qt::ShiftModifier, {}});
  e.push_back(keyOf(triple[2], lastDown, true));
  e.push_back(keyOf(triple[2], lastUp, false));
  at = lastUp + ms(30, 120);
  return e;
}

}  // namespace

// Triples "small, Capital, small" (or a digit last), typed as people type
// them into a full queue that a program takes one key from every ten frames:
// each key arrives with the Shift of its own press, the small one small, the
// digit a digit. In both key mappings, with holds and pauses from four seeds.
TEST(TypeAhead, ASmallKeyTypedAheadAfterACapitalArrivesSmall) {
  // 0 is on another key in the positional mapping.
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  for (const uint32_t mapping : {1u, 2u})
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE("KeyMapping " + std::to_string(mapping) + ", seed " + std::to_string(seed));
      Window w({{"KeyMapping", mapping}});
      ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
      runQueueReader(10, ReaderStart::AfterAWhile, 200);
      Typist t{w};
      std::mt19937 rng(seed);
      std::vector<TimedKey> events;
      int at = 0;
      const std::string smalls = letters + (mapping == 1 ? "0123456789" : "123456789");
      const std::string filler = letters + "123456789";
      std::string typed;
      for (const char c : filler) {
        events.push_back(keyOf(c, at, true));
        events.push_back(keyOf(c, at + 80, false));
        at += 130;
        typed.push_back(c);
      }
      auto pick = [&rng](const std::string& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
      };
      for (int i = 0; i < 24; ++i) {
        const std::string triple{pick(letters), static_cast<char>(std::toupper(pick(letters))),
                                 pick(smalls)};
        const auto more = smallCapitalSmall(triple, rng, at);
        events.insert(events.end(), more.begin(), more.end());
        typed += triple;
      }
      play(t, events);
      EXPECT_TRUE(t.sawFullQueue) << "the keys never filled the queue";
      t.frames(1200);
      const std::string expected =
          mapping == 2 ? [typed] {
            std::string s = typed;
            for (char& c : s) c = c == 'z' ? 'y' : c == 'Z' ? 'Y' : c == 'y' ? 'z' : c == 'Y' ? 'Z' : c;
            return s;
          }()
                       : typed;
      EXPECT_EQ(keysTaken(), expected);
    }
}

namespace {

// The host's repeats of a key held from `down` to `up` (ms): after 500 ms,
// every 40 ms.
std::vector<TimedKey> repeats(Qt::Key key, const QString& text, int down, int up) {
  std::vector<TimedKey> r;
  for (int at = down + 500; at < up - 20; at += 40) {
    r.push_back({at, false, key, Qt::NoModifier, text, true});
    r.push_back({at, true, key, Qt::NoModifier, text, true});
  }
  return r;
}

}  // namespace

// A game that reads one row of the keyboard matrix, a letter of it held
// 1.8 s while other keys and modifiers come and go beside it: Shift with
// another letter (Shift as fire), a second player's Shift held while they tap
// a letter, the held letter a capital whose Shift is let go before another
// letter, AltGr with a letter (a symbol; the positional mapping takes AltGr
// for the host's Alt and no key for the machine's). The game sees the held
// letter as one unbroken press of its whole length, the host repeating it
// meanwhile, and sees the keys beside it too. Reading the ports and the
// matrix the system's interrupt keeps, the queue with room and full, in both
// key mappings; the letters' text as the Hungarian and US layouts give it.
TEST(TypeAhead, ALetterHeldBesideShiftAndAltGrChordsIsOneUnbrokenPress) {
  const auto none = Qt::NoModifier;
  const auto shift = Qt::ShiftModifier;
  const auto altGr = Qt::GroupSwitchModifier;
  const struct {
    std::string what;
    uint8_t row, heldBit, otherBit;  // the held key's and another key's bit in the row
    Qt::Key held;
    std::vector<TimedKey> events;  // the held key down at 0 and up at 1800 ms besides
    bool positional;               // run in the positional mapping too
  } cases[] = {
      {"a held, Shift+d twice as fire",
       4,
       0x40,
       0x02,
       Qt::Key_A,
       {{0, true, Qt::Key_A, none, "a"},
        {300, true, Qt::Key_Shift, none, {}},
        {400, true, Qt::Key_D, shift, "D"},
        {550, false, Qt::Key_D, shift, "D"},
        {700, false, Qt::Key_Shift, shift, {}},
        {1000, true, Qt::Key_Shift, none, {}},
        {1060, true, Qt::Key_D, shift, "D"},
        {1200, false, Qt::Key_D, shift, "D"},
        {1300, false, Qt::Key_Shift, shift, {}},
        {1800, false, Qt::Key_A, none, "a"}},
       true},
      {"j held, the other player holding Shift and tapping w",
       5,
       0x80,
       0x00,
       Qt::Key_J,
       {{0, true, Qt::Key_J, none, "j"},
        {200, true, Qt::Key_Shift, none, {}},
        {300, true, Qt::Key_W, shift, "W"},
        {400, false, Qt::Key_W, shift, "W"},
        {600, true, Qt::Key_W, shift, "W"},
        {700, false, Qt::Key_W, shift, "W"},
        {900, true, Qt::Key_W, shift, "W"},
        {1000, false, Qt::Key_W, shift, "W"},
        {1200, false, Qt::Key_Shift, shift, {}},
        {1400, true, Qt::Key_Shift, none, {}},
        {1450, true, Qt::Key_W, shift, "W"},
        {1550, false, Qt::Key_W, shift, "W"},
        {1600, false, Qt::Key_Shift, shift, {}},
        {1800, false, Qt::Key_J, none, "j"}},
       true},
      {"capital A held after its Shift is let go, then d",
       4,
       0x40,
       0x02,
       Qt::Key_A,
       {{-80, true, Qt::Key_Shift, none, {}},
        {0, true, Qt::Key_A, shift, "A"},
        {300, false, Qt::Key_Shift, shift, {}},
        {600, true, Qt::Key_D, none, "d"},
        {750, false, Qt::Key_D, none, "d"},
        {1100, true, Qt::Key_D, none, "d"},
        {1250, false, Qt::Key_D, none, "d"},
        {1800, false, Qt::Key_A, none, "a"}},
       true},
      {"a held, AltGr+q (a backslash on the Hungarian layout) twice",
       4,
       0x40,
       0x08,
       Qt::Key_A,
       {{0, true, Qt::Key_A, none, "a"},
        {300, true, Qt::Key_AltGr, none, {}},
        {400, true, Qt::Key_Backslash, altGr, "\\"},
        {550, false, Qt::Key_Backslash, altGr, "\\"},
        {700, false, Qt::Key_AltGr, altGr, {}},
        {1000, true, Qt::Key_AltGr, none, {}},
        {1100, true, Qt::Key_Backslash, altGr, "\\"},
        {1200, false, Qt::Key_Backslash, altGr, "\\"},
        {1300, false, Qt::Key_AltGr, altGr, {}},
        {1800, false, Qt::Key_A, none, "a"}},
       false},
      {"a held, Shift+2 (@ on the US layout) twice",
       4,
       0x40,
       0x00,
       Qt::Key_A,
       {{0, true, Qt::Key_A, none, "a"},
        {300, true, Qt::Key_Shift, none, {}},
        {400, true, Qt::Key_At, shift, "@"},
        {550, false, Qt::Key_At, shift, "@"},
        {700, false, Qt::Key_Shift, shift, {}},
        {1000, true, Qt::Key_Shift, none, {}},
        {1100, true, Qt::Key_At, shift, "@"},
        {1200, false, Qt::Key_At, shift, "@"},
        {1300, false, Qt::Key_Shift, shift, {}},
        {1800, false, Qt::Key_A, none, "a"}},
       false},
  };
  for (const auto& c : cases)
    for (const uint32_t mapping : {1u, 2u})
      for (const bool readsPorts : {true, false})
        for (const bool full : {false, true}) {
          if (mapping == 2 && !c.positional) continue;
          SCOPED_TRACE(c.what + ", KeyMapping " + std::to_string(mapping) +
                       (readsPorts ? ", reading the ports" : ", reading the system's copy") +
                       (full ? ", the queue full" : ", the queue with room"));
          Window w({{"KeyMapping", mapping}});
          ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
          runMatrixReader(c.row, readsPorts);
          Typist t{w};
          if (full) {
            for (const char ch : std::string("abcdefghijklmnpqrstuvwxz12345678")) {
              t.type(ch, 3);
              t.frames(1);
            }
            t.frames(20);
            ASSERT_TRUE(systemKeyQueue().full);
          }
          std::vector<TimedKey> events = c.events;
          const auto r =
              repeats(c.held, c.events.front().key == c.held ? c.events.front().text : QString("a"),
                      0, 1800);
          events.insert(events.end(), r.begin(), r.end());
          HeldPress held{};
          std::vector<size_t> otherDown;
          play(t, events, [&](const TimedKey& e) {
            if (e.key == c.held && !e.autoRepeat)
              (e.press ? held.made : held.released) = recordedFrames();
            if (e.key != c.held && e.press && e.key != Qt::Key_Shift && e.key != Qt::Key_AltGr)
              otherDown.push_back(recordedFrames());
          });
          t.frames(20);
          held.next = recordedFrames();
          const std::vector<SeenFrame> seen = seenFrames(c.heldBit);
          for (const bool viaPorts : {true, false})
            if (!viaPorts || readsPorts) expectSeenUnbroken(seen, held, viaPorts);
          if (!c.otherBit) continue;
          const std::vector<SeenFrame> others = seenFrames(c.otherBit);
          for (const size_t at : otherDown) {
            const bool seenAt =
                std::any_of(others.begin() + static_cast<long>(at),
                            others.begin() + static_cast<long>(std::min(at + 4, others.size())),
                            [](const SeenFrame& f) { return f.system; });
            EXPECT_TRUE(seenAt) << "the key beside it pressed at frame " << at << " not seen";
          }
        }
}

namespace {

// How a layout types a character: Shift, AltGr or neither with its key.
enum class Chord { Plain, Shift, AltGr };
Chord chordOf(char c, bool hungarian) {
  if (c >= 'A' && c <= 'Z') return Chord::Shift;
  if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ') return Chord::Plain;
  const char* shifted = hungarian ? "()!?+:='/" : "()!?+:@<>&*#";
  const char* altGr = hungarian ? "@<>&*#;" : "";
  if (std::strchr(shifted, c)) return Chord::Shift;
  if (std::strchr(altGr, c)) return Chord::AltGr;
  return Chord::Plain;
}

// Text as a quick typist types it, `interval` ms from key to key on average
// and each key held longer than that, so that the next goes down before it
// comes up (but the same key, which comes up first); Shift and AltGr go down
// while the key before is still held and come up just before the next key
// goes down, or stay down for the next key that needs them too.
std::vector<TimedKey> typedQuickly(const std::string& text, bool hungarian, std::mt19937& rng,
                                   int interval) {
  auto ms = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<TimedKey> events;
  int at = 0;
  size_t modifierUp = 0;  // the modifier's release among the events, 0 for none
  Qt::Key held = Qt::Key_unknown;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const Chord chord = chordOf(c, hungarian);
    const Qt::Key modifier = chord == Chord::Shift   ? Qt::Key_Shift
                             : chord == Chord::AltGr ? Qt::Key_AltGr
                                                     : Qt::Key_unknown;
    const Qt::KeyboardModifiers mods = chord == Chord::Shift   ? Qt::ShiftModifier
                                       : chord == Chord::AltGr ? Qt::GroupSwitchModifier
                                                               : Qt::NoModifier;
    const Qt::Key key = Qt::Key(QChar(c).toUpper().unicode());
    const QString typed(QChar::fromLatin1(c));
    const int down = at;
    const int next = down + interval + ms(-8, 8);
    // The same key again comes up first.
    const bool again = i + 1 < text.size() && QChar(text[i + 1]).toUpper() == QChar(c).toUpper();
    const int up = again ? next - ms(10, 20) : down + interval + ms(10, 40);
    if (modifier != held && held != Qt::Key_unknown)
      events[modifierUp].at = std::min(events[modifierUp].at, down - 5);
    if (modifier != held && modifier != Qt::Key_unknown)
      events.push_back({down - ms(15, 35), true, modifier, Qt::NoModifier, {}});
    if (modifier != Qt::Key_unknown) {
      if (modifier == held) events.erase(events.begin() + static_cast<long>(modifierUp));
      modifierUp = events.size();
      events.push_back({up + ms(5, 30), false, modifier, mods, {}});
    }
    held = modifier;
    events.push_back({down, true, key, mods, typed});
    events.push_back({up, false, key, mods, typed});
    at = next;
  }
  return events;
}

}  // namespace

// Ordinary quick typing in the symbolic mapping, 150 keys at 12 to 14 keys a
// second, letters, capitals, digits and symbols mixed, each key rolled over
// into the next, on the Hungarian and the US layout: into a program that
// computes for a while and then takes one key every ten frames, its queue
// full meanwhile, and into the line input at once. Every key arrives as typed.
TEST(TypeAhead, QuickTypingWithSymbolsArrivesAsTyped) {
  const std::string chars =
      "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789"
      " ()!?+:='/,.-@<>&*#;";
  for (const bool hungarian : {true, false})
    for (const bool intoQueue : {true, false})
      for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::string(hungarian ? "the Hungarian layout" : "the US layout") +
                     (intoQueue ? ", typed ahead" : ", into the line input") + ", seed " +
                     std::to_string(seed));
        std::mt19937 rng(seed);
        std::string text;
        const size_t length = intoQueue ? 150 : 60;  // the line input holds a line
        while (text.size() < length) {
          const char c = chars[std::uniform_int_distribution<size_t>(0, chars.size() - 1)(rng)];
          if (c == ' ' && (text.empty() || text.back() == ' ')) continue;
          text.push_back(c);
        }
        Window w({{"KeyMapping", 1}});
        ASSERT_NO_FATAL_FAILURE(bootedWithTheKeyboard(w));
        if (intoQueue) runQueueReader(10, ReaderStart::AfterAWhile, 200);
        Typist t{w};
        const int interval = 1000 / std::uniform_int_distribution<int>(12, 14)(rng);
        play(t, typedQuickly(text, hungarian, rng, interval));
        if (intoQueue) {
          EXPECT_TRUE(t.sawFullQueue) << "the keys never filled the queue";
        }
        t.frames(intoQueue ? 1700 : 50);
        EXPECT_EQ(intoQueue ? keysTaken() : lineInputBytes(), text);
      }
}
