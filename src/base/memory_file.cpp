/*
 * Copies bytes out of a sealed memory file into a vector, and byte runs into a new memory file.
 * Both loops resume after partial transfers and interrupted calls, and report failure as the
 * variant's second alternative.
 */
#include "base/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace leafwend {

std::variant<std::vector<std::uint8_t>, std::string> read_body_file(int fd) {
  constexpr int kNeeded = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;
  const int seals = fcntl(fd, F_GET_SEALS);
  // Checked before the size is taken: only with these seals does the size read below stay true. A
  // descriptor that does not support seals gives a negative result.
  if (seals < 0 || (seals & kNeeded) != kNeeded) return std::string("a call body that is not a sealed memory file");
  struct stat facts {};
  if (fstat(fd, &facts) != 0) return std::string("a call body that cannot be read: ") + std::strerror(errno);
  if (!S_ISREG(facts.st_mode) || facts.st_size < 0 || static_cast<std::uint64_t>(facts.st_size) > kBodyFileMaxBytes)
    return std::string("a call body larger than ") + std::to_string(kBodyFileMaxBytes) + " bytes";
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(facts.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes before the expected end sets no errno, so EIO stands in for it.
    if (n <= 0) return std::string("a call body that cannot be read: ") + std::strerror(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::variant<UniqueFd, int> memory_file_of(std::initializer_list<std::span<const std::uint8_t>> parts) {
  UniqueFd file(memfd_create("leafwend-answer", MFD_CLOEXEC));
  if (!file) return errno;
  for (const auto part : parts) {
    std::size_t done = 0;
    while (done < part.size()) {
      const ssize_t n = write(file.get(), part.data() + done, part.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      done += static_cast<std::size_t>(n);
    }
  }
  // The writes leave the file position at the end, so a reader has to give its own offset.
  return file;
}

}  // namespace leafwend
