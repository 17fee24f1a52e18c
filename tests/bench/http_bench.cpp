// qm-bench-http: request throughput of the HTTP layer beside a bare libcurl loop with
// the same TLS options, against one local fake server, over http and https; and, for
// http, the whole oms_request command through the headless runner.
//
//   qm-bench-http INVOKE_PATH [REQUESTS] [OTHER_INVOKE_PATH]
//
// An other runner (an earlier build, say) is measured in the same run, beside the first.
//
// Loopback only: every server is started here on 127.0.0.1 and stopped again.
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// One easy handle per loop, set up once, the way a plain libcurl program runs.
std::function<std::function<bool()>()> bare(std::string url, std::shared_ptr<std::string> roots) {
  return [url, roots] {
    struct Easy {
      CURL* h = curl_easy_init();
      curl_slist* headers = nullptr;
      ~Easy() {
        curl_easy_cleanup(h);
        curl_slist_free_all(headers);
      }
    };
    auto easy = std::make_shared<Easy>();
    CURL* h = easy->h;
    curl_blob blob{roots->data(), roots->size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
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
  const auto handler = [](const qm::fakes::RecordedRequest&) { return Reply::json(200, R"({"data":[]})"); };

  std::printf("%-6s %-10s %14s %14s %7s\n", "scheme", "in flight", "ours ms/req", "libcurl ms/req", "ratio");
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
    for (const int threads : {1, 8}) {
      const double o = per_request(requests, threads, ours(*client, url));
      const double b = per_request(requests, threads, bare(url, roots));
      std::printf("%-6s %-10d %14.4f %14.4f %6.2fx\n", tls ? "https" : "http", threads, o, b, o / b);
    }
    if (!tls) {
      for (const int in_flight : {1, 8}) {
        for (const auto& runner : runners) {
          const double o = invoke_per_request(runner, server.base_url(), requests, in_flight, dir);
          const double b = per_request(requests, in_flight, bare(url, roots));
          std::printf("%-6s %-10d %14.4f %14.4f %6.2fx   (oms_request through %s)\n", "http", in_flight, o, b, o / b,
                      runner.c_str());
        }
      }
    }
    std::printf("%-6s connections the server accepted in all: %d\n", tls ? "https" : "http", server.connections());
    server.stop();
  }
  std::filesystem::remove_all(dir);
  return 0;
}
