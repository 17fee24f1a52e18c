// The headless runner, driven as the integration tests of every command drive it.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/json_text.h"

namespace qm {
namespace {

// The end of one shell command. `status` is the exit code, or -1 when the shell did not exit
// normally, so a death by signal cannot pass for exit code 0.
struct Run {
  int status;
  std::string out;
};

// popen hands the text to a shell, which is why callers can use pipes, quotes and an environment
// prefix. In a pipeline the status is that of the last command, so the runner stands last. Only
// standard output is captured unless the command redirects more into it.
Run run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Closed only after fread has reached the end, since a child still writing could be stuck on a
  // full pipe or cut off by its closing.
  const int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// Gives each test a new data folder and removes it afterwards. Within one test all runs share the
// folder, so what one process saves the next can load.
class InvokeRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-inv-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The trailing space lets this stand directly before the program path. A shell applies such a
    // prefix to one command only, so in a pipeline it goes after the `|`, next to the runner.
    env_ = "APPDATA=" + dir_ + " ";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_, env_;
};

TEST_F(InvokeRunner, LinesInAnswersOut) {
  // The layout is sent with `b` before `a` and comes back with `a` first. The third call has no
  // `args` at all, and the fourth line has no id to echo, so its answer carries null.
  const std::string input = R"({"id": 1, "cmd": "workspace_save", "args": {"layout": {"b": [1, 2.5], "a": "x"}}})"
                            "\n"
                            R"({"id": "two", "cmd": "workspace_load", "args": {}})"
                            "\n"
                            R"({"id": 3, "cmd": "oms_Health"})"
                            "\n"
                            "not json\n";
  // The input stands in single quotes and goes through `%s`, so neither the shell nor printf
  // changes its bytes. This holds only while the input has no single quote.
  const auto r = run("printf '%s' '" + input + "' | " + env_ + QM_INVOKE_PATH);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\"id\": 1, \"ok\": true, \"value\": null}\n"
            "{\"id\": \"two\", \"ok\": true, \"value\": {\"a\":\"x\",\"b\":[1,2.5]}}\n"
            "{\"id\": 3, \"ok\": false, \"error\": \"Command oms_Health not found\"}\n"
            "{\"id\": null, \"ok\": false, \"error\": \"invalid call line: " +
                parse_json("not json").error() + "\"}\n");
}

TEST_F(InvokeRunner, RefusesACallLineWithANul) {
  // printf turns \000 into the NUL byte itself.
  const auto r = run("printf '{\"id\": 1, \"cmd\": \"workspace_load\"}\\000junk\\n' | " + env_ + QM_INVOKE_PATH);
  EXPECT_EQ(r.status, 0);
  // The text before the NUL would be a valid call on its own, so a reader that stopped at the NUL
  // would answer it with ok true.
  EXPECT_EQ(r.out.find("\"ok\": true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("invalid call line: "), std::string::npos) << r.out;
}

// Reads standard output up to and including the next line feed; empty after 10 s.
std::string read_line(int fd, std::string& buffered) {
  for (;;) {
    // The buffer is searched before the pipe is read, because one read can bring several answers.
    // Waiting first would stall on a line that has already arrived.
    if (const auto nl = buffered.find('\n'); nl != std::string::npos) {
      std::string line = buffered.substr(0, nl + 1);
      buffered.erase(0, nl + 1);
      return line;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return {};
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return {};
    buffered.append(buf, static_cast<std::size_t>(n));
  }
}

// popen opens a pipe in one direction only, and this test must write and read by turns, so it
// makes two pipes and spawns the runner itself.
TEST_F(InvokeRunner, AnswersCompleteLinesWhileTheNextIsStillArriving) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child must not hold the write end of its own input, or it would never see the end of input
  // after the test closes its copy.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string appdata = "APPDATA=" + dir_;
  char* argv[] = {const_cast<char*>(QM_INVOKE_PATH), nullptr};
  // This is the child's whole environment: nothing is inherited from the test process.
  char* envp[] = {const_cast<char*>(appdata.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, QM_INVOKE_PATH, &actions, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  const auto send = [&](std::string_view text) {
    ASSERT_EQ(::write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  std::string buffered;
  // Two whole calls and the start of a third in one write: the first two are answered
  // without waiting for the rest of the third.
  send("{\"id\": 1, \"cmd\": \"workspace_load\"}\n{\"id\": 2, \"cmd\": \"workspace_clear\"}\n{\"id\": 3, \"cmd\": \"work");
  // Nothing has been saved in the new folder, so loading gives null, not an error.
  EXPECT_EQ(read_line(out[0], buffered), "{\"id\": 1, \"ok\": true, \"value\": null}\n");
  EXPECT_EQ(read_line(out[0], buffered), "{\"id\": 2, \"ok\": true, \"value\": null}\n");
  // A last line without a line feed is still a call.
  send("space_load\"}");
  ::close(in[1]);
  EXPECT_EQ(read_line(out[0], buffered), "{\"id\": 3, \"ok\": true, \"value\": null}\n");
  // Closing the input ends the runner, and the test gave up its own copy of the output's write end
  // after the spawn, so the read meets end of file and no further answer.
  EXPECT_EQ(read_line(out[0], buffered), "");
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(InvokeRunner, OneShotFormUsesExitCodes) {
  // One process saves and a second loads, so `[3]` can only have come through the data folder.
  // This form prints the bare value without the id and ok wrapper.
  auto ok = run(env_ + QM_INVOKE_PATH + " workspace_save '{\"layout\":[3]}'");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "null\n");
  ok = run(env_ + QM_INVOKE_PATH + " workspace_load");
  EXPECT_EQ(ok.out, "[3]\n");
  // The redirection brings standard error into the captured text, so the message is compared
  // wherever it is printed.
  const auto bad = run(env_ + QM_INVOKE_PATH + " workspace_save 2>&1");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "invalid args `layout` for command `workspace_save`: command workspace_save missing required key "
            "layout\n");
}

}  // namespace
}  // namespace qm
