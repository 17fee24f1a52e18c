// Running the probe script's program: argument vector, streams, limits, exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/data_dir.h"
#include "mdgw_probe/child_process.h"

namespace qm::mdgw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-child-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string script(const std::string& name, const std::string& body, bool executable = true) {
    const auto p = dir_ / name;
    // The temporary stream closes at the end of this statement. The text is then on file before
    // the script is run, and no open write descriptor makes the launch fail as "text file busy".
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), executable ? 0755 : 0644);
    return p.string();
  }
  ChildRequest request(std::string program, std::vector<std::string> args = {}) {
    ChildRequest r;
    r.program = std::move(program);
    r.args = std::move(args);
    r.working_dir = dir_.string();
    return r;
  }
  fs::path dir_;
};

TEST_F(ChildProcessTest, ArgumentsArriveVerbatimWithoutAShell) {
  // The script prints its working folder first, then each argument in brackets, so an empty
  // argument still shows as [] and a split one would show as two.
  const auto prog = script("echo-args", "pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  auto r = run_child(request(prog, {"-Symbol", "a b", "$(touch pwned)", "; ls", "*", ""}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out, dir_.string() + "\n[-Symbol]\n[a b]\n[$(touch pwned)]\n[; ls]\n[*]\n[]\n");
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(ChildProcessTest, OnlyTheStandardStreamsReachTheChild) {
  // A descriptor of ours without close-on-exec must not leak into the child.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  // The closing read prints got-input only if a line arrives on standard input, so the exact match
  // below also shows that the child gets none. A leaked descriptor would add a number to the list.
  const auto prog = script("fds", "ls /proc/self/fd | sort -n | tr '\\n' ' '; read line && echo got-input\n");
  auto r = run_child(request(prog));
  ::close(leaked);
  ASSERT_TRUE(r) << r.error();
  // 0 1 2, and the descriptor that ls itself opens to list the folder.
  EXPECT_EQ(r->out, "0 1 2 3 ");
}

TEST_F(ChildProcessTest, FloodOnBothStreamsIsDrainedAndCapped) {
  // Both writers run at once and each sends 3,000,000 bytes, far more than a pipe holds. If the
  // parent read one stream to its end first, or stopped reading at the limit, the script would
  // block in a write and never reach its exit.
  const auto prog = script("flood",
                           "head -c 3000000 /dev/zero | tr '\\0' e >&2 &\n"
                           "head -c 3000000 /dev/zero | tr '\\0' o\n"
                           "wait\necho tail >&2\n");
  auto req = request(prog);
  req.capture_limit = 1000000;
  auto r = run_child(req);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->out.size(), 1000000u);
  EXPECT_EQ(r->err.size(), 1000000u);
  EXPECT_TRUE(r->out_truncated);
  EXPECT_TRUE(r->err_truncated);
  EXPECT_EQ(r->out.find_first_not_of('o'), std::string::npos);
}

TEST_F(ChildProcessTest, ExitCodesAndSignals) {
  struct Case {
    std::string body;
    int code;
  };
  // Death by a signal comes back as the negated signal number, -9 for SIGKILL, which keeps it
  // apart from the exit codes 0 to 255.
  const Case cases[] = {
      {"exit 0\n", 0}, {"exit 3\n", 3}, {"exit 255\n", 255}, {"kill -9 $$\n", -SIGKILL}, {"kill -SEGV $$\n", -SIGSEGV}};
  for (const auto& c : cases) {
    auto r = run_child(request(script("code", c.body)));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, c.code) << c.body;
  }
}

TEST_F(ChildProcessTest, TimeLimitKillsTheWholeGroup) {
  const auto marker = dir_ / "grandchild-alive";
  // The background subshell would create the marker after 3 seconds. Killing only the shell would
  // leave it alive to do so.
  const auto prog = script("hang", "echo started\n(sleep 3; touch " + marker.string() + ") &\nsleep 30\n");
  auto req = request(prog);
  req.time_limit = 500ms;
  const auto started = std::chrono::steady_clock::now();
  auto r = run_child(req);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->out, "started\n");
  EXPECT_EQ(r->exit_code, -SIGKILL);
  // The run lasts about 0.5 s, so this wait ends about 4 s after the start, past the 3 s at which
  // a surviving subshell would have made the marker.
  std::this_thread::sleep_for(3500ms);
  EXPECT_FALSE(fs::exists(marker)) << "a process of the group outlived the run";
}

TEST_F(ChildProcessTest, BackgroundChildHoldingThePipesDoesNotHoldTheRun) {
  // The background sleep inherits both output pipes, so they don't reach end-of-file when the
  // shell exits. Waiting for that would take 30 seconds; linger_after_exit bounds the wait
  // instead, and the result still carries the shell's own exit code.
  const auto prog = script("bg", "sleep 30 &\necho done\nexit 4\n");
  auto req = request(prog);
  req.linger_after_exit = 300ms;
  const auto started = std::chrono::steady_clock::now();
  auto r = run_child(req);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->exit_code, 4);
  EXPECT_EQ(r->out, "done\n");
}

TEST_F(ChildProcessTest, LaunchFailuresCarryTheSystemText) {
  struct Case {
    std::string program, working_dir;
    int error;
  };
  const auto not_executable = script("plain", "exit 0\n", false);
  // Each row fails before the program starts: no execute permission, no such program, and a good
  // program with a missing working folder, which gives ENOENT as well.
  const Case cases[] = {
      {not_executable, dir_.string(), EACCES},
      {(dir_ / "missing").string(), dir_.string(), ENOENT},
      {script("ok", "exit 0\n"), (dir_ / "no-such-folder").string(), ENOENT},
  };
  for (const auto& c : cases) {
    auto req = request(c.program);
    req.working_dir = c.working_dir;
    auto r = run_child(req);
    // A failed launch must come back as an error, not as a result with some exit code.
    ASSERT_FALSE(r) << c.program;
    EXPECT_EQ(r.error(), os_error_text(c.error));
  }
}

}  // namespace
}  // namespace qm::mdgw
