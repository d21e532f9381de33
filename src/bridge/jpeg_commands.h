// jpeg_decode: a JPEG picture of a page decoded to the least size it is drawn
// at, its arguments checked before anything runs.
#pragma once

#include <cstdint>
#include <span>

#include "bridge/command_args.h"
#include "bridge/command_table.h"
#include "bridge/picture_answer.h"
#include "imaging/jpeg_decode.h"

namespace leafwend {

// The raw body a JPEG of at most kJpegMaxBytes; headers x-jpeg-width and
// x-jpeg-height the least size wanted, 1 to 65535 each (a JPEG's own limit).
struct JpegDecodeArgs {
  std::span<const std::uint8_t> jpeg;
  JpegSize least;
};

Extracted<JpegDecodeArgs> jpeg_decode_args(const Call& call);

// The answer is a picture answer (bridge/picture_answer.h) of 1 channel (grey) or 3 (RGB).
void add_jpeg_commands(CommandTable& table);

}  // namespace leafwend
