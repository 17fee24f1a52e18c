/*
 * Runs commands by name, either inside the test process or through a child program, and returns
 * both kinds of result as an Answer. In-process calls go from Harness through a Dispatcher to a
 * reply channel that completes a promise. Out-of-process calls go from Invoker through the pipes
 * of a Child, one JSON line each way, matched by id. The saved-session file lies in a folder
 * private to the test, so a test can plant it before the client exists and read it back later.
 */
#pragma once
// Shared pieces of the OMS and HTTP tests: a private data folder, the command table
// driven through the Dispatcher, and quillmoor-invoke as a child process.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "composition/bridges.h"
#include "composition/commands.h"
#include "composition/services.h"
#include "oms/oms_client.h"
#include "pmex/pmex_client.h"

namespace qm::testing {

// Owns the folder: whatever lies in it is deleted with this object, so it has to outlive the users
// of its files.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable buffer and not a literal.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm-oms-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload is used because an exception leaving a destructor would end the test
    // program.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// No value means that the file could not be opened; an empty file gives an empty string, so the
// two stay distinguishable.
inline std::optional<std::string> read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  // The private folder starts empty, so the directories above the file have to be made first.
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so the text has left its buffer
  // before the function returns.
  std::ofstream(p, std::ios::binary) << text;
}

struct Answer {
  bool ok = false;
  std::string text;  // the value's JSON, or the rejection text
  // Only for a successful answer: a rejection text need not be JSON, and the parse is not checked.
  Json json() const { return *parse_json(text); }
};

class NullEvents final : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

// The OMS commands in-process, with the saved session in a private folder.
class Harness {
 public:
  explicit Harness(std::optional<std::string> saved_file = std::nullopt) {
    // The file is in place before the client is given its path, so even a read during creation
    // finds it.
    if (saved_file) write_text(auth_path(), *saved_file);
    auto oms = OmsClient::create(auth_path());
    EXPECT_TRUE(oms.has_value());
    oms_ = *oms;
    registry_.manage(oms_);
    registry_.manage(std::make_shared<SseBridge>());
    registry_.manage(std::make_shared<TradingWsBridge>());
    registry_.manage(std::make_shared<PmexMarketWsBridge>());
    dispatcher_ =
        std::make_unique<Dispatcher>(command_table(), CommandContext{registry_, std::make_shared<NullEvents>(), runtime_});
  }

  std::filesystem::path auth_path() const { return dir_.path() / "com.quillmoor.client" / "oms_auth.json"; }
  std::optional<std::string> saved() const { return read_text(auth_path()); }
  OmsClient& oms() { return *oms_; }

  // Starts a call; the future gives its answer.
  std::shared_future<Answer> start(const std::string& name, const Json& args) {
    // Shared, because the reply may come after start has returned, or after call has given up
    // waiting.
    auto promise = std::make_shared<std::promise<Answer>>();
    std::shared_future<Answer> fut = promise->get_future().share();
    auto channel = std::make_shared<HoldingReply>(promise);
    dispatcher_->handle(name, Payload{args, false}, Responder(channel));
    return fut;
  }

  Answer call(const std::string& name, const Json& args = Json::object()) {
    auto fut = start(name, args);
    // A command that does not answer becomes a failed Answer after 30 seconds instead of hanging
    // the test run.
    if (fut.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {false, "<no answer>"};
    return fut.get();
  }

 private:
  // Completes the promise once: a second resolve or reject would throw, as a promise takes only
  // one value.
  class HoldingReply final : public ReplyChannel {
   public:
    explicit HoldingReply(std::shared_ptr<std::promise<Answer>> p) : p_(std::move(p)) {}
    void resolve(std::string value) override { p_->set_value({true, std::move(value)}); }
    void reject(std::string text) override { p_->set_value({false, std::move(text)}); }

   private:
    std::shared_ptr<std::promise<Answer>> p_;
  };

  // Members are destroyed in reverse order: the dispatcher goes first and the folder last, after
  // the client that uses it.
  TempDir dir_;
  Registry registry_;
  Runtime runtime_;
  std::shared_ptr<OmsClient> oms_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

// A child process with its standard input and output on pipes.
class Child {
 public:
  // argv[0] must be a path, as execv does not search PATH. In env a value sets a variable and
  // nullopt removes it.
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the new program, which would otherwise
    // hold its own input open and not see it end. The copies made by dup2 lose the flag, so 0 and
    // 1 survive.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      // Done after the fork, so the test's own environment does not change.
      for (const auto& [k, v] : env) {
        if (v) {
          ::setenv(k.c_str(), v->c_str(), 1);
        } else {
          ::unsetenv(k.c_str());
        }
      }
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = ::fdopen(out[0], "r");
  }
  // Input is closed first, then the process is told to stop and waited for, so no zombie is left
  // behind.
  ~Child() {
    close_input();
    if (from_) std::fclose(from_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void send_line(const std::string& line) {
    const std::string l = line + "\n";
    (void)!::write(to_, l.data(), l.size());
  }
  void close_input() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }
  // Blocks until a line or the end of output. An empty line gives "", the end gives no value, and
  // a last line without a line feed is returned whole.
  std::optional<std::string> read_line() {
    if (!from_) return std::nullopt;
    char* line = nullptr;
    std::size_t cap = 0;
    const auto n = ::getline(&line, &cap, from_);
    std::optional<std::string> out;
    if (n > 0) out = std::string(line, static_cast<std::size_t>(n) - (line[n - 1] == '\n' ? 1 : 0));
    std::free(line);
    return out;
  }

 private:
  // These defaults make the destructor do nothing when the pipes could not be made.
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

// quillmoor-invoke with APPDATA in a private folder; one call at a time.
class Invoker {
 public:
  explicit Invoker(const std::filesystem::path& appdata, std::map<std::string, std::optional<std::string>> env = {})
      : child_(start(appdata, std::move(env))) {}

  Answer call(const std::string& name, const Json& args = Json::object()) {
    const int id = ++next_id_;
    child_.send_line(to_compact(Json{{"id", id}, {"cmd", name}, {"args", args}}));
    while (auto line = child_.read_line()) {
      auto parsed = parse_json(*line);
      // Lines that are not JSON, have no id or carry another id are skipped until the answer to
      // this call arrives.
      if (!parsed || !parsed->contains("id") || (*parsed)["id"] != id) continue;
      if ((*parsed)["ok"].get<bool>()) {
        // The value's own bytes, member order included.
        const auto at = line->find("\"value\": ");
        // The searched text is 9 characters long, and the closing brace is left off, hence 10: for
        // a line ending in "value": 5} exactly one character is returned. This relies on value
        // being the last member.
        return {true, line->substr(at + 9, line->size() - at - 10)};
      }
      return {false, (*parsed)["error"].get<std::string>()};
    }
    return {false, "<quillmoor-invoke ended>"};
  }

 private:
  static Child start(const std::filesystem::path& appdata, std::map<std::string, std::optional<std::string>> env) {
    env["APPDATA"] = appdata.string();
    for (const char* k : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY",
                          "no_proxy", "REQUEST_METHOD"}) {
      // Clears proxy settings of the machine that could divert local requests; try_emplace leaves
      // a value the test passed itself.
      env.try_emplace(k, std::nullopt);
    }
    // Built directly into child_ without a copy, so the destructor that stops the process runs
    // only once.
    return Child({QM_INVOKE_PATH}, env);
  }
  Child child_;
  int next_id_ = 0;
};

}  // namespace qm::testing
