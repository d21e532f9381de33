// Bytes crossing as memory files: a call's body is read only from a sealed
// one; an answer's parts are written one after another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/memory_file.h"
#include "base/unique_fd.h"

namespace leafwend {
namespace {

// Together these fix both the bytes and the length, and F_SEAL_SEAL stops the set of seals from
// being changed afterwards.
constexpr int kAllSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// Writes `bytes`, stretches the file to `size` if that is longer, then adds `seals`. Sealing has
// to come last, because F_SEAL_WRITE and F_SEAL_GROW would make the write and the ftruncate fail.
UniqueFd memory_file(const std::string& bytes, off_t size, int seals) {
  UniqueFd fd(memfd_create("body-test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  EXPECT_TRUE(fd);
  EXPECT_EQ(write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // A `size` of 0 keeps the written length. Stretching leaves a hole that takes no memory, so a
  // file one byte over the limit costs next to nothing.
  if (size > static_cast<off_t>(bytes.size())) {
    EXPECT_EQ(ftruncate(fd.get(), size), 0);
  }
  if (seals) {
    EXPECT_EQ(fcntl(fd.get(), F_ADD_SEALS, seals), 0);
  }
  return fd;
}

TEST(BodyFile, ASealedMemoryFileIsReadWhole) {
  // 70003 bytes in all, with a tail that differs from the rest so a lost end shows. The write left
  // the file offset at the end, so a plain read from there would find nothing.
  const std::string bytes = std::string(70000, 'x') + "end";
  auto fd = memory_file(bytes, 0, kAllSeals);
  auto read = read_body_file(fd.get());
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read)) << std::get<std::string>(read);
  const auto& got = std::get<std::vector<std::uint8_t>>(read);
  EXPECT_EQ(std::string(got.begin(), got.end()), bytes);
}

TEST(BodyFile, AnythingElseIsRefused) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // `pipe_out` stays open for the whole test, so a read on the empty pipe would block instead of
  // seeing the end of the file.
  UniqueFd pipe_in(ends[0]), pipe_out(ends[1]);
  // The table gets a dup of this descriptor, so the UniqueFd and the fclose at the end each close
  // their own.
  FILE* temp = tmpfile();
  ASSERT_NE(temp, nullptr);
  const struct {
    const char* name;
    UniqueFd fd;
    const char* error;
  } cases[] = {
      {"unsealed, so it could change while read", memory_file("abc", 0, 0), "a call body that is not a sealed memory file"},
      {"sealed against writes only", memory_file("abc", 0, F_SEAL_WRITE), "a call body that is not a sealed memory file"},
      {"a pipe, which could block the thread", std::move(pipe_in), "a call body that is not a sealed memory file"},
      {"a file on disk", UniqueFd(dup(fileno(temp))), "a call body that is not a sealed memory file"},
      {"larger than any command takes", memory_file("a", kBodyFileMaxBytes + 1, kAllSeals),
       "a call body larger than 134217728 bytes"},
  };
  for (const auto& c : cases) {
    auto read = read_body_file(c.fd.get());
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.name;
    EXPECT_EQ(std::get<std::string>(read), c.error) << c.name;
  }
  fclose(temp);
}

TEST(MemoryFile, HoldsItsPartsOneAfterAnother) {
  const std::vector<std::uint8_t> head = {1, 2, 3};
  const std::vector<std::uint8_t> rest(100000, 7);
  auto made = memory_file_of({head, {}, rest});
  ASSERT_TRUE(std::holds_alternative<UniqueFd>(made));
  const auto& fd = std::get<UniqueFd>(made);
  // One byte longer than the parts together (3 + 0 + 100000), so a file that is too long would
  // show in the count pread returns.
  std::vector<std::uint8_t> read(head.size() + rest.size() + 1);
  ASSERT_EQ(pread(fd.get(), read.data(), read.size(), 0), static_cast<ssize_t>(head.size() + rest.size()));
  EXPECT_EQ(std::vector<std::uint8_t>(read.begin(), read.begin() + 3), head);
  // Index 3 is the first byte after `head`: the empty part between adds nothing.
  EXPECT_EQ(read[3], 7);
  EXPECT_EQ(read[head.size() + rest.size() - 1], 7);
}

}  // namespace
}  // namespace leafwend
