/*
 * Runs saving, loading and clearing of the workspace layout against a real file, and checks where
 * the data folder is looked up. The fixture gives each of its tests an empty temporary folder and
 * points APPDATA at it, so the functions under test and the helpers that read or plant raw bytes
 * meet at the same path. Loading turns damage into null, while saving and clearing return an error
 * text. The size tests rest on two measures of one layout: its compact form and the indented form
 * that goes to disk.
 */
#include "workspace/workspace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/data_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The environment belongs to the whole process, so APPDATA is set before each test and removed
// after it, together with the folder.
class WorkspaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qm-ws-XXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("APPDATA", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("APPDATA");
    fs::remove_all(root_);
  }
  fs::path file() const { return root_ / "com.quillmoor.client" / "workspace_layout.json"; }
  // Plants bytes without going through workspace_save, replacing what was there. The temporary
  // stream closes at the end of the statement, so the content is written out before the next load.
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
  // Keys come out sorted at each level, empty containers stay on one line, and 1e3 is kept as a
  // floating-point number, hence 1000.0.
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

// A stored null and an unreadable file give the same result, so a caller cannot tell them apart.
// The two cases with a NUL pass their length, as a plain literal would end at the NUL and look
// well formed.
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
  // One reader serves the whole sequence, so a result remembered from an earlier step would show
  // up as a wrong answer in a later one.
  WorkspaceReader reader;
  EXPECT_EQ(reader.load_text(), "null");  // no file
  const std::pair<std::string, std::string> steps[] = {
      {"{\n  \"a\": 1\n}", R"({"a":1})"},           {"{\n  \"a\": 1\n}", R"({"a":1})"},  // unchanged
      {"{\n  \"a\": 2\n}", R"({"a":2})"},                                                // same size, other bytes
      {"{\"b\": 1, \"a\": 2}", R"({"a":2,"b":1})"}, {"{\n  \"a\": }", "null"},          {"{\n  \"a\": 1\n}", R"({"a":1})"},
  };
  for (const auto& [content, want] : steps) {
    put(content);
    EXPECT_EQ(reader.load_text(), want) << content;
  }
  ASSERT_TRUE(workspace_clear());
  EXPECT_EQ(reader.load_text(), "null");
}

TEST_F(WorkspaceFileTest, ClearRemovesOnlyTheFile) {
  // Clearing is idempotent: an absent file counts as success, both before the first save and after
  // a clear.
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
  // The child keeps the folder from being empty, so a call that also removes empty folders fails
  // too. Only the shape of the error is checked below, not its number.
  fs::create_directories(file() / "child");
  const auto cleared = workspace_clear();
  ASSERT_FALSE(cleared);
  EXPECT_TRUE(cleared.error().ends_with(")")) << cleared.error();
  EXPECT_NE(cleared.error().find(" (os error "), std::string::npos);
}

TEST_F(WorkspaceFileTest, AFolderThatWasThereBeforeBecomesTheUsersAlone) {
  // 0500 denies even the owner writing, so for an ordinary user the folder's mode has to be
  // changed before a file can be created in it.
  for (const mode_t before : {0755u, 0777u, 0750u, 0500u}) {
    fs::create_directories(file().parent_path());
    ASSERT_EQ(chmod(file().parent_path().c_str(), before), 0);
    // An unusual mode, so that any change made to the parent folder would be noticed.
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

// Arrays nested `depth` deep around `zeros` zeros.
Json nested_zeros(int depth, int zeros) {
  Json value = Json::array();
  for (int i = 0; i < zeros; ++i) value.push_back(0);
  for (int i = 1; i < depth; ++i) value = Json::array({value});
  return value;
}

// A workspace whose docking layout splits `splits` times, each split inside the last.
Json split_workspace(int splits) {
  const auto group = [](const std::string& id, const std::string& panel) {
    return Json{{"id", id}, {"views", {panel}}, {"activeView", panel}};
  };
  // The first leaf has group id 1, which activeGroup names below; later groups start at i + 2 to
  // keep the ids distinct.
  Json node = {{"type", "leaf"}, {"size", 300}, {"data", group("1", "market-watch")}};
  Json panels = Json::object();
  for (int i = 0; i < splits; ++i) {
    const std::string id = "panel-" + std::to_string(i);
    panels[id] = {{"id", id}, {"contentComponent", id}, {"title", "Panel"}, {"params", Json::object()}};
    const Json leaf = {{"type", "leaf"}, {"size", 200}, {"data", group(std::to_string(i + 2), id)}};
    // The old node becomes the second child of the new branch, so every split adds an object and
    // an array to the nesting.
    node = {{"type", "branch"}, {"size", 400}, {"data", {leaf, node}}};
  }
  return {{"version", 1},
          {"layout",
           {{"grid", {{"root", node}, {"width", 1600}, {"height", 1000}, {"orientation", "HORIZONTAL"}}},
            {"panels", panels},
            {"activeGroup", "1"}}},
          {"openPanels", Json::array()},
          {"closedPanels", Json::array()},
          {"activePanel", nullptr},
          {"updatedAt", "2026-01-02T03:04:05.678Z"}};
}

// Size is counted on the compact form: 4194303 letters plus two quotes make 4194305 bytes, one too
// many. The nested case is 2199 bytes compact, 1999 for zeros and commas and 200 for brackets, but
// each zero is indented by 200 spaces, which brings the file to 223198.
TEST_F(WorkspaceFileTest, OversizedOrDeeplyNestedLayoutsAreRefusedAndTheFileKept) {
  const auto before = *parse_json(R"({"kept": [1, 2]})");
  ASSERT_TRUE(workspace_save(before));
  const std::string kept = bytes();
  const std::pair<Json, std::string> refused[] = {
      {Json(std::string((4u << 20) - 1, 'x')), "the workspace layout is too large to save: 4194305 bytes, at most 4194304"},
      {Json::array({std::string(3u << 20, 'x'), std::string(1u << 20, 'y')}),
       "the workspace layout is too large to save: 4194311 bytes, at most 4194304"},
      // 2,000 bytes of zeros a hundred levels down would be a file a hundred times as large.
      {nested_zeros(100, 1000),
       "the workspace layout nests too deeply to save: its file would be 223198 bytes for 2199 bytes of layout"},
  };
  for (const auto& [layout, text] : refused) {
    const auto saved = workspace_save(layout);
    ASSERT_FALSE(saved) << text;
    EXPECT_EQ(saved.error(), text);
    // A refusal must leave the earlier file untouched, byte for byte.
    EXPECT_EQ(bytes(), kept);
  }
}

TEST_F(WorkspaceFileTest, LayoutsUpToTheLimitsAreSavedInFull) {
  const Json accepted[] = {
      Json(std::string((4u << 20) - 2, 'x')),  // exactly the size limit
      split_workspace(29),                     // every panel split off inside the last one
      nested_zeros(100, 100),                  // deep but small
      nested_zeros(128, 1),
  };
  for (const auto& layout : accepted) {
    ASSERT_TRUE(workspace_save(layout));
    const std::string written = bytes();
    EXPECT_EQ(written, to_pretty(layout));
    // The indented file may take 64 KiB or 16 times the compact size, whichever is more.
    // nested_zeros(100, 100) needs that floor: 399 bytes compact would allow 6384, yet its file
    // takes 40498.
    EXPECT_LE(written.size(), std::max<std::size_t>(64u << 10, 16 * to_compact(layout).size()));
    EXPECT_EQ(workspace_load(), layout);
  }
}

// Each step removes the variable that decided the one before: XDG_DATA_HOME, then HOME with
// .local/share, then the current folder. It stands outside the fixture because APPDATA must be
// unset at the start.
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
