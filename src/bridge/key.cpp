/*
 * Makes the channel key from kernel randomness and compares a given key with it. Without random
 * bytes it throws, so no weaker key is ever returned.
 */
#include "bridge/key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace leafwend {

std::string make_channel_key() {
  std::uint8_t bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may return fewer bytes than asked, or be interrupted by a signal, so the loop
    // continues from what is filled.
    const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes for the channel key");
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(64);
  for (auto b : bytes) {
    // High half first: the byte 0x3f becomes "3f".
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 15]);
  }
  return key;
}

bool key_matches(std::string_view expected, std::string_view given) {
  // An empty expected key matches nothing, not even an empty given one.
  if (expected.empty() || expected.size() != given.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return diff == 0;
}

}  // namespace leafwend
