// The active tab assembled on the worker thread while it is edited, driven
// through the real window under the offscreen platform.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <time.h>

#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "FormFixture.h"
#include "QtTestSupport.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "base/Worker.h"
#include "ide/FrmMain.h"

namespace ide {
namespace {

class BackgroundAssembly : public test::FormFixture {
 protected:
  // Runs the event loop until no pass runs and none is pending.
  static bool settle(TFormMain& f) {
    return test::pumpUntil([&] { return !f.compileThread->running() && !f.RestartPending; }, 60000);
  }
  static bool gridHas(const TFormMain& f, const QString& name) {
    for (int r = 0; r < f.GridLabels->rowCount(); ++r)
      if (auto* item = f.GridLabels->item(r, 1); item && item->text() == name) return true;
    return false;
  }
  // A source long enough that a pass is still running when it is stopped.
  static std::string longSource(const std::string& label) {
    std::string text = label + ":\tnop\r\n";
    for (int i = 0; i < 25000; ++i) text += "\tld a,1\r\n";  // fits in memory
    return text;
  }
};

TEST_F(BackgroundAssembly, TypingALabelShowsItInTheGrid) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  ASSERT_TRUE(settle(*f));
  EXPECT_FALSE(gridHas(*f, "start"));
  f->CurrentEditor->setFocus();
  QTest::keyClicks(f->CurrentEditor, "start:\tld a,5");
  QTest::keyClick(f->CurrentEditor, Qt::Key_Return);
  ASSERT_TRUE(test::pumpUntil([&] { return gridHas(*f, "start"); }, 60000));
  ASSERT_TRUE(settle(*f));
  EXPECT_EQ(f->LblLabelGridRows->text(), "1");
  // Typed again: the grid follows the text, nothing from before stays.
  f->CurrentEditor->setText("other:\tnop\r\n");
  QTest::keyClick(f->CurrentEditor, Qt::Key_Backspace);
  ASSERT_TRUE(test::pumpUntil([&] { return gridHas(*f, "other"); }, 60000));
  EXPECT_FALSE(gridHas(*f, "start"));
  EXPECT_TRUE(f->BackgroundError.empty());
}

TEST_F(BackgroundAssembly, AStoppedPassPublishesNothing) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  ASSERT_TRUE(settle(*f));
  const int published = f->BackgroundPassesPublished;
  f->CurrentEditor->setText(QString::fromStdString(longSource("late")));
  f->RequestBackgroundAssembly();
  ASSERT_TRUE(f->compileThread->running());
  f->StopBackgroundAssembly();
  ASSERT_TRUE(settle(*f));
  EXPECT_EQ(f->BackgroundPassesPublished, published);
  EXPECT_FALSE(gridHas(*f, "late"));
}

TEST_F(BackgroundAssembly, ANewerRequestSupersedesTheRunningPass) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  ASSERT_TRUE(settle(*f));
  const int published = f->BackgroundPassesPublished;
  f->CurrentEditor->setText(QString::fromStdString(longSource("first")));
  f->RequestBackgroundAssembly();
  // Five quick requests while it runs: one restart with the newest text.
  for (int i = 0; i < 5; ++i) {
    f->CurrentEditor->setText(QString::fromStdString(longSource("second" + std::to_string(i))));
    f->RequestBackgroundAssembly();
  }
  ASSERT_TRUE(settle(*f));
  EXPECT_EQ(f->BackgroundPassesPublished, published + 1);
  EXPECT_TRUE(gridHas(*f, "second4"));
  EXPECT_FALSE(gridHas(*f, "first"));
}

TEST_F(BackgroundAssembly, AMissingIncludeIsReportedAndClearsTheGrid) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  f->CurrentEditor->setText("good:\tnop\r\n");
  f->RequestBackgroundAssembly();
  ASSERT_TRUE(test::pumpUntil([&] { return gridHas(*f, "good"); }, 60000));
  ASSERT_TRUE(settle(*f));
  f->CurrentEditor->setText("good:\tnop\r\n include \"nothere.zq80inc\"\r\n");
  const int published = f->BackgroundPassesPublished;
  f->RequestBackgroundAssembly();
  ASSERT_TRUE(test::pumpUntil([&] { return f->BackgroundPassesPublished > published; }, 60000));
  EXPECT_NE(f->BackgroundError.find("INCLUDE"), std::string::npos) << f->BackgroundError;
  EXPECT_FALSE(gridHas(*f, "good"));
  EXPECT_EQ(f->LblLabelGridRows->text(), "0");
}

TEST_F(BackgroundAssembly, ARefillLeavesNoRowOfTheFillBefore) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  auto pass = [&](const char* text) {
    f->CurrentEditor->setText(text);
    const int published = f->BackgroundPassesPublished;
    f->RequestBackgroundAssembly();
    EXPECT_TRUE(test::pumpUntil([&] { return f->BackgroundPassesPublished > published; }, 60000));
    EXPECT_TRUE(settle(*f));
  };
  auto names = [&] {
    QStringList all;
    for (int r = 0; r < f->GridLabels->rowCount(); ++r)
      all << (f->GridLabels->item(r, 1) ? f->GridLabels->item(r, 1)->text() : QString());
    return all;
  };
  pass("a:\tnop\r\nb:\tnop\r\nc:\tnop\r\n");
  EXPECT_EQ(names(), QStringList({"a", "b", "c"}));
  pass("d:\tnop\r\ne:\tnop\r\n");
  EXPECT_EQ(names(), QStringList({"d", "e"}));
  pass("a:\tnop\r\nb:\tnop\r\nc:\tnop\r\nd:\tnop\r\n");
  EXPECT_EQ(names(), QStringList({"a", "b", "c", "d"}));
  // A failed pass leaves one empty row, also in a build.
  pass("a:\tnop\r\n\tjp nowhere\r\n");
  EXPECT_EQ(names(), QStringList({""}));
  f->CurrentEditor->setText("x:\tnop\r\ny:\tnop\r\n");
  f->BuildActiveTab(2);
  f->WaitForBuilds();
  EXPECT_EQ(names(), QStringList({"x", "y"}));
  f->CurrentEditor->setText("x:\tnop\r\n\tjp nowhere\r\n");
  f->BuildActiveTab(2);
  f->WaitForBuilds();
  EXPECT_EQ(names(), QStringList({""}));
  settle(*f);
}

TEST_F(BackgroundAssembly, OnlyAssemblyTabsAreAssembled) {
  auto f = makeForm();
  for (const char* name : {"lib.alnk", "defs.zq80inc", "prog.c"}) {
    const int kind = std::string(name).ends_with(".c") ? fkC : fkAsmInclude;
    ASSERT_TRUE(f->AddCodeTab(name, dir.path(), kind));
    f->CurrentEditor->setText("skipped:\tnop\r\n");
    const int published = f->BackgroundPassesPublished;
    f->RequestBackgroundAssembly();
    ASSERT_TRUE(settle(*f));
    EXPECT_EQ(f->BackgroundPassesPublished, published) << name;
    EXPECT_FALSE(gridHas(*f, "skipped")) << name;
  }
}

TEST_F(BackgroundAssembly, ClosingTheWindowWhilePassRunsEndsIt) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("prog.zq80asm", dir.path(), fkAsm));
  f->CurrentEditor->setText(QString::fromStdString(longSource("x")));
  f->RequestBackgroundAssembly();
  f.reset();  // must neither hang nor touch the window afterwards
  QCoreApplication::processEvents();
}

// The processor time this thread has used, in milliseconds.
double threadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A wait for a state leaves the processor to what it waits for: a state that
// comes after a second costs the waiting window's thread well under a tenth
// of that, whether an event brings it, another thread sets it without one, or
// the window is closed while a pass still runs for a second. (On a machine of
// two cores a spinning wait takes one of them from the emulator, bridge or
// workbench it waits for.)
TEST_F(BackgroundAssembly, WaitsLeaveTheProcessorToWhatTheyWaitFor) {
  using namespace std::chrono_literals;
  constexpr double kComesAfterMs = 1000, kAtMostCpuMs = 100;
  // Made before the clocks start: only the wait for its close is measured.
  auto closing = makeForm();
  const std::pair<const char*, std::function<void()>> waits[] = {
      {"a state an event brings",
       [] {
         bool came = false;
         QTimer::singleShot(static_cast<int>(kComesAfterMs), [&came] { came = true; });
         EXPECT_TRUE(test::pumpUntil([&came] { return came; }));
       }},
      {"a state another thread sets",
       [] {
         std::atomic<bool> came{false};
         std::thread other([&came] {
           std::this_thread::sleep_for(1000ms);
           came = true;
         });
         EXPECT_TRUE(test::pumpUntil([&came] { return came.load(); }));
         other.join();
       }},
      {"the end of a pass when the window closes",
       [&closing] {
         // A pass in a long step, then waiting for its call onto the window's
         // thread: the close serves it until the pass has ended.
         ASSERT_TRUE(closing->compileThread->start([](base::Worker& worker) {
           std::this_thread::sleep_for(1000ms);
           worker.synchronize([] {});
         }));
         closing.reset();
       }},
  };
  for (const auto& [what, wait] : waits) {
    SCOPED_TRACE(what);
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    wait();
    const double cpuMs = threadCpuMs() - cpuStart;
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
            .count();
    EXPECT_GE(wallMs, kComesAfterMs * 0.9);
    EXPECT_LT(cpuMs, kAtMostCpuMs) << "over " << wallMs << " ms";
  }
}

}  // namespace
}  // namespace ide
