// Kills a process that saves the library without pause at random moments and
// checks what each kill left on disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace leafwend::test {

// The documents the saving process cycles through: valid JSON texts of very
// different sizes, so kills land in short and long writes alike.
std::vector<std::string> crash_texts();

struct CrashTally {
  int kills = 0;
  int intact = 0;     // library.json absent or exactly one of the texts
  int mid_save = 0;   // kills that left library.json.tmp behind: a save was under way
  std::string first_fault;  // what the first damaged library.json held, described
};

// Forks `kills` times a child that runs save_library on `folder` in a loop
// and SIGKILLs it after a random pause of up to `max_pause_us`.
CrashTally kill_saves(const std::filesystem::path& folder, int kills, unsigned seed, int max_pause_us = 20000);

}  // namespace leafwend::test
