// The per-user data folder that holds the library document and the covers.
#pragma once

#include <filesystem>
#include <optional>
#include <variant>

#include "base/answer.h"

namespace leafwend {

using DataFolder = std::variant<std::filesystem::path, ErrorAnswer>;

// $XDG_DATA_HOME when set and absolute, else the home folder's .local/share,
// joined with the application identifier. The home is $HOME when absolute,
// else the account's home from the password database; "unknown path" when
// nothing names a folder. Null arguments stand for unset variables or no
// account entry.
DataFolder data_folder_from(const char* xdg_data_home, const char* home, const char* account_home);

// The same from this process's environment, read afresh on every call.
DataFolder data_folder();

// Creates `folder` and any missing parents; an existing folder is fine. Each
// parent that gained an entry is synced, so a new folder survives power loss.
std::optional<ErrorAnswer> create_folder(const std::filesystem::path& folder);

// Forces the folder's entries (new names, renames) to the disk.
std::optional<ErrorAnswer> sync_folder(const std::filesystem::path& folder);

}  // namespace leafwend
