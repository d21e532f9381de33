/*
 * Finds an embedded file for a requested path, decompresses its Brotli bytes and names a media
 * type from a path's ending. The functions share no state: the entry the lookup returns is what
 * the decompressor takes. After a fallback the entry's own path, not the requested one, tells what
 * the bytes are.
 */
#include "assets/page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace leafwend {
namespace {

const PageFileEntry* find_exact(const PageFileTable& table, std::string_view path) {
  const auto* end = table.entries + table.count;
  // The binary search relies on the table's byte-wise order; an entry out of place could be
  // missed.
  const auto* it = std::lower_bound(table.entries, end, path,
                                    [](const PageFileEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
  return it != end && std::string_view(it->path) == path ? it : nullptr;
}

}  // namespace

const PageFileEntry* find_page_file(const PageFileTable& table, std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Table paths have no leading slash, so "/about" is looked up as "about" and "//" as
  // "index.html".
  const std::string base = path.empty() ? std::string("index.html") : std::string(path);
  for (const std::string& candidate : {base, base + ".html", base + "/index.html", std::string("index.html")})
    if (const auto* entry = find_exact(table, candidate)) return entry;
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> decompress_page_file(const PageFileEntry& entry) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::size_t in_size = static_cast<std::size_t>(entry.end - entry.begin);
  // The floor also keeps the doubling below working for empty input, since twice zero stays zero.
  out.resize(std::max<std::size_t>(in_size * 4, 4096));
  const std::uint8_t* next_in = entry.begin;
  std::size_t available_in = in_size;
  std::size_t produced = 0;
  BrotliDecoderResult result;
  do {
    if (produced == out.size()) out.resize(out.size() * 2);
    // Worked out afresh each round, because the resize may have moved the buffer.
    std::uint8_t* next_out = out.data() + produced;
    std::size_t available_out = out.size() - produced;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    produced = static_cast<std::size_t>(next_out - out.data());
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Truncated input ends the loop asking for more input and is refused here, like corrupt data.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  out.resize(produced);
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".icc", "application/vnd.iccprofile"},
  };
  // Letter case counts: "a.PNG" gets the fallback type.
  for (const auto& [ext, type] : kTypes)
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  return "application/octet-stream";
}

}  // namespace leafwend
