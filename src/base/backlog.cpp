/*
 * Keeps one locked byte count that charges raise and, once dropped, lower again. Producers refused
 * room leave a callback, and the release that drains the count far enough runs them.
 */
#include "backlog.h"

#include <utility>

namespace qm {

std::shared_ptr<Backlog> Backlog::create(std::size_t limit) { return std::shared_ptr<Backlog>(new Backlog(limit)); }

Backlog::Charge::Charge(Charge&& other) noexcept : owner_(std::move(other.owner_)), bytes_(std::exchange(other.bytes_, 0)) {}

Backlog::Charge& Backlog::Charge::operator=(Charge&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::move(other.owner_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void Backlog::Charge::release() {
  // Moving the owner out first makes a second release do nothing.
  if (auto owner = std::move(owner_)) owner->release(std::exchange(bytes_, 0));
}

Backlog::Charge Backlog::charge(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  pending_ += bytes;
  return Charge(shared_from_this(), bytes);
}

bool Backlog::has_room_or_notify(std::function<void()> ready) {
  std::lock_guard lock(mutex_);
  // Once producers wait, newcomers wait with them until the backlog has drained.
  if (!holding_ && pending_ < limit_) return true;
  holding_ = true;
  waiting_.push_back(std::move(ready));
  return false;
}

void Backlog::release(std::size_t bytes) {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    // Clamped so the unsigned count cannot wrap below zero.
    pending_ -= std::min(bytes, pending_);
    // With a limit of 100, holding starts at 100 pending bytes and ends at 50, so producers don't
    // flip between states.
    if (!holding_ || pending_ > limit_ / 2) return;
    holding_ = false;
    ready.swap(waiting_);
  }
  // Run after unlocking, since a callback may ask for room again and the mutex is not recursive.
  for (auto& fn : ready) {
    try {
      fn();
    } catch (...) {
      // A waiter that cannot be woken ends with its stream; the others still are.
    }
  }
}

std::size_t Backlog::pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

}  // namespace qm
