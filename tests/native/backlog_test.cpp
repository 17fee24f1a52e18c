#include "base/backlog.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Backlog, HoldsProducersFromTheLimitUntilHalfIsTaken) {
  auto backlog = Backlog::create(100);
  int woken = 0;
  const auto wake = [&] { ++woken; };

  auto a = backlog->charge(60);
  EXPECT_TRUE(backlog->has_room_or_notify(wake));
  auto b = backlog->charge(40);
  EXPECT_EQ(backlog->pending(), 100u);
  EXPECT_FALSE(backlog->has_room_or_notify(wake));
  EXPECT_FALSE(backlog->has_room_or_notify(wake));

  // Moving a charge neither returns nor doubles it.
  Backlog::Charge moved = std::move(b);
  Backlog::Charge again;
  again = std::move(moved);
  EXPECT_EQ(backlog->pending(), 100u);

  { auto small = std::move(again); }  // 40 taken: 60 left, more than half
  EXPECT_EQ(backlog->pending(), 60u);
  EXPECT_EQ(woken, 0);
  // Below the limit, yet a newcomer waits with the others until the backlog has drained.
  EXPECT_FALSE(backlog->has_room_or_notify(wake));

  a = Backlog::Charge();
  EXPECT_EQ(backlog->pending(), 0u);
  EXPECT_EQ(woken, 3) << "each waiter once";
  EXPECT_TRUE(backlog->has_room_or_notify(wake));
}

TEST(Backlog, AChargeOutlivingItsBacklogHandleStillReturns) {
  Backlog::Charge charge;
  std::weak_ptr<Backlog> weak;
  {
    auto backlog = Backlog::create(10);
    weak = backlog;
    charge = backlog->charge(20);
  }
  ASSERT_FALSE(weak.expired());
  EXPECT_EQ(weak.lock()->pending(), 20u);
  charge = Backlog::Charge();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace qm
