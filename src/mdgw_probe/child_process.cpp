#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/data_dir.h"
#include "unique_fd.h"

extern char** environ;

namespace qm::mdgw {
namespace {

using Clock = std::chrono::steady_clock;

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  posix_spawn_file_actions_t* get() { return &actions_; }
  bool ok() const { return ok_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

class SpawnAttr {
 public:
  SpawnAttr() { ok_ = posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttr() {
    if (ok_) posix_spawnattr_destroy(&attr_);
  }
  posix_spawnattr_t* get() { return &attr_; }
  bool ok() const { return ok_; }

 private:
  posix_spawnattr_t attr_;
  bool ok_ = false;
};

struct Stream {
  UniqueFd fd;
  std::string* sink;
  bool* truncated;
  std::size_t limit;
};

// Reads what is there; false at end of stream. Errors other than EAGAIN/EINTR end it too
// but are reported through err.
bool drain(Stream& s, int& err) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(s.fd.get(), buf, sizeof buf);
    if (n > 0) {
      const auto got = static_cast<std::size_t>(n);
      const std::size_t room = s.sink->size() < s.limit ? s.limit - s.sink->size() : 0;
      s.sink->append(buf, got < room ? got : room);
      if (got > room) *s.truncated = true;
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return true;
    err = errno;
    return false;
  }
}

// The child's pid, unreaped, until reap(); kills its group if dropped early.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill_group();
      int status;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  int pidfd() const { return pidfd_.get(); }

  // Exited (or killed) but not yet reaped, so the group id cannot be reused meanwhile.
  bool exited() const {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == pid_;
  }
  void kill_group() const { ::kill(-pid_, SIGKILL); }

  Result<int> reap() {
    int status = 0;
    for (;;) {
      if (::waitpid(pid_, &status, 0) >= 0) break;
      if (errno == EINTR) continue;
      const int err = errno;
      pid_ = -1;
      return fail(os_error_text(err));
    }
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
  }

 private:
  pid_t pid_;
  UniqueFd pidfd_;
};

struct Pipe {
  UniqueFd read, write;
};

Result<Pipe> open_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Standard input from /dev/null, the output into the pipes, in the request's folder and in
// a process group of its own with no signal blocked or ignored; 0 or the failing call's error.
int prepare_spawn(SpawnActions& actions, SpawnAttr& attr, const ChildRequest& request, int out_fd, int err_fd) {
  int rc = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), out_fd, 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), err_fd, 2);
  if (rc == 0) rc = posix_spawn_file_actions_addchdir_np(actions.get(), request.working_dir.c_str());
  // Only the three standard streams reach the child.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  sigset_t no_signals, all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  if (rc == 0) rc = posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc == 0) rc = posix_spawnattr_setpgroup(attr.get(), 0);
  if (rc == 0) rc = posix_spawnattr_setsigmask(attr.get(), &no_signals);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(attr.get(), &all_signals);
  return rc;
}

Result<pid_t> spawn(const ChildRequest& request, SpawnActions& actions, SpawnAttr& attr) {
  std::vector<char*> argv;
  argv.reserve(request.args.size() + 2);
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const auto& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, request.program.c_str(), actions.get(), attr.get(), argv.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  return pid;
}

// Waits until `until` for output or the child's exit and reads what came; the read
// error, 0 for none.
int poll_once(const Child& child, Stream (&streams)[2], bool ended, Clock::time_point now, Clock::time_point until) {
  pollfd fds[3];
  nfds_t count = 0;
  int which[3];
  for (int i = 0; i < 2; ++i) {
    if (streams[i].fd) {
      fds[count] = {streams[i].fd.get(), POLLIN, 0};
      which[count++] = i;
    }
  }
  if (child.pidfd() >= 0 && !ended) {
    fds[count] = {child.pidfd(), POLLIN, 0};
    which[count++] = -1;
  }
  const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  const int n = ::poll(fds, count, static_cast<int>(wait_ms));
  if (n < 0) return errno == EINTR ? 0 : errno;
  int read_error = 0;
  for (nfds_t k = 0; k < count; ++k) {
    if (which[k] < 0 || fds[k].revents == 0) continue;
    auto& s = streams[which[k]];
    if (!drain(s, read_error)) s.fd.reset();
  }
  return read_error;
}

// Reads both streams until the child has ended and closed them, its pipes have lingered
// long enough after its exit, or the time limit; the read error, 0 for none.
int collect(const Child& child, Stream (&streams)[2], const ChildRequest& request, bool& timed_out) {
  const auto deadline = Clock::now() + request.time_limit;
  std::optional<Clock::time_point> linger_until;
  for (;;) {
    const bool open = streams[0].fd || streams[1].fd;
    const bool ended = child.exited();
    if (ended && !open) return 0;
    if (ended && !linger_until) linger_until = Clock::now() + request.linger_after_exit;
    const auto now = Clock::now();
    if (now >= deadline) {
      timed_out = true;
      return 0;
    }
    if (linger_until && now >= *linger_until) return 0;
    auto until = linger_until ? std::min(deadline, *linger_until) : deadline;
    // Without a pidfd the exit is noticed by looking again every 50 ms.
    if (child.pidfd() < 0 || ended) until = std::min(until, now + std::chrono::milliseconds(50));
    if (const int read_error = poll_once(child, streams, ended, now, until); read_error != 0) return read_error;
  }
}

}  // namespace

Result<ChildOutcome> run_child(const ChildRequest& request) {
  auto out = open_pipe();
  if (!out) return fail(out.error());
  auto err = open_pipe();
  if (!err) return fail(err.error());

  SpawnActions actions;
  SpawnAttr attr;
  if (!actions.ok() || !attr.ok()) return fail(os_error_text(ENOMEM));
  if (const int rc = prepare_spawn(actions, attr, request, out->write.get(), err->write.get()); rc != 0) {
    return fail(os_error_text(rc));
  }
  auto pid = spawn(request, actions, attr);
  if (!pid) return fail(pid.error());
  Child child(*pid);
  out->write.reset();
  err->write.reset();

  ChildOutcome outcome;
  Stream streams[2] = {{std::move(out->read), &outcome.out, &outcome.out_truncated, request.capture_limit},
                       {std::move(err->read), &outcome.err, &outcome.err_truncated, request.capture_limit}};
  for (auto& s : streams) ::fcntl(s.fd.get(), F_SETFL, ::fcntl(s.fd.get(), F_GETFL) | O_NONBLOCK);

  int read_error = collect(child, streams, request, outcome.timed_out);
  // Whatever is still running in the group (the program past its limit, or a background
  // child holding the pipes) does not outlive the run.
  child.kill_group();
  for (auto& s : streams) {
    if (s.fd) drain(s, read_error);
  }
  auto code = child.reap();
  if (read_error != 0) return fail(os_error_text(read_error));
  if (!code) return fail(code.error());
  outcome.exit_code = *code;
  return outcome;
}

}  // namespace qm::mdgw
