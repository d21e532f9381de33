/*
 * Loads and saves pictures as whole files named after their key. Both directions check the key
 * before a path is built or the disk is touched, then hand back any error the data folder carries
 * in place of a path. Loading turns a missing file into an empty result; saving creates the folder
 * first, then writes beside the target and swaps the file in.
 */
#include "storage/cover_store.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "storage/os_error.h"
#include "storage/whole_file.h"

namespace leafwend {
namespace {

// Spelled-out ranges do not depend on the locale, and a byte of a non-ASCII character falls
// outside all three.
bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Call only after ruling out the ErrorAnswer: std::get throws when `data` holds no path.
std::filesystem::path covers_of(const DataFolder& data) {
  return std::get<std::filesystem::path>(data) / kCoversFolder;
}

}  // namespace

bool cover_key_valid(std::string_view key) {
  if (key.size() < 8 || key.size() > 64) return false;
  for (char c : key)
    if (!hex_digit(c)) return false;
  return true;
}

std::variant<std::vector<std::uint8_t>, ErrorAnswer> load_cover(const DataFolder& data, std::string_view key) {
  if (!cover_key_valid(key)) return ErrorAnswer{kInvalidCoverKey};
  if (const auto* error = std::get_if<ErrorAnswer>(&data)) return *error;
  auto read = read_whole_file(covers_of(data) / (std::string(key) + ".jpg"));
  if (const auto* failure = std::get_if<ReadFailure>(&read)) {
    // No cover, no covers folder or no data folder: nothing stored yet.
    if (failure->code == ENOENT) return std::vector<std::uint8_t>{};
    return ErrorAnswer{os_error_text(failure->code)};
  }
  const auto& bytes = std::get<std::string>(read);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::optional<ErrorAnswer> save_cover(const DataFolder& data, std::string_view key,
                                      std::span<const std::uint8_t> bytes) {
  if (!cover_key_valid(key)) return ErrorAnswer{kInvalidCoverKey};
  if (const auto* error = std::get_if<ErrorAnswer>(&data)) return *error;
  const auto covers = covers_of(data);
  if (auto failed = create_folder(covers)) return failed;
  const std::string name = std::string(key) + ".jpg";
  const auto temp = covers / (name + ".tmp");
  auto failed = replace_file(temp, covers / name,
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // A failed save leaves the former cover, and no temporary file behind.
  if (failed) ::unlink(temp.c_str());
  return failed;
}

}  // namespace leafwend
