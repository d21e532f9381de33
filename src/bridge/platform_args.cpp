/*
 * Reads the arguments of the platform operations for titles, fullscreen, file dialogs and links.
 * The call is parsed leniently, then single values are taken by type, and the first one that fails
 * becomes the answer. For dialogs, file extensions are also turned into glob patterns.
 */
#include "bridge/platform_args.h"

#include "bridge/args.h"

namespace leafwend {
namespace {

// The glob pattern matching names ending in ".{extension}", letter case aside.
std::string extension_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      const char l = lower ? c : static_cast<char>(c - 'A' + 'a');
      // Letters become a pair in brackets and other characters stay as they are: pdf gives
      // *.[pP][dD][fF], and 7z gives *.7[zZ]. Only ASCII letters are paired.
      pattern += {'[', l, static_cast<char>(l - 'a' + 'A'), ']'};
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Entries that are not objects, and extensions that are not strings, are
// passed over as before; a name of the wrong type is an error.
Extracted<std::vector<FileFilter>> filters_of(const Args& args, const std::string& op) {
  std::vector<FileFilter> filters;
  const auto& list = args.raw("filters");
  // Filters that are missing or not a list mean an unfiltered dialog, not an error.
  if (!list.is_array()) return filters;
  for (const auto& entry : list) {
    if (!entry.is_object()) continue;
    FileFilter filter;
    // An entry without a name is kept with an empty one.
    if (const auto name = entry.find("name"); name != entry.end()) {
      if (!name->is_string())
        return ErrorAnswer{"invalid args `filters` for command `" + op + "`: expected a string name"};
      filter.name = name->get<std::string>();
    }
    if (const auto extensions = entry.find("extensions"); extensions != entry.end() && extensions->is_array())
      for (const auto& extension : *extensions)
        if (extension.is_string()) filter.patterns.push_back(extension_pattern(extension.get<std::string>()));
    // Added even when no extension was usable, so a filter may reach the dialog with no patterns.
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

Extracted<std::string> set_title_args(const Call& call) { return Args::parse_lenient(call).text("title"); }

Extracted<bool> set_fullscreen_args(const Call& call) { return Args::parse_lenient(call).flag("fullscreen"); }

Extracted<OpenDialogArgs> open_dialog_args(const Call& call) {
  const Args args = Args::parse_lenient(call);
  OpenDialogArgs dialog;
  auto directory = args.flag_or("directory", false);
  if (auto* error = std::get_if<ErrorAnswer>(&directory)) return std::move(*error);
  auto multiple = args.flag_or("multiple", false);
  if (auto* error = std::get_if<ErrorAnswer>(&multiple)) return std::move(*error);
  auto title = args.text_or("title", "");
  if (auto* error = std::get_if<ErrorAnswer>(&title)) return std::move(*error);
  // Uses the name from the call for its error text, as the operation's name is not fixed here.
  auto filters = filters_of(args, call.name);
  if (auto* error = std::get_if<ErrorAnswer>(&filters)) return std::move(*error);
  dialog.directory = std::get<bool>(directory);
  // Choosing a directory rules out multiple choice: with both flags true, multiple becomes false.
  // Its type was still checked above, so a malformed flag is an error either way.
  dialog.multiple = !dialog.directory && std::get<bool>(multiple);
  dialog.title = std::move(std::get<std::string>(title));
  dialog.filters = std::move(std::get<std::vector<FileFilter>>(filters));
  return dialog;
}

Extracted<std::string> open_url_args(const Call& call) { return Args::parse_lenient(call).text_or("url", ""); }

}  // namespace leafwend
