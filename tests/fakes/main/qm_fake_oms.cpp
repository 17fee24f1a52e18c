// qm-fake-oms: the fake OMS and fake runtime engine as a standalone process, for the
// end-to-end tests of the front end. Both listen on 127.0.0.1 only.
//
//   qm-fake-oms --port N [--engine-port M] [--user NAME:PASSWORD[:ROLE]]...
//
// Prints one line "listening oms=N engine=M" once both accept connections, then serves
// until stdin closes or SIGTERM. The control API lives on the OMS port:
//
//   POST /__control/script    {"target": "oms"|"engine", "method": "GET", "path": "/x",
//                              "status": 200, "headers": [["Set-Cookie", "a=b"], ...],
//                              "body": text or any JSON (sent as JSON), "delayMs": 0,
//                              "pieces": ["..", ".."], "pieceDelayMs": 0,
//                              "stall": false, "times": 1 (-1: always)}
//   GET  /__control/requests?target=oms|engine
//        -> [{"connection", "method", "target", "headers": [[name, value], ...], "body"}]
//   POST /__control/reset     forget scripts, recorded requests and sessions
//   POST /__control/users     {"username", "password", "role", "userCode"}
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/fake_oms.h"

namespace {

using nlohmann::json;
using namespace qm::fakes;

qm::fakes::Reply control_reply(int status, const json& body) { return Reply::json(status, body.dump()); }

Reply script_from(const json& j) {
  Reply r;
  r.status = j.value("status", 200);
  if (j.contains("headers")) {
    for (const auto& h : j["headers"]) r.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
  }
  if (j.contains("body")) {
    if (j["body"].is_string()) {
      r.body = j["body"].get<std::string>();
    } else {
      r.body = j["body"].dump();
      bool typed = false;
      for (const auto& h : r.headers) typed = typed || strcasecmp(h.first.c_str(), "content-type") == 0;
      if (!typed) r.headers.emplace_back("Content-Type", "application/json");
    }
  }
  r.delay = std::chrono::milliseconds(j.value("delayMs", 0));
  if (j.contains("pieces")) r.pieces = j["pieces"].get<std::vector<std::string>>();
  r.piece_delay = std::chrono::milliseconds(j.value("pieceDelayMs", 0));
  r.stall_body = j.value("stall", false);
  return r;
}

json requests_json(const HttpServer& server) {
  json out = json::array();
  for (const auto& r : server.requests()) {
    if (r.path.rfind("/__control/", 0) == 0) continue;
    json headers = json::array();
    for (const auto& [n, v] : r.headers) headers.push_back({n, v});
    out.push_back(
        {{"connection", r.connection}, {"method", r.method}, {"target", r.target}, {"headers", headers}, {"body", r.body}});
  }
  return out;
}

std::atomic<bool> g_stop{false};

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = 0, engine_port = 0;
  std::vector<std::string> users;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = static_cast<std::uint16_t>(std::stoi(argv[++i]));
    } else if (a == "--engine-port" && i + 1 < argc) {
      engine_port = static_cast<std::uint16_t>(std::stoi(argv[++i]));
    } else if (a == "--user" && i + 1 < argc) {
      users.push_back(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: qm-fake-oms --port N [--engine-port M] [--user NAME:PASSWORD[:ROLE]]\n");
      return 2;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTERM, [](int) { g_stop = true; });

  FakeOms oms(std::nullopt, port);
  FakeEngine engine(engine_port);
  for (const auto& spec : users) {
    const auto a = spec.find(':');
    const auto b = spec.find(':', a == std::string::npos ? a : a + 1);
    FakeUser u;
    u.password = spec.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    if (b != std::string::npos) u.role = spec.substr(b + 1);
    oms.add_user(spec.substr(0, a), u);
  }
  oms.control = [&](const RecordedRequest& req) -> Reply {
    try {
      const json body = req.body.empty() ? json::object() : json::parse(req.body);
      const bool to_engine =
          req.query.find("target=engine") != std::string::npos || (body.is_object() && body.value("target", "oms") == "engine");
      HttpServer& target = to_engine ? engine.server() : oms.server();
      if (req.path == "/__control/script" && req.method == "POST") {
        target.script(body.at("method").get<std::string>(), body.at("path").get<std::string>(), script_from(body),
                      body.value("times", 1));
        return control_reply(200, {{"ok", true}});
      }
      if (req.path == "/__control/requests" && req.method == "GET") return control_reply(200, requests_json(target));
      if (req.path == "/__control/reset" && req.method == "POST") {
        for (HttpServer* s : {&oms.server(), &engine.server()}) {
          s->clear_scripts();
          s->clear_requests();
        }
        oms.expire_sessions();
        return control_reply(200, {{"ok", true}});
      }
      if (req.path == "/__control/users" && req.method == "POST") {
        FakeUser u;
        u.password = body.at("password").get<std::string>();
        u.role = body.value("role", "client");
        u.user_code = body.value("userCode", "");
        oms.add_user(body.at("username").get<std::string>(), u);
        return control_reply(200, {{"ok", true}});
      }
      return control_reply(404, {{"error", "unknown control endpoint"}});
    } catch (const std::exception& e) {
      return control_reply(400, {{"error", e.what()}});
    }
  };

  std::printf("listening oms=%u engine=%u\n", oms.server().port(), engine.server().port());
  std::fflush(stdout);
  // Ends when stdin closes (the parent went away) or on SIGTERM.
  std::thread([] {
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    g_stop = true;
  }).detach();
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  oms.server().stop();
  engine.server().stop();
  return 0;
}
