// TLS against the built-in roots only, and proxies taken from the environment, with a
// CA made at test time and a real tinyproxy on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "fakes/fake_oms.h"
#include "fakes/http_server.h"
#include "net/http_client.h"
#include "oms_test_support.h"

namespace qm {
namespace {

using fakes::FakeOms;
using fakes::free_port;
using fakes::HttpServer;
using fakes::Reply;
using testing::Invoker;
using testing::TempDir;

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A CA of our own and a certificate for 127.0.0.1 signed by it.
struct TestPki {
  TempDir dir;
  std::string ca, cert, key;
  bool ok = false;
  TestPki() {
    const std::string d = dir.path().string();
    ca = d + "/ca.pem", cert = d + "/server.pem", key = d + "/server.key";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    ok = run("openssl req -x509" + ec + "-keyout " + d + "/ca.key -out " + ca + " -days 2 -subj /CN=QM-Test-CA") == 0 &&
         run("openssl req" + ec + "-keyout " + key + " -out " + d + "/server.csr -subj /CN=127.0.0.1") == 0 &&
         run("printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > " + d + "/ext.cnf") == 0 &&
         run("openssl x509 -req -in " + d + "/server.csr -CA " + ca + " -CAkey " + d + "/ca.key -CAcreateserial -out " + cert +
             " -days 2 -extfile " + d + "/ext.cnf") == 0;
  }
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Tls, OnlyTheBuiltInRootsAreTrusted) {
  TestPki pki;
  ASSERT_TRUE(pki.ok) << "openssl could not make the test certificates";
  HttpServer server([](const fakes::RecordedRequest&) { return Reply::text(200, "secure"); }, fakes::TlsFiles{pki.cert, pki.key});
  // Put the CA where OpenSSL and curl would look for system roots: still refused.
  ScopedEnv file("SSL_CERT_FILE", pki.ca), dir("SSL_CERT_DIR", pki.dir.path().string()), bundle("CURL_CA_BUNDLE", pki.ca);

  net::Request req;
  req.url = server.base_url() + "/";
  auto refused = (*net::Client::create({}))->send(req);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("certificate"), std::string::npos) << refused.error().text;

  // The same server with the test CA as the roots: accepted, so the refusal above was
  // about trust and nothing else.
  const std::string pem = *testing::read_text(pki.ca);
  auto trusting = *net::Client::create({}, net::TrustRoots::from_pem(pem));
  auto accepted = trusting->send(req);
  ASSERT_TRUE(accepted) << accepted.error().text;
  EXPECT_EQ(accepted->body, "secure");

  // https never falls back to http on a redirect.
  HttpServer plain([](const fakes::RecordedRequest&) { return Reply::text(200, "plain"); });
  Reply down;
  down.status = 302;
  down.headers = {{"Location", plain.base_url() + "/"}};
  server.script("GET", "/down", down);
  req.url = server.base_url() + "/down";
  auto downgrade = trusting->send(req);
  ASSERT_FALSE(downgrade);
  EXPECT_EQ(downgrade.error().text, "redirect from https to http refused");
  EXPECT_TRUE(plain.requests().empty());
}

// A kept-alive connection was verified against one client's roots: a client with other
// roots never gets it, on the same thread, one after the other or interleaved.
TEST(Tls, AConnectionServesOnlyTheClientWhoseRootsVerifiedIt) {
  TestPki pki;
  ASSERT_TRUE(pki.ok) << "openssl could not make the test certificates";
  HttpServer server([](const fakes::RecordedRequest&) { return Reply::text(200, "secure"); }, fakes::TlsFiles{pki.cert, pki.key});
  auto trusting = *net::Client::create({}, net::TrustRoots::from_pem(*testing::read_text(pki.ca)));
  auto builtin = *net::Client::create({});
  net::Request req;
  req.url = server.base_url() + "/";
  for (int round = 0; round < 2; ++round) {
    auto accepted = trusting->send(req);
    ASSERT_TRUE(accepted) << accepted.error().text;
    EXPECT_EQ(accepted->body, "secure");
    auto refused = builtin->send(req);
    ASSERT_FALSE(refused) << "served over a connection the other client's roots verified";
    EXPECT_NE(refused.error().text.find("certificate"), std::string::npos) << refused.error().text;
  }
  // One connection kept for the trusting client; one refused at each try of the other.
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.connections(), 3);
}

TEST(Tls, RootsAreParsedOnceAndTextWithoutACertificateTrustsNothing) {
  EXPECT_GT(net::TrustStore::builtin()->size(), 10u);
  EXPECT_EQ(net::TrustStore::builtin(), net::TrustStore::builtin());
  TestPki pki;
  ASSERT_TRUE(pki.ok);
  HttpServer server([](const fakes::RecordedRequest&) { return Reply::text(200, "secure"); }, fakes::TlsFiles{pki.cert, pki.key});
  std::ifstream in(pki.ca);
  const std::string ca((std::istreambuf_iterator<char>(in)), {});
  const std::string junk = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  // A damaged certificate spoils the whole bundle, as the library's own loader has it.
  const std::pair<std::string, bool> cases[] = {
      {ca, true}, {"text before\n" + ca, true}, {junk + ca, false}, {"not a bundle", false}};
  for (const auto& [pem, trusted] : cases) {
    auto client = net::Client::create({}, net::TrustRoots::from_pem(pem));
    ASSERT_TRUE(client) << client.error();
    net::Request req;
    req.url = server.base_url() + "/";
    // Twice: the second transfer reuses the connection, or builds a new one, with the same roots.
    for (int i = 0; i < 2; ++i) {
      auto res = (*client)->send(req);
      EXPECT_EQ(res.has_value(), trusted) << pem;
    }
  }
}

TEST(Tls, TheBuiltInRootsParsedAheadAreTheOnesEveryCallerWaitsFor) {
  // Callers racing the thread that parses them ahead all get that one store.
  net::TrustStore::preload_builtin();
  std::vector<std::shared_ptr<const net::TrustStore>> seen(8);
  std::vector<std::thread> callers;
  for (auto& slot : seen) callers.emplace_back([&slot] { slot = net::TrustRoots::builtin().store(); });
  for (auto& t : callers) t.join();
  ASSERT_NE(seen.front(), nullptr);
  EXPECT_GT(seen.front()->size(), 10u);
  for (const auto& store : seen) EXPECT_EQ(store, seen.front());
  EXPECT_EQ(net::TrustStore::builtin(), seen.front());
}

// Nothing has parsed the built-in roots when these first https requests begin: each
// waits for the one parse they start and is judged by those roots, while a client with
// roots of its own is served at the same time.
TEST(Tls, FirstHttpsRequestsRacingTheParseAreJudgedByTheBuiltInRoots) {
  TestPki pki;
  ASSERT_TRUE(pki.ok);
  HttpServer server([](const fakes::RecordedRequest&) { return Reply::text(200, "secure"); }, fakes::TlsFiles{pki.cert, pki.key});
  auto builtin = *net::Client::create({});
  auto trusting = *net::Client::create({}, net::TrustRoots::from_pem(*testing::read_text(pki.ca)));
  net::Request req;
  req.url = server.base_url() + "/";
  std::vector<std::string> refusals(6);
  std::vector<std::thread> callers;
  for (auto& text : refusals) {
    callers.emplace_back([&] {
      auto res = builtin->send(req);
      text = res ? "served" : res.error().text;
    });
  }
  auto accepted = trusting->send(req);
  for (auto& t : callers) t.join();
  ASSERT_TRUE(accepted) << accepted.error().text;
  for (const auto& text : refusals) EXPECT_EQ(text.rfind("SSL certificate problem", 0), 0u) << text;
  EXPECT_GT(net::TrustStore::builtin()->size(), 10u);
}

TEST(Tls, TheProgramRefusesAServerTrustedOnlyBySystemSettings) {
  TestPki pki;
  ASSERT_TRUE(pki.ok);
  FakeOms oms(fakes::TlsFiles{pki.cert, pki.key});
  TempDir appdata;
  Invoker app(appdata.path(), {{"SSL_CERT_FILE", pki.ca}, {"SSL_CERT_DIR", pki.dir.path().string()}, {"CURL_CA_BUNDLE", pki.ca}});
  auto health = app.call("oms_health", Json{{"serverUrl", oms.base_url()}});
  EXPECT_FALSE(health.ok);
  EXPECT_EQ(health.text.rfind("Cannot reach OMS server: SSL certificate problem", 0), 0u) << health.text;
  EXPECT_TRUE(oms.server().requests().empty());
}

bool accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// tinyproxy in the foreground with a config of its own, on 127.0.0.1 only.
class TinyProxy {
 public:
  TinyProxy() : port_(free_port()) {
    const auto conf = dir_.path() / "tinyproxy.conf";
    testing::write_text(conf, "Port " + std::to_string(port_) +
                                  "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
                                  "ViaProxyName \"qm-test-proxy\"\nLogLevel Critical\n");
    child_ = std::make_unique<testing::Child>(std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", conf.string()},
                                              std::map<std::string, std::optional<std::string>>{});
    for (int i = 0; i < 100 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bool running() const { return accepts(port_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  TempDir dir_;
  std::uint16_t port_;
  std::unique_ptr<testing::Child> child_;
};

TEST(Proxy, UsedFromTheEnvironmentBypassedAndIgnoredUnderCgi) {
  if (!std::filesystem::exists("/usr/bin/tinyproxy")) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxy proxy;
  ASSERT_TRUE(proxy.running());
  FakeOms oms;
  struct Case {
    std::map<std::string, std::optional<std::string>> env;
    bool via_proxy;
  };
  const Case cases[] = {
      {{{"HTTP_PROXY", proxy.url()}}, true},
      {{{"http_proxy", proxy.url()}}, true},
      {{{"ALL_PROXY", proxy.url()}}, true},
      {{{"HTTP_PROXY", proxy.url()}, {"NO_PROXY", "127.0.0.1"}}, false},
      {{{"HTTP_PROXY", proxy.url()}, {"REQUEST_METHOD", "GET"}}, false},
      {{{"HTTPS_PROXY", proxy.url()}}, false},  // an http URL does not use the https proxy
  };
  for (const auto& c : cases) {
    oms.server().clear_requests();
    TempDir appdata;
    Invoker app(appdata.path(), c.env);
    auto health = app.call("oms_health", Json{{"serverUrl", oms.base_url()}});
    ASSERT_TRUE(health.ok) << health.text;
    const auto reqs = oms.server().requests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto via = reqs[0].header("via");
    EXPECT_EQ(via.has_value() && via->find("qm-test-proxy") != std::string::npos, c.via_proxy) << c.env.begin()->first;
  }
}

}  // namespace
}  // namespace qm
