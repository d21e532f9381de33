#include "storage/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "storage/os_error.h"

namespace leafwend {

std::uint64_t modified_ms_from(std::int64_t seconds, long nanoseconds) {
  if (seconds < 0) return 0;
  // 64-bit seconds can pass 2^64 milliseconds; the largest value stays the same
  // for the same file, which is what the cover key needs.
  std::uint64_t ms = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(seconds), 1000u, &ms) ||
      __builtin_add_overflow(ms, static_cast<std::uint64_t>(nanoseconds) / 1000000, &ms))
    return std::numeric_limits<std::uint64_t>::max();
  return ms;
}

namespace {

// A C path ends at the first NUL: "a.pdf\0x" would name a.pdf.
constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

}  // namespace

std::variant<FileFacts, ErrorAnswer> file_info(const std::string& path) {
  if (has_nul(path)) return ErrorAnswer{kNulInPath};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ErrorAnswer{os_error_text(errno)};
  if (S_ISDIR(st.st_mode)) return ErrorAnswer{"파일이 아닙니다: " + path};
  return FileFacts{static_cast<std::uint64_t>(st.st_size), modified_ms_from(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
}

std::string file_facts_json(const FileFacts& facts) {
  return "{\"size\":" + std::to_string(facts.size) + ",\"modifiedMs\":" + std::to_string(facts.modified_ms) + "}";
}

namespace {

struct OpenedFile {
  UniqueFd fd;
  struct stat st {};
};

std::variant<OpenedFile, ErrorAnswer> open_for_reading(const std::string& path) {
  if (has_nul(path)) return ErrorAnswer{kNulInPath};
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer forever; it
  // then fails at the positioning or reading instead.
  OpenedFile file{UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))};
  if (!file.fd) return ErrorAnswer{os_error_text(errno)};
  if (::fcntl(file.fd.get(), F_SETFL, 0) != 0) return ErrorAnswer{os_error_text(errno)};  // blocking reads again
  if (::fstat(file.fd.get(), &file.st) != 0) return ErrorAnswer{os_error_text(errno)};
  // Linux lets a folder be opened for reading; refuse it as the open would elsewhere.
  if (S_ISDIR(file.st.st_mode)) return ErrorAnswer{os_error_text(EISDIR)};
  return file;
}

// Bytes of a range the file holds: regular files end at their size; other
// kinds (pipes, devices) report 0 and are read until they end.
std::uint64_t count_within(const struct stat& st, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t count = std::min(length, kRangeLimit);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (!S_ISREG(st.st_mode)) return count;
  return offset >= size ? 0 : std::min(count, size - offset);
}

// Reads up to `length` bytes at `offset` into `into`; the count read, short
// only where the file ends.
std::variant<std::uint64_t, ErrorAnswer> pread_fully(int fd, std::uint8_t* into, std::uint64_t offset,
                                                     std::uint64_t length) {
  std::uint64_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorAnswer{os_error_text(errno)};
    }
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  return done;
}

}  // namespace

std::variant<FileRangeAnswer, ErrorAnswer> open_range(const std::string& path, std::uint64_t offset,
                                                      std::uint64_t length) {
  auto opened = open_for_reading(path);
  if (auto* error = std::get_if<ErrorAnswer>(&opened)) return std::move(*error);
  auto& file = std::get<OpenedFile>(opened);
  // Offsets of 2^63 and more do not fit off_t; the system refuses them here.
  if (::lseek(file.fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return ErrorAnswer{os_error_text(errno)};
  return FileRangeAnswer{std::move(file.fd), offset, count_within(file.st, offset, length)};
}

std::variant<std::vector<std::uint8_t>, ErrorAnswer> read_file_range(const FileRangeAnswer& range) {
  std::vector<std::uint8_t> buffer(range.length);
  auto done = pread_fully(range.fd.get(), buffer.data(), range.offset, range.length);
  if (auto* error = std::get_if<ErrorAnswer>(&done)) return std::move(*error);
  buffer.resize(std::get<std::uint64_t>(done));  // only ever shrinks: no reallocation
  return buffer;
}

std::variant<std::vector<std::uint8_t>, ErrorAnswer> read_range(const std::string& path, std::uint64_t offset,
                                                                std::uint64_t length) {
  auto opened = open_range(path, offset, length);
  if (auto* error = std::get_if<ErrorAnswer>(&opened)) return std::move(*error);
  return read_file_range(std::get<FileRangeAnswer>(opened));
}

std::variant<std::vector<std::uint8_t>, ErrorAnswer> read_ranges(const std::string& path,
                                                                 std::span<const ByteRange> ranges) {
  auto opened = open_for_reading(path);
  if (auto* error = std::get_if<ErrorAnswer>(&opened)) return std::move(*error);
  const auto& file = std::get<OpenedFile>(opened);
  std::uint64_t wanted = 0;
  for (const auto& range : ranges) wanted += count_within(file.st, range.offset, range.length);
  std::vector<std::uint8_t> buffer(wanted);
  std::uint64_t filled = 0;
  for (const auto& range : ranges) {
    // As read_range's positioning does: offsets past off_t are refused.
    if (range.offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
      return ErrorAnswer{os_error_text(EINVAL)};
    const std::uint64_t count = std::min(count_within(file.st, range.offset, range.length), wanted - filled);
    auto done = pread_fully(file.fd.get(), buffer.data() + filled, range.offset, count);
    if (auto* error = std::get_if<ErrorAnswer>(&done)) return std::move(*error);
    filled += std::get<std::uint64_t>(done);
  }
  buffer.resize(filled);
  return buffer;
}

}  // namespace leafwend
