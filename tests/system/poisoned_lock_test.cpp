/*
 * Checks a lock that remembers when an exception left a guard's scope, and still hands out the
 * value afterwards.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/system/poisoned_lock.h"

namespace {

TEST(PoisonedLock, ExceptionLeavingTheGuardPoisonsForGood) {
  qiro::PoisonedLock<int> lock(1);
  EXPECT_FALSE(lock.lock().poisoned());
  try {
    auto guard = lock.lock();
    *guard = 2;
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  auto guard = lock.lock();
  EXPECT_TRUE(guard.poisoned());
  EXPECT_EQ(*guard, 2);  // the taker still gets the value
  // Released before the lock is asked, which shows that the mark outlives the guard that saw it.
  guard.release();
  EXPECT_TRUE(lock.is_poisoned());
}

TEST(PoisonedLock, TryLockFailsWhileHeld) {
  qiro::PoisonedLock<int> lock;
  auto held = lock.lock();
  EXPECT_FALSE(lock.try_lock().has_value());
  held.release();
  EXPECT_TRUE(lock.try_lock().has_value());
}

}  // namespace
