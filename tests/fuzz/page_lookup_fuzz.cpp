// Looking up a requested page path in the built-in table: the answer is the
// path itself, with ".html" or "/index.html", or the document; leading
// slashes do not matter; and what is found decompresses to what was packed.
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "assets/page_files.h"

namespace {

struct Packed {
  std::string path;
  std::string content;
  std::vector<unsigned char> compressed;
};

// Shaped like the built page; sorted byte-wise, as the build writes it.
std::vector<Packed> make_files() {
  std::vector<Packed> files = {
      {"about.html", "<p>about</p>", {}},
      {"assets/index-CBWDZ0Rk.js", "console.log(1)", {}},
      {"assets/index-CEZlKfk-.css", "body{}", {}},
      {"brand/brand-icon.svg", "<svg/>", {}},
      {"docs", "docs", {}},
      {"docs.html", "<p>docs</p>", {}},
      {"guide/index.html", "<p>guide</p>", {}},
      {"index.html", "<!doctype html>", {}},
      {"pdfjs/cmaps/Add-H.bcmap", std::string(300, 'x'), {}},
  };
  for (auto& f : files) {
    f.compressed.resize(BrotliEncoderMaxCompressedSize(f.content.size()) + 16);
    std::size_t size = f.compressed.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, f.content.size(),
                          reinterpret_cast<const std::uint8_t*>(f.content.data()), &size, f.compressed.data());
    f.compressed.resize(size);
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Packed> files = make_files();
  static const std::vector<leafwend::PageFileEntry> entries = [] {
    std::vector<leafwend::PageFileEntry> e;
    for (const auto& f : files) e.push_back({f.path.c_str(), f.compressed.data(), f.compressed.data() + f.compressed.size()});
    return e;
  }();
  const leafwend::PageFileTable table{entries.data(), entries.size()};

  const std::string_view request(reinterpret_cast<const char*>(data), size);
  const auto* entry = leafwend::find_page_file(table, request);
  if (!entry) std::abort();  // the document is always there

  std::string_view path = request;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::string base(path.empty() ? "index.html" : path);
  const std::string found = entry->path;
  if (found != base && found != base + ".html" && found != base + "/index.html" && found != "index.html")
    std::abort();
  if (leafwend::find_page_file(table, "/" + std::string(request)) != entry) std::abort();

  const auto content = leafwend::decompress_page_file(*entry);
  const auto& packed = files[static_cast<std::size_t>(entry - entries.data())];
  if (!content || std::string_view(reinterpret_cast<const char*>(content->data()), content->size()) != packed.content)
    std::abort();
  if (leafwend::mime_type_for(request).empty()) std::abort();
  return 0;
}
