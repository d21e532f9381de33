/*
 * Checks the search for PDF files below a folder: which names count, how deep it goes, what it
 * passes over, where it stops and how it reports a bad root. Most tests build a small tree in a
 * temporary folder, call list_pdfs on it and compare the sorted paths with the tree's root taken
 * off. The helpers that decide on extensions, repair UTF-8 and tell the kind of an entry are also
 * tested alone. The last test goes through the command table, where the paths become a JSON array.
 */
#include "storage/pdf_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/commands.h"
#include "storage/utf8.h"
#include "temp_dir.h"

namespace leafwend {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// A fixture tree in a fresh temporary folder, removed afterwards.
class Tree : public test::TempDir {
 public:
  std::string root() const { return path().string(); }
  std::string at(const std::string& relative) const { return root() + "/" + relative; }

  // Creates the file and the folders on its way.
  void file(const std::string& relative) const { TempDir::file(relative); }
  void folder(const std::string& relative) const { fs::create_directories(at(relative)); }
  // `target` is stored as written, so a relative one is resolved from the folder the link is in,
  // and it need not exist.
  void link(const std::string& target, const std::string& relative) const {
    fs::create_directories(fs::path(at(relative)).parent_path());
    if (::symlink(target.c_str(), at(relative).c_str()) != 0) throw std::runtime_error("cannot link " + relative);
  }
  // `count` PDFs named {prefix}0000.pdf and up in `folder`.
  void pdfs(const std::string& folder, int count, const std::string& prefix = "f") const {
    for (int i = 0; i < count; ++i) {
      // Four digits with leading zeros make the byte order of the names the same as their number
      // order.
      char name[32];
      std::snprintf(name, sizeof name, "%s%04d.pdf", prefix.c_str(), i);
      file(folder.empty() ? name : folder + "/" + name);
    }
  }
};

// Turns an error into a test failure and an empty list, so callers can compare paths directly.
Paths scan(const std::string& directory) {
  auto result = list_pdfs(directory);
  if (auto* error = std::get_if<ErrorAnswer>(&result)) {
    ADD_FAILURE() << "list_pdfs failed: " << error->text;
    return {};
  }
  return std::get<Paths>(result);
}

// Paths under `tree`, with its root taken off, for readable expectations.
Paths relative(const Tree& tree, const Paths& paths) {
  Paths out;
  // A path that does not lie under the root is marked with "!", so it cannot match an expected
  // path by accident.
  for (const auto& p : paths) out.push_back(p.rfind(tree.root() + "/", 0) == 0 ? p.substr(tree.root().size() + 1) : "!" + p);
  return out;
}

std::size_t count_under(const Paths& paths, const std::string& folder) {
  // A plain comparison of the beginning, so callers choose its reach: "p/f" counts the files
  // directly in p, "p/deep/" only those further down.
  return std::count_if(paths.begin(), paths.end(), [&](const std::string& p) { return p.rfind(folder, 0) == 0; });
}

TEST(PdfExtension, FollowsTheLastFullStopOfTheName) {
  struct Case {
    const char* name;
    bool pdf;
  };
  // Something has to stand before the last full stop: ".pdf" has nothing there and is no PDF,
  // while "..pdf" has a full stop there and is one. A trailing space belongs to the extension and
  // spoils it.
  const Case cases[] = {
      {"b.pdf", true},       {"Book.PDF", true},     {"x.Pdf", true},  {"a.b.pdf", true},     {"..pdf", true},
      {"책.pdf", true},      {"book.pdf.bak", false}, {"book.pdf.", false}, {"bookpdf", false}, {"pdf", false},
      {".pdf", false},       {".PDF", false},        {"..", false},    {".", false},          {"", false},
      {"x.pd", false},       {"x.pdff", false},      {"x.pdf ", false}, {"x. pdf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_pdf_extension(c.name), c.pdf) << '"' << c.name << '"';
}

TEST(ScanUtf8Repair, ReplacesEachMaximalSubpart) {
  struct Case {
    std::string bytes, text;
  };
  // The number of marks depends on how far the bytes could still have become a character. E2 82 is
  // a correct beginning, so both bytes share one mark. After E0 the byte 80 is not allowed, so E0
  // 80 80 gets three. The string with a null byte is given its length, since it would otherwise
  // end at the null.
  const Case cases[] = {
      {"plain.pdf", "plain.pdf"},
      {"한글 책.pdf", "한글 책.pdf"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + kFffd + "b"},
      {"\xC3", kFffd},                               // cut short at the end
      {"\xC3(", kFffd + "("},                        // a following ASCII byte survives
      {"\xE2\x82" "A", kFffd + "A"},                 // one mark for the incomplete sequence
      {"\xF0\x9F\x98", kFffd},
      {"\xC0\xAF", kFffd + kFffd},                   // overlong
      {"\xE0\x80\x80", kFffd + kFffd + kFffd},       // overlong
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},       // surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
      {"\x80\xBF", kFffd + kFffd},                   // stray continuations
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.bytes), c.text) << testing::PrintToString(c.bytes);
    // The appending form must repair only the new bytes and keep what the string already held.
    std::string appended = "pre/";
    append_valid_utf8(appended, c.bytes);
    EXPECT_EQ(appended, "pre/" + c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(PdfScan, SortsByteWiseAndSkipsOtherFilesAndDotNames) {
  Tree tree;
  for (const char* name : {"b.pdf", "C.pdf", "a.PDF", "notes.txt", ".hidden.pdf", "book.pdf.bak", "pdf"})
    tree.file(name);
  // The full stop sorts before the separator, the hyphen before both.
  tree.file("x.pdf");
  tree.file("x-1.pdf");
  tree.file("x/y.pdf");
  // Whole paths are compared byte by byte: hyphen 0x2D, full stop 0x2E and separator 0x2F order
  // the three x names, and "C" (0x43) comes before "a" (0x61).
  EXPECT_EQ(relative(tree, scan(tree.root())), (Paths{"C.pdf", "a.PDF", "b.pdf", "x-1.pdf", "x.pdf", "x/y.pdf"}));
}

TEST(PdfScan, ReadsFourLevelsBelowTheRoot) {
  Tree tree;
  tree.file("top.pdf");
  tree.file("1/one.pdf");
  // Folder 4 is the fourth level below the root and is still read; folder 5 is not. Counted from
  // 1/2, the fourth level is folder 6, so six.pdf is found in the second scan.
  tree.file("1/2/3/4/four.pdf");
  tree.file("1/2/3/4/5/five.pdf");
  tree.file("1/2/3/4/5/6/six.pdf");
  EXPECT_EQ(relative(tree, scan(tree.root())), (Paths{"1/2/3/4/four.pdf", "1/one.pdf", "top.pdf"}));
  // The limit counts from the folder asked for, not from the file system root.
  EXPECT_EQ(relative(tree, scan(tree.at("1/2"))), (Paths{"1/2/3/4/5/6/six.pdf", "1/2/3/4/5/five.pdf", "1/2/3/4/four.pdf"}));
}

TEST(PdfScan, PassesOverDotFoldersAndLinks) {
  Tree tree;
  Tree outside;
  // Can be reached from `tree` only through a link, so finding it would mean that a link was
  // followed.
  outside.file("elsewhere.pdf");
  tree.file(".git/inside-dot-folder.pdf");
  tree.file(".hidden/deeper/x.pdf");
  tree.file("real/a.pdf");
  tree.file("book.pdf");
  tree.link("real", "link-to-folder");
  tree.link(outside.root(), "link-outside");
  tree.link("book.pdf", "link-to-file.pdf");
  tree.link(tree.at("book.pdf"), "absolute-link.pdf");
  tree.link("missing.pdf", "dangling.pdf");
  // Following this link, or the one to the parent folder below, would lead the walk back into
  // folders it is already in.
  tree.link(".", "loop");
  tree.link("..", "real/up");
  tree.link("cycle-b", "cycle-a");
  tree.link("cycle-a", "cycle-b");
  // The name ends like a PDF, but a pipe is no regular file and must be left out.
  ASSERT_EQ(::mkfifo(tree.at("pipe.pdf").c_str(), 0644), 0);
  EXPECT_EQ(relative(tree, scan(tree.root())), (Paths{"book.pdf", "real/a.pdf"}));
}

TEST(PdfScan, WalksARootThatIsALinkToAFolder) {
  Tree tree;
  tree.file("real/a.pdf");
  tree.link("real", "link");
  // Only the folder asked for may be a link; links found below it are passed over. The answer
  // keeps the path as it was asked for and does not show the link's target.
  EXPECT_EQ(scan(tree.at("link")), (Paths{tree.at("link/a.pdf")}));
}

TEST(PdfScan, JoinsNamesWithOneSeparator) {
  Tree tree;
  tree.file("a.pdf");
  tree.file("sub/b.pdf");
  struct Case {
    std::string directory, prefix;
  };
  // A separator is added only when the folder does not already end in one. Nothing else is tidied:
  // the path with "sub/.." leads back to the root but keeps its spelling in each result.
  const Case cases[] = {
      {tree.root(), tree.root() + "/"},
      {tree.root() + "/", tree.root() + "/"},
      {tree.root() + "//", tree.root() + "//"},  // kept as sent
      {tree.root() + "/./sub/..", tree.root() + "/./sub/../"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scan(c.directory), (Paths{c.prefix + "a.pdf", c.prefix + "sub/b.pdf"})) << c.directory;
}

TEST(PdfScan, StopsAtTwoThousandPaths) {
  Tree tree;
  tree.pdfs("", 2500);
  tree.file("sub/never.pdf");
  // Which 2000 of the 2500 files are returned is left open. The checks ask only that they are
  // sorted, different from each other and really there.
  const auto paths = scan(tree.root());
  ASSERT_EQ(paths.size(), kScanResultLimit);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  // In a sorted list equal paths are neighbours, so this finds any duplicate.
  EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
  // The folder's own files come first, so the cut leaves its subfolder out.
  EXPECT_EQ(count_under(paths, tree.at("sub/")), 0u);
  for (const auto& p : paths) ASSERT_TRUE(fs::is_regular_file(p)) << p;
}

TEST(PdfScan, GoesOnUntilTheTwoThousandthPath) {
  Tree tree;
  // One short of the limit, so the walk has to enter the subfolder and take exactly one of its
  // five files.
  tree.pdfs("", 1999);
  tree.pdfs("sub", 5);
  const auto paths = scan(tree.root());
  EXPECT_EQ(paths.size(), kScanResultLimit);
  EXPECT_EQ(count_under(paths, tree.at("sub/")), 1u);
}

TEST(PdfScan, FinishesEachSubfolderBeforeTheNext) {
  // Whichever of p and q comes first, it is walked to the bottom before the
  // other is entered; a level-by-level walk would leave p/deep out instead.
  Tree tree;
  tree.pdfs("p", 1500);
  tree.pdfs("p/deep", 1000);
  tree.pdfs("q", 1500);
  const auto paths = scan(tree.root());
  ASSERT_EQ(paths.size(), kScanResultLimit);
  const auto in_p = count_under(paths, tree.at("p/f"));
  const auto in_deep = count_under(paths, tree.at("p/deep/"));
  const auto in_q = count_under(paths, tree.at("q/"));
  // If p comes first, its 1500 files and 500 from p/deep make up the 2000, and q gets none. If q
  // comes first, its 1500 are followed by 500 of p's own files, and p/deep gets none. The order of
  // the listing decides between the two.
  const bool p_first = in_p == 1500 && in_deep == 500 && in_q == 0;
  const bool q_first = in_q == 1500 && in_p == 500 && in_deep == 0;
  EXPECT_TRUE(p_first || q_first) << "p " << in_p << ", p/deep " << in_deep << ", q " << in_q;
}

TEST(PdfScan, RepairsNamesThatAreNotUtf8) {
  Tree tree;
  tree.file("bad\xFF.pdf");
  tree.file("dir\xC3/x.pdf");  // the folder is still entered by its own name
  tree.file("\xFE" "dup.pdf");  // repairs to the same text as the next one
  tree.file("\xFD" "dup.pdf");
  // The two names that begin with a bad byte become the same text, and the answer holds that text
  // once. The mark begins with the byte 0xEF, so it sorts after ASCII names.
  EXPECT_EQ(relative(tree, scan(tree.root())),
            (Paths{"bad" + kFffd + ".pdf", "dir" + kFffd + "/x.pdf", kFffd + "dup.pdf"}));
}

TEST(PdfScan, EmptyFolderAnswersAnEmptyList) {
  Tree tree;
  tree.folder("empty");
  // A folder that has files but no PDF gives the same empty list as one with nothing in it.
  tree.file("empty-but-for/notes.txt");
  EXPECT_EQ(scan(tree.at("empty")), Paths{});
  EXPECT_EQ(scan(tree.at("empty-but-for")), Paths{});
}

TEST(PdfScan, PassesOverFoldersItCannotRead) {
  Tree tree;
  tree.file("open.pdf");
  tree.file("locked/secret.pdf");
  tree.file("locked/inner/deeper.pdf");
  tree.file("later/found.pdf");
  // The child may run as another user, who has to be able to enter and list the root.
  ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
  // The permissions are put back at the end, because a user other than root could not empty the
  // folder to remove it.
  ASSERT_EQ(::chmod(tree.at("locked").c_str(), 0), 0);
  // The child's exit code tells what went wrong: 2 if it could not give up root, 3 if the locked
  // folder is still readable, 1 if a list is wrong. The group is changed before the user, since
  // setgid would fail once root is given up. Leaving through _Exit skips the destructors, so the
  // child does not remove the tree the parent still uses.
  const Paths expected{tree.at("later/found.pdf"), tree.at("open.pdf")};
  // Permissions do not bind root, so the scan runs in a child as nobody.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        if (::access(tree.at("locked").c_str(), R_OK) == 0) std::_Exit(3);
        const auto whole = list_pdfs(tree.root());
        const auto locked = list_pdfs(tree.at("locked"));  // a folder, but unreadable: empty, no failure
        const bool ok = std::holds_alternative<Paths>(whole) && std::get<Paths>(whole) == expected &&
                        std::holds_alternative<Paths>(locked) && std::get<Paths>(locked).empty();
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  ::chmod(tree.at("locked").c_str(), 0755);
}

TEST(PdfScan, FailsForARootThatIsNoFolder) {
  Tree tree;
  tree.file("book.pdf");
  tree.link("book.pdf", "link.pdf");
  tree.link("gone", "dangling");
  // The last path holds a null byte. Taken as a C string it would end at the tree's root, a real
  // folder, and be listed, so it has to be refused as a whole. "book.pdf/sub" goes through a file
  // and cannot exist.
  const std::string cases[] = {
      tree.at("book.pdf"), tree.at("link.pdf"), tree.at("dangling"), tree.at("missing"),
      tree.at("book.pdf/sub"), "", std::string(tree.root() + '\0' + "x"),
  };
  for (const auto& directory : cases) {
    auto result = list_pdfs(directory);
    ASSERT_TRUE(std::holds_alternative<ErrorAnswer>(result)) << directory;
    // The path is repeated in full, including what follows a null byte.
    EXPECT_EQ(std::get<ErrorAnswer>(result).text, "폴더가 아닙니다: " + directory);
  }
}

TEST(PdfScan, TakesTheKindFromTheFileSystemWhenTheListingHasNone) {
  Tree tree;
  tree.file("file.pdf");
  tree.folder("folder");
  tree.link("folder", "folder-link");
  tree.link("file.pdf", "file-link.pdf");
  ASSERT_EQ(::mkfifo(tree.at("pipe.pdf").c_str(), 0644), 0);
  // entry_kind looks names up relative to this open folder, so the cases can use bare names.
  const int dir = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  struct Case {
    const char* name;
    unsigned char d_type;
    EntryKind kind;
  };
  // DT_UNKNOWN is what some file systems report in place of a type, and the entry then has to be
  // looked up. A link must come out as a link even so, which means the lookup may not follow it. A
  // name that is gone by then counts as Other and is no error.
  const Case cases[] = {
      {"file.pdf", DT_UNKNOWN, EntryKind::File},     {"folder", DT_UNKNOWN, EntryKind::Folder},
      {"folder-link", DT_UNKNOWN, EntryKind::Link},  {"file-link.pdf", DT_UNKNOWN, EntryKind::Link},
      {"pipe.pdf", DT_UNKNOWN, EntryKind::Other},    {"vanished.pdf", DT_UNKNOWN, EntryKind::Other},
      {"pipe.pdf", DT_FIFO, EntryKind::Other},       {"folder-link", DT_LNK, EntryKind::Link},
      {"folder", DT_DIR, EntryKind::Folder},         {"file.pdf", DT_REG, EntryKind::File},
  };
  for (const auto& c : cases)
    EXPECT_EQ(entry_kind(dir, c.name, c.d_type), c.kind) << c.name << " type " << int(c.d_type);
  ::close(dir);
}

TEST(PdfScan, CommandAnswersAJsonArrayOnTheWorkerPool) {
  Tree tree;
  tree.file("b.pdf");
  tree.file("a.pdf");
  AppState state;
  const auto table = build_command_table(state);
  const Command* command = table.find("list_pdfs");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->run_on, RunOn::Worker);

  // Calls the handler directly with the body as JSON text, so the test needs no worker thread.
  auto call = [&](const nlohmann::json& body) {
    return command->handler(Call{"list_pdfs", false, body.dump(), {}, {}});
  };
  auto found = call({{"directory", tree.root()}});
  ASSERT_TRUE(std::holds_alternative<JsonAnswer>(found));
  EXPECT_EQ(nlohmann::json::parse(std::get<JsonAnswer>(found).text),
            nlohmann::json::array({tree.at("a.pdf"), tree.at("b.pdf")}));

  // A key the command does not know is ignored and does not make the call fail.
  EXPECT_TRUE(std::holds_alternative<JsonAnswer>(call({{"directory", tree.root()}, {"unknown", 1}})));
  tree.folder("none");
  EXPECT_EQ(std::get<JsonAnswer>(call({{"directory", tree.at("none")}})).text, "[]");

  // The command has to pass on the error text of list_pdfs unchanged.
  auto not_folder = call({{"directory", tree.at("a.pdf")}});
  ASSERT_TRUE(std::holds_alternative<ErrorAnswer>(not_folder));
  EXPECT_EQ(std::get<ErrorAnswer>(not_folder).text, "폴더가 아닙니다: " + tree.at("a.pdf"));

  // A missing key, a null and a number are each refused, and the message has to name the argument
  // at fault.
  for (const nlohmann::json& body : {nlohmann::json::object(), nlohmann::json{{"directory", nullptr}},
                                     nlohmann::json{{"directory", 5}}}) {
    auto refused = call(body);
    ASSERT_TRUE(std::holds_alternative<ErrorAnswer>(refused)) << body;
    EXPECT_NE(std::get<ErrorAnswer>(refused).text.find("directory"), std::string::npos);
  }
}

}  // namespace
}  // namespace leafwend
