// spread_picture_save and spread_picture_load: the reopen picture of a book,
// its arguments checked before anything runs (shared with the fuzz tests).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "bridge/command_args.h"
#include "bridge/command_table.h"

namespace leafwend {

// Both have passed their rules: the cover key rule and the spread tag rule.
struct SpreadPictureKey {
  std::string key;
  std::string spread;
};

// Headers x-cover-key and x-spread; the raw body a JPEG of at most
// kSpreadPictureMaxBytes.
struct SpreadPictureSaveArgs {
  SpreadPictureKey id;
  std::span<const std::uint8_t> jpeg;
};

Extracted<SpreadPictureKey> spread_picture_load_args(const Call& call);
Extracted<SpreadPictureSaveArgs> spread_picture_save_args(const Call& call);

void add_spread_picture_commands(CommandTable& table);

}  // namespace leafwend
