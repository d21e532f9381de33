/*
 * Tests the store that keeps a book's trim boxes, a list of pages each with a box or null, first
 * by direct calls and then through the trim_save and trim_load commands. A save replaces the whole
 * list in one file, named by the same book key the text store uses. A load gives that list back
 * only if the document matches the book's present path, size and modified time and its boxes are
 * valid; otherwise it answers "[]".
 */
#include "storage/trim_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/command_table.h"
#include "bridge/commands.h"
#include "bridge/trim_commands.h"
#include "base/app_state.h"
#include "command_support.h"
#include "storage/text_store.h"
#include "stored_book.h"

namespace leafwend {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const Json kBoxes = Json::parse(R"([{"page":1,"box":[0.1,0.05,0.8,0.9]},{"page":2,"box":null},
                                     {"page":7,"box":[0,0,1,1]}])");

// One data folder and one book in it.
class TrimStore : public test::StoredBook {
 protected:
  TrimStore() : StoredBook("서재/스캔.pdf", "%PDF-1.4 scan") {}

  fs::path trims() const { return dir_.path() / "data" / kTrimsFolder; }
  fs::path stored() const { return trims() / (book_key(book_, facts()) + ".json"); }

  std::string load() const {
    return text_or_error(load_trims(data_, book_, facts()));
  }
  // No lock is passed, unlike a text save: the list is written whole, with nothing of the old one
  // kept.
  std::string save(const Json& boxes) const {
    return saved_or_error(save_trims(data_, book_, facts(), boxes));
  }

};

TEST_F(TrimStore, AListIsReplacedWholeAndKeyedLikeTheBooksTexts) {
  EXPECT_EQ(load(), "[]");
  EXPECT_FALSE(fs::exists(trims()));
  ASSERT_EQ(save(kBoxes), "saved");
  EXPECT_EQ(Json::parse(load()), kBoxes);
  // Only page 2 is saved now; a save that merged would still answer pages 1 and 7.
  const Json fewer = Json::array({kBoxes[1]});
  ASSERT_EQ(save(fewer), "saved");
  EXPECT_EQ(Json::parse(load()), fewer);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(trims())) files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<fs::path>{stored()});
}

TEST_F(TrimStore, ADamagedListOrOneOfAnotherVersionCountsAsNothing) {
  const Json mine = {{"path", book_}, {"size", facts().size}, {"modifiedMs", facts().modified_ms}, {"boxes", kBoxes}};
  const auto with = [&](const char* key, Json value) {
    Json document = mine;
    document[key] = std::move(value);
    return document.dump();
  };
  struct Case {
    const char* name;
    std::string content;
    std::string loaded;
  };
  // The boxes are checked on load too. One with 0.5 + 0.6 = 1.1 reaches past the right edge, and a
  // page listed twice loses the whole list, not just its second entry.
  const Case cases[] = {
      {"this book's", mine.dump(), kBoxes.dump()},
      {"another book's", with("path", book_ + "x"), "[]"},
      {"another size's", with("size", facts().size + 1), "[]"},
      {"another time's", with("modifiedMs", facts().modified_ms + 1), "[]"},
      {"no boxes", [&] { Json d = mine; d.erase("boxes"); return d.dump(); }(), "[]"},
      {"a box outside the page", with("boxes", Json::parse(R"([{"page":1,"box":[0.5,0,0.6,1]}])")), "[]"},
      {"a page twice", with("boxes", Json::parse(R"([{"page":1,"box":null},{"page":1,"box":null}])")), "[]"},
      {"cut short", mine.dump().substr(0, 50), "[]"},
      {"empty", "", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(trims());
    std::ofstream(stored(), std::ios::binary | std::ios::trunc) << c.content;
    EXPECT_EQ(load(), c.loaded);
  }
}

TEST(TrimBoxes, WhatTheStoreKeeps) {
  struct Case {
    const char* boxes;
    bool valid;
  };
  // Pages run from 1 to 2147483647, the largest signed 32-bit number. A box may end exactly at the
  // edge, as 0.25 + 0.75 = 1 does, but 0.6 + 0.5 = 1.1 is too far, and a width of 0 is refused. A
  // missing box is not the same as null.
  const Case cases[] = {
      {R"([])", true},
      {R"([{"page":1,"box":null}])", true},
      {R"([{"page":2147483647,"box":[0,0,1,1]}])", true},
      {R"([{"page":3,"box":[0.25,0.5,0.75,0.5]}])", true},
      {R"({})", false},
      {R"([{"page":0,"box":null}])", false},
      {R"([{"page":2147483648,"box":null}])", false},
      {R"([{"page":1.5,"box":null}])", false},
      {R"([{"page":"1","box":null}])", false},
      {R"([{"page":1}])", false},
      {R"([{"page":1,"box":null,"more":1}])", false},
      {R"([{"page":1,"box":[0,0,1]}])", false},
      {R"([{"page":1,"box":[0,0,0,1]}])", false},
      {R"([{"page":1,"box":[-0.1,0,0.5,1]}])", false},
      {R"([{"page":1,"box":[0,0.6,1,0.5]}])", false},
      {R"([{"page":1,"box":["0",0,1,1]}])", false},
      {R"([{"page":1,"box":null},{"page":1,"box":null}])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_boxes_valid(Json::parse(c.boxes)), c.valid) << c.boxes;
  EXPECT_FALSE(trim_boxes_valid(Json(std::vector<Json>(kMaxTrimEntries + 1, Json{{"page", 1}, {"box", nullptr}}))));
}

TEST_F(TrimStore, Failures) {
  fs::create_directories(trims().parent_path());
  // A file in the folder's place fails both ways: the save cannot create the folder, and the load
  // cannot look inside a file.
  std::ofstream(trims()) << "in the way";
  EXPECT_EQ(save(kBoxes), "error: File exists (os error 17)");
  EXPECT_EQ(load(), "error: Not a directory (os error 20)");
  fs::remove(trims());
  // A folder under the list's own name can be neither read nor replaced, and the failed save must
  // not leave its temporary file.
  fs::create_directories(stored());
  EXPECT_EQ(load(), "error: Is a directory (os error 21)");
  EXPECT_EQ(save(kBoxes), "error: Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(stored().string() + ".tmp"));
  // Three nulls give a data folder with no usable path.
  const auto unknown = data_folder_from(nullptr, nullptr, nullptr);
  EXPECT_EQ(std::get<ErrorAnswer>(load_trims(unknown, book_, facts())).text, "unknown path");
  EXPECT_EQ(save_trims(unknown, book_, facts(), kBoxes)->text, "unknown path");
}

using TrimCommands = test::CommandFixture;

TEST_F(TrimCommands, ArgumentErrors) {
  // One message serves for different faults in the list, so a wrong type and a box past the edge
  // expect the same text.
  const std::string boxes_expected =
      "invalid args `boxes` for command `trim_save`: expected a list of {page, box}, each page a whole number from 1 "
      "and once only, each box null or [left, top, width, height] inside the page as fractions";
  struct Case {
    const char* name;
    const char* body;
    std::string error;
  };
  // The boxes are refused before the book is looked up, so /a.pdf need not exist for these
  // answers.
  const Case cases[] = {
      {"trim_load", R"({})", "invalid args `path` for command `trim_load`: command trim_load missing required key path"},
      {"trim_load", R"({"path":1})", "invalid args `path` for command `trim_load`: expected a string"},
      {"trim_load", R"([])", "invalid args for command `trim_load`: expected a JSON object body"},
      {"trim_save", R"({"boxes":[]})", "invalid args `path` for command `trim_save`: command trim_save missing required key path"},
      {"trim_save", R"({"path":"/a.pdf"})", "invalid args `boxes` for command `trim_save`: command trim_save missing required key boxes"},
      {"trim_save", R"({"path":"/a.pdf","boxes":{}})", boxes_expected},
      {"trim_save", R"({"path":"/a.pdf","boxes":[{"page":1,"box":[0,0,2,1]}]})", boxes_expected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(run(test::json_call(c.name, c.body)), "error: " + c.error);
  }
}

TEST_F(TrimCommands, SaveThenLoadThroughTheTable) {
  const std::string book = dir_.file("책.pdf", "%PDF-1.4");
  const auto call = [&](const char* name, const Json& body) { return run(test::json_call(name, body.dump())); };
  ASSERT_EQ(call("trim_save", {{"path", book}, {"boxes", kBoxes}}), "null");
  EXPECT_EQ(Json::parse(call("trim_load", {{"path", book}})), kBoxes);
  // A book that is not there is an error rather than "[]": its size and time are needed before a
  // stored list can be found.
  EXPECT_EQ(call("trim_load", {{"path", (dir_.path() / "없는.pdf").string()}}),
            "error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace leafwend
