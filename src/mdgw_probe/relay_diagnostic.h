#pragma once
// One run of the relay diagnostic: TCP test of the market-data relay, PowerShell search,
// the engine's readiness, and the engine probe script, gathered into one record. Every
// outcome is a record; nothing here fails.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::mdgw {

inline constexpr std::uint16_t kRelayPort = 19090;
inline constexpr std::string_view kDefaultSymbol = "OGDC";
inline constexpr std::string_view kLoggedOn = "logged_on";

// The relay's built-in address (a build setting).
std::string relay_host();

struct MacRelayTestResult {
  bool tcp_ok = false;
  bool pwsh_present = false;
  bool mdgw_action_ok = false;
  std::optional<std::string> quote_line;
  std::optional<std::string> error;
  std::optional<std::string> engine_mdgw_state;
  bool engine_ready_checked = false;
  std::string summary;
  std::string stdout_excerpt;
  std::string stderr_excerpt;
  std::string relay_label;
};

// Compact JSON, keys in field order, absent texts as null.
std::string write_mac_relay_test_result(const MacRelayTestResult& record);

struct ReadinessOutcome {
  bool answered = false;
  std::optional<std::string> state;
};

// The readiness answer as the record reports it: an error status gives "HTTP {code}
// {reason}", a success the text at /mdgw/state of its JSON body (body unread: none).
ReadinessOutcome readiness_from_answer(int status, std::optional<std::string_view> body);

struct RelayTestArgs {
  std::optional<std::string> symbol;
  std::optional<std::string> runtime_engine_path;
};

struct RelayTestSetup {
  std::string relay_host;
  std::uint16_t relay_port = kRelayPort;
  std::chrono::milliseconds tcp_timeout{8000};
  // A probe script that never ends is stopped after this long.
  std::chrono::milliseconds script_time_limit{120000};
  std::function<std::optional<std::string>()> find_pwsh;
  std::function<std::string()> runtime_engine_dir;
  std::function<ReadinessOutcome()> check_readiness;
};

// The setup of the program: built-in relay, process environment, real search.
RelayTestSetup default_relay_setup(std::function<ReadinessOutcome()> check_readiness);

// "OGDC" when absent or blank, else trimmed and upper-cased.
std::string normalise_symbol(const std::optional<std::string>& symbol);

MacRelayTestResult run_mac_relay_test(const RelayTestArgs& args, const RelayTestSetup& setup);

}  // namespace qm::mdgw
