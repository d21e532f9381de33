/*
 * Checks how launch arguments become PDF paths and how those paths reach the page. Real files in a
 * temporary folder are named as arguments, and collect_pdf_paths must return the ones that are PDF
 * files. The queue tests pass path lists through the pending_files of AppState to FakeShell, which
 * empties the queue at the moment of the event, so what it took shows whether queueing came before
 * announcing. The last test checks program and extension locations for two folder layouts.
 */
#include "launch/launch.h"
#include "launch/program_files.h"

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
#include "temp_dir.h"

namespace leafwend {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// U+FFFD in UTF-8, expected where a name holds 0xFF, a byte that UTF-8 never uses.
const std::string kFffd = "\xEF\xBF\xBD";

// A folder of arguments to launch with, removed afterwards.
class Folder : public test::TempDir {
 public:
  Folder() {
    for (const char* name : {"a.pdf", "b.pdf", "c.PDF", "notes.txt", "book", ".pdf", "bad\xFF.pdf"}) file(name);
    fs::create_directories(at("x.pdf"));
    fs::create_directories(at("sub"));
    file("sub/d.pdf");
    // Link targets are relative and resolve from the folder that holds the link, whatever the
    // current folder is; gone.pdf is never created.
    fs::create_symlink("a.pdf", at("link.pdf"));
    fs::create_symlink("gone.pdf", at("dangling.pdf"));
    fs::create_symlink("x.pdf", at("folder-link.pdf"));
    if (::mkfifo(at("pipe.pdf").c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  }

  std::string root() const { return path().string(); }
  // Plain text joining, so that "sub/.." or a trailing slash stays in the path and results can be
  // compared letter for letter.
  std::string at(const std::string& relative) const { return root() + "/" + relative; }
};

// Runs the test body in `folder` and goes back, for arguments without a base.
class InFolder {
 public:
  // The old folder is read before the change, since members are initialised ahead of the body.
  // Declare this after the Folder it enters: it is then destroyed first, and the process has left
  // the folder before its removal.
  explicit InFolder(const std::string& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// Puts a program path in front, because collecting skips the first argument; without it the first
// file of each case would go missing.
Paths launch(Paths arguments, std::optional<std::string> base = std::nullopt) {
  arguments.insert(arguments.begin(), "/usr/bin/leafwend");
  return collect_pdf_paths(arguments, base);
}

TEST(LaunchCollect, KeepsArgumentsThatNameExistingPdfFiles) {
  Folder f;
  struct Case {
    const char* what;
    Paths arguments;
    Paths expected;
  };
  // Folders, links and the pipe end in .pdf on purpose, so that the name alone cannot decide and
  // the file's type has to. Accepted paths come back in the spelling given, with dots, doubled
  // slashes and repeats; only bytes that are not UTF-8 change.
  const Case cases[] = {
      {"a PDF", {f.at("a.pdf")}, {f.at("a.pdf")}},
      {"any letter case", {f.at("c.PDF")}, {f.at("c.PDF")}},
      {"a link to a PDF, as written", {f.at("link.pdf")}, {f.at("link.pdf")}},
      {"a folder named x.pdf", {f.at("x.pdf")}, {}},
      {"a link to that folder", {f.at("folder-link.pdf")}, {}},
      {"a missing file", {f.at("missing.pdf")}, {}},
      {"a dangling link", {f.at("dangling.pdf")}, {}},
      {"a pipe", {f.at("pipe.pdf")}, {}},
      {"a text file", {f.at("notes.txt")}, {}},
      {"a file without extension", {f.at("book")}, {}},
      {"a file named .pdf", {f.at(".pdf")}, {}},
      {"a trailing ..", {f.at("sub/..")}, {}},
      {"a trailing separator", {f.at("a.pdf/")}, {}},
      {"an empty argument", {""}, {}},
      {"no canonicalisation", {f.at("sub/../a.pdf"), f.root() + "//a.pdf"}, {f.at("sub/../a.pdf"), f.root() + "//a.pdf"}},
      {"order and repetition", {f.at("b.pdf"), f.at("notes.txt"), f.at("a.pdf"), f.at("b.pdf")},
       {f.at("b.pdf"), f.at("a.pdf"), f.at("b.pdf")}},
      {"a name that is not UTF-8", {f.at("bad\xFF.pdf")}, {f.at("bad" + kFffd + ".pdf")}},
  };
  for (const auto& c : cases) EXPECT_EQ(launch(c.arguments), c.expected) << c.what;
}

TEST(LaunchCollect, SkipsTheProgramPath) {
  Folder f;
  EXPECT_EQ(collect_pdf_paths({f.at("a.pdf")}, std::nullopt), Paths{});
  EXPECT_EQ(collect_pdf_paths({}, std::nullopt), Paths{});
  EXPECT_EQ(collect_pdf_paths({f.at("a.pdf"), f.at("b.pdf")}, std::nullopt), Paths{f.at("b.pdf")});
}

TEST(LaunchCollect, JoinsRelativePathsToTheBaseFolder) {
  Folder f;
  struct Case {
    const char* what;
    Paths arguments;
    std::string base;
    Paths expected;
  };
  // a.pdf exists in the root but not in sub, so that case shows that the joined path is the one
  // looked up. The absolute path would fail if it were joined to its base.
  const Case cases[] = {
      {"a name", {"a.pdf"}, f.root(), {f.at("a.pdf")}},
      {"a base ending in a separator", {"a.pdf"}, f.root() + "/", {f.at("a.pdf")}},
      {"a nested name", {"sub/d.pdf"}, f.root(), {f.at("sub/d.pdf")}},
      {"a dotted name, kept", {"./sub/../a.pdf"}, f.root(), {f.at("./sub/../a.pdf")}},
      {"an absolute path ignores the base", {f.at("a.pdf")}, "/nonexistent", {f.at("a.pdf")}},
      {"a name missing in the base", {"a.pdf"}, f.at("sub"), {}},
      {"a folder in the base", {"x.pdf"}, f.root(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(launch(c.arguments, c.base), c.expected) << c.what;
}

TEST(LaunchCollect, LeavesRelativePathsAsWrittenWithoutABase) {
  Folder f;
  InFolder here(f.root());
  EXPECT_EQ(launch({"a.pdf", "sub/d.pdf", "missing.pdf"}), (Paths{"a.pdf", "sub/d.pdf"}));
  // A second launch that could not tell its folder hands over an empty one.
  EXPECT_EQ(launch({"a.pdf"}, ""), Paths{"a.pdf"});
}

// Records what the host tells the page, and what the page would take when
// the announcement reaches it.
class FakeShell : public Shell {
 public:
  // Keeps only a reference, so each test has to declare the state before the shell.
  explicit FakeShell(AppState& state) : state_(state) {}
  void emit_event(const std::string& name, const std::string& payload_json) override {
    events.push_back(name + " " + payload_json);
    // Taking here mimics a page that reacts at once: a path queued after its announcement would be
    // missing from this entry.
    taken_at_event.push_back(state_.pending_files.take());
  }
  void present_window() override { ++presented; }

  std::vector<std::string> events;
  std::vector<Paths> taken_at_event;
  int presented = 0;

 private:
  AppState& state_;
};

TEST(LaunchQueue, NothingToQueueSendsNoEvent) {
  AppState state;
  FakeShell shell(state);
  queue_pending_files(state, shell, {});
  EXPECT_TRUE(shell.events.empty());
  EXPECT_EQ(state.pending_files.take(), Paths{});
}

TEST(LaunchQueue, PathsAreQueuedBeforeTheAnnouncement) {
  AppState state;
  FakeShell shell(state);
  // Duplicates survive within one call. The take at the first event empties the queue, which is
  // why the second entry holds 3.pdf alone.
  queue_pending_files(state, shell, {"/b/1.pdf", "/b/2.pdf", "/b/1.pdf"});
  queue_pending_files(state, shell, {"/b/3.pdf"});
  EXPECT_EQ(shell.events, (std::vector<std::string>{"open-files null", "open-files null"}));
  EXPECT_EQ(shell.taken_at_event, (std::vector<Paths>{{"/b/1.pdf", "/b/2.pdf", "/b/1.pdf"}, {"/b/3.pdf"}}));
}

TEST(LaunchQueue, TakePendingFilesAnswersOnceThenEmpty) {
  AppState state;
  state.pending_files.append({"/b/1.pdf", "/b/책.pdf"});
  state.pending_files.append({"/b/1.pdf"});
  const auto table = build_command_table(state);
  const Command* command = table.find("take_pending_files");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->run_on, RunOn::Main);
  auto take = [&] {
    auto answer = command->handler(Call{"take_pending_files", false, "{}", {}, {}});
    // std::get throws if the handler answered with another kind, which fails the test.
    return nlohmann::json::parse(std::get<JsonAnswer>(answer).text);
  };
  EXPECT_EQ(take(), nlohmann::json::array({"/b/1.pdf", "/b/책.pdf", "/b/1.pdf"}));
  EXPECT_EQ(take(), nlohmann::json::array());
}

TEST(LaunchSecond, QueuesPathsFromItsFolderAndPresentsTheWindow) {
  Folder f;
  AppState state;
  FakeShell shell(state);
  on_second_launch(state, shell, {"/usr/bin/leafwend", "a.pdf", "notes.txt", f.at("b.pdf")}, f.root());
  EXPECT_EQ(shell.taken_at_event, (std::vector<Paths>{{f.at("a.pdf"), f.at("b.pdf")}}));
  EXPECT_EQ(shell.presented, 1);
}

TEST(LaunchSecond, WithoutPdfsStillPresentsTheWindow) {
  Folder f;
  AppState state;
  FakeShell shell(state);
  on_second_launch(state, shell, {"/usr/bin/leafwend", "notes.txt"}, f.root());
  on_second_launch(state, shell, {"/usr/bin/leafwend"}, f.root());
  EXPECT_TRUE(shell.events.empty());
  EXPECT_EQ(shell.presented, 2);
}

TEST(LaunchSetup, QueuesTheCommandLineAsWritten) {
  Folder f;
  InFolder here(f.root());
  AppState state;
  FakeShell shell(state);
  // No base folder is passed here, so a.pdf stays relative and is found through the current
  // folder.
  setup_step(state, shell, {"/usr/bin/leafwend", "a.pdf", "x.pdf", "a.pdf"});
  EXPECT_EQ(shell.taken_at_event, (std::vector<Paths>{{"a.pdf", "a.pdf"}}));
  EXPECT_EQ(shell.presented, 0);
}

}  // namespace
}  // namespace leafwend

// The front executable and the program proper find each other, and the program
// its extension, both in the build tree and once installed under a prefix.
TEST(ProgramFiles, PartsAreFoundInTheBuildTreeAndOnceInstalled) {
  struct Layout {
    const char* front;
    const char* program;
    const char* extension;
  };
  const Layout layouts[] = {
      {"/src/build/leafwend", "/src/build/program/leafwend", "/src/build/webext"},
      {"/usr/bin/leafwend", "/usr/lib/leafwend/program/leafwend", "/usr/lib/leafwend/webext"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.front);
    const auto programs = leafwend::program_candidates(layout.front);
    // The position among the candidates is left open. The extension is derived from the program's
    // path, not the front's: /src/build/program/leafwend gives /src/build/webext.
    EXPECT_NE(std::find(programs.begin(), programs.end(), std::filesystem::path(layout.program)), programs.end());
    EXPECT_EQ(leafwend::web_extension_folder(layout.program), std::filesystem::path(layout.extension));
  }
}
