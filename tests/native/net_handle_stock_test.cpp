// The stock of handles made ahead and retired late: what a thread leaves is its own, a
// retired handle lives until that thread's next wait, and the slots stay bounded.
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "net/handle_stock.h"

namespace qm::net {
namespace {

// Counts how many of its kind are alive.
struct Tracked {
  explicit Tracked(int& alive) : alive(&alive) { ++alive; }
  ~Tracked() { --*alive; }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  int* alive;
};
using Item = std::unique_ptr<Tracked>;
using Stock = HandleStock<Item, Item>;

TEST(HandleStock, AThreadGetsBackOnlyWhatItMadeAndRetiredLivesUntilItsNextWait) {
  Stock stock(4);
  int spares = 0, retired = 0, made = 0;
  const auto make = [&] {
    ++made;
    return std::make_unique<Tracked>(spares);
  };
  EXPECT_FALSE(stock.take_spare());

  stock.while_waiting(make);
  stock.while_waiting(make);
  EXPECT_EQ(made, 1) << "a thread that has a spare makes no other";

  std::thread([&] { EXPECT_FALSE(stock.take_spare()) << "another thread's spare is not this one's"; }).join();

  Item spare = stock.take_spare();
  ASSERT_TRUE(spare);
  EXPECT_FALSE(stock.take_spare());
  spare.reset();
  EXPECT_EQ(spares, 0);

  stock.retire(std::make_unique<Tracked>(retired));
  EXPECT_EQ(retired, 1) << "kept until the thread waits";
  stock.retire(std::make_unique<Tracked>(retired));
  EXPECT_EQ(retired, 1) << "a second retire before any wait closes the first";
  stock.while_waiting(make);
  EXPECT_EQ(retired, 0);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(spares, 1);
}

TEST(HandleStock, AFailedMakeLeavesNoSpare) {
  Stock stock(4);
  stock.while_waiting([] { return Item{}; });
  EXPECT_FALSE(stock.take_spare());
}

TEST(HandleStock, PastTheBoundTheOldestThreadsSlotIsClosed) {
  Stock stock(2);
  int alive = 0;
  // Threads that stay alive till the end: a joined thread's id may come back.
  std::latch finish(1);
  std::vector<std::thread> threads;
  const auto fill_on_a_new_thread = [&] {
    std::latch filled(1);
    threads.emplace_back([&] {
      stock.while_waiting([&] { return std::make_unique<Tracked>(alive); });
      stock.retire(std::make_unique<Tracked>(alive));
      filled.count_down();
      finish.wait();
    });
    filled.wait();
  };
  fill_on_a_new_thread();
  fill_on_a_new_thread();
  EXPECT_EQ(alive, 4);
  fill_on_a_new_thread();
  EXPECT_EQ(alive, 4) << "the first thread's spare and retired went with its slot";
  finish.count_down();
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace qm::net
