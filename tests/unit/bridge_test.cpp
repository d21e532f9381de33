/*
 * Checks how a call is handled from its arrival to its answer. A call's key and name are turned
 * into a platform operation, a command or an error; its JSON body is turned into typed arguments;
 * command handlers taken from a table then answer with a variant. Most checks compare the exact
 * error text, so a changed message fails here. Command tests build their own AppState and table,
 * and those expecting bytes or an opened file also own a temporary folder.
 */
#include <gtest/gtest.h>

#include "base/identity.h"
#include "bridge/args.h"
#include "bridge/commands.h"
#include "bridge/key.h"
#include "bridge/permissions.h"
#include "bridge/platform_args.h"
#include "bridge/route.h"
#include "storage/file_access.h"
#include "temp_dir.h"

namespace leafwend {
namespace {

// Sets the name and the JSON text and leaves the other fields of Call at their defaults. The text
// is not parsed here, so malformed bodies can be passed on as they are.
Call json_call(std::string name, std::string json) {
  Call call;
  call.name = std::move(name);
  call.json = std::move(json);
  return call;
}

// Gives a placeholder instead of failing when the answer holds something else, so a comparison
// with an expected error prints a readable mismatch.
std::string error_of(const Answer& answer) {
  auto* e = std::get_if<ErrorAnswer>(&answer);
  return e ? e->text : std::string("<no error>");
}

TEST(Args, ExtractionTable) {
  struct Case {
    const char* body;
    const char* key;
    bool as_number;
    const char* expected;  // value as text, or the error
  };
  // The numeric rows sit on the edges of an unsigned 64-bit value: 18446744073709551615 is 2^64-1
  // and is taken, one more is refused. 1e3 is refused although it equals 1000, because it is not
  // written as an integer. A body that is no JSON object gets the message without a key name.
  const Case cases[] = {
      {R"({"path":"/a.pdf"})", "path", false, "/a.pdf"},
      {R"({"path":"/a.pdf","extra":1})", "path", false, "/a.pdf"},
      {R"({})", "path", false, "invalid args `path` for command `file_info`: command file_info missing required key path"},
      {R"({"path":3})", "path", false, "invalid args `path` for command `file_info`: expected a string"},
      {R"({"path":null})", "path", false, "invalid args `path` for command `file_info`: expected a string"},
      {R"({"offset":0})", "offset", true, "0"},
      {R"({"offset":18446744073709551615})", "offset", true, "18446744073709551615"},
      {R"({"offset":-1})", "offset", true, "invalid args `offset` for command `file_info`: expected a non-negative integer"},
      {R"({"offset":1.5})", "offset", true, "invalid args `offset` for command `file_info`: expected a non-negative integer"},
      {R"({"offset":1e3})", "offset", true, "invalid args `offset` for command `file_info`: expected a non-negative integer"},
      {R"({"offset":18446744073709551616})", "offset", true,
       "invalid args `offset` for command `file_info`: expected a non-negative integer"},
      {R"({"offset":"5"})", "offset", true, "invalid args `offset` for command `file_info`: expected a non-negative integer"},
      {R"([1])", "path", false, "invalid args for command `file_info`: expected a JSON object body"},
      {R"(not json)", "path", false, "invalid args for command `file_info`: expected a JSON object body"},
  };
  // Errors can come from two steps: parse refuses a whole body, while text and u64 refuse a single
  // key. Both end up in one string, so one column of expected text covers either.
  for (const auto& c : cases) {
    auto parsed = Args::parse(json_call("file_info", c.body));
    std::string got;
    if (auto* e = std::get_if<ErrorAnswer>(&parsed)) {
      got = e->text;
    } else {
      const auto& args = std::get<Args>(parsed);
      // Numbers are turned back into decimal text, so a value that lost digits on the way would
      // differ from the row's text.
      if (c.as_number) {
        auto v = args.u64(c.key);
        got = std::holds_alternative<ErrorAnswer>(v) ? std::get<ErrorAnswer>(v).text : std::to_string(std::get<std::uint64_t>(v));
      } else {
        auto v = args.text(c.key);
        got = std::holds_alternative<ErrorAnswer>(v) ? std::get<ErrorAnswer>(v).text : std::get<std::string>(v);
      }
    }
    EXPECT_EQ(got, c.expected) << c.body;
  }
}

TEST(Commands, NamesMatchExactly) {
  AppState state;
  const auto table = build_command_table(state);
  for (const char* name : {"file_info", "read_range", "take_pending_files"}) EXPECT_NE(table.find(name), nullptr) << name;
  // Lookup neither folds case, trims spaces nor treats a hyphen as an underscore, and an empty
  // name finds nothing.
  for (const char* name : {"File_info", "file_info ", "", "read-range"}) EXPECT_EQ(table.find(name), nullptr) << name;
  EXPECT_EQ(command_not_found_text("File_info"), "command File_info not found");
  EXPECT_EQ(table.find("take_pending_files")->run_on, RunOn::Main);
  EXPECT_EQ(table.find("read_range")->run_on, RunOn::Worker);
}

TEST(Commands, BadArgumentsStopBeforeTheFileIsTouched) {
  AppState state;
  const auto table = build_command_table(state);
  // The handler is held by reference inside the table, so the table must outlive each call made
  // through it.
  const auto& read = table.find("read_range")->handler;
  // A missing file would answer os error 2 if it were opened.
  EXPECT_EQ(error_of(read(json_call("read_range", R"({"path":"/nonexistent","offset":-1,"length":1})"))),
            "invalid args `offset` for command `read_range`: expected a non-negative integer");
  EXPECT_EQ(error_of(read(json_call("read_range", R"({"path":"/nonexistent","offset":0,"length":1.5})"))),
            "invalid args `length` for command `read_range`: expected a non-negative integer");
  EXPECT_EQ(error_of(table.find("file_info")->handler(json_call("file_info", R"({"path":7})"))),
            "invalid args `path` for command `file_info`: expected a string");
}

TEST(Commands, ReadRangeAnswersAnOpenedRange) {
  test::TempDir dir;
  const auto path = dir.file("a.pdf", "0123456789");
  AppState state;
  const auto table = build_command_table(state);
  // The path is pasted into the JSON without escaping, so it must hold no quote or backslash.
  // Offset 8 in a ten-byte file leaves two bytes, so the asked length of 100 comes back as 2. The
  // answer carries an open descriptor with the cut range, not the bytes.
  Answer answer = table.find("read_range")->handler(
      json_call("read_range", R"({"path":")" + path + R"(","offset":8,"length":100})"));
  auto* range = std::get_if<FileRangeAnswer>(&answer);
  // Has to stop the test on a null pointer, since the lines below read through it.
  ASSERT_NE(range, nullptr) << error_of(answer);
  EXPECT_TRUE(range->fd);
  EXPECT_EQ(range->offset, 8u);
  EXPECT_EQ(range->length, 2u);
}

// The batch limits hold before the file is opened: a missing file would answer os error 2.
TEST(Commands, ReadRangesArgumentsAndLimits) {
  AppState state;
  const auto table = build_command_table(state);
  const auto& read = table.find("read_ranges")->handler;
  EXPECT_EQ(table.find("read_ranges")->run_on, RunOn::Worker);
  // Builds a body with the given number of ranges, ten bytes apart and equally long: ranges_of(2,
  // 5) lists offsets 0 and 10, both with length 5. The path names a missing file, so a list that
  // passes the limits ends in the open error.
  const auto ranges_of = [](std::size_t count, std::uint64_t length) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) list += (i ? "," : "") + std::string(R"({"offset":)") + std::to_string(i * 10) +
                                                  R"(,"length":)" + std::to_string(length) + "}";
    return R"({"path":"/nonexistent","ranges":[)" + list + "]}";
  };
  const std::string prefix = "invalid args `ranges` for command `read_ranges`: ";
  const std::string shape = prefix + "expected each range as {offset, length}, non-negative integers";
  // Stands for success in the table: this text can appear only once the arguments and limits have
  // been accepted and the open was tried.
  const std::string missing_file = "No such file or directory (os error 2)";
  struct Case {
    std::string body;
    std::string expected;
  };
  // Both limits are tried at the edge and just past it. With 1024 ranges and 8388608 bytes, 1024
  // ranges of 8192 bytes fill both exactly and pass; two ranges of 4194305 bytes make 8388610 and
  // are refused. The row with length 18446744073709551615 plus 1 would add up to 0 in 64 bits, so
  // the total has to be checked without letting it wrap.
  const Case cases[] = {
      {R"({"ranges":[]})", "invalid args `path` for command `read_ranges`: command read_ranges missing required key path"},
      {R"({"path":"/nonexistent"})",
       "invalid args `ranges` for command `read_ranges`: command read_ranges missing required key ranges"},
      {R"({"path":"/nonexistent","ranges":{"offset":0,"length":1}})", prefix + "expected an array"},
      {R"({"path":"/nonexistent","ranges":[[0,1]]})", shape},
      {R"({"path":"/nonexistent","ranges":[{"offset":0}]})", shape},
      {R"({"path":"/nonexistent","ranges":[{"offset":-1,"length":1}]})", shape},
      {R"({"path":"/nonexistent","ranges":[{"offset":0,"length":1.5}]})", shape},
      {R"({"path":"/nonexistent","ranges":[{"offset":0,"length":18446744073709551615},{"offset":0,"length":1}]})",
       prefix + "expected at most 8388608 bytes in all"},
      {ranges_of(kBatchRangeCount, kBatchByteLimit / kBatchRangeCount), missing_file},
      {ranges_of(kBatchRangeCount + 1, 1), prefix + "expected at most 1024 ranges"},
      {ranges_of(2, kBatchByteLimit / 2), missing_file},
      {ranges_of(2, kBatchByteLimit / 2 + 1), prefix + "expected at most 8388608 bytes in all"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(read(json_call("read_ranges", c.body))), c.expected) << c.body;
}

TEST(Commands, ReadRangesAnswersTheBytesOfEveryRange) {
  test::TempDir dir;
  const auto path = dir.file("a.pdf", "0123456789");
  AppState state;
  const auto table = build_command_table(state);
  // The bytes are joined in the order asked, not by offset: the first range is cut at the file's
  // end and gives "89", the second gives "123". Nothing in the answer marks where one range stops.
  Answer answer = table.find("read_ranges")->handler(json_call(
      "read_ranges", R"({"path":")" + path + R"(","ranges":[{"offset":8,"length":100},{"offset":1,"length":3}]})"));
  auto* bytes = std::get_if<BytesAnswer>(&answer);
  ASSERT_NE(bytes, nullptr) << error_of(answer);
  EXPECT_EQ(std::string(bytes->bytes.begin(), bytes->bytes.end()), "89123");
}

// Platform operations read optional arguments; a value of the wrong type used
// to throw out of the toolkit's callback and end the program.
TEST(PlatformArgs, WrongTypesAreArgumentErrors) {
  struct Case {
    const char* name;
    const char* body;
    const char* expected;  // the error, or "" when the body is taken
  };
  // A dialog body that is empty or an array counts as having no arguments. Inside filters, an
  // entry that is no object and an extension that is no string are skipped, but a name of the
  // wrong type is an error. A missing url is taken, while a missing title is refused, and a null
  // title counts as a wrong type rather than as missing.
  const Case cases[] = {
      {"dialog:open", R"({"directory":"yes"})", "invalid args `directory` for command `dialog:open`: expected a boolean"},
      {"dialog:open", R"({"multiple":1})", "invalid args `multiple` for command `dialog:open`: expected a boolean"},
      {"dialog:open", R"({"title":["a"]})", "invalid args `title` for command `dialog:open`: expected a string"},
      {"dialog:open", R"({"filters":[{"name":7}]})",
       "invalid args `filters` for command `dialog:open`: expected a string name"},
      {"dialog:open", R"({"filters":[3,{"extensions":[1,"pdf"]}],"title":"t"})", ""},
      {"dialog:open", R"([1,2])", ""},
      {"dialog:open", "", ""},
      {"opener:open_url", R"({"url":5})", "invalid args `url` for command `opener:open_url`: expected a string"},
      {"opener:open_url", R"({})", ""},
      {"window:set_title", R"({"title":null})", "invalid args `title` for command `window:set_title`: expected a string"},
      {"window:set_title", R"({})",
       "invalid args `title` for command `window:set_title`: command window:set_title missing required key title"},
      {"window:set_fullscreen", R"({"fullscreen":"true"})",
       "invalid args `fullscreen` for command `window:set_fullscreen`: expected a boolean"},
      {"window:set_fullscreen", R"({"fullscreen":false})", ""},
  };
  for (const auto& c : cases) {
    const Call call = json_call(c.name, c.body);
    // A string_view makes the comparisons below look at the characters; comparing the two char
    // pointers would compare addresses.
    const std::string_view name = c.name;
    std::string got;
    // Generic because each extractor returns its own variant; what they share is ErrorAnswer as
    // one alternative. An empty string means the body was taken.
    const auto error = [&](const auto& extracted) {
      const auto* e = std::get_if<ErrorAnswer>(&extracted);
      return e ? e->text : std::string();
    };
    // The last branch takes every name not matched before it, so a row for a further operation
    // needs a branch of its own.
    if (name == "dialog:open") got = error(open_dialog_args(call));
    else if (name == "opener:open_url") got = error(open_url_args(call));
    else if (name == "window:set_title") got = error(set_title_args(call));
    else got = error(set_fullscreen_args(call));
    EXPECT_EQ(got, c.expected) << c.name << " " << c.body;
  }
}

TEST(PlatformArgs, OpenDialog) {
  // The second filter is a bare string and is dropped, which leaves one. The missing directory key
  // reads as false.
  auto extracted = open_dialog_args(json_call(
      "dialog:open", R"({"multiple":true,"title":"PDF","filters":[{"name":"PDF","extensions":["pdf","p1"]},"x"]})"));
  ASSERT_TRUE(std::holds_alternative<OpenDialogArgs>(extracted));
  const auto& args = std::get<OpenDialogArgs>(extracted);
  EXPECT_FALSE(args.directory);
  EXPECT_TRUE(args.multiple);
  EXPECT_EQ(args.title, "PDF");
  ASSERT_EQ(args.filters.size(), 1u);
  EXPECT_EQ(args.filters[0].name, "PDF");
  // Each letter becomes a bracket pair, so the pattern matches in either case: "pdf" turns into
  // *.[pP][dD][fF]. The digit in "p1" has no case and stays as it is.
  EXPECT_EQ(args.filters[0].patterns, (std::vector<std::string>{"*.[pP][dD][fF]", "*.[pP]1"}));
  // A folder chooser picks one folder.
  auto folder = open_dialog_args(json_call("dialog:open", R"({"directory":true,"multiple":true})"));
  EXPECT_TRUE(std::get<OpenDialogArgs>(folder).directory);
  EXPECT_FALSE(std::get<OpenDialogArgs>(folder).multiple);
}

// Two keys made one after the other must differ, and a match needs the full 64 characters: a
// correct prefix of 63 is refused.
TEST(ChannelKey, FreshAndCheckedExactly) {
  const auto a = make_channel_key();
  const auto b = make_channel_key();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(key_matches(a, a));
  EXPECT_FALSE(key_matches(a, b));
  EXPECT_FALSE(key_matches(a, a.substr(0, 63)));
  EXPECT_FALSE(key_matches(a, ""));
  EXPECT_FALSE(key_matches("", ""));  // no key, no calls
}

// Two kinds of refusal are kept apart. NotPlatform means the name may still be a command, as with
// file_info; NotAllowed means it is turned down as a platform operation. Window:set_title differs
// from a permitted name only by case and is still NotAllowed.
TEST(Permissions, PlatformOperations) {
  EXPECT_EQ(classify_platform_op("file_info"), PlatformOp::NotPlatform);
  EXPECT_EQ(classify_platform_op("window:set_title"), PlatformOp::WindowSetTitle);
  EXPECT_EQ(classify_platform_op("window:destroy"), PlatformOp::WindowDestroy);
  EXPECT_EQ(classify_platform_op("dialog:open"), PlatformOp::DialogOpen);
  for (const char* refused : {"dialog:save", "dialog:message", "window:set_size", "window:close", "opener:open_path",
                              "shell:execute", "Window:set_title"})
    EXPECT_EQ(classify_platform_op(refused), PlatformOp::NotAllowed) << refused;
}

// A call without this start's key reaches nothing, whatever its name.
TEST(Route, KeyIsCheckedBeforeTheName) {
  const auto key = make_channel_key();
  // The names cover a command, two permitted operations and a refused one. All must give the same
  // text, so a caller without the key cannot learn which names exist.
  for (const char* name : {"read_range", "window:destroy", "opener:open_url", "shell:execute"}) {
    // Three ways to be wrong: no key, a key one character short, and a well-formed key of the
    // right length that is not this one.
    for (const std::string& given : {std::string(), key.substr(1), make_channel_key()}) {
      const auto route = route_call(key, given, name);
      ASSERT_TRUE(std::holds_alternative<ErrorAnswer>(route)) << name;
      EXPECT_EQ(std::get<ErrorAnswer>(route).text, "the channel key is missing or wrong") << name;
    }
  }
}

TEST(Route, NamesGoToPlatformOperationsCommandsOrNowhere) {
  const auto key = make_channel_key();
  // Answers NotPlatform for a route of another kind, so a misrouted name shows up as a plain
  // mismatch.
  const auto platform_op = [&](const char* name) {
    const auto route = route_call(key, key, name);
    const auto* to = std::get_if<ToPlatform>(&route);
    return to ? to->op : PlatformOp::NotPlatform;
  };
  EXPECT_EQ(platform_op("window:destroy"), PlatformOp::WindowDestroy);
  EXPECT_EQ(platform_op("opener:open_url"), PlatformOp::OpenUrl);
  // Unknown commands still go to the table, which answers that they are not found.
  for (const char* name : {"read_range", "no_such_command", ""})
    EXPECT_TRUE(std::holds_alternative<ToCommand>(route_call(key, key, name))) << name;
  // With the right key, a refused operation is answered by the router itself and never becomes a
  // ToCommand.
  const auto refused = route_call(key, key, "shell:execute");
  ASSERT_TRUE(std::holds_alternative<ErrorAnswer>(refused));
  EXPECT_EQ(std::get<ErrorAnswer>(refused).text, "shell:execute not allowed");
}

// Headers come from the web process: values of other types are left out, never
// thrown inside the toolkit's callback.
TEST(Route, HeadersKeepOnlyStrings) {
  // Of the number, the object, the null and the string, only the string is kept; one bad value
  // does not discard its neighbours.
  const auto headers = headers_from_json(R"({"x-cover-key":"abc","n":1,"o":{"a":"b"},"s":null})");
  EXPECT_EQ(headers, (std::map<std::string, std::string>{{"x-cover-key", "abc"}}));
  // Text that is cut off, is no JSON or has no object at the top gives an empty map.
  for (const char* text : {"", "[\"x\"]", "\"x-cover-key\"", "{\"x-cover-key\":", "not json"})
    EXPECT_TRUE(headers_from_json(text).empty()) << text;
}

TEST(Permissions, UrlOpenerTakesTheProductSiteOnly) {
  const std::string home = identity::kHomePage;
  struct Case {
    std::string url;
    bool allowed;
  };
  // Starting with the home page is not enough: what follows must be nothing or a slash. Otherwise
  // home + ".evil.example" would be another host, home + "@evil.example" would turn the site into
  // the user part, and ":8080" would pick another port. A space, a backslash or a line break
  // refuses the address even after a correct start.
  const Case cases[] = {
      {home, true},
      {home + "/", true},
      {home + "/support", true},
      {home + "/a/b?c=d#e", true},
      {home + ".evil.example", false},
      {home + "@evil.example", false},
      {home + ":8080/", false},
      {"https://evil.example/" + home, false},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"", false},
      {home + "/a b", false},
      {home + "/\\evil", false},
      {home + "/\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_allowed(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace leafwend
