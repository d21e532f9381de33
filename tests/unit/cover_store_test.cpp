/*
 * Drives cover loading and saving through the command table, then checks the files left in a
 * temporary data folder. The fixture points XDG_DATA_HOME at that folder, so covers() can name the
 * place where the store should write. Helpers turn a key and a body into calls and the answers
 * into short strings: "bytes:" with the content, "null" for a finished save, or "error: " with the
 * text. The last test goes round the commands and kills a saving child process at random moments
 * to see what a later load finds.
 */
#include "storage/cover_store.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/identity.h"
#include "bridge/commands.h"
#include "command_support.h"

namespace leafwend {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::read_file;
using test::Bytes;

// The two commands as the channel hands them over, on a data folder of its own.
class CoverCommands : public test::CommandFixture {
 protected:
  // Rebuilds the store's path by hand from the temporary folder, so the tests notice if covers
  // land elsewhere.
  fs::path covers() const { return dir_.path() / "data" / identity::kAppId / kCoversFolder; }

  std::string load(const std::string& json_body) { return run(test::json_call("cover_load", json_body)); }
  // The JSON library does the escaping, so a key with a NUL or a tab reaches the command intact.
  // Its dump throws on invalid UTF-8, so keys passed here must be valid UTF-8.
  std::string load_key(const std::string& key) { return load(nlohmann::json{{"key", key}}.dump()); }

  // With raw set to false the body is dropped and the call carries "{}" instead, as if sent as
  // JSON.
  std::string save(test::Headers headers, std::string_view body, bool raw = true) {
    return run(test::raw_call("cover_save", std::move(headers), bytes_of(body), raw));
  }
  std::string save_key(const std::string& key, std::string_view body) { return save({{"x-cover-key", key}}, body); }
};

TEST_F(CoverCommands, RunOnTheThreadsTheBridgeNames) {
  EXPECT_EQ(run_on("cover_load"), RunOn::Worker);
  EXPECT_EQ(run_on("cover_save"), RunOn::Main);
}

TEST_F(CoverCommands, KeyRule) {
  const std::string invalid = "error: 잘못된 표지 키";
  struct Case {
    const char* name;
    std::string key;
    bool valid;
  };
  // A key is 8 to 64 hexadecimal digits in either case and nothing else, which keeps slashes and
  // dots out of the file name. Keys with a NUL are built with an explicit length, because the
  // constructor from a plain literal would stop at the NUL and leave the valid 0123abcd.
  const Case cases[] = {
      {"8 digits", "0123abcd", true},
      {"16 lowercase digits", "e71fa2190541574b", true},
      {"64 digits", std::string(64, 'f'), true},
      {"upper case", "E71FA2190541574B", true},
      {"mixed case", "e71FA2190541574b", true},
      {"7 digits", "0123abc", false},
      {"65 digits", std::string(65, 'f'), false},
      {"empty", "", false},
      {"a g among digits", "e71fa2190541574g", false},
      {"slash", "0123/abcd", false},
      {"dot dot", "..", false},
      {"dot dot slash before digits", "../0123abcd", false},
      {"dots padded to length", "0123abcd/../../x", false},
      {"NUL", std::string("0123abcd\0ef", 11), false},
      {"trailing NUL", std::string("0123abcd\0", 9), false},
      {"space", "0123 abcd", false},
      {"tab", "0123\tabcd", false},
      {"non-ASCII bytes", "0123abcd\xC3\xA9", false},
      {"fullwidth digits", "\xEF\xBC\x90\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", false},
      {"0x prefix", "0x0123abcd", false},
  };
  // The first load must find nothing, so each valid key may appear in the table only once. Three
  // of them differ by case alone, which needs a file system that tells case apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cover_key_valid(c.key), c.valid);
    EXPECT_EQ(load_key(c.key), c.valid ? "bytes:" : invalid);
    EXPECT_EQ(save_key(c.key, "jpeg"), c.valid ? "null" : invalid);
    if (c.valid) {
      EXPECT_EQ(load_key(c.key), "bytes:jpeg");
      // Stored under the key exactly as received, letter case included.
      EXPECT_EQ(read_file(covers() / (c.key + ".jpg")), "jpeg");
    }
  }
  // Nothing but the valid keys' covers was written anywhere.
  std::vector<std::string> names;
  // The walk lists folders as well as files, so a stray file or folder anywhere below the
  // temporary folder breaks the comparison.
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // Written in byte order to match the sorted names: capitals come before small letters, so e71FA
  // goes before e71fa. The app id has to sort between "E71F" and "covers" for this list to hold.
  std::vector<std::string> expected = {"0123abcd.jpg",         "E71FA2190541574B.jpg",
                                       identity::kAppId,       "covers",
                                       "data",                 "e71FA2190541574b.jpg",
                                       "e71fa2190541574b.jpg", std::string(64, 'f') + ".jpg"};
  EXPECT_EQ(names, expected);
}

TEST_F(CoverCommands, SaveHeaderAndBodyChecks) {
  const std::string key = "00ff00ff00ff00ff";
  struct Case {
    const char* name;
    std::map<std::string, std::string> headers;
    bool raw;
    std::string expected;
  };
  // The header's name matches in any case, but its value is taken as it is: a space, a tab or
  // another stray byte makes the key invalid instead of being trimmed. The last row has neither
  // body nor header and still gets the body's error, which shows the order of the checks.
  const Case cases[] = {
      {"header in lower case", {{"x-cover-key", key}}, true, "null"},
      {"header in another case", {{"X-Cover-Key", key}}, true, "null"},
      {"header in upper case", {{"X-COVER-KEY", key}}, true, "null"},
      {"other headers beside it", {{"accept", "x"}, {"x-cover-key", key}}, true, "null"},
      {"no header", {}, true, "error: 잘못된 표지 키"},
      {"similar header", {{"x-cover-keys", key}}, true, "error: 잘못된 표지 키"},
      {"value with a space", {{"x-cover-key", key + " "}}, true, "error: 잘못된 표지 키"},
      {"value with a tab", {{"x-cover-key", "\t" + key}}, true, "error: 잘못된 표지 키"},
      {"value with non-ASCII bytes", {{"x-cover-key", key + "\xFF"}}, true, "error: 잘못된 표지 키"},
      {"value with a control byte", {{"x-cover-key", key + "\x01"}}, true, "error: 잘못된 표지 키"},
      // The body is checked first.
      {"argument object", {{"x-cover-key", key}}, false, "error: 표지 데이터가 없습니다"},
      {"argument object, no header", {}, false, "error: 표지 데이터가 없습니다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // Each row starts without the folder, so a picture saved by an earlier row cannot pass for
    // this one's.
    fs::remove_all(covers(), ignored);
    EXPECT_EQ(save(c.headers, "picture", c.raw), c.expected);
    // A refused save must leave no cover behind, not even an empty one.
    EXPECT_EQ(read_file(covers() / (key + ".jpg")), c.expected == "null" ? std::optional<std::string>("picture")
                                                                          : std::nullopt);
  }
}

TEST_F(CoverCommands, LoadArgumentErrors) {
  EXPECT_EQ(load("{}"), "error: invalid args `key` for command `cover_load`: command cover_load missing required key key");
  // As text, 12345678 would be a valid key. The number fails earlier, at argument extraction, and
  // so gets a different message from a malformed key.
  EXPECT_EQ(load(R"({"key":12345678})"), "error: invalid args `key` for command `cover_load`: expected a string");
  EXPECT_EQ(load(R"({"key":null})"), "error: invalid args `key` for command `cover_load`: expected a string");
}

TEST_F(CoverCommands, FileEffects) {
  const std::string key = "e71fa2190541574b";
  // Absent before anything exists, and nothing is created by looking.
  EXPECT_EQ(load_key(key), "bytes:");
  EXPECT_FALSE(fs::exists(dir_.path() / "data"));

  // The first save creates the data folder and the covers folder.
  const std::string picture("\xFF\xD8\xFF\xE0\0\x10JFIF\0big picture", 21);
  // The picture contains NUL bytes, so this round trip fails if any step treats the body as a C
  // string.
  EXPECT_EQ(save_key(key, picture), "null");
  EXPECT_TRUE(fs::is_directory(covers()));
  EXPECT_EQ(load_key(key), "bytes:" + picture);

  // Replacement, also by a shorter picture; other keys are untouched.
  EXPECT_EQ(save_key("0000000000000000", "other"), "null");
  // The new picture is shorter than the old one, so writing over the old bytes without cutting the
  // file would leave a tail after "short".
  EXPECT_EQ(save_key(key, "short"), "null");
  EXPECT_EQ(load_key(key), "bytes:short");
  EXPECT_EQ(load_key("0000000000000000"), "bytes:other");

  // An empty body is stored and loads as no cover.
  EXPECT_EQ(save_key(key, ""), "null");
  // The file exists with no content, yet the load below answers just as it does for an absent
  // file.
  EXPECT_EQ(read_file(covers() / (key + ".jpg")), "");
  EXPECT_EQ(load_key(key), "bytes:");
  // No temporary file stays behind after saves.
  EXPECT_FALSE(fs::exists(covers() / (key + ".jpg.tmp")));
}

TEST_F(CoverCommands, LeftoverTemporaryFileIsNeverLoaded) {
  const std::string key = "1234567812345678";
  fs::create_directories(covers());
  // The stream is a temporary that closes at the end of this statement, so the partial content is
  // on file before the load.
  std::ofstream(covers() / (key + ".jpg.tmp"), std::ios::binary) << "half a pic";
  EXPECT_EQ(load_key(key), "bytes:");
  // A leftover under the temporary name must not block the next save, which has to replace it and
  // leave nothing under that name.
  EXPECT_EQ(save_key(key, "whole picture"), "null");
  EXPECT_EQ(load_key(key), "bytes:whole picture");
  EXPECT_FALSE(fs::exists(covers() / (key + ".jpg.tmp")));
}

TEST_F(CoverCommands, Failures) {
  const std::string key = "1234567812345678";
  // A file where the covers folder belongs.
  fs::create_directories(covers().parent_path());
  // Save and load meet the same obstacle at different steps: save fails to make the folder, load
  // fails to walk through it.
  std::ofstream(covers()) << "in the way";
  EXPECT_EQ(save_key(key, "x"), "error: File exists (os error 17)");
  EXPECT_EQ(load_key(key), "error: Not a directory (os error 20)");
  // The file must go before the next part can create a real folder in its place.
  fs::remove(covers());

  // A folder where the cover belongs: unreadable, and not replaceable.
  fs::create_directories(covers() / (key + ".jpg"));
  EXPECT_EQ(load_key(key), "error: Is a directory (os error 21)");
  EXPECT_EQ(save_key(key, "x"), "error: Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(covers() / (key + ".jpg.tmp")));

  // With no source for the location, the data folder is unknown. The store functions are called
  // directly here, because the fixture always supplies a folder.
  const auto unknown = data_folder_from(nullptr, nullptr, nullptr);
  EXPECT_EQ(std::get<ErrorAnswer>(load_cover(unknown, key)).text, "unknown path");
  EXPECT_EQ(save_cover(unknown, key, bytes_of("x"))->text, "unknown path");
  // The key is checked before the folder is sought.
  EXPECT_EQ(save_cover(unknown, "nope", bytes_of("x"))->text, "잘못된 표지 키");
}

// Each round forks a child that saves without pause, kills it after 0 to 20 milliseconds and loads
// what is there. The folder is kept between rounds, so later kills hit replacements of an existing
// cover.
TEST(CoverStore, KilledSaverNeverLeavesAShortenedCover) {
  test::TempDir dir;
  const DataFolder folder = dir.path() / "data";
  const std::string key = "abcdefabcdef0123";
  // Pictures of very different sizes, each filled with one byte value.
  std::vector<Bytes> pictures;
  // The fill bytes come out as 3, 231, 55 and 32 for the four sizes. As both size and byte differ,
  // a shortened or mixed file equals none of the pictures.
  for (std::size_t size : {3u, 5000u, 300000u, 2000000u}) pictures.emplace_back(size, static_cast<std::uint8_t>(size % 251));
  // The fixed seed repeats the same pauses in every run, though where a kill lands still depends
  // on scheduling.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause(0, 20000);
  int kills = 0, intact = 0;
  for (int round = 0; round < 60; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this block: it saves until killed. It also asks to be killed if the
    // parent dies, so an aborted test leaves no endless writer. A failed save ends it with _exit,
    // which skips the parent's exit handlers copied by fork.
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (std::size_t i = 0;; ++i)
        if (save_cover(folder, key, pictures[i % pictures.size()])) ::_exit(2);
    }
    ::usleep(static_cast<useconds_t>(pause(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Waiting first ensures the writer is gone before the load. An ordinary exit means a save
    // failed, and the round would then prove nothing about kills.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself";
    ++kills;
    auto loaded = load_cover(folder, key);
    ASSERT_TRUE(std::holds_alternative<Bytes>(loaded)) << std::get<ErrorAnswer>(loaded).text;
    const auto& bytes = std::get<Bytes>(loaded);
    // Empty counts as intact, since a kill may come before the very first save is complete.
    if (bytes.empty() || std::find(pictures.begin(), pictures.end(), bytes) != pictures.end()) ++intact;
  }
  EXPECT_EQ(intact, kills);
}

}  // namespace
}  // namespace leafwend
