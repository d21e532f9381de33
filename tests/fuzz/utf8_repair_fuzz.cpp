// Repair of system byte strings into UTF-8: the result is always well-formed,
// valid text passes unchanged, a second repair changes nothing and appending
// repairs only the appended bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "storage/utf8.h"

namespace {

// Decodes each sequence to its scalar value, so it shares no table with the
// repair: well-formed means no overlong form, no surrogate, nothing past U+10FFFF.
bool well_formed(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<std::uint8_t>(s[i]);
    std::size_t length;
    std::uint32_t value;
    if (lead < 0x80) length = 1, value = lead;
    else if ((lead & 0xE0) == 0xC0) length = 2, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, value = lead & 0x07;
    else return false;
    if (s.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<std::uint8_t>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      value = value << 6 | (b & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string repaired = leafwend::to_valid_utf8(bytes);
  if (!well_formed(repaired)) std::abort();
  if (well_formed(bytes) && repaired != bytes) std::abort();
  if (leafwend::to_valid_utf8(repaired) != repaired) std::abort();
  // At most one replacement (3 bytes) per byte of input.
  if (repaired.size() > 3 * bytes.size()) std::abort();
  std::string appended = "Books/";
  leafwend::append_valid_utf8(appended, bytes);
  if (appended != "Books/" + repaired) std::abort();
  return 0;
}
