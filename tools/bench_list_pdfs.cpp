// Times list_pdfs against `find DIR -maxdepth 5 -name '*.pdf'` over one
// generated tree, warm cache, interleaved runs, medians.
//
//   bench_list_pdfs [--entries N] [--reps N]

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/pdf_scan.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Levels 0-4 are what both walks read; levels 5 and 6 hang below them so the
// depth limit has something to cut. Both sides must find the same files, so
// fewer than 2000 PDFs lie within reach and no name starts with a dot.
struct TreeShape {
  int branching = 5;          // folders per folder on levels 0-3
  int deep_files = 4;         // files in each level-5 and level-6 folder
  int shallow_pdf_every = 30; // one PDF in this many files on levels 0-4
};

struct Generated {
  long entries = 0;
  long pdfs = 0;
  long reachable_pdfs = 0;
};

void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  ::close(fd);
}

void make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("cannot create " + path);
}

Generated generate(const std::string& root, long entries, const TreeShape& shape) {
  // Shallow folders (levels 1-4), then one level-5 and one level-6 folder
  // below each level-4 folder.
  std::vector<std::pair<std::string, int>> shallow{{root, 0}};
  for (std::size_t i = 0; i < shallow.size(); ++i) {
    const auto [path, level] = shallow[i];
    if (level == 4) continue;
    for (int b = 0; b < shape.branching; ++b) shallow.emplace_back(path + "/dir" + std::to_string(b), level + 1);
  }
  Generated g;
  std::vector<std::string> deep;
  for (const auto& [path, level] : shallow) {
    if (path != root) make_folder(path), ++g.entries;
    if (level == 4) {
      deep.push_back(path + "/deeper");
      deep.push_back(path + "/deeper/deepest");
    }
  }
  for (const auto& path : deep) make_folder(path), ++g.entries;

  long serial = 0;
  auto file = [&](const std::string& folder, bool pdf, bool reachable) {
    char name[40];
    const char* ext = pdf ? "pdf" : (serial % 3 ? "jpg" : "txt");
    std::snprintf(name, sizeof name, "/scan-%06ld.%s", serial++, ext);
    touch(folder + name);
    ++g.entries;
    if (pdf) ++g.pdfs, g.reachable_pdfs += reachable;
  };
  for (const auto& path : deep)
    for (int i = 0; i < shape.deep_files; ++i) file(path, i % 2 == 0, false);
  const long left = entries - g.entries;
  if (left < 0) throw std::runtime_error("too few entries for the tree's folders");
  for (long i = 0; i < left; ++i) file(shallow[i % shallow.size()].first, i % shape.shallow_pdf_every == 0, true);
  return g;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs find with its output thrown away, as the time a user would see.
double time_find(const std::string& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string d = dir;
  char* argv[] = {const_cast<char*>("find"), d.data(), const_cast<char*>("-maxdepth"), const_cast<char*>("5"),
                  const_cast<char*>("-name"), const_cast<char*>("*.pdf"), nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0) throw std::runtime_error("cannot run find");
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double ms = ms_since(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("find failed");
  return ms;
}

std::vector<std::string> find_output(const std::string& dir) {
  const std::string command = "find '" + dir + "' -maxdepth 5 -name '*.pdf'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run find");
  std::vector<std::string> lines;
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t n;
  while ((n = ::getline(&line, &capacity, pipe)) > 0) lines.emplace_back(line, n - (line[n - 1] == '\n'));
  std::free(line);
  ::pclose(pipe);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> scan(const std::string& dir) {
  auto result = leafwend::list_pdfs(dir);
  if (auto* error = std::get_if<leafwend::ErrorAnswer>(&result)) throw std::runtime_error(error->text);
  return std::get<std::vector<std::string>>(std::move(result));
}

// The whole of the command: the scan and the JSON answer.
double time_command(const std::string& dir, std::size_t* answer_bytes) {
  const auto start = Clock::now();
  const auto json = nlohmann::json(scan(dir)).dump();
  const double ms = ms_since(start);
  *answer_bytes = json.size();
  return ms;
}

double time_scan(const std::string& dir) {
  const auto start = Clock::now();
  const auto paths = scan(dir);
  const double ms = ms_since(start);
  if (paths.empty()) throw std::runtime_error("nothing found");
  return ms;
}

int run(long entries, int reps) {
  std::string pattern = (fs::temp_directory_path() / "leafwend-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  const std::string dir = pattern;
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } cleanup{dir};

  const auto g = generate(dir, entries, TreeShape{});
  std::printf("tree: %s, %ld entries, %ld PDFs, %ld within depth\n", dir.c_str(), g.entries, g.pdfs,
              g.reachable_pdfs);

  const auto ours = scan(dir);
  const auto theirs = find_output(dir);
  if (ours != theirs) {
    std::fprintf(stderr, "results differ: list_pdfs %zu paths, find %zu paths\n", ours.size(), theirs.size());
    return 1;
  }
  std::printf("both found %zu paths\n", ours.size());

  // Warm the cache and the code paths, then interleave so both see the same noise.
  time_find(dir);
  time_scan(dir);
  std::vector<double> find_ms, scan_ms, command_ms;
  std::size_t answer_bytes = 0;
  for (int i = 0; i < reps; ++i) {
    find_ms.push_back(time_find(dir));
    scan_ms.push_back(time_scan(dir));
    command_ms.push_back(time_command(dir, &answer_bytes));
  }
  const double f = median(find_ms), s = median(scan_ms), c = median(command_ms);
  std::printf("median of %d runs\n", reps);
  std::printf("  find -maxdepth 5 -name '*.pdf'  %8.2f ms\n", f);
  std::printf("  list_pdfs                       %8.2f ms  (%.2fx find)\n", s, s / f);
  std::printf("  list_pdfs + JSON answer         %8.2f ms  (%.2fx find, %zu bytes)\n", c, c / f, answer_bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  long entries = 50000;
  int reps = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--entries") == 0) entries = std::atol(argv[i + 1]);
    else if (std::strcmp(argv[i], "--reps") == 0) reps = std::atoi(argv[i + 1]);
  }
  try {
    return run(entries, std::max(reps, 1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_list_pdfs: %s\n", e.what());
    return 1;
  }
}
