// The picture of the spread a book was last seen at, for drawing it at once
// when the book opens again: one {key}.spread per book in the spreads folder
// of the data folder, the key a cover's (the book's path and version), so a
// changed file never shows an old picture. The file holds the spread's tag, a
// line break and the JPEG; each save replaces the book's one picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "base/answer.h"
#include "storage/data_folder.h"

namespace leafwend {

inline constexpr const char* kSpreadsFolder = "spreads";
// A screen-sized JPEG is a few hundred kilobytes; this leaves room for 8K screens.
inline constexpr std::size_t kSpreadPictureMaxBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kSpreadTagMaxLength = 64;
inline constexpr const char* kInvalidSpreadTag = "잘못된 펼침면 표시";

// 1 to 64 of the ASCII letters and digits and , . : _ - (the page's
// description of the spread and its layout); nothing else.
bool spread_tag_valid(std::string_view tag);

// Begins with a JPEG's start-of-image marker.
bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

// The JPEG stored for the key when it was saved with this tag; empty when
// nothing is stored, the stored picture is of another spread or the file is
// not whole. Creates nothing.
std::variant<std::vector<std::uint8_t>, ErrorAnswer> load_spread_picture(const DataFolder& folder, std::string_view key,
                                                                        std::string_view tag);

// Replaces the key's picture, creating the spreads folder and its parents,
// through a temporary file renamed over it.
std::optional<ErrorAnswer> save_spread_picture(const DataFolder& folder, std::string_view key, std::string_view tag,
                                               std::span<const std::uint8_t> jpeg);

}  // namespace leafwend
