// Cover pictures: one {key}.jpg per cover in the covers folder of the data
// folder. The key rule below is all that stands between a key and a file name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "base/answer.h"
#include "storage/data_folder.h"

namespace leafwend {

inline constexpr const char* kCoversFolder = "covers";
inline constexpr const char* kInvalidCoverKey = "잘못된 표지 키";
inline constexpr const char* kNoCoverData = "표지 데이터가 없습니다";

// 8 to 64 ASCII hexadecimal digits, either case; nothing else.
bool cover_key_valid(std::string_view key);

// The stored bytes; empty when nothing is stored under the key (also with no
// covers or data folder). Creates nothing.
std::variant<std::vector<std::uint8_t>, ErrorAnswer> load_cover(const DataFolder& folder, std::string_view key);

// Stores `bytes` under the key, creating the covers folder and its parents.
// Written to a temporary file that is renamed over the cover, so a crash
// never leaves a shortened picture under the cover's name.
std::optional<ErrorAnswer> save_cover(const DataFolder& folder, std::string_view key,
                                      std::span<const std::uint8_t> bytes);

}  // namespace leafwend
