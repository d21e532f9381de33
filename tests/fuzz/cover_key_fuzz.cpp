// The cover key rule is all that stands between a key from the page and a
// file name: a key it lets through names one plain file directly inside the
// covers folder, and a refused key is refused before anything is created.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/cover_store.h"
#include "temp_dir.h"

namespace {

bool hex_only(std::string_view key) {
  if (key.size() < 8 || key.size() > 64) return false;
  for (const char c : key)
    if (std::string_view("0123456789abcdefABCDEF").find(c) == std::string_view::npos) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A private data folder, never the user's.
  static const leafwend::test::TempDir home;
  const leafwend::DataFolder folder = home.path();
  const auto covers = home.path() / leafwend::kCoversFolder;

  const std::string_view key(reinterpret_cast<const char*>(data), size);
  const bool valid = leafwend::cover_key_valid(key);
  if (valid != hex_only(key)) std::abort();

  const std::vector<std::uint8_t> picture(data, data + size);
  const auto saved = leafwend::save_cover(folder, key, picture);
  const auto loaded = leafwend::load_cover(folder, key);
  if (!valid) {
    if (!saved || saved->text != leafwend::kInvalidCoverKey) std::abort();
    const auto* error = std::get_if<leafwend::ErrorAnswer>(&loaded);
    if (!error || error->text != leafwend::kInvalidCoverKey) std::abort();
    if (std::filesystem::exists(covers) && !std::filesystem::is_empty(covers)) std::abort();
    return 0;
  }
  if (saved) std::abort();
  const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&loaded);
  if (!bytes || *bytes != picture) std::abort();
  // The only entry is the cover itself, inside the covers folder.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(covers)) {
    ++entries;
    if (entry.path() != covers / (std::string(key) + ".jpg") || !entry.is_regular_file()) std::abort();
  }
  if (entries != 1) std::abort();
  std::filesystem::remove(covers / (std::string(key) + ".jpg"));
  return 0;
}
