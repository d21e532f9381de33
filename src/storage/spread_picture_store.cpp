/*
 * Keeps one picture per key in a file whose first line is the tag and whose remaining bytes are
 * the JPEG. Loading and saving check the key and tag first, then the data folder's own error, so
 * bad arguments are answered before the disk is touched. A load that finds no file, another tag or
 * bytes that do not start as a JPEG answers an empty vector, not an error. Loads take no lock,
 * because a save swaps the finished file in by renaming.
 */
#include "storage/spread_picture_store.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>

#include "storage/cover_store.h"
#include "storage/os_error.h"
#include "storage/whole_file.h"

namespace leafwend {
namespace {

// std::get throws when `data` holds the error, so callers return that error first.
std::filesystem::path spreads_of(const DataFolder& data) {
  return std::get<std::filesystem::path>(data) / kSpreadsFolder;
}

// The line break is not among these, so the first one in a saved file ends the tag.
bool tag_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ',' || c == '.' ||
         c == ':' || c == '_' || c == '-';
}

// Saves run on the worker pool and share one temporary name per book.
std::mutex save_lock;

}  // namespace

bool spread_tag_valid(std::string_view tag) {
  if (tag.empty() || tag.size() > kSpreadTagMaxLength) return false;
  for (char c : tag)
    if (!tag_char(c)) return false;
  return true;
}

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::variant<std::vector<std::uint8_t>, ErrorAnswer> load_spread_picture(const DataFolder& data, std::string_view key,
                                                                        std::string_view tag) {
  if (!cover_key_valid(key)) return ErrorAnswer{kInvalidCoverKey};
  if (!spread_tag_valid(tag)) return ErrorAnswer{kInvalidSpreadTag};
  if (const auto* error = std::get_if<ErrorAnswer>(&data)) return *error;
  auto read = read_whole_file(spreads_of(data) / (std::string(key) + ".spread"));
  if (const auto* failure = std::get_if<ReadFailure>(&read)) {
    if (failure->code == ENOENT) return std::vector<std::uint8_t>{};
    return ErrorAnswer{os_error_text(failure->code)};
  }
  const std::string_view stored = std::get<std::string>(read);
  const auto line_end = stored.find('\n');
  // With the tag "12,13" the break is at index 5 and the JPEG begins at 6. The whole first line
  // must match: a stored "12,130" does not answer for "12,13".
  if (line_end == std::string_view::npos || stored.substr(0, line_end) != tag) return std::vector<std::uint8_t>{};
  const auto jpeg = stored.substr(line_end + 1);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size());
  if (!looks_like_jpeg(bytes)) return std::vector<std::uint8_t>{};
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::optional<ErrorAnswer> save_spread_picture(const DataFolder& data, std::string_view key, std::string_view tag,
                                               std::span<const std::uint8_t> jpeg) {
  if (!cover_key_valid(key)) return ErrorAnswer{kInvalidCoverKey};
  if (!spread_tag_valid(tag)) return ErrorAnswer{kInvalidSpreadTag};
  if (const auto* error = std::get_if<ErrorAnswer>(&data)) return *error;
  const auto spreads = spreads_of(data);
  if (auto failed = create_folder(spreads)) return failed;
  std::string content;
  content.reserve(tag.size() + 1 + jpeg.size());
  content.append(tag).push_back('\n');
  content.append(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  const std::string name = std::string(key) + ".spread";
  const auto temp = spreads / (name + ".tmp");
  // Held until the temporary file is renamed or unlinked; a second save of the key would otherwise
  // truncate the file this one is still writing.
  std::lock_guard hold(save_lock);
  auto failed = replace_file(temp, spreads / name, content);
  // A failed save leaves the former picture, and no temporary file behind.
  if (failed) ::unlink(temp.c_str());
  return failed;
}

}  // namespace leafwend
