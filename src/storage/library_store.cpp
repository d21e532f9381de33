#include "storage/library_store.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>

#include <nlohmann/json.hpp>

#include "storage/os_error.h"
#include "storage/whole_file.h"

namespace leafwend {
namespace {

using Json = nlohmann::json;

// Reads the text without building it, keeping only the first fault.
struct CheckOnly : nlohmann::json_sax<Json> {
  std::optional<std::string> fault;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    fault = error.what();
    return false;
  }
};

bool valid_utf8(const std::string& text) {
  try {
    // The serialiser's strict mode refuses any ill-formed sequence.
    (void)Json(text).dump(-1, ' ', false, Json::error_handler_t::strict);
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

// Steps 3 to 9 of a save, run while the lock is held.
std::optional<ErrorAnswer> replace_document(const DataFolder& data, std::string_view json) {
  if (const auto* error = std::get_if<ErrorAnswer>(&data)) return *error;
  const auto& folder = std::get<std::filesystem::path>(data);
  if (auto failed = create_folder(folder)) return failed;

  if (auto failed = replace_file(folder / kLibraryTempFile, folder / kLibraryFile, json)) return failed;
  // The rename reaches the disk only with the folder; the save is answered as
  // durable, so sync it before answering.
  return sync_folder(folder);
}

}  // namespace

std::optional<std::string> json_text_fault(std::string_view text) {
  // The reader skips a leading byte-order mark, but it is no JSON white space
  // and the page's JSON.parse refuses it.
  if (text.starts_with("\xEF\xBB\xBF"))
    return "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
           "unexpected byte-order mark; expected '[', '{', or a literal";
  CheckOnly check;
  Json::sax_parse(text, &check);
  if (check.fault) return check.fault;
  // The reader also stops at a NUL byte as if the text ended there, so one
  // after a whole value would pass and be stored with whatever follows it.
  // Inside a string the reader refuses it itself; so this NUL lies after the value.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    const auto line_start = text.find_last_of('\n', nul);
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
    const auto column = line_start == std::string_view::npos ? nul + 1 : nul - line_start;
    return "[json.exception.parse_error.101] parse error at line " + std::to_string(line) + ", column " +
           std::to_string(column) + ": syntax error while parsing value - unexpected NUL byte; expected end of input";
  }
  return std::nullopt;
}

std::variant<std::optional<std::string>, ErrorAnswer> load_library(const DataFolder& data) {
  if (const auto* error = std::get_if<ErrorAnswer>(&data)) return *error;
  auto read = read_whole_file(std::get<std::filesystem::path>(data) / kLibraryFile);
  if (const auto* failure = std::get_if<ReadFailure>(&read)) {
    // No file, or no data folder at all: nothing stored yet.
    if (failure->code == ENOENT) return std::optional<std::string>{};
    return ErrorAnswer{os_error_text(failure->code)};
  }
  auto& text = std::get<std::string>(read);
  if (!valid_utf8(text)) return ErrorAnswer{"stream did not contain valid UTF-8"};
  return std::optional<std::string>{std::move(text)};
}

std::optional<ErrorAnswer> save_library(const DataFolder& data, LibraryLock& lock, std::string_view json) {
  // Checked before the lock, so a broken text never holds up other saves.
  if (auto fault = json_text_fault(json)) return ErrorAnswer{std::move(*fault)};
  std::lock_guard hold(lock.mutex);
  try {
    return replace_document(data, json);
  } catch (const std::exception& e) {
    // The lock guards no data and the next save starts from an emptied
    // temporary file, so a failure here leaves nothing for later saves to
    // distrust: answer it and release the lock as on any other failure.
    return ErrorAnswer{e.what()};
  }
}

}  // namespace leafwend
