/*
 * Keeps the page texts of one book version in a JSON document that names the path, size and
 * modified time it belongs to, beside an object of pages keyed by number. Loading and saving
 * derive the file name from those three facts and read the document through the same check, so
 * another book's document counts as absent. A load turns the object into a sorted array; a save
 * reads, changes and rewrites the whole document under the caller's lock.
 */
#include "storage/text_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "storage/os_error.h"
#include "storage/whole_file.h"

namespace leafwend {
namespace {

using Json = nlohmann::json;

std::filesystem::path texts_of(const DataFolder& data) { return std::get<std::filesystem::path>(data) / kTextsFolder; }

// The book's stored document, or null when there is none for this version:
// the key could be shared by another book, and a file may have been edited.
std::variant<Json, ErrorAnswer> read_document(const std::filesystem::path& file, std::string_view path,
                                              const FileFacts& facts) {
  auto read = read_whole_file(file);
  if (const auto* failure = std::get_if<ReadFailure>(&read)) {
    if (failure->code == ENOENT) return Json();
    return ErrorAnswer{os_error_text(failure->code)};
  }
  // With exceptions off, broken text parses to a discarded value, which is no object and so ends
  // as null below.
  auto document = Json::parse(std::get<std::string>(read), nullptr, false);
  const auto same = [&](const char* key, const Json& value) {
    const auto it = document.find(key);
    return it != document.end() && *it == value;
  };
  if (!document.is_object() || !same("path", path) || !same("size", facts.size) ||
      !same("modifiedMs", facts.modified_ms) || !document.contains("pages") || !document["pages"].is_object())
    return Json();
  return document;
}

// Accepts a key only when all of it is a decimal number from 1 to 4294967295: "12" gives 12, while
// "12a", "-1", "0" and "4294967296" give nothing, and the load leaves such entries out.
std::optional<std::uint32_t> page_number(const std::string& key) {
  std::uint32_t page = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), page);
  if (error != std::errc() || end != key.data() + key.size() || page == 0) return std::nullopt;
  return page;
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string book_key(std::string_view path, const FileFacts& facts) {
  const std::string text =
      std::string(path) + "|" + std::to_string(facts.size) + "|" + std::to_string(facts.modified_ms);
  std::uint64_t hash = 0xcbf29ce484222325u;
  // The bytes are taken as unsigned: a signed char from 0x80 up would sign-extend and flip the
  // upper bits of the hash, giving non-ASCII paths another key.
  for (const unsigned char byte : text) hash = (hash ^ byte) * 0x100000001b3u;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

std::variant<std::string, ErrorAnswer> load_page_texts(const DataFolder& data, std::string_view path,
                                                       const FileFacts& facts) {
  if (const auto* error = std::get_if<ErrorAnswer>(&data)) return *error;
  auto document = read_document(texts_of(data) / (book_key(path, facts) + ".json"), path, facts);
  if (auto* error = std::get_if<ErrorAnswer>(&document)) return std::move(*error);
  const auto& found = std::get<Json>(document);
  if (found.is_null()) return std::string("[]");
  std::vector<std::pair<std::uint32_t, const Json*>> pages;
  for (const auto& [key, text] : found["pages"].items())
    if (const auto page = page_number(key)) pages.emplace_back(*page, &text);
  // Object keys are ordered as strings, "10" before "2", so the numbers have to be sorted. The
  // pointers stay valid because `document` is unchanged until the return.
  std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json list = Json::array();
  for (const auto& [page, text] : pages) list.push_back(*text);
  return dump(list);
}

std::optional<ErrorAnswer> save_page_text(const DataFolder& data, TextStoreLock& lock, std::string_view path,
                                          const FileFacts& facts, std::uint32_t page, const Json& text) {
  if (const auto* error = std::get_if<ErrorAnswer>(&data)) return *error;
  const auto texts = texts_of(data);
  const std::string name = book_key(path, facts) + ".json";
  // Taken before the read: if two saves read the same document, the later rename would drop the
  // page the earlier one added.
  std::lock_guard hold(lock.mutex);
  if (auto failed = create_folder(texts)) return failed;
  auto read = read_document(texts / name, path, facts);
  // A document that could not be read ends the save, rather than being overwritten by one with a
  // single page.
  if (auto* error = std::get_if<ErrorAnswer>(&read)) return std::move(*error);
  auto& document = std::get<Json>(read);
  if (document.is_null())
    document = {{"path", path}, {"size", facts.size}, {"modifiedMs", facts.modified_ms}, {"pages", Json::object()}};
  document["pages"][std::to_string(page)] = text;
  const auto temp = texts / (name + ".tmp");
  auto failed = replace_file(temp, texts / name, dump(document));
  // A failed save leaves the former file, and no temporary file behind.
  if (failed) ::unlink(temp.c_str());
  return failed;
}

}  // namespace leafwend
