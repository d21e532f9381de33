// Our byte containers handed to GLib.
#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace leafwend::gtk {

// Takes over the vector without copying; it is freed with the last reference.
inline GBytes* gbytes_of(std::vector<std::uint8_t>&& data) {
  auto* owned = new std::vector<std::uint8_t>(std::move(data));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
}

inline GBytes* gbytes_of(const std::string& text) { return g_bytes_new(text.data(), text.size()); }

}  // namespace leafwend::gtk
