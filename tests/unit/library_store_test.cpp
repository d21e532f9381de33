/*
 * Checks how the library document is saved in and loaded from the data folder, through the command
 * table and by direct calls. Scratch gives a test its own folder tree, while error_of,
 * load_outcome and answer_text turn results into plain strings, so that a text and a failure can
 * be compared in the same way. Together the tests fix the order of a save: check the JSON, take
 * the lock, create the folder, write the temporary file, rename it over the document. Because of
 * that order a refused, failed, competing or killed save has to leave one whole text behind.
 */
#include "storage/library_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/identity.h"
#include "bridge/commands.h"
#include "helpers/library_crash.h"
#include "scoped_env.h"
#include "storage/data_folder.h"
#include "storage/os_error.h"

namespace leafwend {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, removed with its contents afterwards.
class Scratch {
 public:
  Scratch() {
    // mkdtemp replaces the six X in place, so it needs a writable string that ends in them.
    std::string pattern = (fs::temp_directory_path() / "leafwend-library-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~Scratch() {
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the whole test run.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A copy would share the folder, and the first of the two to be destroyed would remove it under
  // the other.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& root() const { return root_; }
  // The data folder: not created until a test or a save creates it.
  fs::path data() const { return root_ / "data" / identity::kAppId; }
  fs::path stored() const { return data() / kLibraryFile; }
  // Sits in the same folder as the document, so the rename that finishes a save stays within one
  // directory.
  fs::path temp() const { return data() / kLibraryTempFile; }

  // Makes missing parents and replaces what the file held. The stream is a temporary that closes
  // at the end of its statement, so the bytes can be read back as soon as this returns.
  void write(const fs::path& file, const std::string& bytes) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

 private:
  fs::path root_;
};

// Reads without the store's own code, so a fault in loading cannot hide one in saving. An absent
// file and a folder of that name both give nullopt, while an empty file gives an empty string.
std::optional<std::string> read_file(const fs::path& file) {
  if (!fs::is_regular_file(file)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), {}};
}

// A save answers an empty optional on success; the marker keeps that apart from every error text
// in a comparison.
std::string error_of(const std::optional<ErrorAnswer>& failed) { return failed ? failed->text : "<saved>"; }

// "<null>" for nothing stored, the text itself, or "error: ..." for a failure.
std::string load_outcome(const DataFolder& folder) {
  auto loaded = load_library(folder);
  if (auto* e = std::get_if<ErrorAnswer>(&loaded)) return "error: " + e->text;
  const auto& text = std::get<std::optional<std::string>>(loaded);
  // The angle brackets matter: a document whose text is null loads as "null", and only a missing
  // one as "<null>".
  return text ? *text : "<null>";
}

TEST(LibraryDataFolder, EnvironmentRules) {
  const std::string app = identity::kAppId;
  struct Case {
    const char* xdg;
    const char* home;
    const char* account;  // the password database's home
    std::string expected;
  };
  // The first absolute path wins, in the order XDG_DATA_HOME, HOME, account. An empty or relative
  // value counts as unset, so "relative/data" with the home /home/u gives /home/u/.local/share and
  // the app id. Only the XDG value is used without .local/share. The values are passed in as
  // arguments, so these cases leave the real environment alone.
  const Case cases[] = {
      {"/xdg/data", "/home/u", "/home/acct", "/xdg/data/" + app},
      {"/xdg/data", nullptr, nullptr, "/xdg/data/" + app},
      {nullptr, "/home/u", "/home/acct", "/home/u/.local/share/" + app},
      {"", "/home/u", nullptr, "/home/u/.local/share/" + app},
      {"relative/data", "/home/u", nullptr, "/home/u/.local/share/" + app},
      // Without HOME the account still has its home folder.
      {nullptr, nullptr, "/home/acct", "/home/acct/.local/share/" + app},
      {nullptr, "", "/home/acct", "/home/acct/.local/share/" + app},
      // A relative home would follow the folder the program was started from.
      {nullptr, "relative/home", "/home/acct", "/home/acct/.local/share/" + app},
      {nullptr, nullptr, nullptr, "unknown path"},
      {"relative/data", nullptr, nullptr, "unknown path"},
      {nullptr, "", nullptr, "unknown path"},
      {nullptr, "relative/home", nullptr, "unknown path"},
      {nullptr, nullptr, "", "unknown path"},
      {nullptr, nullptr, "relative/acct", "unknown path"},
  };
  for (const auto& c : cases) {
    const auto folder = data_folder_from(c.xdg, c.home, c.account);
    const std::string got = std::holds_alternative<ErrorAnswer>(folder) ? std::get<ErrorAnswer>(folder).text
                                                                         : std::get<fs::path>(folder).string();
    // Streaming a null char pointer is undefined, so unset values are replaced by a word first.
    EXPECT_EQ(got, c.expected) << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)")
                               << " HOME=" << (c.home ? c.home : "(unset)")
                               << " account=" << (c.account ? c.account : "(none)");
  }
}

using test::ScopedEnv;

Call library_call(const char* name, std::string json) {
  Call call;
  call.name = name;
  call.json = std::move(json);
  return call;
}

// An answer of any other kind becomes a marker that matches no expected text, so the comparison
// fails and shows it.
std::string answer_text(const Answer& answer) {
  if (auto* e = std::get_if<ErrorAnswer>(&answer)) return "error: " + e->text;
  if (auto* j = std::get_if<JsonAnswer>(&answer)) return j->text;
  return "<not a JSON answer>";
}

TEST(LibraryCommands, SaveThenLoadThroughTheCommandTable) {
  Scratch scratch;
  // Has to be the parent of Scratch::data(), which adds the app id itself; otherwise stored()
  // would not name the file that the handlers write.
  ScopedEnv xdg("XDG_DATA_HOME", (scratch.root() / "data").c_str());
  AppState state;
  const auto table = build_command_table(state);
  const auto* load = table.find("load_library");
  const auto* save = table.find("save_library");
  ASSERT_TRUE(load && save);
  EXPECT_EQ(load->run_on, RunOn::Worker);
  EXPECT_EQ(save->run_on, RunOn::Worker);

  EXPECT_EQ(answer_text(load->handler(library_call("load_library", "{}"))), "null");
  const std::string doc = R"({"version":1,"books":[{"title":"한국어 \"책\""}]})";
  // The document travels as a string inside the arguments. The braces build the object {"json":
  // "..."}, and dump() escapes the quotes of the document, which the handler has to undo: the file
  // must hold the bytes of doc, not the escaped form.
  EXPECT_EQ(answer_text(save->handler(library_call("save_library", nlohmann::json{{"json", doc}}.dump()))), "null");
  EXPECT_EQ(read_file(scratch.stored()), doc);
  // The page receives the stored text as one JSON string.
  EXPECT_EQ(nlohmann::json::parse(answer_text(load->handler(library_call("load_library", "{}")))), doc);

  // A missing key and a null value are told apart in the message, and neither call may touch the
  // document saved above.
  EXPECT_EQ(answer_text(save->handler(library_call("save_library", "{}"))),
            "error: invalid args `json` for command `save_library`: command save_library missing required key json");
  EXPECT_EQ(answer_text(save->handler(library_call("save_library", R"({"json":null})"))),
            "error: invalid args `json` for command `save_library`: expected a string");
  EXPECT_EQ(read_file(scratch.stored()), doc);
}

TEST(LibraryCommands, DataFolderIsFoundAfreshByEachCall) {
  Scratch scratch;
  AppState state;
  // Built once for all the blocks below, so a folder remembered when the table was built or at the
  // first call would show up as a wrong answer later.
  const auto table = build_command_table(state);
  const auto save = [&] { return answer_text(table.find("save_library")->handler(library_call("save_library", R"({"json":"1"})"))); };
  const auto load = [&] { return answer_text(table.find("load_library")->handler(library_call("load_library", "{}"))); };
  {
    ScopedEnv xdg("XDG_DATA_HOME", (scratch.root() / "one").c_str());
    EXPECT_EQ(save(), "null");
    // The file holds the single character 1, and the answer wraps it as a JSON string, hence the
    // quotes.
    EXPECT_EQ(load(), R"("1")");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", (scratch.root() / "two").c_str());
    // The document saved under "one" must not be seen from here.
    EXPECT_EQ(load(), "null");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", scratch.root().c_str());
    EXPECT_EQ(save(), "null");
    EXPECT_EQ(read_file(scratch.root() / ".local" / "share" / identity::kAppId / kLibraryFile), "1");
  }
  {
    // Without HOME the folder comes from the account's entry; nothing is
    // saved here, since that is the real home of whoever runs the tests.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const auto folder = data_folder();
    // The streamed part runs only when the assertion fails, that is when the variant does hold an
    // ErrorAnswer; otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<fs::path>(folder)) << std::get<ErrorAnswer>(folder).text;
    EXPECT_EQ(std::get<fs::path>(folder), fs::path(account->pw_dir) / ".local" / "share" / identity::kAppId);
  }
}

TEST(LibraryStore, LoadAnswersStoredTextUnchanged) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // Loading checks the encoding but not the JSON, so "not json {" passes. The refused bytes each
  // break a different UTF-8 rule: EC B1 lacks the third byte of its sequence, C0 AF spells "/" in
  // two bytes instead of one, ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one
  // past the last code point.
  const Case cases[] = {
      {"empty file", "", ""},
      {"not JSON", "not json {", "not json {"},
      {"empty array", "[]", "[]"},
      {"the text null", "null", "null"},
      {"byte-order mark kept", "\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},
      {"Korean text", R"({"title":"책"})", R"({"title":"책"})"},
      {"lone continuation byte", "[\x80]", "error: stream did not contain valid UTF-8"},
      {"truncated sequence at the end", "\"\xEC\xB1", "error: stream did not contain valid UTF-8"},
      {"overlong slash", "\xC0\xAF", "error: stream did not contain valid UTF-8"},
      {"surrogate half", "\xED\xA0\x80", "error: stream did not contain valid UTF-8"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "error: stream did not contain valid UTF-8"},
      {"Latin-1 text", "caf\xE9", "error: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    scratch.write(scratch.stored(), c.bytes);
    EXPECT_EQ(load_outcome(scratch.data()), c.expected) << c.name;
    // Loading must leave even a refused file as it was.
    EXPECT_EQ(read_file(scratch.stored()), c.bytes) << c.name;
  }
}

TEST(LibraryStore, LoadWithNothingStored) {
  Scratch scratch;
  // No data folder at all: nothing is stored, and loading creates nothing.
  EXPECT_EQ(load_outcome(scratch.data()), "<null>");
  EXPECT_FALSE(fs::exists(scratch.data()));
  fs::create_directories(scratch.data());
  EXPECT_EQ(load_outcome(scratch.data()), "<null>");
  // A leftover temporary file is nobody's document.
  scratch.write(scratch.temp(), "[1]");
  EXPECT_EQ(load_outcome(scratch.data()), "<null>");
  // An error in place of a folder is handed on as the result of the load.
  EXPECT_EQ(load_outcome(ErrorAnswer{"unknown path"}), "error: unknown path");
}

TEST(LibraryStore, LoadReportsUnreadableStore) {
  {
    Scratch scratch;
    // Creating a child makes library.json itself a folder, so the path exists but cannot be read
    // as a file.
    fs::create_directories(scratch.stored() / "inside");
    EXPECT_EQ(load_outcome(scratch.data()), "error: " + os_error_text(EISDIR));
  }
  {
    // A file where the data folder should be is not "nothing stored": a
    // later save could not succeed either, so the page must hear of it.
    Scratch scratch;
    // The lookup then fails with ENOTDIR instead of ENOENT, and only a missing file or folder may
    // count as nothing stored.
    scratch.write(scratch.data(), "x");
    EXPECT_EQ(load_outcome(scratch.data()), "error: " + os_error_text(ENOTDIR));
  }
}

TEST(LibraryStore, SaveStoresTextExactlyAsGiven) {
  // Parsing and writing out again would change some of these: 1.50 would lose its zero, the white
  // space would vanish and the keys b and a would be sorted. Scalars at the top level are valid
  // documents too.
  const std::string texts[] = {
      "null",
      "42",
      "[]",
      "1.50",
      "\"문자열\"",
      "true",
      " \n\t{\"b\":1,  \"a\":[2, 3]}\r\n",
      R"({"version":1,"books":[],"lastBookPath":null})",
  };
  for (const auto& text : texts) {
    Scratch scratch;
    LibraryLock lock;
    EXPECT_EQ(error_of(save_library(scratch.data(), lock, text)), "<saved>") << text;
    EXPECT_EQ(read_file(scratch.stored()), text);
    EXPECT_FALSE(fs::exists(scratch.temp())) << text;
    EXPECT_EQ(load_outcome(scratch.data()), text);
  }
}

TEST(LibraryStore, SaveRefusesBrokenJsonAndKeepsTheStoredText) {
  struct Case {
    std::string text;
    std::string message;  // the reader's message, with where it found the fault
  };
  // Columns count from 1 and point at the fault: in {"a":1} x the object takes columns 1 to 7, the
  // space is 8 and the x is 9. Texts with a NUL byte are built with an explicit length, because a
  // plain literal would be cut off at that byte; "9", NUL, F3 and "}" make the 4 of the first one.
  const Case cases[] = {
      {"", "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
           "unexpected end of input; expected '[', '{', or a literal"},
      {"   ", "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error while parsing value - "
              "unexpected end of input; expected '[', '{', or a literal"},
      {"{\"a\":1} x", "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while parsing "
                      "value - invalid literal; last read: '1} x'; expected end of input"},
      {"[1]\n[2]", "[json.exception.parse_error.101] parse error at line 2, column 1: syntax error while parsing value "
                   "- unexpected '['; expected end of input"},
      {"{\"a\":1,}", "[json.exception.parse_error.101] parse error at line 1, column 8: syntax error while parsing "
                     "object key - unexpected '}'; expected string literal"},
      {"[1,\n2,\n", "[json.exception.parse_error.101] parse error at line 3, column 1: syntax error while parsing "
                    "value - unexpected end of input; expected '[', '{', or a literal"},
      {"'text'", "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
                 "invalid literal; last read: '''"},
      // A byte-order mark is no JSON white space, and the page's JSON.parse
      // refuses it; the reader would skip it silently.
      {"\xEF\xBB\xBF{}", "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing "
                          "value - unexpected byte-order mark; expected '[', '{', or a literal"},
      // The reader takes a NUL byte for the end of the text: what follows a
      // whole value would be stored, and could be no text at all.
      {std::string("9\0\xF3}", 4), "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error "
                                    "while parsing value - unexpected NUL byte; expected end of input"},
      {std::string("{\"a\":1}\n \0", 10), "[json.exception.parse_error.101] parse error at line 2, column 2: syntax "
                                          "error while parsing value - unexpected NUL byte; expected end of input"},
      {std::string("[\"a\0\"]", 6), "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error "
                                     "while parsing value - invalid string: control character U+0000 (NUL) must be "
                                     "escaped to \\u0000; last read: '\"a<U+0000>'"},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    // The old text shows that a refusal neither empties nor replaces the document; the missing
    // temporary file shows that writing never began.
    scratch.write(scratch.stored(), "[\"old\"]");
    LibraryLock lock;
    EXPECT_EQ(error_of(save_library(scratch.data(), lock, c.text)), c.message) << c.text;
    EXPECT_EQ(read_file(scratch.stored()), "[\"old\"]") << c.text;
    EXPECT_FALSE(fs::exists(scratch.temp())) << c.text;
  }
}

TEST(LibraryStore, BrokenJsonIsRefusedBeforeTheLockIsTaken) {
  Scratch scratch;
  LibraryLock lock;
  std::lock_guard held(lock.mutex);
  // Would wait forever if the check came after the lock.
  EXPECT_NE(error_of(save_library(scratch.data(), lock, "{")), "<saved>");
  // The data folder is not created either, so the check comes before any work on disk.
  EXPECT_FALSE(fs::exists(scratch.data()));
}

TEST(LibraryStore, SaveWithoutADataFolder) {
  Scratch scratch;
  LibraryLock lock;
  EXPECT_EQ(error_of(save_library(ErrorAnswer{"unknown path"}, lock, "[]")), "unknown path");
  // The JSON check still comes first.
  EXPECT_EQ(error_of(save_library(ErrorAnswer{"unknown path"}, lock, "[")).rfind("[json.exception", 0), 0u);
}

TEST(LibraryStore, FirstSaveCreatesTheFolders) {
  Scratch scratch;
  LibraryLock lock;
  // Two levels are missing, "data" and the app's folder in it, and the save has to create both.
  ASSERT_FALSE(fs::exists(scratch.root() / "data"));
  EXPECT_EQ(error_of(save_library(scratch.data(), lock, "{}")), "<saved>");
  EXPECT_EQ(read_file(scratch.stored()), "{}");
  // The listing must hold the document and nothing else, so a save may leave no helper file of any
  // name.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(scratch.data()), {}), std::vector<fs::path>{scratch.stored()});
}

TEST(LibraryStore, LeftoverTemporaryFileIsReusedAndGone) {
  Scratch scratch;
  // Longer than the new text: a save that did not empty it would leave a tail.
  scratch.write(scratch.temp(), "[\"" + std::string(100000, 'z') + "\"]");
  scratch.write(scratch.stored(), "\"old\"");
  LibraryLock lock;
  EXPECT_EQ(error_of(save_library(scratch.data(), lock, "[1]")), "<saved>");
  EXPECT_EQ(read_file(scratch.stored()), "[1]");
  EXPECT_FALSE(fs::exists(scratch.temp()));
}

TEST(LibraryStore, FailedSavesLeaveTheStoredTextAndDoNotBlockLaterSaves) {
  struct Case {
    const char* name;
    // Plain function pointers are enough, since the lambdas in the table capture nothing and get
    // the Scratch passed in.
    void (*spoil)(const Scratch&);
    void (*mend)(const Scratch&);
    int code;
    const char* temp_after;  // what library.json.tmp holds afterwards, or nullptr for absent
  };
  // Each case breaks a different step: opening the temporary file, the rename, creating the data
  // folder, and creating it below something that is no folder. Only the refused rename comes after
  // the writing, so only there does the temporary file remain, holding the whole new text.
  const Case cases[] = {
      {"temporary file name taken by a folder",
       [](const Scratch& s) { fs::create_directories(s.temp() / "inside"); },
       [](const Scratch& s) { fs::remove_all(s.temp()); }, EISDIR, nullptr},
      {"document name taken by a folder: the rename is refused",
       [](const Scratch& s) {
         fs::remove(s.stored());
         fs::create_directories(s.stored() / "inside");
       },
       [](const Scratch& s) { fs::remove_all(s.stored()); }, EISDIR, "[\"new\"]"},
      {"data folder name taken by a file",
       [](const Scratch& s) {
         fs::remove_all(s.data());
         s.write(s.data(), "x");
       },
       [](const Scratch& s) { fs::remove(s.data()); }, EEXIST, nullptr},
      {"a parent of the data folder is a file",
       [](const Scratch& s) {
         fs::remove_all(s.root() / "data");
         s.write(s.root() / "data", "x");
       },
       [](const Scratch& s) { fs::remove(s.root() / "data"); }, ENOTDIR, nullptr},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    scratch.write(scratch.stored(), "[\"old\"]");
    c.spoil(scratch);
    // Read after the spoiling, not before: three of the four cases remove the document, and then
    // "unchanged" means that it is still absent.
    const auto before = read_file(scratch.stored());
    LibraryLock lock;
    EXPECT_EQ(error_of(save_library(scratch.data(), lock, "[\"new\"]")), os_error_text(c.code)) << c.name;
    EXPECT_EQ(read_file(scratch.stored()), before) << c.name;
    if (c.temp_after) {
      EXPECT_EQ(read_file(scratch.temp()), c.temp_after) << c.name;
    } else {
      // Asks for a regular file instead of mere existence, because in the first case a folder
      // still has that name.
      EXPECT_FALSE(fs::is_regular_file(scratch.temp())) << c.name;
    }
    // Every failure releases the lock, and the failure does not mark it.
    c.mend(scratch);
    // Uses the same lock object again, so a failure that kept it locked would hang here. After the
    // refused rename this save also meets the leftover temporary file and has to replace it.
    EXPECT_EQ(error_of(save_library(scratch.data(), lock, "[\"after\"]")), "<saved>") << c.name;
    EXPECT_EQ(read_file(scratch.stored()), "[\"after\"]") << c.name;
  }
}

TEST(LibraryStore, SaveWaitsForTheLock) {
  Scratch scratch;
  LibraryLock lock;
  std::unique_lock held(lock.mutex);
  // The async policy forces a thread of its own; a deferred call would not start until get() and
  // wait_for would not report a timeout.
  auto saving = std::async(std::launch::async, [&] { return save_library(scratch.data(), lock, "[]"); });
  EXPECT_EQ(saving.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // While the save waits not even the folder exists, so all its work on disk happens under the
  // lock.
  EXPECT_FALSE(fs::exists(scratch.data()));
  // Has to come before get(), which would otherwise wait for a save that waits for this thread.
  held.unlock();
  EXPECT_EQ(error_of(saving.get()), "<saved>");
}

// Valid JSON of size + 4 bytes: one string of a repeated letter in an array.
std::string big_text(char fill, std::size_t size) { return "[\"" + std::string(size, fill) + "\"]"; }

TEST(LibraryStore, SavesStartedTogetherBothSucceedAndOneWins) {
  Scratch scratch;
  LibraryLock lock;
  // The two texts differ in both letter and length, so a mixture or a leftover tail equals neither
  // of them.
  const std::string a = big_text('a', 300000);
  const std::string b = big_text('b', 200000);
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> go{false};
    // The text is captured by reference, so callers have to pass strings that outlive the task, as
    // a and b do; a temporary would be gone before the save reads it.
    const auto start = [&](const std::string& text) {
      return std::async(std::launch::async, [&] {
        while (!go.load()) std::this_thread::yield();
        return save_library(scratch.data(), lock, text);
      });
    };
    auto first = start(a);
    auto second = start(b);
    // Both tasks spin until this is set, which makes them start nearly together; it has to be set
    // before the first get(), or that would never return.
    go = true;
    EXPECT_EQ(error_of(first.get()), "<saved>");
    EXPECT_EQ(error_of(second.get()), "<saved>");
    const auto stored = read_file(scratch.stored());
    // Which save comes last is up to the scheduler, so either text is right as long as it is
    // whole.
    EXPECT_TRUE(stored == a || stored == b) << "round " << round << ": " << (stored ? stored->size() : 0) << " bytes";
    EXPECT_FALSE(fs::exists(scratch.temp()));
  }
}

TEST(LibraryStore, LoadDuringSavesSeesOneWholeText) {
  Scratch scratch;
  LibraryLock lock;
  const std::vector<std::string> texts = {big_text('a', 400000), big_text('b', 90000), "[]"};
  // Something has to be stored before the first load, or "<null>" would be reported as a torn
  // text.
  ASSERT_FALSE(save_library(scratch.data(), lock, texts[0]));
  // Loads go on until the saver has replaced the document many times.
  std::atomic<int> saves{0};
  std::atomic<bool> stop{false};
  auto saver = std::async(std::launch::async, [&] {
    // Starts at 1 because text 0 is already stored, then goes round the three texts. The counter
    // rises only after a save that succeeded.
    for (std::size_t i = 1; !stop.load(); ++i, ++saves) {
      if (auto failed = save_library(scratch.data(), lock, texts[i % texts.size()])) return failed->text;
    }
    return std::string("<saved>");
  });
  // The second limit ends the loop if the saver failed early and its counter stands still; the
  // check for 60 saves at the end then fails the test. Loading is given no lock, so a whole text
  // depends on the document being replaced in one step.
  for (int loads = 0; saves.load() < 60 && loads < 1000000; ++loads) {
    const auto seen = load_outcome(scratch.data());
    if (std::find(texts.begin(), texts.end(), seen) == texts.end()) {
      ADD_FAILURE() << "load " << loads << " saw " << seen.size() << " bytes: " << seen.substr(0, 40);
      break;
    }
  }
  // The saver runs until this is set, so get() has to come after it. That is also why a bad load
  // breaks out of the loop instead of returning.
  stop = true;
  EXPECT_EQ(saver.get(), "<saved>");
  EXPECT_GE(saves.load(), 60);
}

TEST(LibraryCrash, KilledSaverNeverLeavesAPartialDocument) {
  Scratch scratch;
  const auto tally = test::kill_saves(scratch.root() / "data", 200, 20261216u);
  EXPECT_EQ(tally.kills, 200);
  // Every kill has to leave an intact document, and the count of kills is checked first, so a run
  // that made too few cannot pass.
  EXPECT_EQ(tally.intact, tally.kills) << tally.first_fault;
  // A run that never caught a save under way would prove nothing.
  EXPECT_GT(tally.mid_save, 0);
}

}  // namespace
}  // namespace leafwend
