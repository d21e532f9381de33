/*
 * Reads files to their end and replaces files by way of a temporary one, answering failures as
 * errno values or their text. A replacement writes, syncs, closes and then renames; a failure on
 * the way leaves the target untouched and the temporary file for the caller to unlink.
 */
#include "storage/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "storage/os_error.h"
#include "base/unique_fd.h"

namespace leafwend {

std::variant<std::string, ReadFailure> read_whole_file(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return ReadFailure{errno};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ReadFailure{errno};
  std::string text;
  // A hint only: the loop runs until read gives 0, so a file that grew since fstat is still read
  // to its end.
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure{errno};
    }
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<ErrorAnswer> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorAnswer{os_error_text(errno)};
    }
    if (n == 0) return ErrorAnswer{"failed to write whole buffer"};
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<ErrorAnswer> replace_file(const std::filesystem::path& temp, const std::filesystem::path& target,
                                        std::string_view bytes) {
  // O_TRUNC drops whatever an interrupted save left under this name.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return ErrorAnswer{os_error_text(errno)};
  if (auto failed = write_all(fd.get(), bytes)) return failed;
  // Must precede the rename, or a crash could leave the target's name on data that never reached
  // the disk.
  if (::fsync(fd.get()) != 0) return ErrorAnswer{os_error_text(errno)};
  // A failed close can mean lost data on some file systems; Linux closes the
  // descriptor even when it reports EINTR.
  if (::close(fd.release()) != 0 && errno != EINTR) return ErrorAnswer{os_error_text(errno)};
  // rename works only within one file system, so `temp` has to lie on the target's.
  if (::rename(temp.c_str(), target.c_str()) != 0) return ErrorAnswer{os_error_text(errno)};
  return std::nullopt;
}

}  // namespace leafwend
