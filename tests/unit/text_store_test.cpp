/*
 * Tests the store that keeps the recognized words of a book's pages in one JSON document per book.
 * The file name comes from the book's path, size and modified time, and the same three values
 * stand inside the document, so a changed or foreign book reads as having no pages. A load answers
 * a JSON list sorted by page number, or "[]" when nothing fits. Saves add or replace one page
 * under a shared lock, and the last test kills a saving process to check that the stored document
 * stays whole.
 */
#include "storage/text_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "stored_book.h"

namespace leafwend {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A page's words as recognition answers them; `mark` tells pages apart.
Json page_text(std::uint32_t page, const std::string& mark, std::size_t words = 1) {
  Json list = Json::array();
  for (std::size_t i = 0; i < words; ++i)
    list.push_back({{"text", mark}, {"x", i}, {"y", 2}, {"w", 3}, {"h", 4}, {"conf", 90}});
  return {{"page", page}, {"width", 800}, {"height", 1200}, {"words", list}};
}

// One data folder and one book in it.
class TextStore : public test::StoredBook {
 protected:
  TextStore() : StoredBook("서재/책.pdf", "%PDF-1.4 first") {}

  fs::path texts() const { return dir_.path() / "data" / kTextsFolder; }
  // Worked out anew from the book's present size and time, so the result names another file as
  // soon as the book changes. A test that needs the old name has to keep it beforehand.
  fs::path stored() const { return texts() / (book_key(book_, facts()) + ".json"); }

  // The loaded pages, or "error: ..." when the load fails.
  std::string load() const {
    return text_or_error(load_page_texts(data_, book_, facts()));
  }
  std::string save(std::uint32_t page, const Json& text) {
    return saved_or_error(save_page_text(data_, lock_, book_, facts(), page, text));
  }
  void set_modified(std::int64_t seconds) const {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, book_.c_str(), times, 0), 0);
  }

  // One lock for all saves of a test: each save keeps the pages stored before it, so two at once
  // could otherwise each write a document lacking the other's page.
  TextStoreLock lock_;
};

TEST(BookKey, IsThePagesCoverKey) {
  // The cover key of the page's tests for the same book.
  EXPECT_EQ(book_key("C:\\스캔\\책.pdf", FileFacts{2598727, 1765892520000}), "ca77f8142aaa251b");
  // Each check below changes one of the three inputs against base: size, time, then the path by
  // letter case alone.
  const FileFacts facts{10, 20};
  const auto base = book_key("/a.pdf", facts);
  EXPECT_NE(book_key("/a.pdf", FileFacts{11, 20}), base);
  EXPECT_NE(book_key("/a.pdf", FileFacts{10, 21}), base);
  EXPECT_NE(book_key("/A.pdf", facts), base);
}

TEST_F(TextStore, PagesComeBackSortedByNumberAndAPageIsReplaced) {
  EXPECT_EQ(load(), "[]");
  EXPECT_FALSE(fs::exists(texts()));
  // Numbers that sort differently as text and as numbers.
  for (const std::uint32_t page : {10u, 2u, 1u, 300u}) EXPECT_EQ(save(page, page_text(page, "첫")), "saved");
  EXPECT_EQ(save(2, page_text(2, "다시")), "saved");
  // As text the order would be 1, 10, 2, 300. Page 2 appears once, with the later words.
  EXPECT_EQ(Json::parse(load()), Json::array({page_text(1, "첫"), page_text(2, "다시"), page_text(10, "첫"),
                                             page_text(300, "첫")}));
  // One file for the book, and no temporary file left.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(texts())) files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<fs::path>{stored()});
}

TEST_F(TextStore, AChangedFileStartsAfresh) {
  set_modified(1700000000);
  ASSERT_EQ(save(1, page_text(1, "old")), "saved");
  const fs::path old_file = stored();
  // Same size, another time.
  set_modified(1700000001);
  EXPECT_EQ(load(), "[]");
  // Another size, the old time.
  std::ofstream(book_, std::ios::binary | std::ios::app) << " and more";
  // Appending also moved the modified time; putting it back leaves the size as the only
  // difference.
  set_modified(1700000000);
  EXPECT_EQ(load(), "[]");
  ASSERT_EQ(save(2, page_text(2, "new")), "saved");
  EXPECT_EQ(Json::parse(load()), Json::array({page_text(2, "new")}));
  EXPECT_NE(stored(), old_file);
}

TEST_F(TextStore, AFileThatIsNotThisBooksWholeDocumentCountsAsNothing) {
  const Json mine = {{"path", book_}, {"size", facts().size}, {"modifiedMs", facts().modified_ms},
                     {"pages", {{"4", page_text(4, "x")}}}};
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
  const Case cases[] = {
      {"this book's", mine.dump(), Json::array({page_text(4, "x")}).dump()},
      // The key is a 64-bit hash, so another book could share it.
      {"another book's", with("path", book_ + "x"), "[]"},
      {"another size's", with("size", facts().size + 1), "[]"},
      {"another time's", with("modifiedMs", facts().modified_ms + 1), "[]"},
      {"no pages", [&] { Json d = mine; d.erase("pages"); return d.dump(); }(), "[]"},
      {"pages not an object", with("pages", Json::array()), "[]"},
      {"cut short", mine.dump().substr(0, 40), "[]"},
      {"empty", "", "[]"},
      {"an array", "[1]", "[]"},
      // Keys that are no page numbers are passed over.
      {"odd page keys", with("pages", {{"0", 1}, {"x", 2}, {"-1", 3}, {"7", page_text(7, "y")}, {"5", page_text(5, "z")}}),
       Json::array({page_text(5, "z"), page_text(7, "y")}).dump()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(texts());
    // Written under this book's own file name, so only the document's content can decide between
    // its pages and nothing.
    std::ofstream(stored(), std::ios::binary | std::ios::trunc) << c.content;
    EXPECT_EQ(load(), c.loaded);
  }
  // A save over a file that is not this book's starts the book's own.
  std::ofstream(stored(), std::ios::binary | std::ios::trunc) << with("path", "/other.pdf");
  // The planted document holds page 4; it must not be carried over into the book's own.
  ASSERT_EQ(save(1, page_text(1, "mine")), "saved");
  EXPECT_EQ(Json::parse(load()), Json::array({page_text(1, "mine")}));
}

TEST_F(TextStore, LeftoverTemporaryFileIsNeverLoaded) {
  fs::create_directories(texts());
  std::ofstream(stored().string() + ".tmp", std::ios::binary) << R"({"path":)";
  EXPECT_EQ(load(), "[]");
  ASSERT_EQ(save(1, page_text(1, "a")), "saved");
  EXPECT_EQ(Json::parse(load()), Json::array({page_text(1, "a")}));
  EXPECT_FALSE(fs::exists(stored().string() + ".tmp"));
}

TEST_F(TextStore, AddsFromManyThreadsKeepEveryPage) {
  constexpr std::uint32_t kThreads = 4, kPages = 15;
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < kPages; ++i) {
        // Thread t takes every fourth page from 1 + t: thread 2 saves 3, 7, 11 and so on, so the
        // four threads together cover 1 to 60 with no page twice.
        const std::uint32_t page = 1 + t + i * kThreads;
        EXPECT_EQ(save(page, page_text(page, std::to_string(t))), "saved");
      }
    });
  for (auto& thread : threads) thread.join();
  const auto loaded = Json::parse(load());
  // A lost addition shows as fewer than 60 pages. Stopping here also keeps the indexing below in
  // range.
  ASSERT_EQ(loaded.size(), kThreads * kPages);
  for (std::uint32_t page = 1; page <= kThreads * kPages; ++page)
    EXPECT_EQ(loaded[page - 1], page_text(page, std::to_string((page - 1) % kThreads)));
}

TEST_F(TextStore, Failures) {
  // A file where the texts folder belongs.
  fs::create_directories(texts().parent_path());
  std::ofstream(texts()) << "in the way";
  EXPECT_EQ(save(1, page_text(1, "a")), "error: File exists (os error 17)");
  EXPECT_EQ(load(), "error: Not a directory (os error 20)");
  fs::remove(texts());
  // A folder where the book's file belongs: unreadable, and not replaceable.
  fs::create_directories(stored());
  EXPECT_EQ(load(), "error: Is a directory (os error 21)");
  EXPECT_EQ(save(1, page_text(1, "a")), "error: Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(stored().string() + ".tmp"));

  const auto unknown = data_folder_from(nullptr, nullptr, nullptr);
  EXPECT_EQ(std::get<ErrorAnswer>(load_page_texts(unknown, book_, facts())).text, "unknown path");
  EXPECT_EQ(save_page_text(unknown, lock_, book_, facts(), 1, page_text(1, "a"))->text, "unknown path");
}

// Each kill lands anywhere in a save of a growing file: what is stored is
// always one whole document, holding every page saved before the last one.
TEST_F(TextStore, KilledSaverLeavesTheFileWholeOrAbsent) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> pause(0, 20000);
  // The first page that a round's child saves: one more than the number of pages found stored so
  // far.
  std::uint32_t next = 1;
  for (int round = 0; round < 60; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child saves until killed and leaves only through _exit, which skips destructors; leaving
    // the test normally would remove the folder the parent still uses. The death signal keeps it
    // from running on if the parent dies first.
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (std::uint32_t page = next;; ++page)
        if (save(page, page_text(page, "글자", 200)) != "saved") ::_exit(2);
    }
    ::usleep(static_cast<useconds_t>(pause(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself";
    // A kill before the first save finished leaves no file, which is fine only while no round has
    // found one.
    if (!fs::exists(stored())) {
      ASSERT_EQ(next, 1u) << "a stored file disappeared";
      continue;
    }
    std::ifstream in(stored(), std::ios::binary);
    // Reads the raw file because load() answers "[]" for a broken document and would hide the
    // damage. With false as the last argument a parse error gives a discarded value, which is no
    // object, instead of an exception.
    const auto document = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    ASSERT_TRUE(document.is_object()) << "round " << round;
    const auto loaded = Json::parse(load());
    // Pages 1 to next - 1 were stored when the round began. With next at 5, at least 4 pages must
    // load; a kill during the save of page 7 leaves 6 or 7, and next becomes 7 or 8.
    ASSERT_GE(loaded.size() + 1, next) << "pages were lost";
    for (std::size_t i = 0; i < loaded.size(); ++i) ASSERT_EQ(loaded[i], page_text(i + 1, "글자", 200));
    next = static_cast<std::uint32_t>(loaded.size()) + 1;
  }
}

}  // namespace
}  // namespace leafwend
