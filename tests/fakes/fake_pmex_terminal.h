#pragma once
// The trading and market side of the fake PMEX gateway: one MetaTrader 5 demo account
// with its own contracts, quotes, positions, pending orders and history, kept in memory.
// Values are deliberately unlike any built-in demo data, so a screen that shows them can
// only have got them from the gateway.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::fakes {

struct TerminalAnswer {
  int status = 200;
  nlohmann::json body;
};

class FakePmexTerminal {
 public:
  FakePmexTerminal();

  // One call below the gateway prefix: path without "/pmex" and without the query.
  std::optional<TerminalAnswer> handle(const std::string& method, const std::string& path, const std::string& query,
                                       const std::string& body);

  // The tick the market stream sends next for a symbol (prices move on every call).
  nlohmann::json next_tick(const std::string& symbol);
  void reset();
  // Adds n generated metal contracts (for measuring a long watch list).
  void add_contracts(int n);

  static constexpr std::int64_t kLogin = 7730142;

 private:
  struct Contract {
    std::string name, path;
    double bid = 0, ask = 0;
  };
  nlohmann::json dashboard() const;
  nlohmann::json quote(const Contract& c) const;
  Contract* find(const std::string& symbol);
  TerminalAnswer send_order(const nlohmann::json& req, bool pending);
  static std::optional<std::string> refuse_unconfirmed(const nlohmann::json& req);

  mutable std::mutex mutex_;
  std::vector<Contract> contracts_;
  nlohmann::json positions_, orders_, history_orders_, deals_;
  std::int64_t next_ticket_ = 0;
  std::int64_t step_ = 0;
  std::int64_t now_s_ = 0;
};

}  // namespace qm::fakes
