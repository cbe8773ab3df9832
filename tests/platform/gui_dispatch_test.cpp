/*
 * Checks that work handed to the GUI thread runs inline when the caller is already on it, and
 * otherwise waits, in order, until that thread delivers its posted events.
 */
#include "platform/gui_dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>
#include <vector>

namespace {

TEST(RunOnGuiThread, RunsAtOnceOnTheGuiThreadAndQueuesFromOthersInOrder) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  auto record = [&](int n) {
    return [&, n] {
      order.push_back(n);
      threads.push_back(std::this_thread::get_id());
    };
  };

  plat::RunOnGuiThread(record(0));
  EXPECT_EQ(order, std::vector<int>{0});

  std::thread worker([&] {
    for (int n = 1; n <= 5; ++n) plat::RunOnGuiThread(record(n));
  });
  // The join blocks this thread while the worker posts, so it returns only if those calls do not
  // wait for their work to run.
  worker.join();
  EXPECT_EQ(order, std::vector<int>{0});

  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(GuiDispatch, KnowsTheGuiThread) {
  EXPECT_TRUE(plat::IsGuiThread());
  bool onWorker = true;
  std::thread([&] { onWorker = plat::IsGuiThread(); }).join();
  EXPECT_FALSE(onWorker);
}

}  // namespace
