/*
 * Works out where the user's data lives and creates folders so that they last. The environment is
 * tried first and the account database only when neither variable is absolute; the choice itself
 * depends on nothing but its arguments. Folder creation works from the deepest name upwards,
 * making parents only when the system reports one missing, and syncs the parent after each new
 * entry.
 */
#include "storage/data_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/identity.h"
#include "base/unique_fd.h"
#include "storage/os_error.h"

namespace leafwend {
namespace {

bool absolute(const char* value) { return value != nullptr && value[0] == '/'; }

// The home folder of this process's account, as `~` means it without HOME.
std::optional<std::string> account_home() {
  // Doubles while the entry does not fit: 16384 reaches 1048576 after six rounds, where the loop
  // gives up and the remaining ERANGE counts as no home.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (error != 0 || found == nullptr || entry.pw_dir == nullptr) return std::nullopt;
  // pw_dir points into `buffer`, so the text is copied out before the buffer goes.
  return std::string(entry.pw_dir);
}

}  // namespace

DataFolder data_folder_from(const char* xdg_data_home, const char* home, const char* account_home) {
  std::filesystem::path base;
  if (absolute(xdg_data_home)) {
    base = xdg_data_home;
  } else if (absolute(home)) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else if (absolute(account_home)) {
    // A missing or relative HOME does not make the user homeless; a relative
    // one would put the library under whatever folder the program was
    // started from.
    base = std::filesystem::path(account_home) / ".local" / "share";
  } else {
    return ErrorAnswer{"unknown path"};
  }
  return base / identity::kAppId;
}

DataFolder data_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // The account's home is read only when both variables fail, so passing null here cannot change
  // the result.
  if (absolute(xdg) || absolute(home)) return data_folder_from(xdg, home, nullptr);
  const auto account = account_home();
  return data_folder_from(xdg, home, account ? account->c_str() : nullptr);
}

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
  // Kept because the stat below may overwrite errno.
  const int error = errno;
  if (error == EEXIST) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return ErrorAnswer{os_error_text(error)};
  }
  if (error != ENOENT || !folder.has_relative_path() || folder.parent_path() == folder) {
    return ErrorAnswer{os_error_text(error)};
  }
  // With only /a present, /a/b/c fails with ENOENT, so /a/b is made and /a synced; the retry then
  // makes c and syncs /a/b.
  if (auto failed = create_folder(folder.parent_path())) return failed;
  return create_folder(folder);
}

}  // namespace leafwend
