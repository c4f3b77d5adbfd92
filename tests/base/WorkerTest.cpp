/*
 * Runs Worker on a real thread through start, stop request and wait, then checks who runs its
 * termination callback. The GUI runner is set on the class, not on one worker, so the second test
 * takes its own out again at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "base/Worker.h"

using base::Worker;

TEST(Worker, StopRequestEndsALoopingJobAndTerminationIsReported) {
  Worker w;
  std::atomic<int> ended{0};
  std::atomic<bool> started{false};
  w.setOnTerminate([&] { ++ended; });
  ASSERT_TRUE(w.start([&](Worker& self) {
    started = true;
    while (!self.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(w.running());
  EXPECT_FALSE(w.start([](Worker&) {}));  // one job at a time
  w.requestStop();
  w.wait();
  EXPECT_FALSE(w.running());
  EXPECT_EQ(ended, 1);
  // The first job's stop request must not carry over into the next one.
  ASSERT_TRUE(w.start([](Worker& self) { EXPECT_FALSE(self.Terminated()); }));
  w.wait();
  EXPECT_EQ(ended, 2);
}

TEST(Worker, GuiRunnerCarriesTheCalls) {
  std::vector<std::function<void()>> queued;
  std::mutex m;
  Worker::setGuiRunner([&](std::function<void()> call) {
    std::lock_guard lock(m);
    queued.push_back(std::move(call));
  });
  {
    Worker w;
    bool terminated = false;
    w.setOnTerminate([&] { terminated = true; });
    w.start([](Worker&) {});
    w.wait();
    std::lock_guard lock(m);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_FALSE(terminated);
    // With a runner set, the callback runs only when the queued call is made.
    queued[0]();
    EXPECT_TRUE(terminated);
  }
  Worker::setGuiRunner(nullptr);
}
