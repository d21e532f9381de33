// Where the program's parts lie, relative to the executable that was started:
// beside it in the build tree, under ../lib/leafwend once installed.
#pragma once

#include <filesystem>
#include <vector>

namespace leafwend {

// The program proper, for the front executable at `front`, in the order to try.
std::vector<std::filesystem::path> program_candidates(const std::filesystem::path& front);

// The folder of the web extension, for the program proper at `program`: webext/ beside the program's folder.
std::filesystem::path web_extension_folder(const std::filesystem::path& program);

}  // namespace leafwend
