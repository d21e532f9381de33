// Kills a saving process many times and counts the library files that
// survived whole. Usage: bench_library_crash [kills] [folder]
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "library_crash.h"

int main(int argc, char** argv) {
  const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
  std::filesystem::path folder;
  if (argc > 2) {
    folder = argv[2];
  } else {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string, and it holds
    // the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "leafwend-crash-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::cerr << "cannot make a temporary folder\n";
      return 1;
    }
    folder = pattern;
  }
  // The process id as seed gives different runs different pauses.
  const auto tally = leafwend::test::kill_saves(folder / "data", kills, static_cast<unsigned>(::getpid()));
  std::cout << "kills: " << tally.kills << "\n"
            << "intact: " << tally.intact << "\n"
            << "kills during a save: " << tally.mid_save << "\n";
  if (!tally.first_fault.empty()) std::cout << "first fault: " << tally.first_fault << "\n";
  // Only the folder made here is removed; one given by the caller stays, with whatever the last
  // kill left in it.
  if (argc <= 2) std::filesystem::remove_all(folder);
  return tally.kills == kills && tally.intact == tally.kills ? 0 : 1;
}
