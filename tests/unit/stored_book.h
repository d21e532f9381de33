// One data folder and one book in it, for the stores that keep a file per book.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "base/answer.h"
#include "storage/data_folder.h"
#include "storage/file_access.h"
#include "temp_dir.h"

namespace leafwend::test {

class StoredBook : public ::testing::Test {
 protected:
  StoredBook(const std::string& name, const std::string& content)
      : data_(dir_.path() / "data"), book_(dir_.file(name, content)) {}

  FileFacts facts() const { return std::get<FileFacts>(file_info(book_)); }

  // The loaded text, or "error: <text>".
  static std::string text_or_error(const std::variant<std::string, ErrorAnswer>& loaded) {
    if (const auto* e = std::get_if<ErrorAnswer>(&loaded)) return "error: " + e->text;
    return std::get<std::string>(loaded);
  }
  static std::string saved_or_error(const std::optional<ErrorAnswer>& failed) {
    return failed ? "error: " + failed->text : "saved";
  }

  TempDir dir_;
  DataFolder data_;
  std::string book_;
};

}  // namespace leafwend::test
