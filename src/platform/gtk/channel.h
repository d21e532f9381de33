// The host end of the command channel: calls arrive from our web-process
// extension carrying the per-start key, over the packet link it asked for
// with that key (or, until the link is up, as user messages), and answers go
// back the way the call came. Platform operations are passed on to
// platform_ops, commands to dispatch_command.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "bridge/command_table.h"
#include "platform/gtk/dispatch.h"
#include "platform/gtk/link_end.h"
#include "platform/gtk/window.h"

namespace leafwend::gtk {

class Channel {
 public:
  Channel(const CommandTable& commands, std::string key) : commands_(commands), key_(std::move(key)) {}

  // Connects to the window's web view.
  void attach(MainWindow& window);

 private:
  static gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  // `body_file`: a raw body too large for the frame, as a sealed memory file.
  void handle_call(GVariant* params, AnswerCallback done, UniqueFd body_file = UniqueFd());
  void open_link(WebKitUserMessage* message, const char* key);
  void on_link_call(GBytes* frame, UniqueFd body_file);

  const CommandTable& commands_;
  std::string key_;
  MainWindow* window_ = nullptr;
  // Shared with the answers still to come, which drop theirs once it is replaced.
  std::shared_ptr<LinkEnd> link_;
};

}  // namespace leafwend::gtk
