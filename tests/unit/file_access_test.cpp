/*
 * Checks the functions that report a file's size and time and read its bytes, on real files in a
 * temporary folder. Small helpers set times and reduce a result to its facts or its error text.
 * Batch reads are judged against single reads of the same ranges, so the single-read tests carry
 * the meaning for both. Cases that could hang or that need fewer rights run in a child process,
 * whose exit code is the verdict.
 */
#include "storage/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bridge/commands.h"
#include "storage/os_error.h"
#include "temp_dir.h"

namespace leafwend {
namespace {

using test::TempDir;

// Sets access and modification time alike. It returns void because ASSERT macros need that; a
// failure leaves only this helper, and the calling test goes on.
void set_mtime(const std::string& path, time_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << std::strerror(errno);
}

// On an error the text is recorded first; std::get then throws and ends the test, so the reason is
// already in the report.
FileFacts facts_of(const std::string& path) {
  auto result = file_info(path);
  if (auto* e = std::get_if<ErrorAnswer>(&result)) ADD_FAILURE() << e->text;
  return std::get<FileFacts>(result);
}

// Takes any variant that has ErrorAnswer among its types, since facts and bytes come back in
// different ones.
std::string error_of(const auto& result) {
  auto* e = std::get_if<ErrorAnswer>(&result);
  return e ? e->text : std::string("<no error>");
}

TEST(FileInfo, ModifiedTimeRoundsDownToWholeMilliseconds) {
  struct Case {
    time_t seconds;
    long nanoseconds;
    std::uint64_t expected;
  };
  // Digits below a millisecond are dropped, never rounded up: 1 s and 234500000 ns give 1000 + 234
  // = 1234. Times before 1970 have no unsigned value and become 0, even one nanosecond before.
  const Case cases[] = {
      {0, 900000, 0},              // 00:00:00.0009
      {1, 234500000, 1234},        // 00:00:01.2345
      {-1, 999999999, 0},          // just before 1970
      {-86400 * 365, 0, 0},        // a year before 1970
      {1700000000, 999999999, 1700000000999},
  };
  TempDir dir;
  const auto path = dir.file("a.pdf", "x");
  for (const auto& c : cases) {
    set_mtime(path, c.seconds, c.nanoseconds);
    EXPECT_EQ(facts_of(path).modified_ms, c.expected) << c.seconds << "s " << c.nanoseconds << "ns";
  }
}

TEST(FileInfo, FarFutureTimesSaturateInsteadOfWrapping) {
  // Some file systems keep 64-bit seconds; a product past 2^64 must not wrap
  // to a small, unrelated time.
  struct Case {
    std::int64_t seconds;
    long nanoseconds;
    std::uint64_t expected;
  };
  // The first row is the largest time that fits: 18446744073709551 * 1000 + 615 is 2^64-1. One
  // millisecond more must stay there instead of becoming 0, and 18446744073709552 s would wrap to
  // 384. The conversion is called directly, since a file system may be unable to store such times.
  const Case cases[] = {
      {18446744073709551, 615000000, 18446744073709551615u},
      {18446744073709551, 616000000, UINT64_MAX},
      {18446744073709552, 0, UINT64_MAX},
      {INT64_MAX, 999999999, UINT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(modified_ms_from(c.seconds, c.nanoseconds), c.expected) << c.seconds;
}

TEST(FileInfo, AnswersSizeAndFollowsLinks) {
  TempDir dir;
  const auto empty = dir.file("empty.pdf");
  const auto full = dir.file("full.pdf", std::string(1000, 'x'));
  set_mtime(full, 1600000000, 500000000);
  const auto link = (dir.path() / "link.pdf").string();
  ASSERT_EQ(::symlink(full.c_str(), link.c_str()), 0);

  EXPECT_EQ(facts_of(empty).size, 0u);
  // Size and time must be those of the target; the link's own size would be the length of the path
  // it holds.
  const auto via_link = facts_of(link);
  EXPECT_EQ(via_link.size, 1000u);
  EXPECT_EQ(via_link.modified_ms, 1600000000500u);
  EXPECT_EQ(file_facts_json(via_link), R"({"size":1000,"modifiedMs":1600000000500})");
}

TEST(FileInfo, Failures) {
  TempDir dir;
  // The trailing slash is part of the path under test, and the error repeats the path exactly as
  // given.
  const auto folder = (dir.path() / "books.pdf").string() + "/";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(error_of(file_info(folder)), "파일이 아닙니다: " + folder);
  EXPECT_EQ(error_of(file_info((dir.path() / "missing.pdf").string())), "No such file or directory (os error 2)");
  EXPECT_EQ(error_of(file_info((dir.path() / "missing" / "a.pdf").string())),
            "No such file or directory (os error 2)");
  const auto file = dir.file("plain");
  EXPECT_EQ(error_of(file_info(file + "/inside")), "Not a directory (os error 20)");
  // The part before the NUL names an existing file, so passing this path to a system call as a C
  // string would report on the wrong file.
  EXPECT_EQ(error_of(file_info(file + std::string("\0.pdf", 5))), "file name contained an unexpected NUL byte");
}

TEST(ReadRange, AnswersTheBytesTheFileHolds) {
  TempDir dir;
  std::string content(1000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const auto path = dir.file("a.pdf", content);
  struct Case {
    std::uint64_t offset, length;
    size_t expected_size;
  };
  // A range is cut to what the file holds: offset 900 with length 500 gives 100 bytes. Starting at
  // or past the end is no error and gives nothing, and a length of UINT64_MAX must not overflow
  // when added to the offset.
  const Case cases[] = {
      {0, 1000, 1000}, {900, 500, 100}, {1000, 10, 0}, {5000, 10, 0}, {10, 0, 0}, {0, UINT64_MAX, 1000},
  };
  for (const auto& c : cases) {
    auto result = read_range(path, c.offset, c.length);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result)) << error_of(result);
    const auto& bytes = std::get<std::vector<std::uint8_t>>(result);
    ASSERT_EQ(bytes.size(), c.expected_size) << c.offset << "+" << c.length;
    // The offset is capped at 1000 because an iterator past the end of content, as for offset
    // 5000, would be undefined even with nothing to compare.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), content.begin() + std::min<size_t>(c.offset, 1000),
                           [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  }
}

TEST(ReadRange, CutsLongRequestsAtTheRangeLimit) {
  TempDir dir;
  const auto path = (dir.path() / "big.pdf").string();
  {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 50 * 1024 * 1024), 0);  // sparse: fast to make
    // The marker fills the last three bytes inside the limit. Finding it at the end of the answer
    // shows that the cut falls exactly there, not merely that the size is right.
    ASSERT_EQ(::pwrite(fd, "end", 3, kRangeLimit - 3), 3);
    ::close(fd);
  }
  auto result = read_range(path, 0, 40 * 1024 * 1024);
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result)) << error_of(result);
  const auto& bytes = std::get<std::vector<std::uint8_t>>(result);
  ASSERT_EQ(bytes.size(), 33554432u);
  EXPECT_EQ(std::string(bytes.end() - 3, bytes.end()), "end");
}

TEST(ReadRange, Failures) {
  TempDir dir;
  const auto path = dir.file("a.pdf", "abc");
  // Even a read of zero bytes has to open the file, so a missing one is still reported.
  EXPECT_EQ(error_of(read_range((dir.path() / "missing.pdf").string(), 0, 0)), "No such file or directory (os error 2)");
  EXPECT_EQ(error_of(read_range(dir.path().string(), 0, 0)), os_error_text(EISDIR));
  // File offsets are signed 64-bit values, so 2^63 does not fit and UINT64_MAX would turn into -1.
  // Unlike a start past the end, such an offset is an error.
  EXPECT_EQ(error_of(read_range(path, 1ull << 63, 1)), "Invalid argument (os error 22)");
  EXPECT_EQ(error_of(read_range(path, UINT64_MAX, 1)), "Invalid argument (os error 22)");
  EXPECT_EQ(error_of(read_range(path + std::string("\0x", 2), 0, 1)), "file name contained an unexpected NUL byte");
}

TEST(ReadRange, AFifoFailsInsteadOfWaitingForAWriter) {
  TempDir dir;
  const auto fifo = (dir.path() / "pipe.pdf").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO for reading waits for a writer that never comes; the alarm
  // ends a child that hangs there.
  auto check = [&] {
    ::alarm(5);
    const auto got = error_of(read_range(fifo, 0, 1));
    // ESPIPE is the system's answer to a positioned read on a pipe, so it shows that the open
    // returned and the read was tried.
    if (got != os_error_text(ESPIPE)) {
      std::fprintf(stderr, "%s\n", got.c_str());
      std::_Exit(1);
    }
    // _Exit skips destructors, so the child does not remove the temporary folder its parent still
    // uses.
    std::_Exit(0);
  };
  // If the alarm fires, the child dies by a signal and does not count as exit code 0. The empty
  // pattern accepts whatever was printed.
  EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

// A batch answers what the single reads of its ranges answer, one after another.
TEST(ReadRanges, AnswersWhatSingleReadsAnswer) {
  TempDir dir;
  std::string content(10000, '\0');
  // Adding i / 256 keeps the content from repeating every 256 bytes: byte 0 is 0 but byte 256 is
  // 1. Without it, a read shifted by 256 would look correct.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + i / 256);
  const auto path = dir.file("a.pdf", content);
  const std::vector<std::vector<ByteRange>> cases = {
      {},
      {{0, 10000}},
      {{9000, 4096}, {10, 5}},                    // one passes the end, then one before it
      {{4096, 4096}, {4000, 200}, {4096, 4096}},  // overlapping and repeated
      {{10000, 10}, {20000, 10}, {3, 0}, {9999, 1}},
      {{0, UINT64_MAX}},                          // cut at the file's end as read_range cuts it
  };
  // The expected bytes are the single answers joined in the order given. The empty list therefore
  // expects an empty answer, not an error.
  for (const auto& ranges : cases) {
    std::vector<std::uint8_t> expected;
    for (const auto& range : ranges) {
      auto single = read_range(path, range.offset, range.length);
      ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(single)) << error_of(single);
      const auto& bytes = std::get<std::vector<std::uint8_t>>(single);
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    auto batch = read_ranges(path, ranges);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(batch)) << error_of(batch);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(batch), expected) << ranges.size() << " ranges";
  }
}

TEST(ReadRanges, FailsAsTheSingleReadOfItsWorstRangeFails) {
  TempDir dir;
  const auto path = dir.file("a.pdf", "abc");
  const ByteRange good{0, 3};
  const ByteRange far{1ull << 63, 1};
  EXPECT_EQ(error_of(read_ranges((dir.path() / "missing.pdf").string(), std::vector{good})),
            error_of(read_range((dir.path() / "missing.pdf").string(), 0, 3)));
  EXPECT_EQ(error_of(read_ranges(dir.path().string(), std::vector{good})), os_error_text(EISDIR));
  // One impossible range fails the whole batch; the bytes of the good range before it are not
  // returned.
  EXPECT_EQ(error_of(read_ranges(path, std::vector{good, far})), error_of(read_range(path, far.offset, far.length)));
  EXPECT_EQ(error_of(read_ranges(path + std::string("\0x", 2), std::vector{good})),
            "file name contained an unexpected NUL byte");
  const auto fifo = (dir.path() / "pipe.pdf").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(error_of(read_ranges(fifo, std::vector{good})), os_error_text(ESPIPE));
}

TEST(FileAccess, AccessDeniedAnswersTheSystemText) {
  TempDir dir;
  // The child running as nobody must be able to enter the temporary folder, or every path would be
  // denied for the wrong reason.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const auto path = dir.file("locked.pdf", "abc");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const auto inside = dir.file("closed/inner.pdf", "abc");
  // Looking up a file's facts needs no right to read it, only to pass through its folders. A
  // closed folder is therefore what makes file_info fail. The mode is put back at the end so that
  // the folder can be removed.
  ASSERT_EQ(::chmod((dir.path() / "closed").c_str(), 0), 0);
  // Permissions do not bind root, so the checks run in a child as nobody; it
  // prints what it got on a mismatch.
  auto check_as_nobody = [&] {
    // The group is dropped first, because after giving up root the process could no longer change
    // it. Exit code 2 sets a failed switch apart from a wrong answer. A user other than root is
    // already bound by permissions and goes straight on.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
    const std::string denied = "Permission denied (os error 13)";
    const std::string got[] = {error_of(read_range(path, 0, 3)), error_of(file_info(inside)),
                               error_of(read_range(inside, 0, 3)),
                               error_of(read_ranges(path, std::vector<ByteRange>{{0, 3}}))};
    for (const auto& text : got)
      if (text != denied) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::_Exit(1);
      }
    std::_Exit(0);
  };
  EXPECT_EXIT(check_as_nobody(), testing::ExitedWithCode(0), "");
  ::chmod((dir.path() / "closed").c_str(), 0755);
}

}  // namespace
}  // namespace leafwend
