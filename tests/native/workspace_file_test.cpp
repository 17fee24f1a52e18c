#include "lib/workspace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lib/data_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class WorkspaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-ws-XXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("APPDATA", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("APPDATA");
    fs::remove_all(root_);
  }
  fs::path file() const { return root_ / "com.quillmoor.client" / "workspace_layout.json"; }
  void put(const std::string& bytes) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << bytes;
  }
  std::string bytes() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_;
};

TEST_F(WorkspaceFileTest, SaveWritesSortedPrettyBytesAndLoadsThemBack) {
  const auto layout = *parse_json(R"({"b": 1, "a": [true, null], "c": {"z": "é\n", "y": {}, "x": [], "w": 1e3}})");
  ASSERT_TRUE(workspace_save(layout));
  EXPECT_EQ(bytes(),
            "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"b\": 1,\n  \"c\": {\n    \"w\": 1000.0,\n    \"x\": [],\n"
            "    \"y\": {},\n    \"z\": \"\xC3\xA9\\n\"\n  }\n}");
  EXPECT_EQ(workspace_load(), layout);
  EXPECT_EQ(workspace_load_text(), to_compact(layout));
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(file().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(WorkspaceFileTest, DamagedOrAbsentFilesLoadAsNull) {
  EXPECT_EQ(workspace_load(), nullptr);  // no file
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"only null", "null"},
      {"malformed", "{\"a\": }"},
      {"truncated", "{\n  \"a\": [\n    1,"},
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"two values", "{} {}"},
      {"not UTF-8", "\"\xC3\x28\""},
      {"junk after a NUL", std::string("{\"layout\":\"x\"}\0junk", 19)},
      {"NUL at the end", std::string("{}\0", 3)},
  };
  for (const auto& [name, content] : cases) {
    put(content);
    EXPECT_EQ(workspace_load(), nullptr) << name;
  }
  put(" \n[1, 2]\t\r\n");
  EXPECT_EQ(workspace_load(), *parse_json("[1,2]"));  // any value, white space around it
  // A file written by hand comes back in the writer's form.
  put("{\"b\": 2.50, \"a\": \"\\u0041\", \"c\": 1e3}\n");
  EXPECT_EQ(workspace_load_text(), R"({"a":"A","b":2.5,"c":1000.0})");
  put("{\"a\": }");
  EXPECT_EQ(workspace_load_text(), "null");
}

TEST_F(WorkspaceFileTest, ReaderFollowsEveryChangeOfTheFile) {
  WorkspaceReader reader;
  EXPECT_EQ(reader.load_text(), "null");  // no file
  const std::pair<std::string, std::string> steps[] = {
      {"{\n  \"a\": 1\n}", R"({"a":1})"},
      {"{\n  \"a\": 1\n}", R"({"a":1})"},   // unchanged
      {"{\n  \"a\": 2\n}", R"({"a":2})"},   // same size, other bytes
      {"{\"b\": 1, \"a\": 2}", R"({"a":2,"b":1})"},
      {"{\n  \"a\": }", "null"},
      {"{\n  \"a\": 1\n}", R"({"a":1})"},
  };
  for (const auto& [content, want] : steps) {
    put(content);
    EXPECT_EQ(reader.load_text(), want) << content;
  }
  ASSERT_TRUE(workspace_clear());
  EXPECT_EQ(reader.load_text(), "null");
}

TEST_F(WorkspaceFileTest, ClearRemovesOnlyTheFile) {
  EXPECT_TRUE(workspace_clear());  // nothing to clear
  ASSERT_TRUE(workspace_save(Json::object()));
  EXPECT_EQ(bytes(), "{}");
  ASSERT_TRUE(workspace_clear());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::is_directory(file().parent_path()));
  EXPECT_TRUE(workspace_clear());
}

TEST_F(WorkspaceFileTest, FailuresCarryTheSystemText) {
  // A regular file where the folder should be: the folder cannot be created.
  setenv("APPDATA", (root_ / "blocker").c_str(), 1);
  std::ofstream(root_ / "blocker") << "x";
  const auto saved = workspace_save(Json::object());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Not a directory (os error 20)");

  // A folder where the file should be: it cannot be deleted as a file.
  setenv("APPDATA", root_.c_str(), 1);
  fs::create_directories(file());
  fs::create_directories(file() / "child");
  const auto cleared = workspace_clear();
  ASSERT_FALSE(cleared);
  EXPECT_TRUE(cleared.error().ends_with(")")) << cleared.error();
  EXPECT_NE(cleared.error().find(" (os error "), std::string::npos);
}

TEST_F(WorkspaceFileTest, AFolderThatWasThereBeforeBecomesTheUsersAlone) {
  for (const mode_t before : {0755u, 0777u, 0750u, 0500u}) {
    fs::create_directories(file().parent_path());
    ASSERT_EQ(chmod(file().parent_path().c_str(), before), 0);
    ASSERT_EQ(chmod(root_.c_str(), 0751), 0);
    ASSERT_TRUE(workspace_save(Json::object())) << std::oct << before;
    struct stat st {};
    ASSERT_EQ(stat(file().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << before;
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << before;
    // The folders above it are not the program's.
    ASSERT_EQ(stat(root_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u) << std::oct << before;
    fs::remove_all(file().parent_path());
  }
}

TEST(ClientDataDir, FallsBackWhenAppDataIsUnset) {
  const char* home = std::getenv("HOME");
  unsetenv("APPDATA");
  setenv("XDG_DATA_HOME", "/tmp/qm-xdg", 1);
  EXPECT_EQ(client_data_dir(), fs::path("/tmp/qm-xdg/com.quillmoor.client"));
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/tmp/qm-home", 1);
  EXPECT_EQ(client_data_dir(), fs::path("/tmp/qm-home/.local/share/com.quillmoor.client"));
  unsetenv("HOME");
  EXPECT_EQ(client_data_dir(), fs::path("./com.quillmoor.client"));
  setenv("APPDATA", "/tmp/qm-app", 1);
  EXPECT_EQ(client_data_dir(), fs::path("/tmp/qm-app/com.quillmoor.client"));
  unsetenv("APPDATA");
  if (home) setenv("HOME", home, 1);
}

}  // namespace
}  // namespace qm
