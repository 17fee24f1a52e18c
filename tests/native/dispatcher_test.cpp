/*
 * Checks how a call's payload becomes typed arguments or an exact rejection text, and how a
 * dispatcher turns a call into one answer. The argument tests work on Args and read_args directly,
 * mostly through tables of payloads and expected texts. The dispatcher tests pass each call a
 * Responder over a channel backed by a promise and read the result from its future, which lets
 * them block until a worker answers or see that it has not answered yet. The registry must be
 * filled before calls are dispatched, and the fixture does that in SetUp.
 */
#include "base/dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <optional>

#include "composition/commands.h"
#include "composition/services.h"

namespace qm {
namespace {

struct Answer {
  bool ok;
  std::string text;  // value JSON or rejection text
};

// Turns an answer into a future the test can wait on. A std::promise accepts only one value and
// throws on a second, so a call answered twice does not go unnoticed.
class PromiseReply final : public ReplyChannel {
 public:
  explicit PromiseReply(std::promise<Answer> p) : promise_(std::move(p)) {}
  void resolve(std::string v) override { promise_.set_value({true, std::move(v)}); }
  void reject(std::string t) override { promise_.set_value({false, std::move(t)}); }

 private:
  std::promise<Answer> promise_;
};

class NoEvents final : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

// Argument takers shaped like the commands that declare each kind.
Result<std::string> take_request(const Args& a) {
  // The keys are read one after another and the first failure returns at once, so with several bad
  // keys the one read first is reported.
  auto url = a.text("serverUrl");
  if (!url) return fail(url.error());
  auto method = a.text("method");
  if (!method) return fail(method.error());
  auto path = a.text("path");
  if (!path) return fail(path.error());
  auto body = a.optional_json("body");
  if (!body) return fail(body.error());
  // Two layers are unwrapped: the Result was checked above, and *body is the optional inside it. A
  // missing or null body gives "no body", while 0 is a value and gives "body 0".
  return *body ? "body " + to_compact(**body) : std::string("no body");
}
Result<std::string> take_trading(const Args& a) {
  auto url = a.text("engineUrl");
  if (!url) return fail(url.error());
  auto origin = a.optional_text("origin");
  if (!origin) return fail(origin.error());
  auto cursor = a.optional_u64("cursor");
  if (!cursor) return fail(cursor.error());
  // This tests whether a cursor is present, not its number, so a cursor of 0 would still count as
  // one.
  return *cursor ? "cursor " + std::to_string(**cursor) : std::string("no cursor");
}
Result<std::string> take_market(const Args& a) {
  auto symbols = a.text_list("symbols");
  if (!symbols) return fail(symbols.error());
  // Read only to check its type; the value has no effect on the text returned.
  auto interval = a.optional_number("interval");
  if (!interval) return fail(interval.error());
  return std::to_string(symbols->size()) + " symbols";
}

// One row of the table: take is run on the payload under the given command name, and expected is
// its returned text when ok is true, or the whole rejection text when ok is false.
struct ArgCase {
  const char* name;
  Result<std::string> (*take)(const Args&);
  const char* command;
  const char* payload;
  bool ok;
  const char* expected;
};

TEST(Arguments, KindsAndTheirRejections) {
  // A missing key and a null for a required text are rejected with different messages. The cursor
  // rows sit on the edges of u64: 18446744073709551615 is accepted, while one more no longer fits
  // an integer, is read as a floating point number and is rejected as `18446744073709552000.0`.
  const ArgCase cases[] = {
      {"all present, body null is absent", take_request, "oms_request",
       R"({"serverUrl":"u","method":"GET","path":"/p","body":null})", true, "no body"},
      {"body 0 is a body", take_request, "oms_request", R"({"serverUrl":"u","method":"GET","path":"/p","body":0})", true,
       "body 0"},
      {"undeclared keys are ignored", take_request, "oms_request", R"({"serverUrl":"u","method":"GET","path":"/p","extra":[1]})",
       true, "no body"},
      {"missing path", take_request, "oms_request", R"({"serverUrl":"u","method":"GET"})", false,
       "invalid args `path` for command `oms_request`: command oms_request missing required key path"},
      {"first missing in declaration order", take_request, "oms_request", R"({})", false,
       "invalid args `serverUrl` for command `oms_request`: command oms_request missing required key serverUrl"},
      {"null for a required text", take_request, "oms_request", R"({"serverUrl":null})", false,
       "invalid args `serverUrl` for command `oms_request`: invalid type: null, expected a string"},
      {"integer for a text", take_request, "oms_request", R"({"serverUrl":5})", false,
       "invalid args `serverUrl` for command `oms_request`: invalid type: integer `5`, expected a string"},
      {"float for a text", take_request, "oms_request", R"({"serverUrl":"u","method":2.5})", false,
       "invalid args `method` for command `oms_request`: invalid type: floating point `2.5`, expected a string"},
      {"boolean for a text", take_request, "oms_request", R"({"serverUrl":true})", false,
       "invalid args `serverUrl` for command `oms_request`: invalid type: boolean `true`, expected a string"},
      {"array for a text", take_request, "oms_request", R"({"serverUrl":[]})", false,
       "invalid args `serverUrl` for command `oms_request`: invalid type: sequence, expected a string"},
      {"object for a text", take_request, "oms_request", R"({"serverUrl":{}})", false,
       "invalid args `serverUrl` for command `oms_request`: invalid type: map, expected a string"},
      {"cursor null", take_trading, "trading_ws_start", R"({"engineUrl":"e","cursor":null})", true, "no cursor"},
      {"cursor 2^64-1", take_trading, "trading_ws_start", R"({"engineUrl":"e","cursor":18446744073709551615})", true,
       "cursor 18446744073709551615"},
      {"cursor -1", take_trading, "trading_ws_start", R"({"engineUrl":"e","cursor":-1})", false,
       "invalid args `cursor` for command `trading_ws_start`: invalid value: integer `-1`, expected u64"},
      {"cursor 1.5", take_trading, "trading_ws_start", R"({"engineUrl":"e","cursor":1.5})", false,
       "invalid args `cursor` for command `trading_ws_start`: invalid type: floating point `1.5`, expected u64"},
      {"cursor 2^64", take_trading, "trading_ws_start", R"({"engineUrl":"e","cursor":18446744073709551616})", false,
       "invalid args `cursor` for command `trading_ws_start`: invalid type: floating point "
       "`18446744073709552000.0`, expected u64"},
      {"cursor text", take_trading, "trading_ws_start", R"({"engineUrl":"e","cursor":"7"})", false,
       "invalid args `cursor` for command `trading_ws_start`: invalid type: string \"7\", expected u64"},
      {"origin number", take_trading, "trading_ws_start", R"({"engineUrl":"e","origin":1})", false,
       "invalid args `origin` for command `trading_ws_start`: invalid type: integer `1`, expected a string"},
      {"symbols with a number", take_market, "pmex_market_ws_start", R"({"symbols":["GOLD",5]})", false,
       "invalid args `symbols` for command `pmex_market_ws_start`: invalid type: integer `5`, expected a string"},
      {"symbols not a list", take_market, "pmex_market_ws_start", R"({"symbols":"GOLD"})", false,
       "invalid args `symbols` for command `pmex_market_ws_start`: invalid type: string \"GOLD\", expected a "
       "sequence"},
      {"interval text", take_market, "pmex_market_ws_start", R"({"symbols":[],"interval":"x"})", false,
       "invalid args `interval` for command `pmex_market_ws_start`: invalid type: string \"x\", expected f64"},
      {"interval integer is a number", take_market, "pmex_market_ws_start", R"({"symbols":["A"],"interval":1})", true,
       "1 symbols"},
  };
  for (const auto& c : cases) {
    Payload payload;
    // The parse result is unwrapped without a check, so a payload added to the table has to be
    // valid JSON.
    payload.value = *parse_json(c.payload);
    const Args args(c.command, payload);
    const auto got = c.take(args);
    // Fatal, because the next line unwraps either the value or the error according to c.ok, and
    // must not do so when the outcome is the other one.
    ASSERT_EQ(got.has_value(), c.ok) << c.name << ": " << (got ? *got : got.error());
    EXPECT_EQ(c.ok ? *got : got.error(), c.expected) << c.name;
  }
}

TEST(Arguments, BytesPayloadCannotSupplyKeys) {
  Payload payload;
  // With a bytes payload there are no keys to look up, and the rejection says so instead of
  // calling the key missing.
  payload.bytes = true;
  const Args args("workspace_save", payload);
  EXPECT_EQ(args.json("layout").error(),
            "invalid args `layout` for command `workspace_save`: command workspace_save expected a value for key "
            "layout but the IPC call used a bytes payload");
}

// A record with one field of each kind the reader offers, a field with its own reader
// and a record field, declared in an order unlike the payloads' key order.
Result<std::string> pair_of(const Json& v) {
  // Only the shape is checked, not the types of the two elements. The error is a bare reason; the
  // expected texts show it arriving with the usual "invalid args" prefix for its key.
  if (!v.is_array() || v.size() != 2) return fail("expected a pair");
  return to_compact(v);
}

// Optional members accept a missing key or a null and stay empty. The text, list and pair members
// are required, and tags is required even though it comes after optional ones.
struct Declared {
  std::string name;
  std::optional<bool> flag;
  std::string pair;
  std::optional<std::uint64_t> count;
  std::vector<std::string> tags;
  std::optional<double> ratio;
  std::optional<std::string> note;
  std::optional<Json> extra;
  // The order of this tuple is the order in which the fields are read, so it decides which failure
  // is reported. Moving an entry changes the rejection texts expected below.
  static auto fields() {
    return std::tuple{field("name", &Declared::name,
                            [](const Args& a, std::string_view k) -> Result<std::string> {
                              // A failure to read the text is passed on as it is. Only a text that
                              // was read and is empty gets the extra rejection, which for name
                              // reads "invalid args `name` for command `cmd`: empty".
                              auto t = a.text(k);
                              if (t && t->empty()) return fail(a.invalid(k, "empty"));
                              return t;
                            }),
                      field("flag", &Declared::flag),
                      field("pair", &Declared::pair, record_arg(&pair_of)),
                      field("count", &Declared::count),
                      field("tags", &Declared::tags),
                      field("ratio", &Declared::ratio),
                      field("note", &Declared::note),
                      field("extra", &Declared::extra)};
  }
};

struct NoFields {
  // With no entries there is no key to ask the payload for, so reading this record succeeds even
  // when the payload is bytes.
  static auto fields() { return std::tuple{}; }
};

std::string describe(const Declared& d) {
  // Absent optionals print as "-", which keeps them apart from present but falsy values: a false
  // flag gives flag=false and a missing one flag=-. std::to_string writes six decimals, so a ratio
  // of 1 appears as 1.000000.
  return d.name + " flag=" + (d.flag ? (*d.flag ? "true" : "false") : "-") + " pair=" + d.pair +
         " count=" + (d.count ? std::to_string(*d.count) : "-") + " tags=" + std::to_string(d.tags.size()) +
         " ratio=" + (d.ratio ? std::to_string(*d.ratio) : "-") + " note=" + d.note.value_or("-") +
         " extra=" + (d.extra ? to_compact(*d.extra) : "-");
}

TEST(Arguments, DeclaredRecordTakesFieldsInDeclarationOrder) {
  // Several rows hold more than one fault, to show which wins. In
  // {"tags":5,"flag":"yes","name":"x"} the payload lists tags first, but flag is declared earlier
  // and is reported. With "pair":[1] and "count":-1 together, pair is reported for the same
  // reason. An array payload acts like an object without keys, so the first required key, name, is
  // missing.
  const struct {
    const char* name;
    const char* payload;
    bool ok;
    const char* expected;
  } cases[] = {
      {"all present", R"({"extra":0,"note":"n","ratio":1,"tags":["a"],"count":3,"pair":[1,2],"flag":false,"name":"x"})", true,
       "x flag=false pair=[1,2] count=3 tags=1 ratio=1.000000 note=n extra=0"},
      {"nulls are absent, undeclared keys ignored",
       R"({"name":"x","flag":null,"pair":[1,2],"count":null,"tags":[],"ratio":null,"note":null,"extra":null,"z":1})", true,
       "x flag=- pair=[1,2] count=- tags=0 ratio=- note=- extra=-"},
      {"the first declared failure wins over later keys of the payload", R"({"tags":5,"flag":"yes","name":"x"})", false,
       "invalid args `flag` for command `cmd`: invalid type: string \"yes\", expected a boolean"},
      {"a field's own reader runs in its place", R"({"flag":"yes","name":""})", false,
       "invalid args `name` for command `cmd`: empty"},
      {"missing record", R"({"name":"x"})", false,
       "invalid args `pair` for command `cmd`: command cmd missing required key pair"},
      {"record its parser refuses", R"({"name":"x","pair":[1],"count":-1})", false,
       "invalid args `pair` for command `cmd`: expected a pair"},
      {"optional after the record", R"({"name":"x","pair":[1,2],"count":-1})", false,
       "invalid args `count` for command `cmd`: invalid value: integer `-1`, expected u64"},
      {"required list missing after the optionals", R"({"name":"x","pair":[1,2]})", false,
       "invalid args `tags` for command `cmd`: command cmd missing required key tags"},
      {"not an object: every required key is missing", R"([1])", false,
       "invalid args `name` for command `cmd`: command cmd missing required key name"},
  };
  for (const auto& c : cases) {
    Payload payload;
    payload.value = *parse_json(c.payload);
    const Args args("cmd", payload);
    const auto got = read_args<Declared>(args);
    ASSERT_EQ(got.has_value(), c.ok) << c.name << ": " << (got ? describe(*got) : got.error());
    EXPECT_EQ(c.ok ? describe(*got) : got.error(), c.expected) << c.name;
  }
}

TEST(Arguments, BytesPayloadRejectsOnlyARecordWithFields) {
  Payload payload;
  payload.bytes = true;
  const Args args("cmd", payload);
  EXPECT_TRUE(read_args<NoFields>(args).has_value());
  // Here the first declared field asks for a key, so the rejection names that field.
  EXPECT_EQ(read_args<Declared>(args).error(),
            "invalid args `name` for command `cmd`: command cmd expected a value for key name but the IPC call used "
            "a bytes payload");
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(register_services(registry_)); }

  // Sends one call and blocks until it is answered, whether on this thread or on a worker. A
  // command that waits for something the test does later can't go through here, as the test would
  // never get that far.
  Answer call(Dispatcher& d, const std::string& name, const char* payload = "{}") {
    std::promise<Answer> p;
    // The future has to be taken before the promise is moved into the reply channel.
    auto f = p.get_future();
    Payload pl;
    pl.value = *parse_json(payload);
    d.handle(name, std::move(pl), Responder(std::make_shared<PromiseReply>(std::move(p))));
    return f.get();
  }

  Registry registry_;
  // Declared after the registry, so it is destroyed first. The braces are needed because a default
  // member initializer can't use parentheses.
  Runtime runtime_{2};
};

TEST_F(DispatcherTest, UnknownNamesAreNotMatchedLoosely) {
  Dispatcher d(command_table(), {registry_, std::make_shared<NoEvents>(), runtime_});
  // These differ from a real name by a capital, a trailing or leading space, or a cut-off end. The
  // name is echoed unchanged, so the empty one gives "Command  not found" with two spaces.
  for (const char* name : {"Workspace_load", "workspace_load ", " workspace_load", "workspace_", "", "nope"}) {
    const auto a = call(d, name);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "Command " + std::string(name) + " not found");
  }
}

TEST_F(DispatcherTest, SyncAnswersBeforeReturningAsyncAfter) {
  std::vector<CommandSpec> table;
  std::promise<void> release;
  // A plain std::future can only be moved; the shared one can be copied into the command's lambda.
  auto gate = release.get_future().share();
  table.push_back({"sync_cmd", CommandKind::sync, [](const CommandContext&, const Args&) -> Result<std::string> { return "1"; }});
  table.push_back({"async_cmd", CommandKind::async, [gate](const CommandContext&, const Args& a) -> Result<std::string> {
                     // Waiting before the argument is read makes the argument error come after the
                     // release, on the worker. If handle ran this command on the calling thread,
                     // the test would hang here, because the release comes later on that same
                     // thread.
                     gate.wait();
                     auto t = a.text("x");
                     if (!t) return fail(t.error());
                     return "2";
                   }});
  // An exception leaving a command must become a rejection carrying its what() text, not end the
  // worker or leave the caller waiting.
  table.push_back({"throws", CommandKind::async,
                   [](const CommandContext&, const Args&) -> Result<std::string> { throw std::runtime_error("broken"); }});
  Dispatcher d(table, {registry_, std::make_shared<NoEvents>(), runtime_});

  std::promise<Answer> p1;
  auto f1 = p1.get_future();
  Payload none;
  d.handle("sync_cmd", none, Responder(std::make_shared<PromiseReply>(std::move(p1))));
  // A wait of zero only looks at the state, so this passes only if the answer was given before
  // handle returned.
  ASSERT_EQ(f1.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(f1.get().text, "1");

  std::promise<Answer> p2;
  auto f2 = p2.get_future();
  d.handle("async_cmd", none, Responder(std::make_shared<PromiseReply>(std::move(p2))));
  // The gate is still closed, so no answer can have been given, however slow the machine is.
  EXPECT_NE(f2.wait_for(std::chrono::milliseconds(50)), std::future_status::ready);
  release.set_value();
  const auto a2 = f2.get();
  EXPECT_FALSE(a2.ok);  // its argument error arrives after dispatch returned
  EXPECT_EQ(a2.text, "invalid args `x` for command `async_cmd`: command async_cmd missing required key x");

  const auto a3 = call(d, "throws");
  EXPECT_FALSE(a3.ok);
  EXPECT_EQ(a3.text, "broken");
}

TEST_F(DispatcherTest, StopCommandsResolveNullWithNothingRunning) {
  Dispatcher d(command_table(), {registry_, std::make_shared<NoEvents>(), runtime_});
  for (const char* name : {"oms_sse_stop", "trading_ws_stop", "pmex_market_ws_stop"}) {
    // The second round shows that stopping again is no error and gives the same null.
    for (int i = 0; i < 2; ++i) {
      const auto a = call(d, name);
      EXPECT_TRUE(a.ok) << name;
      EXPECT_EQ(a.text, "null");
    }
  }
}

TEST(Responder, AnswersExactlyOnceAndRejectsWhenDropped) {
  std::promise<Answer> p;
  auto f = p.get_future();
  { Responder r(std::make_shared<PromiseReply>(std::move(p))); }
  // The responder above went out of scope without an answer. It has to reject on its way out, or
  // this get would throw for a broken promise instead of returning a rejection.
  const auto a = f.get();
  EXPECT_FALSE(a.ok);

  std::promise<Answer> q;
  auto g = q.get_future();
  Responder r(std::make_shared<PromiseReply>(std::move(q)));
  r.resolve("null");
  r.reject("late");  // dropped: a promise set twice would throw
  EXPECT_EQ(g.get().text, "null");
}

}  // namespace
}  // namespace qm
