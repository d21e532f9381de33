/*
 * Measures whether saving the library survives sudden death. For each round kill_saves forks a
 * child that saves the prepared texts in a loop, kills it after a random pause and compares the
 * stored file with those texts. The folder is not emptied between rounds, so a later child starts
 * from what the previous kill left. The child inherits the texts through fork, and parent and
 * child share only the folder on disk.
 */
#include "library_crash.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "base/app_state.h"
#include "storage/library_store.h"

namespace leafwend::test {
namespace {

// The texts come made from the parent: building them here would spend the
// pause before the first save starts.
[[noreturn]] void save_forever(const std::filesystem::path& folder, const std::vector<std::string>& texts) {
  // Dies with the parent, so an aborted run leaves no saver behind.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  LibraryLock lock;
  for (std::size_t i = 0;; ++i) {
    // A true result is a failed save. _exit ends the child without running the exit handlers or
    // flushing the output buffers it inherited from the parent.
    if (save_library(folder, lock, texts[i % texts.size()])) ::_exit(2);
  }
}

std::string describe(const std::string& content) {
  std::ostringstream out;
  out << content.size() << " bytes, starting " << content.substr(0, 40);
  return out.str();
}

}  // namespace

std::vector<std::string> crash_texts() {
  std::vector<std::string> texts;
  const std::size_t sizes[] = {2, 700, 20000, 150000, 900000};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const char fill = static_cast<char>('a' + i);
    texts.push_back("{\"version\":1,\"save\":" + std::to_string(i) + ",\"fill\":\"" + std::string(sizes[i], fill) +
                    "\"}");
  }
  texts.push_back("[]");
  return texts;
}

CrashTally kill_saves(const std::filesystem::path& folder, int kills, unsigned seed, int max_pause_us) {
  const auto texts = crash_texts();
  const auto stored = folder / kLibraryFile;
  const auto temp = folder / kLibraryTempFile;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause(0, max_pause_us);
  CrashTally tally;
  for (int round = 0; round < kills; ++round) {
    const pid_t child = ::fork();
    if (child < 0) break;
    // Never returns, so the child cannot fall through into the parent's loop.
    if (child == 0) save_forever(folder, texts);
    ::usleep(static_cast<useconds_t>(pause(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only a kill counts; a saver that stopped by itself is a fault.
    if (!WIFSIGNALED(status)) {
      if (tally.first_fault.empty()) tally.first_fault = "the saver stopped by itself";
      continue;
    }
    ++tally.kills;
    if (std::filesystem::exists(temp)) ++tally.mid_save;
    // No file yet means the kill came before any save was finished, so nothing was damaged.
    if (!std::filesystem::exists(stored)) {
      ++tally.intact;
      continue;
    }
    std::ifstream in(stored, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    // Only an exact match with one text counts; a shortened or mixed file equals none of them.
    if (std::find(texts.begin(), texts.end(), content) != texts.end()) {
      ++tally.intact;
    } else if (tally.first_fault.empty()) {
      tally.first_fault = describe(content);
    }
  }
  return tally;
}

}  // namespace leafwend::test
