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

std::variant<FileRangeAnswer, ErrorAnswer> open_range(const std::string& path, std::uint64_t offset,
                                                      std::uint64_t length) {
  if (has_nul(path)) return ErrorAnswer{kNulInPath};
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer forever; it
  // then fails at the positioning below instead.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return ErrorAnswer{os_error_text(errno)};
  if (::fcntl(fd.get(), F_SETFL, 0) != 0) return ErrorAnswer{os_error_text(errno)};  // blocking reads again
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ErrorAnswer{os_error_text(errno)};
  // Linux lets a folder be opened for reading; refuse it as the open would elsewhere.
  if (S_ISDIR(st.st_mode)) return ErrorAnswer{os_error_text(EISDIR)};
  // Offsets of 2^63 and more do not fit off_t; the system refuses them here.
  if (::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return ErrorAnswer{os_error_text(errno)};
  std::uint64_t count = std::min(length, kRangeLimit);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Regular files end at their size; other kinds (pipes, devices) report 0 and
  // are read until they end.
  if (S_ISREG(st.st_mode)) count = offset >= size ? 0 : std::min(count, size - offset);
  return FileRangeAnswer{std::move(fd), offset, count};
}

std::variant<std::vector<std::uint8_t>, ErrorAnswer> read_file_range(const FileRangeAnswer& range) {
  std::vector<std::uint8_t> buffer(range.length);
  std::uint64_t done = 0;
  while (done < range.length) {
    const ssize_t n = ::pread(range.fd.get(), buffer.data() + done, range.length - done,
                              static_cast<off_t>(range.offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorAnswer{os_error_text(errno)};
    }
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  buffer.resize(done);  // only ever shrinks: no reallocation
  return buffer;
}

std::variant<std::vector<std::uint8_t>, ErrorAnswer> read_range(const std::string& path, std::uint64_t offset,
                                                                std::uint64_t length) {
  auto opened = open_range(path, offset, length);
  if (auto* error = std::get_if<ErrorAnswer>(&opened)) return std::move(*error);
  return read_file_range(std::get<FileRangeAnswer>(opened));
}

}  // namespace leafwend
