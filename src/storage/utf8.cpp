/*
 * Copies bytes to a string, putting U+FFFD in place of what is not well-formed UTF-8. A leading
 * run of ASCII is copied in one go; after it, each step takes one ASCII byte, one well-formed
 * sequence or one ill-formed piece and moves on by at least one byte, so the loop ends.
 */
#include "storage/utf8.h"

#include <cstddef>
#include <cstdint>

namespace leafwend {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `i`, or 0 when it is ill-formed; then
// `*skip` is the length of its maximal subpart (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t* skip) {
  const auto lead = static_cast<std::uint8_t>(s[i]);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    *skip = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    // The text ends inside the sequence: E2 82 at the end gives k = 2, so both bytes become one
    // U+FFFD.
    if (i + k >= s.size()) {
      *skip = k;
      return 0;
    }
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    // Only the second byte has a narrowed range. E0 80 fails at k = 1, so E0 is skipped alone and
    // 80 is judged anew as a lead.
    const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) {
      *skip = k;
      return 0;
    }
  }
  return length;
}

std::size_t ascii_prefix(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<std::uint8_t>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

void append_valid_utf8(std::string& out, std::string_view bytes) {
  std::size_t i = ascii_prefix(bytes);
  out.append(bytes.data(), i);
  while (i < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    std::size_t skip = 0;
    const std::size_t n = sequence_length(bytes, i, &skip);
    if (n == 0) {
      out.append(kReplacement);
      i += skip;
    } else {
      out.append(bytes.data() + i, n);
      i += n;
    }
  }
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  // Only a starting size: a single bad byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  append_valid_utf8(out, bytes);
  return out;
}

}  // namespace leafwend
