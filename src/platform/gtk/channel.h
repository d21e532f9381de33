// The host end of the command channel: calls arrive as user messages from our
// web-process extension, carrying the per-start key; answers go back as
// replies. Platform operations are passed on to platform_ops, commands to
// dispatch_command.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "bridge/command_table.h"
#include "platform/gtk/window.h"

namespace leafwend::gtk {

class Channel {
 public:
  Channel(const CommandTable& commands, std::string key) : commands_(commands), key_(std::move(key)) {}

  // Connects to the window's web view.
  void attach(MainWindow& window);

 private:
  static gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  void handle_call(WebKitUserMessage* message);

  const CommandTable& commands_;
  std::string key_;
  MainWindow* window_ = nullptr;
};

}  // namespace leafwend::gtk
