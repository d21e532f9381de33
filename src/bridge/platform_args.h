// Arguments of the platform operations that take any, typed and checked like
// the commands': a value of the wrong type is an argument error, never a
// thrown exception inside a toolkit callback.
#pragma once

#include <string>
#include <vector>

#include "bridge/call.h"
#include "bridge/command_args.h"

namespace leafwend {

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.[pP][dD][fF]": extensions matched in any letter case
};

struct OpenDialogArgs {
  bool directory = false;
  bool multiple = false;  // never with `directory`
  std::string title;
  std::vector<FileFilter> filters;
};

Extracted<std::string> set_title_args(const Call& call);
Extracted<bool> set_fullscreen_args(const Call& call);
Extracted<OpenDialogArgs> open_dialog_args(const Call& call);
// The URL as given; whether it may be opened is url_allowed's to say.
Extracted<std::string> open_url_args(const Call& call);

}  // namespace leafwend
