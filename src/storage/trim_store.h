// Trim boxes of books: one {key}.json per book in the trims folder of the data
// folder, keyed as its recognised texts are (book_key), so a changed file
// starts afresh. Each file holds the whole list the page last saved: per page,
// the content box found on it as fractions of the page, or null where none was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/answer.h"
#include "storage/data_folder.h"
#include "storage/file_access.h"

namespace leafwend {

inline constexpr const char* kTrimsFolder = "trims";
// More entries than any book has pages; keeps one call's file small.
inline constexpr std::size_t kMaxTrimEntries = 100000;

// Whether `boxes` is a list the store keeps: at most kMaxTrimEntries objects
// {"page": 1 to 2^31-1, "box": null or [left, top, width, height]}, each box
// four numbers within 0 to 1 whose width and height are more than 0 and
// stay inside the page, no page twice.
bool trim_boxes_valid(const nlohmann::json& boxes);

// The stored list of this version of the book as a JSON array; "[]" when none
// is stored (no file, or a file that is not this book's, or is damaged).
std::variant<std::string, ErrorAnswer> load_trims(const DataFolder& folder, std::string_view path,
                                                  const FileFacts& facts);

// Replaces the book's list with `boxes` (already valid) through a temporary
// file, so the stored file is always whole or absent. Saves of any books are
// taken one at a time.
std::optional<ErrorAnswer> save_trims(const DataFolder& folder, std::string_view path, const FileFacts& facts,
                                      const nlohmann::json& boxes);

}  // namespace leafwend
