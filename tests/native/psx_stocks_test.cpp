// The stock-list fetch: settings, row mapping, the record, and the exchange with a fake
// service on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/json_text.h"
#include "fakes/fake_diag_relay.h"
#include "fakes/http_server.h"
#include "stock_list/settings.h"
#include "stock_list/stock_row.h"
#include "stock_list/stocks_fetch.h"

namespace qm::psx {
namespace {

using fakes::HttpServer;
using fakes::Reply;

const std::string kDot = "\xC2\xB7";

Json j(const char* text) { return *parse_json(text); }

// Sets or clears variables for one test and puts the old values back.
class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(PsxSettings, BaseUrl) {
  EnvGuard env;
  const std::string def = default_api_base();
  EXPECT_TRUE(def.starts_with("https://"));
  EXPECT_FALSE(def.ends_with("/"));
  struct Case {
    const char* value;
    std::string base;
  };
  const Case cases[] = {
      {nullptr, def},
      {"", def},
      {" \t ", def},
      {"///", def},
      {"  / / ", "/ "},  // trimmed first, then the slashes go; the space before them stays
      {"  https://h.example///  ", "https://h.example"},
      {"https://h.example /", "https://h.example "},
      {"http://127.0.0.1:9000/prefix/", "http://127.0.0.1:9000/prefix"},
      {"not a url", "not a url"},
      {"HTTPS://Mixed.Case", "HTTPS://Mixed.Case"},
      {"\xFFhttps://x", def},
  };
  for (const auto& c : cases) {
    env.set("PSX_API_BASE", c.value);
    EXPECT_EQ(psx_api_base(), c.base) << (c.value ? c.value : "(unset)");
  }
}

TEST(PsxSettings, ApiKey) {
  EnvGuard env;
  struct Case {
    const char* value;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {nullptr, std::nullopt}, {"", std::nullopt}, {" \n", std::nullopt}, {"  psxlive_0123abcd\n", "psxlive_0123abcd"},
      {"Ab Cd", "Ab Cd"},      {"k\nk", "k\nk"},
  };
  for (const auto& c : cases) {
    env.set("PSX_API_KEY", c.value);
    EXPECT_EQ(psx_api_key(), c.key);
  }
}

TEST(PsxStockRow, Mapping) {
  struct Case {
    const char* name;
    const char* item;
    const char* row;  // nullptr: no row
  };
  const Case cases[] = {
      {"text", R"("OGDC")", nullptr},
      {"number", "5", nullptr},
      {"array", "[1]", nullptr},
      {"null", "null", nullptr},
      {"no symbol", R"({"name":"x"})", nullptr},
      {"symbol null", R"({"symbol":null})", nullptr},
      {"symbol number", R"({"symbol":5})", nullptr},
      {"symbol array", R"({"symbol":["A"]})", nullptr},
      {"symbol blank", R"({"symbol":" \t "})", nullptr},
      {"symbol in other case", R"({"Symbol":"OGDC","lastprice":1})", nullptr},
      {"symbol only", R"({"symbol":" \togdc "})", R"({"marketCode":"MC","symbol":"OGDC"})"},
      {"sharp s", R"({"symbol":"stra\u00dfe"})", R"({"marketCode":"MC","symbol":"STRASSE"})"},
      {"own marketCode ignored", R"({"symbol":"A","marketCode":"X"})", R"({"marketCode":"MC","symbol":"A"})"},
      {"average from high and low", R"({"symbol":"A","high":110,"low":90,"lastPrice":95})",
       R"({"average":100.0,"high":110,"lastPrice":95,"low":90,"marketCode":"MC","symbol":"A"})"},
      {"average from lastPrice", R"({"symbol":"A","high":110,"low":"90","lastPrice":95})",
       R"({"average":95.0,"high":110,"lastPrice":95,"low":"90","marketCode":"MC","symbol":"A"})"},
      {"average without low", R"({"symbol":"A","high":110,"lastPrice":95})",
       R"({"average":95.0,"high":110,"lastPrice":95,"marketCode":"MC","symbol":"A"})"},
      {"lastPrice as text", R"({"symbol":"A","lastPrice":"95.5"})", R"({"lastPrice":"95.5","marketCode":"MC","symbol":"A"})"},
      {"overflow", R"({"symbol":"A","high":1e308,"low":1e308})",
       R"({"average":null,"high":1e308,"low":1e308,"marketCode":"MC","symbol":"A"})"},
      {"no lastPrice", R"({"symbol":"A","high":3,"low":2})",
       R"({"average":2.5,"high":3,"low":2,"marketCode":"MC","symbol":"A"})"},
      {"renamed keys",
       R"({"symbol":"A","previousClose":90,"close":1,"volume":1500,"totalVolume":2,"name":"N","companyName":"C"})",
       R"({"close":90,"companyName":"N","marketCode":"MC","symbol":"A","totalVolume":1500})"},
      {"close alone", R"({"symbol":"A","close":1})", R"({"marketCode":"MC","symbol":"A"})"},
      {"null change", R"({"symbol":"A","change":null,"name":null})",
       R"({"change":null,"companyName":null,"marketCode":"MC","symbol":"A"})"},
      {"sector copied whole", R"({"symbol":"A","sector":{"id":1,"tags":["x"]}})",
       R"({"marketCode":"MC","sector":{"id":1,"tags":["x"]},"symbol":"A"})"},
      {"extra keys dropped", R"({"symbol":"A","bid":1,"ask":2,"average":7})", R"({"marketCode":"MC","symbol":"A"})"},
      {"full row",
       R"({"symbol":"a","name":"n","sector":"s","lastPrice":1.5,"change":-1,"changePercent":0.5,"volume":9,"high":2,"low":1,"open":1,"previousClose":1})",
       R"({"average":1.5,"change":-1,"changePercent":0.5,"close":1,"companyName":"n","high":2,"lastPrice":1.5,"low":1,"marketCode":"MC","open":1,"sector":"s","symbol":"A","totalVolume":9})"},
  };
  for (const auto& c : cases) {
    const auto row = map_stock_row(j(c.item), "MC");
    if (!c.row) {
      EXPECT_FALSE(row) << c.name;
      continue;
    }
    ASSERT_TRUE(row) << c.name;
    EXPECT_EQ(to_compact(*row), c.row) << c.name;
  }
}

TEST(PsxStocksRecord, FromAnswer) {
  struct Case {
    const char* name;
    int status;
    const char* answer;
    const char* record;
  };
  const Case cases[] = {
      {"mixed rows", 200, R"({"data":[{"symbol":"a"},{"name":"x"},{"symbol":"a"},7],"source":"feed-x"})",
       R"({"ok":true,"count":2,"ticks":[{"marketCode":"REG","symbol":"A"},{"marketCode":"REG","symbol":"A"}],"symbols":["A","A"],"error":null,"source":"feed-x"})"},
      {"empty data", 201, R"({"data":[],"source":""})",
       R"({"ok":true,"count":0,"ticks":[],"symbols":[],"error":null,"source":""})"},
      {"array answer", 299, R"([{"symbol":"A"}])",
       R"({"ok":true,"count":0,"ticks":[],"symbols":[],"error":null,"source":"psx-api"})"},
      {"data an object, source a number", 200, R"({"data":{"symbol":"A"},"source":5})",
       R"({"ok":true,"count":0,"ticks":[],"symbols":[],"error":null,"source":"psx-api"})"},
      {"error text first", 404, R"({"error":"no such key","message":"m"})",
       R"({"ok":false,"count":0,"ticks":[],"symbols":[],"error":"HTTP 404 · no such key","source":"psx-api"})"},
      {"message when error is no text", 500, R"({"error":{"code":1},"message":"down"})",
       R"({"ok":false,"count":0,"ticks":[],"symbols":[],"error":"HTTP 500 · down","source":"psx-api"})"},
      {"empty error text", 500, R"({"error":""})",
       R"({"ok":false,"count":0,"ticks":[],"symbols":[],"error":"HTTP 500 · ","source":"psx-api"})"},
      {"nothing to say", 503, "null",
       R"({"ok":false,"count":0,"ticks":[],"symbols":[],"error":"HTTP 503 · request failed","source":"psx-api"})"},
      {"redirect status", 300, R"({"data":[{"symbol":"A"}]})",
       R"({"ok":false,"count":0,"ticks":[],"symbols":[],"error":"HTTP 300 · request failed","source":"psx-api"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_psx_stocks_result(stocks_from_answer(c.status, j(c.answer), "REG")), c.record) << c.name;
  }
}

TEST(PsxStocksRecord, MarketCodeAndRedaction) {
  EXPECT_EQ(normalise_market_code(std::nullopt), "REG");
  EXPECT_EQ(normalise_market_code(" \t"), "REG");
  EXPECT_EQ(normalise_market_code("  fut\t"), "FUT");
  EXPECT_EQ(redact_url("https://user:pw@h.example:8443/api?x=1"), "https://h.example:8443/api?x=1");
  EXPECT_EQ(redact_url("https://h.example/p@x"), "https://h.example/p@x");
  EXPECT_EQ(redact_url("http://a@b@h/"), "http://h/");
  EXPECT_EQ(redact_url("not a url"), "not a url");
}

class PsxFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("PSX_API_BASE", (server_.base_url() + "/").c_str());
    env_.set("PSX_API_KEY", nullptr);
    for (const char* p : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
      env_.set(p, nullptr);
    }
  }
  std::string fetch(std::optional<std::string> market = std::nullopt) {
    return write_psx_stocks_result(psx_stocks_fetch(market));
  }
  HttpServer server_{[](const fakes::RecordedRequest&) { return Reply::json(404, R"({"error":"unscripted"})"); }};
  EnvGuard env_;
};

TEST_F(PsxFetch, SuccessWithMixedRowsAndTheHeadersSent) {
  server_.script("GET", "/api/v1/stocks",
                 Reply::json(200, R"({"data":[{"symbol":" ogdc ","lastPrice":95,"high":110,"low":90},)"
                                  R"({"symbol":5},"x",{"symbol":"hbl","volume":10}],"source":"psx-live"})"));
  EXPECT_EQ(
      fetch(" fut "),
      R"({"ok":true,"count":2,"ticks":[{"average":100.0,"high":110,"lastPrice":95,"low":90,"marketCode":"FUT","symbol":"OGDC"},)"
      R"({"marketCode":"FUT","symbol":"HBL","totalVolume":10}],"symbols":["OGDC","HBL"],"error":null,"source":"psx-live"})");
  const auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/api/v1/stocks");
  EXPECT_EQ(reqs[0].count("Accept"), 1u);
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
  EXPECT_EQ(reqs[0].count("X-API-Key"), 0u);
}

TEST_F(PsxFetch, KeyIsSentTrimmedAndBeforeAccept) {
  env_.set("PSX_API_KEY", "  psxlive_00ff \n");
  server_.script("GET", "/api/v1/stocks", Reply::json(200, R"({"data":[]})"));
  EXPECT_EQ(fetch(), R"({"ok":true,"count":0,"ticks":[],"symbols":[],"error":null,"source":"psx-api"})");
  const auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header("X-API-Key"), "psxlive_00ff");
  EXPECT_EQ(reqs[0].count("Accept"), 1u);
  std::vector<std::string> ours;
  for (const auto& n : reqs[0].header_names()) {
    if (n == "x-api-key" || n == "accept") ours.push_back(n);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"x-api-key", "accept"}));
}

TEST_F(PsxFetch, FailureTexts) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;
  };
  const std::string url = server_.base_url() + "/api/v1/stocks";
  const Case cases[] = {
      {"html on 502", Reply::text(502, "<html>bad gateway</html>", "text/html"),
       "Invalid PSX API JSON: error decoding response body"},
      {"text on 200", Reply::text(200, "OGDC,1"), "Invalid PSX API JSON: error decoding response body"},
      {"empty 204", Reply::text(204, ""), "Invalid PSX API JSON: error decoding response body"},
      {"4xx with error", Reply::json(401, R"({"error":"invalid api key"})"), "HTTP 401 " + kDot + " invalid api key"},
      {"5xx with message", Reply::json(500, R"({"message":"database down"})"), "HTTP 500 " + kDot + " database down"},
      {"5xx empty object", Reply::json(503, "{}"), "HTTP 503 " + kDot + " request failed"},
  };
  for (const auto& c : cases) {
    server_.script("GET", "/api/v1/stocks", c.reply);
    const auto r = psx_stocks_fetch(std::nullopt);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(write_psx_stocks_result(r),
              R"({"ok":false,"count":0,"ticks":[],"symbols":[],"error":)" + quote_json(c.error) + R"(,"source":"psx-api"})");
  }
}

TEST_F(PsxFetch, NoAnswerAndUnusableSettings) {
  const auto port = fakes::refused_port();
  env_.set("PSX_API_BASE", ("http://user:secret@127.0.0.1:" + std::to_string(port)).c_str());
  auto r = psx_stocks_fetch(std::nullopt);
  EXPECT_EQ(r.error, "PSX API request failed: error sending request for url (http://127.0.0.1:" + std::to_string(port) +
                         "/api/v1/stocks)");

  env_.set("PSX_API_BASE", "not a url");
  r = psx_stocks_fetch(std::nullopt);
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->starts_with("PSX API request failed: ")) << *r.error;

  // A key with a line feed inside is not a header value: nothing is sent.
  env_.set("PSX_API_BASE", server_.base_url().c_str());
  env_.set("PSX_API_KEY", "abc\ndef");
  r = psx_stocks_fetch(std::nullopt);
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->starts_with("PSX API request failed: ")) << *r.error;
  EXPECT_EQ(r.error->find("abc"), std::string::npos);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PsxFetch, KeyNeverFollowsARedirectToAnotherOrigin) {
  HttpServer other([](const fakes::RecordedRequest&) { return Reply::json(200, R"({"data":[{"symbol":"X"}]})"); });
  env_.set("PSX_API_KEY", "secret-key");
  Reply moved;
  moved.status = 302;
  moved.headers = {{"Location", other.base_url() + "/elsewhere"}};
  server_.script("GET", "/api/v1/stocks", moved);
  const auto r = psx_stocks_fetch(std::nullopt);
  EXPECT_TRUE(r.ok) << r.error.value_or("");
  const auto reqs = other.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].count("X-API-Key"), 0u);
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
}

}  // namespace
}  // namespace qm::psx
