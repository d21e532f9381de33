/*
 * Builds paths from names alone, without looking at the disk.
 */
#include "launch/program_files.h"

namespace leafwend {

namespace {
constexpr const char* kProgramFolder = "program";
constexpr const char* kProgramName = "leafwend";
}  // namespace

std::vector<std::filesystem::path> program_candidates(const std::filesystem::path& front) {
  const auto dir = front.parent_path();
  // For /usr/bin/leafwend: /usr/bin/program/leafwend, then /usr/lib/leafwend/program/leafwend.
  return {dir / kProgramFolder / kProgramName, dir.parent_path() / "lib" / "leafwend" / kProgramFolder / kProgramName};
}

std::filesystem::path web_extension_folder(const std::filesystem::path& program) {
  // The first step up drops the file name, the second the program's folder.
  return program.parent_path().parent_path() / "webext";
}

}  // namespace leafwend
