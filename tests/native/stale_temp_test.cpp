// Temporary files of a save that a killed process never finished are removed at start-up
// and when the session is cleared; those of a save still being written are kept.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include "oms_test_support.h"

extern char** environ;

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool has_temp(const fs::path& dir) {
  for (const auto& n : names_in(dir)) {
    if (n.ends_with(".tmp") && n.starts_with(".workspace_layout.json.")) return true;
  }
  return false;
}

TEST(StaleTempFiles, StartUpAndClearingRemoveOnlyAbandonedOnes) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "com.quillmoor.client";
  const auto plant = [&](const std::string& name) { testing::write_text(folder / name, R"({"cookies":{"csrf":"t"}})"); };
  plant(".oms_auth.json.1234.tmp");
  plant(".workspace_layout.json.99.tmp");
  for (const char* kept : {"notes.tmp", ".oms_auth.json.tmp", ".oms_auth.json.x1.tmp", ".hidden"}) plant(kept);
  // A save in progress in another process holds its lock.
  plant(".oms_auth.json.777.tmp");
  const int writer = ::open((folder / ".oms_auth.json.777.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);

  const std::vector<std::string> left = {".hidden", ".oms_auth.json.777.tmp", ".oms_auth.json.tmp", ".oms_auth.json.x1.tmp",
                                         "notes.tmp"};
  auto oms = OmsClient::create(folder / "oms_auth.json").value();
  EXPECT_EQ(names_in(folder), left);

  plant(".oms_auth.json.55.tmp");
  oms->clear_session();
  EXPECT_EQ(names_in(folder), left);

  // Once its writer is gone, the held one is abandoned too.
  ::close(writer);
  oms->clear_session();
  const auto after = names_in(folder);
  EXPECT_EQ(std::count(after.begin(), after.end(), ".oms_auth.json.777.tmp"), 0);
}

TEST(StaleTempFiles, KilledMidSaveLeavesNothingAfterTheNextStart) {
  // The feeding thread writes on after the kill.
  struct IgnorePipe {
    void (*before)(int) = std::signal(SIGPIPE, SIG_IGN);
    ~IgnorePipe() { std::signal(SIGPIPE, before); }
  } ignore_pipe;
  testing::TempDir dir;
  const fs::path folder = dir.path() / "com.quillmoor.client";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("APPDATA=")) env.emplace_back(*e);
  }
  env.push_back("APPDATA=" + dir.path().string());
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  // About the largest layout a save takes, so each write lasts long enough to be caught.
  const std::string big((4u << 20) - 64, 'x');
  const std::string save = to_compact(Json{{"cmd", "workspace_save"}, {"args", {{"layout", {{"layout", big}}}}}}) + "\n";
  bool left_behind = false;
  for (int attempt = 0; attempt < 10 && !left_behind; ++attempt) {
    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(QM_INVOKE_PATH), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, QM_INVOKE_PATH, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    std::thread feed([fd = in[1], &save] {
      for (int i = 0; i < 50; ++i) {
        if (::write(fd, save.data(), save.size()) != static_cast<ssize_t>(save.size())) break;
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!has_temp(folder) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(in[1]);
    feed.join();
    left_behind = has_temp(folder);
  }
  ASSERT_TRUE(left_behind) << "no kill landed mid-save";

  testing::Invoker next(dir.path());
  const auto loaded = next.call("workspace_load");
  ASSERT_TRUE(loaded.ok);
  EXPECT_FALSE(has_temp(folder));
  // The layout is the last whole save, or none at all.
  if (loaded.text != "null") {
    EXPECT_EQ(parse_json(loaded.text).value()["layout"], big);
  }
}

}  // namespace
}  // namespace qm
