// The text check of a library save: a text it accepts is one JSON value that
// the next start can load again (well-formed UTF-8), and save_library answers
// exactly the check's fault before it touches any folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "storage/library_store.h"
#include "storage/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto fault = leafwend::json_text_fault(text);
  if (!fault) {
    if (leafwend::to_valid_utf8(text) != text) std::abort();
    if (!nlohmann::json::accept(text)) std::abort();
  } else if (fault->empty()) {
    std::abort();
  }

  // No data folder: an accepted text reaches the folder and fails there, a
  // refused one fails with the check's own text.
  static const leafwend::DataFolder nowhere = leafwend::ErrorAnswer{"no data folder"};
  leafwend::LibraryLock lock;
  const auto answer = leafwend::save_library(nowhere, lock, text);
  if (!answer) std::abort();
  if (answer->text != (fault ? *fault : std::string("no data folder"))) std::abort();
  return 0;
}
