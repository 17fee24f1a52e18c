#pragma once
// Runs one program from an argument vector (never through a shell), with standard input
// on /dev/null, both output streams captured at once, and a time limit after which the
// whole process group is killed. Blocking.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"

namespace qm::mdgw {

struct ChildRequest {
  std::string program;            // absolute path; not looked up on PATH
  std::vector<std::string> args;  // without argv[0]
  std::string working_dir;
  std::chrono::milliseconds time_limit{120000};
  // Bytes kept per stream; anything beyond is still read, so the child never blocks.
  std::size_t capture_limit = 4 * 1024 * 1024;
  // How long the pipes may stay open once the program itself has ended (a background
  // child holding them) before the group is killed.
  std::chrono::milliseconds linger_after_exit{2000};
};

struct ChildOutcome {
  int exit_code = 0;  // exit status, or minus the signal number
  std::string out;
  std::string err;
  bool timed_out = false;
  bool out_truncated = false;
  bool err_truncated = false;
};

// Error: the operating system's description of why it could not be started, read or
// waited for.
Result<ChildOutcome> run_child(const ChildRequest& request);

}  // namespace qm::mdgw
