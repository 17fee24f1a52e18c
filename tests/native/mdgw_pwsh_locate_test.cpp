// Finding PowerShell 7 and the runtime engine folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mdgw_probe/pwsh_locate.h"

namespace qm::mdgw {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder to build its own tree in, so the search results do not depend on
// what is installed on the machine.
class PwshSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-pwsh-XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Creates the file with its parent folders and returns the path in the form the search reports.
  // The file gets no execute permission; the search looks only at presence.
  std::string file(const std::string& rel) {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    return p.string();
  }
  fs::path root_;
};

// A slash is added only where the folder does not end in one. An empty folder gives the bare name,
// and spaces are kept as part of the path.
TEST(PwshJoin, OneSlashBetween) {
  EXPECT_EQ(join_path("/opt/x", "pwsh"), "/opt/x/pwsh");
  EXPECT_EQ(join_path("/opt/x/", "pwsh"), "/opt/x/pwsh");
  EXPECT_EQ(join_path("", "pwsh"), "pwsh");
  EXPECT_EQ(join_path(" /a b ", "c"), " /a b /c");
}

TEST_F(PwshSearchTest, OrderOfPlaces) {
  const auto root = root_.string();
  PwshSearch s;
  s.program_files = root + "/pf";
  s.local_app_data = root + "/lad/";
  s.fixed_places = {root + "/opt/pwsh"};
  // Split at the colons this gives `bin1`, an empty entry, a relative one, `bin1` again and a
  // folder whose name ends in a space, which must not be trimmed.
  s.path = root + "/bin1::relative/bin:" + root + "/bin1:" + root + "/bin 2 ";
  EXPECT_EQ(pwsh_candidates(s), (std::vector<std::string>{
                                    root + "/pf/PowerShell/7/pwsh",
                                    root + "/lad/Microsoft/WindowsApps/pwsh",
                                    root + "/opt/pwsh",
                                    root + "/bin1/pwsh",  // the empty and relative entries are skipped
                                    root + "/bin1/pwsh",  // a repeated entry is tried again
                                    root + "/bin 2 /pwsh",
                                }));

  // The files are then created from the lowest priority to the highest, so each new one must
  // displace the result before it. The fixed place stays empty throughout and is passed over.
  EXPECT_EQ(find_pwsh_in(s), std::nullopt);
  const auto on_path = file("bin1/pwsh");
  EXPECT_EQ(find_pwsh_in(s), on_path);
  const auto local = file("lad/Microsoft/WindowsApps/pwsh");
  EXPECT_EQ(find_pwsh_in(s), local);
  const auto installed = file("pf/PowerShell/7/pwsh");
  EXPECT_EQ(find_pwsh_in(s), installed);
  fs::remove(installed);
  EXPECT_EQ(find_pwsh_in(s), local);  // removed between two runs: the next place wins
}

TEST_F(PwshSearchTest, UnsetAndRelativePlacesAreSkipped) {
  PwshSearch s;
  s.program_files = "";  // would be "PowerShell/7/pwsh" in the current folder
  // A relative folder would make the result depend on the current folder, so it is dropped just
  // like an empty one.
  s.local_app_data = "relative/dir";
  s.path = "";
  EXPECT_TRUE(pwsh_candidates(s).empty());
  s = {};
  // Both entries are relative, the dot included, so no candidate is left.
  s.path = ".:bin";
  EXPECT_TRUE(pwsh_candidates(s).empty());
}

TEST_F(PwshSearchTest, PresenceMeansAnExistingFileLinksFollowed) {
  // This makes `pwsh` itself a folder: the name exists but is not a file.
  fs::create_directories(root_ / "dir/pwsh");
  EXPECT_FALSE(is_present_file(root_ / "dir/pwsh"));
  const auto target = file("real/pwsh");
  fs::create_symlink(target, root_ / "link-ok");
  fs::create_symlink(root_ / "missing", root_ / "link-dangling");
  EXPECT_TRUE(is_present_file(root_ / "link-ok"));
  EXPECT_FALSE(is_present_file(root_ / "link-dangling"));
  EXPECT_FALSE(is_present_file(root_ / "nothing"));

  PwshSearch s;
  s.path = (root_ / "dir").string() + ":" + (root_ / "real").string();
  // The result is the path as searched, and it equals `target` because `real` is listed directly
  // and not through a link.
  EXPECT_EQ(find_pwsh_in(s), target);  // the folder named pwsh does not stop the search
}

TEST(RuntimeEngineDir, EnvironmentThenDefault) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string expected;
  };
  const std::string def = default_engine_dir();
  // The cases below compare against this value, so it is first checked to be an absolute path.
  ASSERT_TRUE(def.starts_with("/"));
  const Case cases[] = {
      {nullptr, def},
      {"", def},
      {" \t\n", def},
      {"  /srv/engine\n", "/srv/engine"},
      {"/srv/my engine", "/srv/my engine"},
      {"/does/not/exist", "/does/not/exist"},
      {"\xFF/bad", def},  // not UTF-8: as if unset
  };
  // White space is trimmed at the ends only, so `/srv/my engine` keeps its inner space. A folder
  // that does not exist is still returned as given, so the caller has to check for it.
  for (const auto& c : cases) {
    if (c.value) {
      setenv("BRAMWEL_RUNTIME_ENGINE", c.value, 1);
    } else {
      unsetenv("BRAMWEL_RUNTIME_ENGINE");
    }
    EXPECT_EQ(runtime_engine_dir(), c.expected) << (c.value ? c.value : "(unset)");
  }
  // The environment belongs to the whole test process, so the variable is cleared for the tests
  // that run after this one.
  unsetenv("BRAMWEL_RUNTIME_ENGINE");
}

}  // namespace
}  // namespace qm::mdgw
