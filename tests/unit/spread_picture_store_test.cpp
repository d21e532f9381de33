/*
 * Tests the store that keeps one JPEG per book key together with a tag for the spread it shows.
 * Most tests go through the two bridge commands, whose answers come back as one text: "null" for a
 * save, "bytes:" and the body for a load, "error: " and the reason for a failure. A load hands the
 * picture out only when the stored tag equals the requested one. Several tests also plant or
 * inspect files directly, so file names and layout are fixed here too.
 */
#include "storage/spread_picture_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/identity.h"
#include "bridge/commands.h"
#include "storage/cover_store.h"
#include "command_support.h"

namespace leafwend {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::bytes_of;
using test::read_file;

// The start of any JPEG, then `rest`.
std::string jpeg(std::string_view rest) { return std::string("\xFF\xD8\xFF", 3) + std::string(rest); }

// The two commands as the channel hands them over, on a data folder of its own.
class SpreadPictureCommands : public test::CommandFixture {
 protected:
  fs::path spreads() const { return dir_.path() / "data" / identity::kAppId / kSpreadsFolder; }

  std::string load_body(const std::string& json_body) { return run(test::json_call("spread_picture_load", json_body)); }
  std::string load(const std::string& key, const std::string& spread) {
    // dump() escapes line breaks and NUL but throws on bytes that are not UTF-8, so a tag passed
    // here has to be valid UTF-8 even when the test wants it refused.
    return load_body(nlohmann::json{{"key", key}, {"spread", spread}}.dump());
  }

  // With raw false the body is marked as an argument object instead of raw bytes, which the save
  // refuses even with good headers.
  std::string save_call(test::Headers headers, std::string_view body, bool raw = true) {
    return run(test::raw_call("spread_picture_save", std::move(headers), bytes_of(body), raw));
  }
  std::string save(const std::string& key, const std::string& spread, std::string_view body) {
    return save_call({{"x-cover-key", key}, {"x-spread", spread}}, body);
  }
};

const std::string kKey = "e71fa2190541574b";

TEST_F(SpreadPictureCommands, RunOnTheWorkerPool) {
  EXPECT_EQ(run_on("spread_picture_load"), RunOn::Worker);
  EXPECT_EQ(run_on("spread_picture_save"), RunOn::Worker);
}

// Each tag goes through the bare rule and through both commands, so the three cannot drift apart.
// The line break matters most: it ends the tag in the stored file, so a tag containing one could
// not be told from the picture after it.
TEST_F(SpreadPictureCommands, TagRule) {
  struct Case {
    const char* name;
    std::string tag;
    bool valid;
  };
  // The NUL case needs its explicit length of 3; without it the string would end after 11 and be a
  // valid tag.
  const Case cases[] = {
      {"pages and layout", "11,12,2", true},
      {"an empty side", "-1,0,2", true},
      {"every allowed sign", "aZ09,.:_-", true},
      {"64 characters", std::string(64, '7'), true},
      {"empty", "", false},
      {"65 characters", std::string(65, '7'), false},
      {"line break", "11,12\n2", false},
      {"slash", "11/12", false},
      {"space", "11 12", false},
      {"NUL", std::string("11\0", 3), false},
      {"non-ASCII bytes", "11,12\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spread_tag_valid(c.tag), c.valid);
    const std::string load_error =
        "error: invalid args `spread` for command `spread_picture_load`: expected 1 to 64 ASCII letters, digits or , . : _ -";
    const std::string save_error =
        "error: invalid args `x-spread` for command `spread_picture_save`: expected 1 to 64 ASCII letters, digits or , . : _ -";
    // The save has to come first: for a valid tag the load then finds this very picture. A refused
    // tag must give an error from the load, not the empty body that means nothing is stored.
    EXPECT_EQ(save(kKey, c.tag, jpeg("picture")), c.valid ? "null" : save_error);
    EXPECT_EQ(load(kKey, c.tag), c.valid ? "bytes:" + jpeg("picture") : load_error);
  }
}

TEST_F(SpreadPictureCommands, ArgumentErrors) {
  const std::string load_of = "for command `spread_picture_load`: ";
  EXPECT_EQ(load_body("{}"), "error: invalid args `key` " + load_of + "command spread_picture_load missing required key key");
  EXPECT_EQ(load_body(R"({"key":"0123abcd"})"),
            "error: invalid args `spread` " + load_of + "command spread_picture_load missing required key spread");
  // 12345678 would pass as a key if it were text, so this shows that a number is not converted.
  EXPECT_EQ(load_body(R"({"key":12345678,"spread":"1,2,2"})"), "error: invalid args `key` " + load_of + "expected a string");
  // The eight digits alone would do; the dots and the slash must be refused because the key
  // becomes part of a file name.
  EXPECT_EQ(load_body(R"({"key":"../0123abcd","spread":"1,2,2"})"),
            "error: invalid args `key` " + load_of + "expected 8 to 64 hexadecimal digits");
  EXPECT_EQ(load_body("[]"), "error: invalid args for command `spread_picture_load`: expected a JSON object body");

  const std::string save_of = "for command `spread_picture_save`: ";
  // One byte over the limit, 16777216 + 1 = 16777217, and made of 0xFF only, so it does not start
  // like a JPEG either. The expected message is about size, which fixes that the length is checked
  // before the first bytes.
  const std::string big(kSpreadPictureMaxBytes + 1, '\xFF');
  struct Case {
    const char* name;
    std::map<std::string, std::string> headers;
    std::string body;
    bool raw;
    std::string expected;
  };
  const Case cases[] = {
      {"headers in another case", {{"X-Cover-Key", kKey}, {"X-SPREAD", "1,2,2"}}, jpeg("x"), true, "null"},
      {"argument object", {{"x-cover-key", kKey}, {"x-spread", "1,2,2"}}, "", false,
       "error: invalid args " + save_of + "expected raw bytes of a JPEG picture"},
      {"no key", {{"x-spread", "1,2,2"}}, jpeg("x"), true,
       "error: invalid args `x-cover-key` " + save_of + "command spread_picture_save missing required header x-cover-key"},
      {"key with a dot", {{"x-cover-key", "0123abcd.."}, {"x-spread", "1,2,2"}}, jpeg("x"), true,
       "error: invalid args `x-cover-key` " + save_of + "expected 8 to 64 hexadecimal digits"},
      {"no spread", {{"x-cover-key", kKey}}, jpeg("x"), true,
       "error: invalid args `x-spread` " + save_of + "command spread_picture_save missing required header x-spread"},
      {"empty body", {{"x-cover-key", kKey}, {"x-spread", "1,2,2"}}, "", true,
       "error: invalid args " + save_of + "expected raw bytes of a JPEG picture"},
      {"not a JPEG", {{"x-cover-key", kKey}, {"x-spread", "1,2,2"}}, "\x89PNG", true,
       "error: invalid args " + save_of + "expected raw bytes of a JPEG picture"},
      {"too big", {{"x-cover-key", kKey}, {"x-spread", "1,2,2"}}, big, true,
       "error: invalid args " + save_of + "16777217 bytes is more than 16777216"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // An accepted case leaves a file behind. Clearing the folder keeps the check below about this
    // case alone; a folder that is not there is no error.
    fs::remove_all(spreads(), ignored);
    EXPECT_EQ(save_call(c.headers, c.body, c.raw), c.expected);
    EXPECT_EQ(fs::exists(spreads() / (kKey + ".spread")), c.expected == "null");
  }
}

TEST_F(SpreadPictureCommands, OnePicturePerBookReplacedAsTheReaderMovesOn) {
  const std::string other = "0000000000000000";
  // Absent before anything exists, and nothing is created by looking.
  EXPECT_EQ(load(kKey, "1,2,2"), "bytes:");
  EXPECT_FALSE(fs::exists(dir_.path() / "data"));

  EXPECT_EQ(save(kKey, "1,2,2", jpeg("first spread")), "null");
  EXPECT_EQ(save(other, "1,2,2", jpeg("other book")), "null");
  EXPECT_EQ(load(kKey, "1,2,2"), "bytes:" + jpeg("first spread"));
  // Asked for another spread or layout of the same book: nothing.
  EXPECT_EQ(load(kKey, "3,4,2"), "bytes:");
  // The tag is compared as a whole, so sharing the first number with the stored 1,2,2 is not
  // enough.
  EXPECT_EQ(load(kKey, "1,-1,1"), "bytes:");

  // The next spread's picture takes the place of the first, also when shorter.
  EXPECT_EQ(save(kKey, "3,4,2", jpeg("next")), "null");
  // The new picture has 7 bytes against 15 before, so any tail of the old one left in the file
  // would show here.
  EXPECT_EQ(load(kKey, "3,4,2"), "bytes:" + jpeg("next"));
  EXPECT_EQ(load(kKey, "1,2,2"), "bytes:");
  EXPECT_EQ(load(other, "1,2,2"), "bytes:" + jpeg("other book"));

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(spreads())) names.push_back(entry.path().filename());
  // directory_iterator gives no fixed order. Sorted, the key of zeros comes before the one
  // starting with e.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{other + ".spread", kKey + ".spread"}));
  // The layout on disk: the tag, one line break, then the picture's bytes unchanged.
  EXPECT_EQ(read_file(spreads() / (kKey + ".spread")), "3,4,2\n" + jpeg("next"));
}

// A damaged file is a miss, not an error: the load answers an empty body, the same as for a book
// with no picture.
TEST_F(SpreadPictureCommands, AFileThatIsNotWholeIsNothingStored) {
  fs::create_directories(spreads());
  const auto file = spreads() / (kKey + ".spread");
  const std::string cases[] = {
      "",
      "1,2,2",                              // cut before the line break
      "1,2,2\n",                            // cut before the picture
      "1,2,2\n\xFF\xD8",                    // cut inside the picture's first marker
      "1,2,2\nnot a jpeg",                  // something else after the tag
      "1,2,2 \n" + jpeg("tag with a space"),  // not the tag asked for
  };
  for (const auto& content : cases) {
    SCOPED_TRACE(content);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    EXPECT_EQ(load(kKey, "1,2,2"), "bytes:");
  }
  // A temporary file left by a killed save is never read.
  fs::remove(file);
  std::ofstream(spreads() / (kKey + ".spread.tmp"), std::ios::binary) << "1,2,2\n" << jpeg("half");
  EXPECT_EQ(load(kKey, "1,2,2"), "bytes:");
  EXPECT_EQ(save(kKey, "1,2,2", jpeg("whole")), "null");
  EXPECT_EQ(load(kKey, "1,2,2"), "bytes:" + jpeg("whole"));
  EXPECT_FALSE(fs::exists(spreads() / (kKey + ".spread.tmp")));
}

// Planted obstacles make the file operations fail in known ways, and the answers must carry the
// system's own message and number.
TEST_F(SpreadPictureCommands, Failures) {
  // A file where the spreads folder belongs.
  fs::create_directories(spreads().parent_path());
  std::ofstream(spreads()) << "in the way";
  EXPECT_EQ(save(kKey, "1,2,2", jpeg("x")), "error: File exists (os error 17)");
  EXPECT_EQ(load(kKey, "1,2,2"), "error: Not a directory (os error 20)");
  fs::remove(spreads());

  // A folder where the picture belongs.
  fs::create_directories(spreads() / (kKey + ".spread"));
  // Linux lets a folder be opened for reading and fails the read itself, so a load that checked
  // only the open would miss this.
  EXPECT_EQ(load(kKey, "1,2,2"), "error: Is a directory (os error 21)");
  EXPECT_EQ(save(kKey, "1,2,2", jpeg("x")), "error: Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(spreads() / (kKey + ".spread.tmp")));

  // Three nulls give a data folder without a usable path; the two calls below get as far as asking
  // for it and answer "unknown path".
  const auto unknown = data_folder_from(nullptr, nullptr, nullptr);
  const auto picture = bytes_of(jpeg("x"));
  EXPECT_EQ(std::get<ErrorAnswer>(load_spread_picture(unknown, kKey, "1,2,2")).text, "unknown path");
  EXPECT_EQ(save_spread_picture(unknown, kKey, "1,2,2", picture)->text, "unknown path");
  // Key and tag are checked before the folder is sought.
  EXPECT_EQ(save_spread_picture(unknown, "nope", "1,2,2", picture)->text, kInvalidCoverKey);
  EXPECT_EQ(save_spread_picture(unknown, kKey, "1\n2", picture)->text, kInvalidSpreadTag);
  EXPECT_EQ(std::get<ErrorAnswer>(load_spread_picture(unknown, kKey, "")).text, kInvalidSpreadTag);
}

}  // namespace
}  // namespace leafwend
