/*
 * Builds a throwaway directory tree that stands in for a machine with PowerShell installed, and
 * deletes it when the object is destroyed. The constructor lays out the folders and copies in the
 * fake executable. A test then calls play() to write the scenario, hands over its location through
 * env() or export_env(), and after the run compares recorded() with expected_start(). Every path
 * is derived from root_, so the accessors need no other state.
 */
#pragma once
// A temporary machine layout for the relay diagnostic: a bin folder holding the fake
// pwsh (tests/fixtures/diag/pwsh), an engine folder holding scripts/tgw-uat-client.ps1,
// and the scenario the fake plays.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qm::fakes {

class FakePwsh {
 public:
  FakePwsh() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qm-fake-pwsh-XXXXXX";
    root_ = mkdtemp(tmpl);
    namespace fs = std::filesystem;
    fs::create_directories(bin());
    fs::create_directories(scenario_dir());
    fs::create_directories(engine() / "scripts");
    // Found relative to this header: two parent_path() calls lead from
    // tests/fakes/fake_diag_pwsh.h to tests, then down into fixtures/diag/pwsh.
    const fs::path fixture = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "diag" / "pwsh";
    // Needs the bin folder created above; copy_file throws when the fixture is missing, so
    // construction fails early.
    fs::copy_file(fixture, pwsh());
    ::chmod(pwsh().c_str(), 0755);
    std::ofstream(script()) << "# probe script stand-in\n";
  }
  ~FakePwsh() { std::filesystem::remove_all(root_); }
  FakePwsh(const FakePwsh&) = delete;
  FakePwsh& operator=(const FakePwsh&) = delete;

  std::filesystem::path root() const { return root_; }
  std::filesystem::path bin() const { return root_ / "bin"; }
  std::filesystem::path pwsh() const { return bin() / "pwsh"; }
  std::filesystem::path engine() const { return root_ / "engine"; }
  std::filesystem::path script() const { return engine() / "scripts" / "tgw-uat-client.ps1"; }
  std::filesystem::path scenario_dir() const { return root_ / "scenario"; }
  std::filesystem::path record_file() const { return root_ / "record.txt"; }

  void play(const std::string& out, const std::string& err, int exit_code) const {
    // Each temporary stream closes at the end of its statement, and opening truncates, so a second
    // play() fully replaces the first.
    std::ofstream(scenario_dir() / "stdout", std::ios::binary) << out;
    std::ofstream(scenario_dir() / "stderr", std::ios::binary) << err;
    std::ofstream(scenario_dir() / "exit") << exit_code;
  }

  // The two variables the fake reads.
  std::vector<std::string> env() const {
    return {"FAKE_PWSH_SCENARIO=" + scenario_dir().string(), "FAKE_PWSH_RECORD=" + record_file().string()};
  }
  void export_env() const {
    // The last argument overwrites an existing value, so the latest export wins for the whole
    // process.
    setenv("FAKE_PWSH_SCENARIO", scenario_dir().c_str(), 1);
    setenv("FAKE_PWSH_RECORD", record_file().c_str(), 1);
  }

  // The record file's existence is the only sign of a start, so call forget_start() before
  // checking a second run.
  bool started() const { return std::filesystem::exists(record_file()); }
  void forget_start() const { std::filesystem::remove(record_file()); }
  // "cwd=..." then "arg=..." lines, as the fake wrote them.
  std::vector<std::string> recorded() const {
    // A missing file yields an empty list, not an error.
    std::ifstream in(record_file());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // What a run for this symbol must have recorded.
  std::vector<std::string> expected_start(const std::string& symbol) const {
    return {"cwd=" + engine().string(), "arg=-NoProfile", "arg=-OutputFormat", "arg=Text",    "arg=-File",
            "arg=" + script().string(), "arg=-Action",    "arg=Mdgw",          "arg=-Symbol", "arg=" + symbol};
  }

 private:
  std::filesystem::path root_;
};

}  // namespace qm::fakes
