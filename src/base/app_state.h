// The host's shared state: created before the application starts, reached by
// the commands through the application, each piece behind its own lock.
#pragma once

#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "base/work_hold.h"

namespace leafwend {

// Paths handed to the program, waiting for the page to take them.
class PendingFiles {
 public:
  void append(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    paths_.insert(paths_.end(), paths.begin(), paths.end());
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(paths_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

// Held while the library document is written; guards no data of its own.
struct LibraryLock {
  std::mutex mutex;
};

// Held while a book's recognised text is read, changed and written back.
struct TextStoreLock {
  std::mutex mutex;
};

struct AppState {
  PendingFiles pending_files;
  LibraryLock library_lock;
  TextStoreLock text_lock;
  // Recognition waits on it while the reader is busy.
  WorkHold recognition_hold;
};

}  // namespace leafwend
