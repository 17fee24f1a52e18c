/*
 * Runs the relay check as a chain of steps that fill one MacRelayTestResult. run_mac_relay_test
 * first gathers three facts (TCP reachability, pwsh, engine readiness), then stops at the first
 * missing requirement, with error and summary set. Only when all requirements hold does it start
 * the probe script through run_child and judge its exit code and output. The lookups come in as
 * functions in RelayTestSetup, so they can be replaced without changing the chain. The record is
 * turned into JSON separately.
 */
#include "relay_diagnostic.h"

#include "base/json_text.h"
#include "base/unicode.h"
#include "child_process.h"
#include "pwsh_locate.h"
#include "script_output.h"
#include "tcp_probe.h"

#ifndef QM_RELAY_HOST
#define QM_RELAY_HOST "127.0.0.1"
#endif

namespace qm::mdgw {
namespace {

constexpr std::string_view kEmDash = "\xE2\x80\x94";
constexpr std::string_view kMiddleDot = "\xC2\xB7";

// The registered reason phrases (RFC 9110 and the IANA status code registry).
std::string_view reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // Codes outside the table, such as 418 or 599, still give a readable state text.
    default: return "<unknown status code>";
  }
}

OrderedJson optional_text(const std::optional<std::string>& text) { return text ? OrderedJson(*text) : OrderedJson(nullptr); }

// The script receives the symbol as one argument after "-Symbol"; a leading dash (any of
// the dashes PowerShell accepts) would be read as a parameter name, and control bytes
// have no place in a ticker.
bool symbol_is_passable(std::string_view symbol) {
  // The hyphen, then the UTF-8 bytes of the en dash, em dash and horizontal bar.
  for (const std::string_view dash : {"-", "\xE2\x80\x93", "\xE2\x80\x94", "\xE2\x80\x95"}) {
    if (symbol.starts_with(dash)) return false;
  }
  for (const char c : symbol) {
    // Where char is signed, the bytes of a non-ASCII letter are negative and would pass for
    // control bytes without this cast.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

bool is_absolute_local_folder(std::string_view path) {
  // The folder later reaches the child as a C string, which would end at an embedded NUL and name
  // another folder.
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos;
}

std::string seconds_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  // Whole seconds stay integers, so 120000 ms gives "120 s"; 1500 ms takes the other path as 1.5.
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return format_double(static_cast<double>(ms) / 1000.0) + " s";
}

}  // namespace

std::string relay_host() { return QM_RELAY_HOST; }

std::string write_mac_relay_test_result(const MacRelayTestResult& r) {
  OrderedJson o = OrderedJson::object();
  o["tcpOk"] = r.tcp_ok;
  o["pwshPresent"] = r.pwsh_present;
  o["mdgwActionOk"] = r.mdgw_action_ok;
  o["quoteLine"] = optional_text(r.quote_line);
  o["error"] = optional_text(r.error);
  o["engineMdgwState"] = optional_text(r.engine_mdgw_state);
  o["engineReadyChecked"] = r.engine_ready_checked;
  o["summary"] = r.summary;
  o["stdoutExcerpt"] = r.stdout_excerpt;
  o["stderrExcerpt"] = r.stderr_excerpt;
  o["relayLabel"] = r.relay_label;
  return to_compact(o);
}

ReadinessOutcome readiness_from_answer(int status, std::optional<std::string_view> body) {
  // answered is true from here on, whatever the status or body; a missing state only means that
  // none could be read.
  ReadinessOutcome outcome{true, std::nullopt};
  if (status < 200 || status > 299) {
    // A 503 becomes "HTTP 503 Service Unavailable", and its body is not looked at.
    outcome.state = "HTTP " + std::to_string(status) + " " + std::string(reason_phrase(status));
    return outcome;
  }
  if (!body) return outcome;
  auto parsed = parse_json(*body);
  // Each level is checked for being an object before its key is looked up, so an array, a scalar
  // or a non-string state ends as no state rather than an error.
  if (!parsed || !parsed->is_object()) return outcome;
  const auto mdgw = parsed->find("mdgw");
  if (mdgw == parsed->end() || !mdgw->is_object()) return outcome;
  const auto state = mdgw->find("state");
  if (state != mdgw->end() && state->is_string()) outcome.state = state->get<std::string>();
  return outcome;
}

RelayTestSetup default_relay_setup(std::function<ReadinessOutcome()> check_readiness) {
  RelayTestSetup setup;
  setup.relay_host = relay_host();
  // Wrapped in lambdas so that the environment is searched at each run, not once when the setup is
  // built.
  setup.find_pwsh = [] { return find_pwsh(); };
  setup.runtime_engine_dir = [] { return runtime_engine_dir(); };
  setup.check_readiness = std::move(check_readiness);
  return setup;
}

std::string normalise_symbol(const std::optional<std::string>& symbol) {
  if (!symbol) return std::string(kDefaultSymbol);
  auto upper = to_upper_full(trim_white_space(*symbol));
  // Tested after trimming, so "  " gives the default while " ogdc " gives "OGDC".
  return upper.empty() ? std::string(kDefaultSymbol) : upper;
}

MacRelayTestResult run_mac_relay_test(const RelayTestArgs& args, const RelayTestSetup& setup) {
  MacRelayTestResult r;
  const std::string symbol = normalise_symbol(args.symbol);
  std::optional<std::string> engine_path;
  // A blank override counts as none, but any other is kept untrimmed: a leading space makes it
  // fail the absolute path check below.
  if (args.runtime_engine_path && !trim_white_space(*args.runtime_engine_path).empty()) {
    engine_path = *args.runtime_engine_path;
  }
  const std::string relay = setup.relay_host + ":" + std::to_string(setup.relay_port);
  // Set before the first return so that every record carries the label.
  r.relay_label = "Mac relay ws://" + relay + " (not PSX MDGW)";

  // All three probes run before any result is judged, so even a record that ends early reports
  // pwsh and the engine state. The cost is that an unreachable relay still waits for the readiness
  // check.
  const auto tcp = tcp_reachable(setup.relay_host, setup.relay_port, setup.tcp_timeout);
  r.tcp_ok = tcp.ok;
  const auto pwsh = setup.find_pwsh();
  r.pwsh_present = pwsh.has_value();
  const auto ready = setup.check_readiness();
  r.engine_ready_checked = ready.answered;
  r.engine_mdgw_state = ready.state;

  if (!tcp.ok) {
    r.error = tcp.error;
    r.summary = "TCP " + relay + " failed " + std::string(kEmDash) + " Mac relay unreachable";
    return r;
  }
  if (!pwsh) {
    r.error = "PowerShell 7 (pwsh) not found " + std::string(kEmDash) + " install Microsoft.PowerShell via winget";
    r.summary = "TCP ok but pwsh missing " + std::string(kEmDash) + " cannot run tgw-uat-client.ps1 -Action Mdgw";
    return r;
  }
  const std::string engine_dir = engine_path ? *engine_path : setup.runtime_engine_dir();
  // Only a folder given by the caller is checked here; one from the setup goes straight to the
  // script lookup.
  if (engine_path && !is_absolute_local_folder(*engine_path)) {
    r.error = "Engine folder must be an absolute local path: " + *engine_path;
    r.summary = "Bramwel-runtime-engine scripts missing";
    return r;
  }
  const std::string script = join_path(join_path(engine_dir, "scripts"), "tgw-uat-client.ps1");
  if (!is_present_file(script)) {
    r.error = "Script not found: " + script + " (set BRAMWEL_RUNTIME_ENGINE)";
    r.summary = "Bramwel-runtime-engine scripts missing";
    return r;
  }
  if (!symbol_is_passable(symbol)) {
    r.error = "Symbol cannot be passed to the probe script: " + quote_json(symbol);
    r.summary = "Mac relay TCP ok " + std::string(kMiddleDot) + " Mdgw action failed";
    return r;
  }

  ChildRequest request;
  request.program = *pwsh;
  // pwsh hands everything after -File and the script path to the script, so its own options must
  // come before it. The symbol is a separate argument and needs no quoting.
  request.args = {"-NoProfile", "-OutputFormat", "Text", "-File", script, "-Action", "Mdgw", "-Symbol", symbol};
  request.working_dir = engine_dir;
  request.time_limit = setup.script_time_limit;
  auto run = run_child(request);
  // Also reached when reading from the child or waiting for it failed; the excerpts then stay
  // empty.
  if (!run) {
    r.error = "Failed to launch pwsh: " + run.error();
    r.summary = "pwsh launch failed";
    return r;
  }
  // Output may hold invalid UTF-8, not least because the capture limit can cut a multi-byte
  // character in two.
  const std::string out = decode_utf8_lossy(run->out);
  const std::string err = decode_utf8_lossy(run->err);
  const std::string failed_summary = "Mac relay TCP ok " + std::string(kMiddleDot) + " Mdgw action failed";

  // Tested before the exit code, which means little here: a script killed at the limit reports -9
  // (SIGKILL), and one that ended while its pipes stayed open may even report 0.
  if (run->timed_out) {
    r.error = "pwsh did not finish within " + seconds_text(setup.script_time_limit) + " and was stopped";
    r.summary = failed_summary;
  } else if (mdgw_action_ok(run->exit_code, out, err)) {
    r.quote_line = extract_quote_line(out);
    // The quote was fine, so quote_line stays set, yet mdgw_action_ok remains false: this test
    // expects an engine that is not logged on.
    if (ready.state && *ready.state == kLoggedOn) {
      r.error = "Engine /ready.mdgw became logged_on " + std::string(kEmDash) + " wrong for Mac relay-only test";
      r.summary = "Mac relay quote ok but engine mdgw state check failed";
    } else {
      r.mdgw_action_ok = true;
      r.summary = "Mac relay reachable " + std::string(kMiddleDot) + " MBP quote for " + symbol + " " + std::string(kMiddleDot) +
                  " official PSX MDGW still not in engine";
    }
  } else {
    r.summary = failed_summary;
    const auto trimmed_err = trim_white_space(err);
    if (!trimmed_err.empty()) {
      // Takes the last line of the error output: "a\nb\n" is trimmed to "a\nb" and gives "b".
      // Trimming first keeps a final newline from producing an empty message.
      const auto lf = trimmed_err.rfind('\n');
      r.error = std::string(lf == std::string_view::npos ? trimmed_err : trimmed_err.substr(lf + 1));
    } else if (const auto line = pick_error_line(out)) {
      r.error = std::string(*line);
    } else {
      // With no text to quote, the code is all there is; a script ended by signal 11 shows as
      // "Exit code -11".
      r.error = "Exit code " + std::to_string(run->exit_code);
    }
  }
  // Filled for success, failure and time-out alike, but only once the script has run.
  r.stdout_excerpt = excerpt(out, kStdoutExcerptLimit);
  r.stderr_excerpt = excerpt(err, kStderrExcerptLimit);
  return r;
}

}  // namespace qm::mdgw
