/*
 * Keeps the list of trim boxes for one book version in a JSON document that also names the book's
 * path, size and modified time. A save wraps the caller's list and replaces the file without
 * reading the old one; it does not validate the list, so the caller has to run trim_boxes_valid
 * first. A load compares the three facts and runs that same validation over what it read, and
 * answers "[]" when either fails. Read failures other than a missing file are returned as errors.
 */
#include "storage/trim_store.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "storage/os_error.h"
#include "storage/text_store.h"
#include "storage/whole_file.h"

namespace leafwend {
namespace {

using Json = nlohmann::json;

std::filesystem::path trims_of(const DataFolder& data) { return std::get<std::filesystem::path>(data) / kTrimsFolder; }

// Integers count too, so 0 and 1 pass as well as 0.25; a string or a boolean does not.
bool fraction(const Json& value) {
  if (!value.is_number()) return false;
  const double number = value.get<double>();
  return number >= 0 && number <= 1;
}

// Null passes, as a page without a box. [0.1, 0.1, 0.8, 0.8] passes since both sums are about 0.9;
// [0.5, 0, 0.6, 1] fails because 0.5 + 0.6 is 1.1.
bool box_valid(const Json& box) {
  if (box.is_null()) return true;
  if (!box.is_array() || box.size() != 4) return false;
  for (const auto& value : box)
    if (!fraction(value)) return false;
  const double left = box[0].get<double>(), top = box[1].get<double>();
  const double width = box[2].get<double>(), height = box[3].get<double>();
  // A little room for the page's rounding to four places.
  return width > 0 && height > 0 && left + width <= 1.0001 && top + height <= 1.0001;
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// One save at a time: saves of one book share a temporary file name.
std::mutex save_mutex;

}  // namespace

bool trim_boxes_valid(const Json& boxes) {
  if (!boxes.is_array() || boxes.size() > kMaxTrimEntries) return false;
  std::unordered_set<std::uint32_t> seen;
  for (const auto& entry : boxes) {
    // Exactly two members with both names present leaves no room for an unknown one.
    if (!entry.is_object() || entry.size() != 2 || !entry.contains("page") || !entry.contains("box")) return false;
    const auto& page = entry["page"];
    if (!page.is_number_integer()) return false;
    // An unsigned value above the int64 range turns negative here and fails the next test. That
    // test must come before the narrowing to 32 bits, where 4294967297 would become 1.
    const auto number = page.get<std::int64_t>();
    if (number < 1 || number > std::numeric_limits<std::int32_t>::max()) return false;
    // insert reports false for a number already seen, which refuses the whole list.
    if (!seen.insert(static_cast<std::uint32_t>(number)).second || !box_valid(entry["box"])) return false;
  }
  return true;
}

std::variant<std::string, ErrorAnswer> load_trims(const DataFolder& data, std::string_view path,
                                                  const FileFacts& facts) {
  if (const auto* error = std::get_if<ErrorAnswer>(&data)) return *error;
  auto read = read_whole_file(trims_of(data) / (book_key(path, facts) + ".json"));
  if (const auto* failure = std::get_if<ReadFailure>(&read)) {
    if (failure->code == ENOENT) return std::string("[]");
    return ErrorAnswer{os_error_text(failure->code)};
  }
  // Broken text gives a discarded value instead of an exception, and the is_object test then
  // refuses it.
  const auto document = Json::parse(std::get<std::string>(read), nullptr, false);
  const auto same = [&](const char* key, const Json& value) {
    const auto it = document.find(key);
    return it != document.end() && *it == value;
  };
  // The key could be shared by another book, and a file may have been edited.
  if (!document.is_object() || !same("path", path) || !same("size", facts.size) ||
      !same("modifiedMs", facts.modified_ms) || !document.contains("boxes") || !trim_boxes_valid(document["boxes"]))
    return std::string("[]");
  return dump(document["boxes"]);
}

std::optional<ErrorAnswer> save_trims(const DataFolder& data, std::string_view path, const FileFacts& facts,
                                      const Json& boxes) {
  if (const auto* error = std::get_if<ErrorAnswer>(&data)) return *error;
  const auto trims = trims_of(data);
  const std::string name = book_key(path, facts) + ".json";
  const Json document = {{"path", path}, {"size", facts.size}, {"modifiedMs", facts.modified_ms}, {"boxes", boxes}};
  std::lock_guard hold(save_mutex);
  if (auto failed = create_folder(trims)) return failed;
  const auto temp = trims / (name + ".tmp");
  auto failed = replace_file(temp, trims / name, dump(document));
  // A failed save leaves the former file, and no temporary file behind.
  if (failed) ::unlink(temp.c_str());
  return failed;
}

}  // namespace leafwend
