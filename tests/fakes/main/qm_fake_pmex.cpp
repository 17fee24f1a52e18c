// qm-fake-pmex: the fake PMEX gateway with its trading account and market stream as a
// standalone process, for the end-to-end tests and benchmarks. Listens on 127.0.0.1 only.
//
//   qm-fake-pmex
//
// Prints one line "listening port=N base=URL" once it accepts connections, then serves
// until stdin closes or SIGTERM. Sign in with any account and the password "secret". The
// control API lives on the same port:
//
//   POST /__control/script   {"method": "GET", "path": "/dashboard" (below /pmex),
//                             "status": 500, "body": text or any JSON, "times": 1 (-1: always),
//                             "delayMs": 0}
//   POST /__control/clear-scripts
//   POST /__control/stall    {"ms": 0}   hold every HTTP answer this long
//   POST /__control/drop-streams         end every open market stream (no close message)
//   POST /__control/refuse-streams {"on": true}   turn new market streams away
//   GET  /__control/streams  -> {"open": n, "subscriptions": [text, ...]}
//   GET  /__control/requests -> [{"method", "target", "headers": [[name, value]], "body"}]
//   POST /__control/contracts {"count": n}   add n generated contracts
//   POST /__control/reset    the account's data as at start, no scripts, empty request log
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_pmex_gateway.h"

namespace {

using nlohmann::json;
using qm::fakes::FakePmexGateway;

std::atomic<bool> g_stop{false};

FakePmexGateway::Scripted reply(int status, const json& body) { return {status, body.dump()}; }

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTERM, [](int) { g_stop = true; });

  FakePmexGateway gateway;
  gateway.serve_terminal(true);
  std::atomic<std::size_t> log_start{0}, text_start{0};

  gateway.control([&](const qm::fakes::WsRequest& req) -> std::optional<FakePmexGateway::Scripted> {
    try {
      const std::string path = req.target.substr(0, req.target.find('?'));
      const json body = req.body.empty() ? json::object() : json::parse(req.body);
      if (path == "/__control/script" && req.method == "POST") {
        FakePmexGateway::Scripted s;
        s.status = body.value("status", 200);
        if (body.contains("body")) s.body = body["body"].is_string() ? body["body"].get<std::string>() : body["body"].dump();
        gateway.script(body.at("method").get<std::string>(), body.at("path").get<std::string>(), s, body.value("times", 1),
                       std::chrono::milliseconds(body.value("delayMs", 0)));
        return reply(200, {{"ok", true}});
      }
      if (path == "/__control/clear-scripts" && req.method == "POST") {
        gateway.clear_scripts();
        return reply(200, {{"ok", true}});
      }
      if (path == "/__control/stall" && req.method == "POST") {
        gateway.stall(std::chrono::milliseconds(body.value("ms", 0)));
        return reply(200, {{"ok", true}});
      }
      if (path == "/__control/drop-streams" && req.method == "POST") {
        gateway.drop_streams();
        return reply(200, {{"ok", true}});
      }
      if (path == "/__control/refuse-streams" && req.method == "POST") {
        gateway.refuse_streams(body.value("on", true));
        return reply(200, {{"ok", true}});
      }
      if (path == "/__control/streams" && req.method == "GET") {
        const auto texts = gateway.server().client_texts();
        json subs = json::array();
        for (std::size_t i = text_start; i < texts.size(); ++i) subs.push_back(texts[i]);
        return reply(200, {{"open", gateway.open_streams()}, {"subscriptions", subs}});
      }
      if (path == "/__control/requests" && req.method == "GET") {
        json out = json::array();
        const auto all = gateway.server().requests();
        for (std::size_t i = log_start; i < all.size(); ++i) {
          const auto& r = all[i];
          if (r.target.rfind("/__control/", 0) == 0) continue;
          json headers = json::array();
          for (const auto& [n, v] : r.headers) headers.push_back({n, v});
          out.push_back({{"method", r.method}, {"target", r.target}, {"headers", headers}, {"body", r.body}});
        }
        return reply(200, out);
      }
      if (path == "/__control/contracts" && req.method == "POST") {
        gateway.terminal().add_contracts(body.value("count", 0));
        return reply(200, {{"ok", true}});
      }
      if (path == "/__control/reset" && req.method == "POST") {
        gateway.clear_scripts();
        gateway.stall(std::chrono::milliseconds(0));
        gateway.refuse_streams(false);
        gateway.terminal().reset();
        log_start = gateway.server().requests().size();
        text_start = gateway.server().client_texts().size();
        return reply(200, {{"ok", true}});
      }
      return std::nullopt;
    } catch (const std::exception& e) {
      return reply(400, {{"error", e.what()}});
    }
  });

  std::printf("listening port=%u base=%s\n", gateway.server().port(), gateway.base_url().c_str());
  std::fflush(stdout);
  std::thread([] {
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    g_stop = true;
  }).detach();
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  gateway.server().stop();
  return 0;
}
