#include "storage/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "lib/identity.h"
#include "storage/os_error.h"
#include "storage/unique_fd.h"

namespace leafwend {
namespace {

bool absolute(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

DataFolder data_folder_from(const char* xdg_data_home, const char* home) {
  std::filesystem::path base;
  if (absolute(xdg_data_home)) {
    base = xdg_data_home;
  } else if (absolute(home)) {
    // A relative HOME would put the library under whatever folder the program
    // was started from; treat it as no home at all.
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return ErrorAnswer{"unknown path"};
  }
  return base / identity::kAppId;
}

DataFolder data_folder() { return data_folder_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

std::optional<ErrorAnswer> sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return ErrorAnswer{os_error_text(errno)};
  if (::fsync(fd.get()) != 0) return ErrorAnswer{os_error_text(errno)};
  return std::nullopt;
}

std::optional<ErrorAnswer> create_folder(const std::filesystem::path& folder) {
  // "a/b/" names the folder "a/b"; its parent is "a".
  if (!folder.has_filename() && folder.has_relative_path()) return create_folder(folder.parent_path());
  if (::mkdir(folder.c_str(), 0777) == 0) {
    const auto parent = folder.parent_path();
    return sync_folder(parent.empty() ? std::filesystem::path(".") : parent);
  }
  const int error = errno;
  if (error == EEXIST) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return ErrorAnswer{os_error_text(error)};
  }
  if (error != ENOENT || !folder.has_relative_path() || folder.parent_path() == folder) {
    return ErrorAnswer{os_error_text(error)};
  }
  if (auto failed = create_folder(folder.parent_path())) return failed;
  return create_folder(folder);
}

}  // namespace leafwend
