// qm-bench-http: request throughput of the HTTP layer beside a bare libcurl loop with
// the same TLS options, against one local fake server, over http and https; and, for
// http, the whole oms_request command through the headless runner.
//
//   qm-bench-http INVOKE_PATH [REQUESTS] [OTHER_INVOKE_PATH]
//
// An other runner (an earlier build, say) is measured in the same run, beside the first.
// The transport rows have a second floor: the same bare loop with a share handle, as
// ours has, so the table tells what sharing costs libcurl itself from what our layer adds.
// Every row is measured QM_BENCH_ROUNDS times (default 5), ours and the floors taking
// turns (who goes first moves on each round), and shows the medians, the median of the
// rounds' ratios and their spread: one sample on a shared machine says little.
//
// Loopback only: every server is started here on 127.0.0.1 and stopped again.
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/http_server.h"
#include "net/http_client.h"
#include "net/tls_roots.h"

namespace {

using Clock = std::chrono::steady_clock;
using qm::fakes::HttpServer;
using qm::fakes::Reply;

const char* kPath = "/api/v1/accounts";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Milliseconds per request with `threads` loops running side by side.
double per_request(int requests, int threads, const std::function<std::function<bool()>()>& make_loop) {
  std::vector<std::function<bool()>> loops;
  for (int t = 0; t < threads; ++t) loops.push_back(make_loop());
  // One warm-up request each opens the connections.
  for (auto& l : loops) l();
  std::atomic<int> failures{0};
  const auto start = Clock::now();
  std::vector<std::thread> running;
  for (auto& l : loops) {
    running.emplace_back([&, per = requests / threads] {
      for (int i = 0; i < per; ++i) {
        if (!l()) ++failures;
      }
    });
  }
  for (auto& r : running) r.join();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (failures) std::fprintf(stderr, "  %d requests failed\n", failures.load());
  return ms / requests;
}

std::function<std::function<bool()>()> ours(std::shared_ptr<qm::net::Client> client, std::string url) {
  return [client, url] {
    return [client, url] {
      qm::net::Request req;
      req.url = url;
      req.headers = {{"X-Requested-With", "lorivant-oms"}, {"Cookie", "bramwel_session=s1"}};
      auto res = client->send(req);
      return res && res->status == 200;
    };
  };
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// What a plain libcurl program shares between threads when it shares what ours does
// (connections, resolved names, TLS sessions), each kind under a mutex of its own.
class BareShare {
 public:
  BareShare() {
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &BareShare::lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &BareShare::unlock);
    curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
    for (const auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
      curl_share_setopt(handle_, CURLSHOPT_SHARE, data);
    }
  }
  ~BareShare() { curl_share_cleanup(handle_); }
  BareShare(const BareShare&) = delete;
  BareShare& operator=(const BareShare&) = delete;
  CURLSH* handle() const { return handle_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<BareShare*>(user)->locks_[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<BareShare*>(user)->locks_[data].unlock(); }
  CURLSH* handle_ = curl_share_init();
  std::mutex locks_[CURL_LOCK_DATA_LAST];
};

// One easy handle per loop, set up once, the way a plain libcurl program runs; with a
// share, its connections go into the share's one cache instead of the handle's own. The
// roots come from a file: libcurl copies a CA blob into every request's connection
// settings (some 200 KB a request), which no program that cares about speed would pay.
std::function<std::function<bool()>()> bare(std::string url, std::string roots_file, std::shared_ptr<BareShare> share = nullptr) {
  return [url, roots_file, share] {
    struct Easy {
      CURL* h = curl_easy_init();
      curl_slist* headers = nullptr;
      std::shared_ptr<BareShare> share;  // outlives the handle
      ~Easy() {
        curl_easy_cleanup(h);
        curl_slist_free_all(headers);
      }
    };
    auto easy = std::make_shared<Easy>();
    easy->share = share;
    CURL* h = easy->h;
    if (share) {
      curl_easy_setopt(h, CURLOPT_SHARE, share->handle());
      // Else the cache keeps 4 idle connections, closing one at every turn with 8 threads.
      curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 32L);
    }
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CAINFO, roots_file.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    easy->headers = curl_slist_append(easy->headers, "X-Requested-With: lorivant-oms");
    easy->headers = curl_slist_append(easy->headers, "Cookie: bramwel_session=s1");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy->headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    return [easy] {
      long status = 0;
      return curl_easy_perform(easy->h) == CURLE_OK && curl_easy_getinfo(easy->h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
             status == 200;
    };
  };
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Ours and each floor, measured in turns `rounds` times; who goes first moves on by one
// every round, so a slow spell of the machine falls on each of them alike.
struct Row {
  std::vector<double> ms;     // median per measurement, ours first
  std::vector<double> ratio;  // median per floor of the rounds' ours / floor
  std::vector<double> low, high;
};

Row measure_row(int rounds, const std::vector<std::function<double()>>& runs) {
  const std::size_t n = runs.size();
  std::vector<std::vector<double>> ms(n);
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(r)) % n;
      ms[i].push_back(runs[i]());
    }
  }
  Row row;
  for (const auto& m : ms) row.ms.push_back(median(m));
  for (std::size_t f = 1; f < n; ++f) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) ratios.push_back(ms[0][r] / ms[f][r]);
    row.ratio.push_back(median(ratios));
    row.low.push_back(*std::min_element(ratios.begin(), ratios.end()));
    row.high.push_back(*std::max_element(ratios.begin(), ratios.end()));
  }
  return row;
}

void print_row(const char* scheme, int in_flight, const Row& row, const std::string& note = {}) {
  std::printf("%-6s %-9d %11.4f %11.4f %6.2fx %5.2f-%-5.2f", scheme, in_flight, row.ms[0], row.ms[1], row.ratio[0], row.low[0],
              row.high[0]);
  if (row.ms.size() > 2) {
    std::printf(" %11.4f %6.2fx %5.2f-%-5.2f", row.ms[2], row.ratio[1], row.low[1], row.high[1]);
  } else {
    std::printf(" %11s %7s %11s", "", "", "");
  }
  std::printf("%s\n", note.c_str());
  std::fflush(stdout);
}

// oms_request through the headless runner: `in_flight` calls outstanding at a time.
double invoke_per_request(const std::string& invoke, const std::string& base, int requests, int in_flight,
                          const std::string& data_dir) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    setenv("APPDATA", data_dir.c_str(), 1);
    execl(invoke.c_str(), invoke.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  FILE* in = fdopen(to_child[1], "w");
  FILE* out = fdopen(from_child[0], "r");
  const std::string call =
      R"(", "cmd": "oms_request", "args": {"serverUrl": ")" + base + R"(", "method": "GET", "path": ")" + kPath + "\"}}\n";
  int sent = 0, answered = 0;
  const auto send_one = [&] {
    std::fputs(("{\"id\": \"" + std::to_string(sent++) + call).c_str(), in);
    std::fflush(in);
  };
  char* line = nullptr;
  size_t cap = 0;
  send_one();  // warm-up: binds the server URL and opens the connection
  getline(&line, &cap, out);
  sent = 0;
  const auto start = Clock::now();
  while (sent < in_flight && sent < requests) send_one();
  int failures = 0;
  while (answered < requests && getline(&line, &cap, out) > 0) {
    if (std::string_view(line).find("\"ok\": true") == std::string_view::npos) ++failures;
    ++answered;
    if (sent < requests) send_one();
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::free(line);
  std::fclose(in);
  std::fclose(out);
  waitpid(pid, nullptr, 0);
  if (failures) std::fprintf(stderr, "  %d calls failed\n", failures);
  return ms / requests;
}

bool make_pki(const std::string& d) {
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
  const auto run = [](const std::string& c) { return std::system((c + " >/dev/null 2>&1").c_str()) == 0; };
  return run("openssl req -x509" + ec + "-keyout " + d + "/ca.key -out " + d + "/ca.pem -days 2 -subj /CN=QM-Bench-CA") &&
         run("openssl req" + ec + "-keyout " + d + "/server.key -out " + d + "/server.csr -subj /CN=127.0.0.1") &&
         run("printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > " + d + "/ext.cnf") &&
         run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d + "/ca.key -CAcreateserial -out " + d +
             "/server.pem -days 2 -extfile " + d + "/ext.cnf");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qm-bench-http INVOKE_PATH [REQUESTS] [OTHER_INVOKE_PATH]\n");
    return 2;
  }
  const std::string invoke = argv[1];
  const int requests = argc > 2 ? std::atoi(argv[2]) : 4000;
  std::vector<std::string> runners = {invoke};
  if (argc > 3) runners.push_back(argv[3]);
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"}) {
    unsetenv(name);
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  char tmpl[] = "/tmp/qm-bench-http-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  if (!make_pki(dir)) {
    std::fprintf(stderr, "openssl could not make the test certificates\n");
    return 1;
  }
  // The built-in bundle with the bench's own CA: the same size the program carries.
  auto roots = std::make_shared<std::string>(
      std::string(reinterpret_cast<const char*>(qm::embedded::kCaBundle), qm::embedded::kCaBundleSize) + "\n" +
      slurp(dir + "/ca.pem"));
  const std::string roots_file = dir + "/roots.pem";
  std::ofstream(roots_file, std::ios::binary) << *roots;
  const auto handler = [](const qm::fakes::RecordedRequest&) { return Reply::json(200, R"({"data":[]})"); };

  const char* rounds_env = std::getenv("QM_BENCH_ROUNDS");
  const int rounds = std::max(1, rounds_env != nullptr ? std::atoi(rounds_env) : 5);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%d requests a sample; median of %d rounds, ours and the floors in turns; load average %.2f %.2f %.2f\n", requests,
              rounds, load[0], load[1], load[2]);
  std::printf("libcurl: one easy handle per thread, its own connection cache; shared: the same with a share handle\n");
  std::printf("%-6s %-9s %11s %11s %7s %11s %11s %7s %11s\n", "scheme", "in flight", "ours ms/req", "libcurl", "ratio", "spread",
              "shared", "ratio", "spread");
  for (const bool tls : {false, true}) {
    std::optional<qm::fakes::TlsFiles> files;
    if (tls) files = qm::fakes::TlsFiles{dir + "/server.pem", dir + "/server.key"};
    HttpServer server(handler, files);
    const std::string url = server.base_url() + kPath;
    auto client = qm::net::Client::create({}, qm::net::TrustRoots::from_pem(*roots));
    if (!client) {
      std::fprintf(stderr, "%s\n", client.error().c_str());
      return 1;
    }
    const auto share = std::make_shared<BareShare>();
    const char* scheme = tls ? "https" : "http";
    for (const int threads : {1, 8}) {
      const Row row = measure_row(rounds, {[&] { return per_request(requests, threads, ours(*client, url)); },
                                           [&] { return per_request(requests, threads, bare(url, roots_file)); },
                                           [&] { return per_request(requests, threads, bare(url, roots_file, share)); }});
      print_row(scheme, threads, row);
    }
    if (!tls) {
      for (const int in_flight : {1, 8}) {
        for (const auto& runner : runners) {
          const Row row =
              measure_row(rounds, {[&] { return invoke_per_request(runner, server.base_url(), requests, in_flight, dir); },
                                   [&] { return per_request(requests, in_flight, bare(url, roots_file)); }});
          print_row("http", in_flight, row, "   (oms_request through " + runner + ")");
        }
      }
    }
    std::printf("%-6s connections the server accepted in all: %d\n", scheme, server.connections());
    server.stop();
  }
  std::filesystem::remove_all(dir);
  return 0;
}
