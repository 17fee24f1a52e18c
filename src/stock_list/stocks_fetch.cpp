/*
 * Fetches the stock list with one GET and folds whatever happens on the way into a
 * PsxStocksResult. psx_stocks_fetch hands the status and the parsed body to stocks_from_answer,
 * which turns the items into rows through map_stock_row; failures come back through failure_record
 * instead. The market code is not sent with the request: it only reaches the row mapping.
 * write_psx_stocks_result renders a finished record as text.
 */
#include "stocks_fetch.h"

#include <chrono>

#include "base/unicode.h"
#include "net/url.h"
#include "settings.h"
#include "stock_row.h"

namespace qm::psx {
namespace {

constexpr std::chrono::milliseconds kTimeout{20000};
constexpr int kMaxRedirects = 10;
constexpr std::string_view kMiddleDot = "\xC2\xB7";

// Redacts the URL itself, so callers may pass it with user name and password still in it.
std::string for_url(std::string_view phrase, const std::string& url) {
  return std::string(phrase) + " for url (" + redact_url(url) + ")";
}

// The client's failure as one phrase naming its kind; deeper causes stay out.
std::string describe_send_failure(const net::Error& error, const std::string& url) {
  switch (error.code) {
    // Of the two "builder error" cases, only this one can show a URL; one that counts as invalid
    // is left out of the text.
    case net::ErrorCode::invalid_request: return for_url("builder error", url);
    case net::ErrorCode::invalid_url: return "builder error";
    case net::ErrorCode::redirect: return for_url("error following redirect", url);
    default: return for_url("error sending request", url);
  }
}

}  // namespace

// The other fields keep their defaults: ok false, both lists empty, source "psx-api".
PsxStocksResult failure_record(std::string error) {
  PsxStocksResult r;
  r.error = std::move(error);
  return r;
}

std::string write_psx_stocks_result(const PsxStocksResult& r) {
  std::string out = "{\"ok\":";
  out += r.ok ? "true" : "false";
  // Counts rows, not symbols; the two lists can differ in length, see stocks_from_answer.
  out += ",\"count\":" + std::to_string(r.ticks.size());
  out += ",\"ticks\":[";
  for (std::size_t i = 0; i < r.ticks.size(); ++i) {
    if (i) out += ',';
    out += to_compact(r.ticks[i]);
  }
  out += "],\"symbols\":[";
  for (std::size_t i = 0; i < r.symbols.size(); ++i) {
    if (i) out += ',';
    out += quote_json(r.symbols[i]);
  }
  out += "],\"error\":";
  out += r.error ? quote_json(*r.error) : "null";
  out += ",\"source\":" + quote_json(r.source) + "}";
  return out;
}

std::string normalise_market_code(const std::optional<std::string>& market_code) {
  if (!market_code) return std::string(kDefaultMarketCode);
  // Trimming comes before the empty test, so "  " gives "REG" just as an absent code does, and "
  // fut " gives "FUT".
  auto upper = to_upper_full(trim_white_space(*market_code));
  return upper.empty() ? std::string(kDefaultMarketCode) : upper;
}

PsxStocksResult stocks_from_answer(int status, const Json& answer, const std::string& market_code) {
  if (status < 200 || status > 299) {
    std::string detail = "request failed";
    if (answer.is_object()) {
      const auto error = answer.find("error");
      const auto message = answer.find("message");
      // A string "error" wins over "message", and one of another type falls through to it: status
      // 503 with {"error":{},"message":"closed"} reads "HTTP 503 · closed".
      if (error != answer.end() && error->is_string()) {
        detail = error->get<std::string>();
      } else if (message != answer.end() && message->is_string()) {
        detail = message->get<std::string>();
      }
    }
    return failure_record("HTTP " + std::to_string(status) + " " + std::string(kMiddleDot) + " " + detail);
  }
  PsxStocksResult r;
  r.ok = true;
  // A 2xx answer that is no object, or has no "data" array, is still a success, with zero rows.
  if (!answer.is_object()) return r;
  const auto data = answer.find("data");
  if (data != answer.end() && data->is_array()) {
    r.ticks.reserve(data->size());
    r.symbols.reserve(data->size());
    for (const auto& item : *data) {
      auto row = map_stock_row(item, market_code);
      if (!row) continue;
      // The symbol is copied out before the next line moves the row away. A row without a string
      // symbol still joins ticks, which leaves symbols shorter.
      if (const auto s = row->find("symbol"); s != row->end() && s->is_string()) r.symbols.push_back(s->get<std::string>());
      r.ticks.push_back(std::move(*row));
    }
  }
  if (const auto source = answer.find("source"); source != answer.end() && source->is_string()) {
    r.source = source->get<std::string>();
  }
  return r;
}

std::string redact_url(std::string_view url) { return net::without_userinfo(url); }

PsxStocksResult psx_stocks_fetch(const std::optional<std::string>& market_code_arg, const FetchOptions& options) {
  const std::string market_code = normalise_market_code(market_code_arg);
  const std::string base = psx_api_base();
  const auto key = psx_api_key();
  const std::string url = base + "/api/v1/stocks";

  net::ClientOptions client_options;
  client_options.timeout = kTimeout;
  client_options.max_redirects = kMaxRedirects;
  auto client = net::Client::create(client_options, options.roots);
  if (!client) return failure_record("HTTP client error: " + client.error());

  net::Request request;
  request.method = "GET";
  request.url = url;
  if (key) request.headers.push_back({"X-API-Key", *key});
  request.headers.push_back({"Accept", "application/json"});
  auto answer = (*client)->send(request);
  if (!answer) return failure_record("PSX API request failed: " + describe_send_failure(answer.error(), url));
  // Checked before parsing, so a body that failed in transfer is not read as JSON.
  if (answer->body_error) return failure_record("Invalid PSX API JSON: request or response body error");
  auto parsed = parse_json(answer->body);
  // Parsing precedes the status check in stocks_from_answer, so an error status with a non-JSON
  // body is reported by this text, without the status.
  if (!parsed) return failure_record("Invalid PSX API JSON: error decoding response body");
  return stocks_from_answer(answer->status, *parsed, market_code);
}

}  // namespace qm::psx
