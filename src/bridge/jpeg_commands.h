// jpeg_decode: a JPEG picture of a page decoded to the least size it is drawn
// at, its arguments checked before anything runs.
#pragma once

#include <cstdint>
#include <span>

#include "bridge/command_args.h"
#include "bridge/command_table.h"
#include "imaging/jpeg_decode.h"

namespace leafwend {

// The raw body a JPEG of at most kJpegMaxBytes; headers x-jpeg-width and
// x-jpeg-height the least size wanted, 1 to 65535 each (a JPEG's own limit).
struct JpegDecodeArgs {
  std::span<const std::uint8_t> jpeg;
  JpegSize least;
};

Extracted<JpegDecodeArgs> jpeg_decode_args(const Call& call);

// The answer is a range of a memory file: the picture's width, height and
// channels (1 grey, 3 RGB), 32-bit little-endian each, then its rows.
inline constexpr std::size_t kPictureHeadBytes = 12;

void add_jpeg_commands(CommandTable& table);

}  // namespace leafwend
