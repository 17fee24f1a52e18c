#pragma once
// Counts the bytes of published events that no page has taken yet, and holds fast
// producers back while they exceed a bound: a stream that waits here reads no further
// from its socket, so TCP slows its peer down instead of memory filling up. Nothing is
// dropped; every event still arrives, in order.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qm {

class Backlog : public std::enable_shared_from_this<Backlog> {
 public:
  // Producers wait once `limit` bytes are pending, until half of that is left.
  static std::shared_ptr<Backlog> create(std::size_t limit);

  // The share of one event in the backlog, returned when the charge is dropped.
  class Charge {
   public:
    Charge() = default;
    Charge(Charge&& other) noexcept;
    Charge& operator=(Charge&& other) noexcept;
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;
    ~Charge() { release(); }

   private:
    friend class Backlog;
    Charge(std::shared_ptr<Backlog> owner, std::size_t bytes) : owner_(std::move(owner)), bytes_(bytes) {}
    void release();
    std::shared_ptr<Backlog> owner_;
    std::size_t bytes_ = 0;
  };

  Charge charge(std::size_t bytes);

  // True when a producer may go on now; otherwise false, and `ready` runs once (on the
  // thread that makes room) when it may.
  bool has_room_or_notify(std::function<void()> ready);

  std::size_t pending() const;

 private:
  explicit Backlog(std::size_t limit) : limit_(limit) {}
  void release(std::size_t bytes);

  mutable std::mutex mutex_;
  const std::size_t limit_;
  std::size_t pending_ = 0;
  bool holding_ = false;  // producers were told to wait
  std::vector<std::function<void()>> waiting_;
};

}  // namespace qm
