// The headless runner, driven as the integration tests of every command drive it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/json_text.h"

namespace qm {
namespace {

struct Run {
  int status;
  std::string out;
};

Run run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

class InvokeRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-inv-XXXXXX";
    dir_ = mkdtemp(tmpl);
    env_ = "APPDATA=" + dir_ + " ";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_, env_;
};

TEST_F(InvokeRunner, LinesInAnswersOut) {
  const std::string input =
      R"({"id": 1, "cmd": "workspace_save", "args": {"layout": {"b": [1, 2.5], "a": "x"}}})" "\n"
      R"({"id": "two", "cmd": "workspace_load", "args": {}})" "\n"
      R"({"id": 3, "cmd": "oms_Health"})" "\n"
      "not json\n";
  const auto r = run("printf '%s' '" + input + "' | " + env_ + QM_INVOKE_PATH);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\"id\": 1, \"ok\": true, \"value\": null}\n"
            "{\"id\": \"two\", \"ok\": true, \"value\": {\"a\":\"x\",\"b\":[1,2.5]}}\n"
            "{\"id\": 3, \"ok\": false, \"error\": \"Command oms_Health not found\"}\n"
            "{\"id\": null, \"ok\": false, \"error\": \"invalid call line: "
            + parse_json("not json").error() + "\"}\n");
}

TEST_F(InvokeRunner, RefusesACallLineWithANul) {
  // printf turns \000 into the NUL byte itself.
  const auto r = run("printf '{\"id\": 1, \"cmd\": \"workspace_load\"}\\000junk\\n' | " + env_ + QM_INVOKE_PATH);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("\"ok\": true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("invalid call line: "), std::string::npos) << r.out;
}

TEST_F(InvokeRunner, OneShotFormUsesExitCodes) {
  auto ok = run(env_ + QM_INVOKE_PATH + " workspace_save '{\"layout\":[3]}'");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "null\n");
  ok = run(env_ + QM_INVOKE_PATH + " workspace_load");
  EXPECT_EQ(ok.out, "[3]\n");
  const auto bad = run(env_ + QM_INVOKE_PATH + " workspace_save 2>&1");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "invalid args `layout` for command `workspace_save`: command workspace_save missing required key "
            "layout\n");
}

}  // namespace
}  // namespace qm
