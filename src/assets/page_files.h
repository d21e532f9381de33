// The page's files, compiled into the executable Brotli-compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace leafwend {

struct PageFileEntry {
  const char* path;  // relative, no leading slash
  const unsigned char* begin;
  const unsigned char* end;
};

struct PageFileTable {
  const PageFileEntry* entries;  // sorted by path, byte-wise
  std::size_t count;
};

// The built-in table made from dist/ at build time.
PageFileTable builtin_page_files();

// Tries the path, the path + ".html", the path + "/index.html" and finally
// "index.html"; an empty path means "index.html". nullptr only when even the
// document is missing.
const PageFileEntry* find_page_file(const PageFileTable& table, std::string_view path);

std::optional<std::vector<std::uint8_t>> decompress_page_file(const PageFileEntry& entry);

std::string_view mime_type_for(std::string_view path);

}  // namespace leafwend
