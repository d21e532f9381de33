#include "launch/program_files.h"

namespace leafwend {

namespace {
constexpr const char* kProgramFolder = "program";
constexpr const char* kProgramName = "leafwend";
}  // namespace

std::vector<std::filesystem::path> program_candidates(const std::filesystem::path& front) {
  const auto dir = front.parent_path();
  return {dir / kProgramFolder / kProgramName, dir.parent_path() / "lib" / "leafwend" / kProgramFolder / kProgramName};
}

std::vector<std::filesystem::path> web_extension_candidates(const std::filesystem::path& program) {
  const auto dir = program.parent_path();
  // The program's own folder's sibling, then the older places beside a lone executable.
  return {dir.parent_path() / "webext", dir / "webext", dir.parent_path() / "lib" / "leafwend" / "webext"};
}

}  // namespace leafwend
