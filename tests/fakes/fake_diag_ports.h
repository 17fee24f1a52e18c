#pragma once
// The relay diagnostic talks to fixed ports (19090 for the relay, 8080 for the engine).
// Tests that stand in for them hold this lock, so parallel test processes take turns.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qm::fakes {

class FixedPortLock {
 public:
  FixedPortLock() {
    fd_ = ::open("/tmp/quillmoor-diag-fixed-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FixedPortLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FixedPortLock(const FixedPortLock&) = delete;
  FixedPortLock& operator=(const FixedPortLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace qm::fakes
