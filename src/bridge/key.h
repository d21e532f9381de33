// The per-start key that only our own page holds.
#pragma once

#include <string>
#include <string_view>

namespace leafwend {

// 32 random bytes from the kernel, as 64 hexadecimal digits.
std::string make_channel_key();

// Compares in time independent of where the texts differ.
bool key_matches(std::string_view expected, std::string_view given);

}  // namespace leafwend
