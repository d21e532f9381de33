// Recognised text of books: one {key}.json per book in the texts folder of
// the data folder, the key made from the book's path, size and modified time
// as a cover's is, so a changed file starts afresh. Each file holds the
// book's recognised pages, each page as the object recognition answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/answer.h"
#include "base/app_state.h"
#include "storage/data_folder.h"
#include "storage/file_access.h"

namespace leafwend {

inline constexpr const char* kTextsFolder = "texts";

// FNV-1a 64 of the UTF-8 text "{path}|{size}|{modifiedMs}", as 16 lowercase
// hexadecimal digits: the page's cover key of the same book.
std::string book_key(std::string_view path, const FileFacts& facts);

// The stored pages of this version of the book, sorted by page number, as a
// JSON array; "[]" when none are stored (no file, or a file that is not this
// book's or not whole JSON). Creates nothing.
std::variant<std::string, ErrorAnswer> load_page_texts(const DataFolder& folder, std::string_view path,
                                                       const FileFacts& facts);

// Adds page `page` (replacing an earlier one of that number) to the book's
// file, under `lock` so that adds to the same file never lose each other's
// pages. The file is replaced through a temporary file, so it is always
// whole or absent.
std::optional<ErrorAnswer> save_page_text(const DataFolder& folder, TextStoreLock& lock, std::string_view path,
                                          const FileFacts& facts, std::uint32_t page, const nlohmann::json& text);

}  // namespace leafwend
