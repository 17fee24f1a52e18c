// Calls stalled at a slow server take only the threads for such calls: stream starts and
// stops, and the stream tasks themselves, still run at once.
#include <gtest/gtest.h>

#include "fakes/fake_sse_server.h"
#include "fakes/http_server.h"
#include "streams_support.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::CommandHarness;

constexpr std::size_t kCallThreads = 4;

TEST(RuntimePools, StreamCommandsAnswerWhileEveryCallThreadIsStalled) {
  auto gate = std::make_shared<fakes::Gate>();
  fakes::HttpServer slow([gate](const fakes::RecordedRequest&) {
    auto reply = fakes::Reply::json(200, R"({"status":"ok"})");
    reply.hold = gate;
    return reply;
  });
  fakes::FakeSseServer oms({200, {"data: {\"n\":1}\n\n"}, 0ms, fakes::SseScript::End::hold});
  CommandHarness h({}, kCallThreads);
  h.oms().set_csrf("csrf-1");

  // Twice as many calls as there are threads for them: half run stalled, half wait.
  std::vector<std::future<Answer>> stalled;
  for (std::size_t i = 0; i < 2 * kCallThreads; ++i) {
    stalled.push_back(h.post("engine_probe", {{"serverUrl", slow.base_url()}, {"method", "GET"}, {"path", "/health"}}));
  }
  ASSERT_TRUE(slow.wait_for_requests(kCallThreads, 10s));

  struct Case {
    const char* command;
    Json args;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"trading_ws_stop", Json::object(), true, "null"},
      {"oms_sse_stop", Json::object(), true, "null"},
      {"pmex_market_ws_stop", Json::object(), true, "null"},
      {"trading_ws_start", {{"engineUrl", " "}}, false, "Engine URL is required."},
      {"pmex_market_ws_start", {{"symbols", {"GOLD"}}}, false, "PMEX session is not authenticated"},
      {"oms_sse_start", {{"serverUrl", oms.base_url()}}, true, "null"},
  };
  for (const auto& c : cases) {
    auto answer = h.post(c.command, c.args);
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << c.command << " waited behind the stalled calls";
    const auto got = answer.get();
    EXPECT_EQ(got.ok, c.ok) << c.command;
    EXPECT_EQ(got.text, c.text) << c.command;
  }
  // The stream task itself runs too: its server's first block arrives.
  EXPECT_TRUE(h.log().wait_for(R"({"n":1})", 10s));

  for (auto& f : stalled) EXPECT_NE(f.wait_for(0s), std::future_status::ready) << "a stalled call answered early";
  gate->open();
  for (auto& f : stalled) {
    ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(f.get().ok);
  }
}

}  // namespace
}  // namespace qm
