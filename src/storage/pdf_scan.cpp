#include "storage/pdf_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "storage/utf8.h"

namespace leafwend {
namespace {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

class Walk {
 public:
  std::vector<std::string> take() { return std::move(results_); }

  // Takes ownership of `fd`, an open folder whose text path is `path`.
  void folder(int fd, std::string_view path, int level) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return;
    }
    std::string prefix(path);
    if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');

    // Subfolder names are noted in one buffer, NUL-separated, to keep the walk
    // to a few allocations per folder.
    std::string subfolders;
    bool cut = false;
    while (const dirent* entry = ::readdir(dir)) {
      if (results_.size() >= kScanResultLimit) {
        cut = true;
        break;
      }
      const char* name = entry->d_name;
      if (name[0] == '.') continue;  // also "." and ".."
      switch (entry_kind(::dirfd(dir), name, entry->d_type)) {
        case EntryKind::Folder:
          if (level < kScanDepthLimit) subfolders.append(name).push_back('\0');
          break;
        case EntryKind::File: {
          const std::string_view n(name);
          if (!has_pdf_extension(n)) break;
          std::string& result = results_.emplace_back();
          result.reserve(prefix.size() + n.size());
          result.append(prefix);
          append_valid_utf8(result, n);
          break;
        }
        case EntryKind::Link:
        case EntryKind::Other:
          break;
      }
    }

    if (!cut) {
      std::string child_path;
      for (std::size_t at = 0; at < subfolders.size() && results_.size() < kScanResultLimit;) {
        const char* name = subfolders.c_str() + at;
        const std::string_view n(name);
        at += n.size() + 1;
        // O_NOFOLLOW: an entry swapped for a link since it was listed is not entered.
        const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        child_path.assign(prefix);
        append_valid_utf8(child_path, n);
        folder(child, child_path, level + 1);
      }
    }
    ::closedir(dir);
  }

 private:
  std::vector<std::string> results_;
};

}  // namespace

bool has_pdf_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const auto ext = name.substr(dot + 1);
  return ext.size() == 3 && ascii_lower(ext[0]) == 'p' && ascii_lower(ext[1]) == 'd' && ascii_lower(ext[2]) == 'f';
}

EntryKind entry_kind(int dir_fd, const char* name, unsigned char d_type) {
  switch (d_type) {
    case DT_REG:
      return EntryKind::File;
    case DT_DIR:
      return EntryKind::Folder;
    case DT_LNK:
      return EntryKind::Link;
    case DT_UNKNOWN: {
      struct stat st {};
      if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
      return kind_of_mode(st.st_mode);
    }
    default:
      return EntryKind::Other;  // pipes, sockets, devices: a read could block
  }
}

std::variant<std::vector<std::string>, ErrorAnswer> list_pdfs(const std::string& directory) {
  // A NUL would cut the path short and scan some other folder.
  struct stat st {};
  if (directory.find('\0') != std::string::npos || ::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return ErrorAnswer{"폴더가 아닙니다: " + directory};

  Walk walk;
  // A folder that cannot be read answers an empty list, like an empty one.
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) walk.folder(fd, directory, 0);

  auto results = walk.take();
  std::sort(results.begin(), results.end());  // std::string compares bytes as unsigned
  // Distinct names can repair to the same text; the answer lists each path once.
  results.erase(std::unique(results.begin(), results.end()), results.end());
  return results;
}

}  // namespace leafwend
