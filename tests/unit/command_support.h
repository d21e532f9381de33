// Commands as the channel hands them over, on a data folder of a test's own,
// and the file and answer helpers the store tests read results with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_state.h"
#include "bridge/command_table.h"
#include "bridge/commands.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace leafwend::test {

using Bytes = std::vector<std::uint8_t>;
using Headers = std::map<std::string, std::string>;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::optional<std::string> read_file(const std::filesystem::path& file) {
  if (!std::filesystem::is_regular_file(file)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), {}};
}

// "bytes:<content>", the JSON text, or "error: <text>".
inline std::string outcome(const Answer& answer) {
  if (const auto* e = std::get_if<ErrorAnswer>(&answer)) return "error: " + e->text;
  if (const auto* j = std::get_if<JsonAnswer>(&answer)) return j->text;
  if (const auto* b = std::get_if<BytesAnswer>(&answer)) return "bytes:" + std::string(b->bytes.begin(), b->bytes.end());
  return "<other answer>";
}

inline Call json_call(std::string name, std::string json) {
  Call call;
  call.name = std::move(name);
  call.json = std::move(json);
  return call;
}

// A raw call carries bytes and headers; `raw = false` is the same call sent as JSON by mistake.
inline Call raw_call(std::string name, Headers headers, Bytes body, bool raw = true) {
  Call call;
  call.name = std::move(name);
  call.raw = raw;
  call.json = raw ? "" : "{}";
  if (raw) call.body = std::move(body);
  call.headers = std::move(headers);
  return call;
}

// The command table with the data folder in a temporary folder.
class CommandFixture : public ::testing::Test {
 protected:
  CommandFixture() : xdg_("XDG_DATA_HOME", (dir_.path() / "data").c_str()), table_(build_command_table(state_)) {}

  std::string run(const Call& call) { return outcome(table_.find(call.name)->handler(call)); }
  RunOn run_on(const std::string& name) const { return table_.find(name)->run_on; }

  TempDir dir_;
  ScopedEnv xdg_;
  AppState state_;
  CommandTable table_;
};

}  // namespace leafwend::test
