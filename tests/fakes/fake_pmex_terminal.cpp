/*
 * Simulates a trading terminal in memory, answering gateway calls as a status plus a JSON body.
 * handle() parses the body, takes mutex_ and walks a list of method and path tests; the first
 * match reads or changes the contract, position, order and deal stores. next_tick() is the other
 * entry point and moves the bid and ask that later quotes, fills and closes use. The private
 * helpers take no lock and count on their caller holding mutex_. reset() puts the whole state back
 * to its seed, with times set relative to the moment of the call.
 */
#include "fake_pmex_terminal.h"

#include <chrono>
#include <cmath>

namespace qm::fakes {
namespace {

using nlohmann::json;

// Returns the raw, still encoded value of the first pair whose name equals key. A missing key,
// "key" and "key=" give the same empty string, so callers can't tell them apart.
std::string query_value(const std::string& query, const std::string& key) {
  std::size_t at = 0;
  // The test is <= so that an empty query, or the empty pair after a trailing '&', still gets one
  // pass; substr accepts a start equal to the size.
  while (at <= query.size()) {
    const auto amp = query.find('&', at);
    const std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) == key) return eq == std::string::npos ? "" : pair.substr(eq + 1);
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return {};
}

// Turns each %XX into one byte, so "A%20B" becomes "A B". A '+' stays a plus sign, and a '%' with
// fewer than two characters after it is copied as it stands.
std::string percent_decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// rfind with position 0 can match at the front only, so the rest of the string is not searched.
bool starts(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
bool ends(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}
// The part of path between prefix and suffix, decoded.
std::string middle(const std::string& path, const std::string& prefix, const std::string& suffix = "") {
  // Callers must have checked prefix and suffix first, since the length is an unsigned
  // subtraction. "/positions/880011/close" has 23 characters; less 11 for the prefix and 6 for the
  // suffix, 6 remain: "880011".
  return percent_decode(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

std::int64_t epoch_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TerminalAnswer not_found(const std::string& what) { return {404, {{"detail", what + " not found"}}}; }

}  // namespace

FakePmexTerminal::FakePmexTerminal() { reset(); }

void FakePmexTerminal::reset() {
  std::lock_guard lock(mutex_);
  // Taken once per reset and then left standing: quotes, bars and recent ticks are dated from this
  // value, while new orders, deals and streamed ticks read the clock again.
  now_s_ = epoch_s();
  contracts_ = {
      {"ZINC5T-FE27", "PMEX\\Metals\\ZINC5T-FE27", 2718.2500, 2719.0500},
      {"SILVER50-MR27", "PMEX\\Metals\\SILVER50-MR27", 31.4159, 31.4659},
      {"COPPER1T-AP27", "PMEX\\Metals\\COPPER1T-AP27", 9265.3500, 9267.1500},
      {"BRENT25-MY27", "PMEX\\Energy\\BRENT25-MY27", 77.1234, 77.1734},
      {"PALLAD-JA25", "PMEX\\Expired\\PALLAD-JA25", 1.0, 1.1},
  };
  // Pre-incremented before use, so the first ticket handed out is 880101, above the seeded
  // position 880011. Orders, positions and closing deals draw on this one counter.
  next_ticket_ = 880100;
  step_ = 0;
  // nlohmann::json reads a list of pairs that start with a string as an object, so the extra brace
  // level is what makes this an array holding one object. The profit matches the dashboard's:
  // (31.4159 - 30.9871) * 3 is 1.2864, times 1000 gives 1286.4.
  positions_ = json::array({{{"ticket", 880011},
                             {"identifier", 880011},
                             {"symbol", "SILVER50-MR27"},
                             {"type", 0},
                             {"volume", 3.0},
                             {"price_open", 30.9871},
                             {"price_current", 31.4159},
                             {"sl", 29.5},
                             {"tp", 33.25},
                             {"profit", 1286.4},
                             {"time", now_s_ - 7200}}});
  orders_ = json::array({{{"ticket", 990021},
                          {"symbol", "ZINC5T-FE27"},
                          {"type", "ORDER_TYPE_BUY_LIMIT"},
                          {"volume_initial", 2.0},
                          {"volume_current", 2.0},
                          {"price_open", 2650.75},
                          {"sl", 0.0},
                          {"tp", 0.0},
                          {"time_setup", now_s_ - 3600}}});
  history_orders_ = json::array({{{"ticket", 770301},
                                  {"position_id", 660501},
                                  {"symbol", "COPPER1T-AP27"},
                                  {"type", 1},
                                  {"time_setup", now_s_ - 86400},
                                  {"sl", 9400.0},
                                  {"tp", 9100.0}}});
  // One finished round trip under a single position_id: entry 0 opens it with type 1, entry 1
  // closes it with the opposite type. The profit follows from the prices, (9310.0 - 9217.25) * 2 =
  // 185.5.
  deals_ = json::array({{{"ticket", 550701},
                         {"order", 770301},
                         {"position_id", 660501},
                         {"symbol", "COPPER1T-AP27"},
                         {"type", 1},
                         {"entry", 0},
                         {"volume", 2.0},
                         {"price", 9310.0},
                         {"commission", -4.5},
                         {"profit", 0.0},
                         {"time", now_s_ - 86400}},
                        {{"ticket", 550702},
                         {"order", 770302},
                         {"position_id", 660501},
                         {"symbol", "COPPER1T-AP27"},
                         {"type", 0},
                         {"entry", 1},
                         {"volume", 2.0},
                         {"price", 9217.25},
                         {"commission", -4.5},
                         {"profit", 185.5},
                         {"time", now_s_ - 43200}}});
}

void FakePmexTerminal::add_contracts(int n) {
  std::lock_guard lock(mutex_);
  // Numbering continues from the current size, so repeated calls give new names. On the five
  // seeded contracts the first added is BENCH1005-JN27 with bid 50 + 5 * 1.25 = 56.25 and ask
  // 56.30.
  const int start = static_cast<int>(contracts_.size());
  for (int i = 0; i < n; ++i) {
    const std::string name = "BENCH" + std::to_string(1000 + start + i) + "-JN27";
    const double bid = 50.0 + (start + i) * 1.25;
    contracts_.push_back({name, "PMEX\\Bench\\" + name, bid, bid + 0.05});
  }
}

// Constant figures that agree with each other: balance plus profit is equity, and equity less
// margin is margin_free. Trades and ticks don't change them, so a profit changed here also has to
// change in equity, margin_free and the seeded position.
json FakePmexTerminal::dashboard() const {
  return {{"account",
           {{"login", kLogin},
            {"server", "PMEX-Fake-Gateway"},
            {"currency", "PKR"},
            {"balance", 4321987.65},
            {"equity", 4323274.05},
            {"margin_free", 4198765.43},
            {"margin", 124508.62},
            {"profit", 1286.4}}}};
}

json FakePmexTerminal::quote(const Contract& c) const {
  // The clock part stands still between resets; adding step_ makes the stamp grow by one for each
  // streamed tick. Rounding affects the output only, the stored prices keep full precision.
  return {{"symbol", c.name}, {"bid", round4(c.bid)}, {"ask", round4(c.ask)}, {"time_msc", now_s_ * 1000 + step_}};
}

// Exact, case-sensitive match. The pointer refers into contracts_, so use it only while mutex_ is
// held: add_contracts() may reallocate the vector.
FakePmexTerminal::Contract* FakePmexTerminal::find(const std::string& symbol) {
  for (auto& c : contracts_) {
    if (c.name == symbol) return &c;
  }
  return nullptr;
}

json FakePmexTerminal::next_tick(const std::string& symbol) {
  std::lock_guard lock(mutex_);
  ++step_;
  Contract* c = find(symbol);
  // Symbols the gateway does not list still stream, so a long watch list can be measured.
  static thread_local Contract spare;
  if (!c) {
    // Refilled on every call, so an unlisted symbol starts from 100.0 each time and its moves
    // don't add up, unlike those of a listed contract.
    spare = {symbol, "", 100.0, 100.05};
    c = &spare;
  }
  // The factor runs through -3 to 3 as step_ advances, and seven consecutive steps sum to zero, so
  // a symbol streamed alone swings around its start instead of drifting. For SILVER50-MR27 at step
  // 1: (1 - 3) * 0.0025 * (0.05 + 0.01) = -0.0003, taking the bid from 31.4159 to 31.4156. Bid and
  // ask get the same move, which keeps the spread constant.
  const double move = ((step_ % 7) - 3) * 0.0025 * (c->ask - c->bid + 0.01);
  c->bid += move;
  c->ask += move;
  json tick = quote(*c);
  tick["type"] = "tick";
  // Replaces the stamp from quote() with the live second; the step supplies the milliseconds, so
  // successive ticks within one second normally differ.
  tick["time_msc"] = epoch_s() * 1000 + (step_ % 1000);
  return tick;
}

// Returns the refusal text, or nullopt when the request may go on. The is_object() test must come
// first because value() throws on anything but an object; it also turns away an empty or
// unparsable body.
std::optional<std::string> FakePmexTerminal::refuse_unconfirmed(const json& req) {
  if (!req.is_object() || req.value("confirmed", false) != true || req.value("demo_acknowledged", false) != true) {
    return "Demo orders must be confirmed and acknowledged";
  }
  return std::nullopt;
}

// Books a market order as an open position or a pending one as a waiting order. Checks run before
// either store is touched, so a 400 leaves both as they were.
TerminalAnswer FakePmexTerminal::send_order(const json& req, bool pending) {
  if (auto refused = refuse_unconfirmed(req)) return {400, {{"detail", *refused}}};
  const std::string symbol = req.value("symbol", "");
  Contract* c = find(symbol);
  if (!c) return {400, {{"detail", "Unknown symbol " + symbol}}};
  if (!req.contains("volume") || !req["volume"].is_number() || req["volume"].get<double>() <= 0) {
    return {400, {{"detail", "Invalid volume"}}};
  }
  const std::string action = req.value("action", "BUY");
  const std::string type = req.value("order_type", "MARKET");
  // Drawn before the order type is checked, so a request refused below still uses up a number and
  // tickets may have gaps.
  const std::int64_t ticket = ++next_ticket_;
  if (pending) {
    if (type == "MARKET" || !req.contains("price") || !req["price"].is_number()) {
      return {400, {{"detail", "Pending orders need a price and a pending type"}}};
    }
    // The direction comes from order_type alone: "BUY_LIMIT" is stored as "ORDER_TYPE_BUY_LIMIT"
    // and action is not consulted. Absent sl and tp are stored as null. No later tick fills the
    // order; it stays until it is deleted or the state is reset.
    orders_.push_back({{"ticket", ticket},
                       {"symbol", symbol},
                       {"type", "ORDER_TYPE_" + type},
                       {"volume_initial", req["volume"]},
                       {"volume_current", req["volume"]},
                       {"price_open", req["price"]},
                       {"sl", req.value("sl", json())},
                       {"tp", req.value("tp", json())},
                       {"time_setup", epoch_s()}});
    return {200, {{"retcode", 10009}, {"order", ticket}, {"comment", "Pending order placed"}}};
  }
  if (type != "MARKET") return {400, {{"detail", "Market orders only on /orders/send"}}};
  // A sell fills at the bid and a buy at the ask. Any action other than "SELL" counts as a buy,
  // here and in the stored type.
  const double price = action == "SELL" ? c->bid : c->ask;
  // price_current and profit are frozen at the fill, because next_tick() changes contracts only.
  // The deal number in the answer is not stored; deals_ gets its rows when the position is closed.
  positions_.push_back({{"ticket", ticket},
                        {"identifier", ticket},
                        {"symbol", symbol},
                        {"type", action == "SELL" ? 1 : 0},
                        {"volume", req["volume"]},
                        {"price_open", round4(price)},
                        {"price_current", round4(price)},
                        {"sl", req.value("sl", json())},
                        {"tp", req.value("tp", json())},
                        {"profit", 0.0},
                        {"time", epoch_s()}});
  return {200, {{"retcode", 10009}, {"order", ticket}, {"deal", ticket + 500000}, {"comment", "Request executed"}}};
}

// Returns nullopt when no route matches, which is distinct from a 404 for an unknown symbol or
// ticket. Don't call reset(), add_contracts() or next_tick() from in here: they lock mutex_ again.
std::optional<TerminalAnswer> FakePmexTerminal::handle(const std::string& method, const std::string& path,
                                                       const std::string& query, const std::string& body_text) {
  // With exceptions turned off, bad JSON gives a discarded value rather than a throw. An empty
  // body becomes null. Neither is an object, so the is_object() tests below cover both.
  const json body = json::parse(body_text.empty() ? "null" : body_text, nullptr, false);
  std::lock_guard lock(mutex_);
  if (method == "GET" && path == "/dashboard") return TerminalAnswer{200, dashboard()};
  if (method == "GET" && path == "/symbols") {
    json items = json::array();
    const std::string search = percent_decode(query_value(query, "search"));
    for (const auto& c : contracts_) {
      // Case-sensitive substring match on the name; an empty search keeps every contract. total
      // counts the rows left after this filter.
      if (!search.empty() && c.name.find(search) == std::string::npos) continue;
      json row = quote(c);
      row["name"] = c.name;
      row["path"] = c.path;
      items.push_back(row);
    }
    return TerminalAnswer{200, {{"items", items}, {"total", items.size()}}};
  }
  if (method == "POST" && path == "/symbols/select") {
    const std::string symbol = body.is_object() ? body.value("symbol", "") : "";
    // Unknown symbols also get status 200, with success false. Selecting stores nothing.
    return TerminalAnswer{200, {{"success", find(symbol) != nullptr}, {"symbol", symbol}}};
  }
  if (method == "GET" && starts(path, "/market/tick/")) {
    Contract* c = find(middle(path, "/market/tick/"));
    if (!c) return not_found("symbol");
    return TerminalAnswer{200, quote(*c)};
  }
  if (method == "POST" && path == "/market/ticks/batch") {
    json ticks = json::array();
    if (body.is_object() && body.contains("symbols") && body["symbols"].is_array()) {
      for (const auto& s : body["symbols"]) {
        // Unknown names and non-string entries are left out, so the answer can be shorter than the
        // request and must be matched by symbol, not by index.
        if (Contract* c = s.is_string() ? find(s.get<std::string>()) : nullptr) ticks.push_back(quote(*c));
      }
    }
    return TerminalAnswer{200, {{"ticks", ticks}}};
  }
  if (method == "GET" && starts(path, "/market/rates/")) {
    Contract* c = find(middle(path, "/market/rates/"));
    if (!c) return not_found("symbol");
    // atoi gives 0 for a missing or non-numeric count, which the clamp lifts to 1; 9999 becomes
    // 500.
    const int count = std::max(1, std::min(500, std::atoi(query_value(query, "count").c_str())));
    json bars = json::array();
    for (int i = 0; i < count; ++i) {
      // A slow sine of 0.4 percent around the current bid, the same for each call at the same bid.
      // Close strays at most 0.05 percent from open while high and low lie 0.1 percent away, so
      // each bar stays consistent.
      const double base = c->bid * (1.0 + 0.004 * std::sin(i / 6.0));
      // Oldest first, one minute apart: a count of 3 gives now_s_ - 180, - 120 and - 60.
      bars.push_back({{"time", now_s_ - (count - i) * 60},
                      {"open", round4(base)},
                      {"high", round4(base * 1.001)},
                      {"low", round4(base * 0.999)},
                      {"close", round4(base * (1.0 + 0.0005 * std::cos(i / 3.0)))},
                      {"tick_volume", 10 + i % 13}});
    }
    return TerminalAnswer{200, bars};
  }
  if (method == "GET" && starts(path, "/market/ticks/")) {
    Contract* c = find(middle(path, "/market/ticks/"));
    if (!c) return not_found("symbol");
    json ticks = json::array();
    for (int i = 0; i < 40; ++i) {
      ticks.push_back({{"time_msc", (now_s_ - 40 + i) * 1000},
                       {"bid", round4(c->bid - 0.001 * (i % 5))},
                       {"ask", round4(c->ask - 0.001 * (i % 5))}});
    }
    return TerminalAnswer{200, ticks};
  }
  if (starts(path, "/market-book/")) {
    // Both calls succeed for any symbol and keep no subscription state.
    if (method == "POST" && (ends(path, "/subscribe") || ends(path, "/release"))) {
      return TerminalAnswer{200, {{"success", true}}};
    }
    if (method == "GET") {
      Contract* c = find(middle(path, "/market-book/"));
      if (!c) return not_found("symbol");
      json rows = json::array();
      // Rows run from the highest price down: type 1 at ask + 0.75, + 0.50 and + 0.25, then type 2
      // from the bid downwards in steps of 0.25.
      for (int i = 3; i >= 1; --i) rows.push_back({{"type", 1}, {"price", round4(c->ask + i * 0.25)}, {"volume_real", 4.0 * i}});
      for (int i = 0; i < 3; ++i) rows.push_back({{"type", 2}, {"price", round4(c->bid - i * 0.25)}, {"volume_real", 3.0 + i}});
      return TerminalAnswer{200, rows};
    }
  }
  if (method == "GET" && path == "/orders") return TerminalAnswer{200, orders_};
  if (method == "GET" && path == "/positions") return TerminalAnswer{200, positions_};
  if (method == "GET" && path == "/history/orders") return TerminalAnswer{200, history_orders_};
  if (method == "GET" && path == "/history/deals") return TerminalAnswer{200, deals_};
  if (method == "POST" && path == "/orders/check") {
    if (!body.is_object() || !find(body.value("symbol", ""))) return TerminalAnswer{400, {{"detail", "Unknown symbol"}}};
    // A missing or non-numeric volume counts as 0 and gives zero margin. A volume of 2 gives
    // 4150.25 * 2 = 8300.5. Nothing is booked and no confirmation is asked for.
    const double volume = body.contains("volume") && body["volume"].is_number() ? body["volume"].get<double>() : 0;
    return TerminalAnswer{
        200, {{"retcode", 0}, {"preflight", {{"margin_required", round4(4150.25 * volume)}, {"margin_free", 4198765.43}}}}};
  }
  if (method == "POST" && path == "/orders/send") return send_order(body, false);
  if (method == "POST" && path == "/orders/pending") return send_order(body, true);
  if (method == "DELETE" && starts(path, "/orders/")) {
    if (auto refused = refuse_unconfirmed(body)) return TerminalAnswer{400, {{"detail", *refused}}};
    const std::string ticket = middle(path, "/orders/");
    for (auto it = orders_.begin(); it != orders_.end(); ++it) {
      // Tickets are compared as text, so a path that isn't a number simply finds nothing, and
      // stoll below only sees text already equal to a printed integer.
      if (std::to_string((*it)["ticket"].get<std::int64_t>()) == ticket) {
        json done = *it;
        done["state"] = "ORDER_STATE_CANCELED";
        history_orders_.push_back(done);
        // The order was copied into history first because erase() invalidates it; returning
        // straight away keeps the loop from using it again.
        orders_.erase(it);
        return TerminalAnswer{200, {{"retcode", 10009}, {"order", std::stoll(ticket)}}};
      }
    }
    return not_found("order " + ticket);
  }
  if (method == "POST" && starts(path, "/positions/") && ends(path, "/close")) {
    if (auto refused = refuse_unconfirmed(body)) return TerminalAnswer{400, {{"detail", *refused}}};
    const std::string ticket = middle(path, "/positions/", "/close");
    for (auto it = positions_.begin(); it != positions_.end(); ++it) {
      if (std::to_string((*it)["ticket"].get<std::int64_t>()) != ticket) continue;
      // A copy, not a reference, as the answer and both deals are built from it around the
      // erase().
      const json p = *it;
      const std::int64_t id = p["ticket"].get<std::int64_t>();
      Contract* c = find(p["symbol"].get<std::string>());
      const bool buy = p["type"] == 0;
      // Closing takes the opposite side of the fill: a buy closes at the bid, a sell at the ask.
      // The open price stands in if the contract is not listed.
      const double close_price = c ? round4(buy ? c->bid : c->ask) : p["price_open"].get<double>();
      // send_order() records no deal, so the opening one is written now, dated and priced from the
      // position, followed by the closing one.
      deals_.push_back({{"ticket", ++next_ticket_},
                        {"order", id},
                        {"position_id", id},
                        {"symbol", p["symbol"]},
                        {"type", p["type"]},
                        {"entry", 0},
                        {"volume", p["volume"]},
                        {"price", p["price_open"]},
                        {"profit", 0.0},
                        {"time", p["time"]}});
      // Elements of a braced list are evaluated left to right, so order receives the number that
      // ticket has just drawn. Closing 880011 right after a reset gives deals 880101 and 880102.
      // The profit is the position's stored value, not one worked out from close_price.
      deals_.push_back({{"ticket", ++next_ticket_},
                        {"order", next_ticket_},
                        {"position_id", id},
                        {"symbol", p["symbol"]},
                        {"type", buy ? 1 : 0},
                        {"entry", 1},
                        {"volume", p["volume"]},
                        {"price", close_price},
                        {"profit", p["profit"]},
                        {"time", epoch_s()}});
      positions_.erase(it);
      return TerminalAnswer{200, {{"retcode", 10009}, {"position", id}}};
    }
    return not_found("position " + ticket);
  }
  return std::nullopt;
}

}  // namespace qm::fakes
