// trim_load and trim_save: a book's stored trim boxes (storage/trim_store.*).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "bridge/call.h"
#include "bridge/command_args.h"
#include "bridge/command_table.h"

namespace leafwend {

struct TrimSaveArgs {
  std::string path;
  nlohmann::json boxes;
};

Extracted<PathArgs> trim_load_args(const Call& call);
// Path first, then the boxes, which must pass trim_boxes_valid.
Extracted<TrimSaveArgs> trim_save_args(const Call& call);

void add_trim_commands(CommandTable& table);

}  // namespace leafwend
