// The folder scan behind `list_pdfs`: the PDF files of a folder and four
// levels below it, without following links, at most 2000, sorted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/answer.h"

namespace leafwend {

inline constexpr int kScanDepthLimit = 4;
inline constexpr std::size_t kScanResultLimit = 2000;

// The name's extension is "pdf" in any case. The extension follows the last
// full stop unless that stop opens the name, so ".pdf" and ".." have none.
bool has_pdf_extension(std::string_view name);

// What a folder entry is, as far as the scan cares.
enum class EntryKind { File, Folder, Link, Other };

// Kind of entry `name` of the open folder `dir_fd` from its enumeration type;
// only a file system that reports DT_UNKNOWN costs an lstat. An entry that
// cannot be examined is Other.
EntryKind entry_kind(int dir_fd, const char* name, unsigned char d_type);

// Paths (the folder as given, "/", the names below it) of the PDF files,
// sorted byte-wise; fails with "폴더가 아닙니다: {directory}" when the
// folder is not one.
std::variant<std::vector<std::string>, ErrorAnswer> list_pdfs(const std::string& directory);

}  // namespace leafwend
