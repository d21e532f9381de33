/*
 * Checks how a request path is matched to a page file, how the file is unpacked and which MIME
 * type its name gets. The lookup order is tried on a small table made by hand, and unpacking on
 * text compressed here with Brotli. The table built into the program is then checked for its order
 * and for a start document that can be found and unpacked.
 */
#include "assets/page_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace leafwend {
namespace {

// `size` goes in as the room in the buffer and comes back as the length written, so the buffer is
// cut to it afterwards.
std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// Used as both start and end of an entry, which makes it empty; the lookup test compares paths
// only.
const unsigned char kNone[1] = {0};

TEST(PageFiles, LookupOrder) {
  // Sorted byte-wise, as the build writes the table.
  const PageFileEntry entries[] = {
      {"about.html", kNone, kNone},       {"assets/app.js", kNone, kNone}, {"docs", kNone, kNone},
      {"docs.html", kNone, kNone},        {"guide/index.html", kNone, kNone}, {"index.html", kNone, kNone},
  };
  const PageFileTable table{entries, std::size(entries)};
  struct Case {
    const char* request;
    const char* expected;
  };
  // "guide" shows the whole order: neither "guide" nor "guide.html" is there, so
  // "guide/index.html" is taken. Paths that match nothing get index.html, and upper and lower case
  // count as different.
  const Case cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/assets/app.js", "assets/app.js"},
      {"about", "about.html"},
      {"docs", "docs"},  // the path itself wins over path + ".html"
      {"guide", "guide/index.html"},
      {"/missing/file.js", "index.html"},
      {"ASSETS/app.js", "index.html"},
  };
  for (const auto& c : cases) {
    const auto* entry = find_page_file(table, c.request);
    ASSERT_NE(entry, nullptr) << c.request;
    EXPECT_STREQ(entry->path, c.expected) << c.request;
  }
  // A count of 5 hides the last entry, index.html, so there is nothing left to fall back on.
  const PageFileTable without_document{entries, 5};
  EXPECT_EQ(find_page_file(without_document, "missing"), nullptr);
}

TEST(PageFiles, DecompressesWhatTheBuildCompressed) {
  std::string text;
  // Makes 1088890 bytes of text. The entry below gives only the compressed range, so the unpacked
  // size has to be found while unpacking.
  for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\n";
  const auto packed = compress(text);
  const PageFileEntry entry{"a.txt", packed.data(), packed.data() + packed.size()};
  const auto out = decompress_page_file(entry);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(std::string(out->begin(), out->end()), text);

  // Bytes that are no Brotli stream must give no result at all, not a partial one.
  const unsigned char broken[] = {1, 2, 3, 4};
  EXPECT_FALSE(decompress_page_file({"b.txt", broken, broken + 4}).has_value());
}

TEST(PageFiles, BuiltinTableIsSortedAndHoldsTheDocument) {
  const auto table = builtin_page_files();
  ASSERT_GT(table.count, 0u);
  // Comparing neighbours is enough to prove the whole order, and the strict comparison also rules
  // out a path that appears twice.
  for (size_t i = 1; i < table.count; ++i)
    EXPECT_LT(std::string(table.entries[i - 1].path), std::string(table.entries[i].path));
  const auto* document = find_page_file(table, "");
  ASSERT_NE(document, nullptr);
  EXPECT_STREQ(document->path, "index.html");
  EXPECT_TRUE(decompress_page_file(*document).has_value());
}

TEST(PageFiles, MimeTypes) {
  EXPECT_EQ(mime_type_for("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type_for("assets/pdf.worker-x.mjs"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("pdfjs/wasm/openjpeg.wasm"), "application/wasm");
  EXPECT_EQ(mime_type_for("fonts/PretendardVariable.woff2"), "font/woff2");
  // An ending without a type of its own gets the general binary type. Only the text types name a
  // character set.
  EXPECT_EQ(mime_type_for("pdfjs/cmaps/UniJIS-UTF8-H.bcmap"), "application/octet-stream");
}

}  // namespace
}  // namespace leafwend
