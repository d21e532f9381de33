// The one main window: a GTK window holding the web view of our page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <set>
#include <string>

#include "platform/gtk/file_drop.h"
#include "base/shell.h"

namespace leafwend::gtk {

class MainWindow : public Shell {
 public:
  MainWindow(GtkApplication* app, WebKitWebContext* context, bool automation);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  bool alive() const { return window_ != nullptr; }

  void load_page();
  void emit_event(const std::string& name, const std::string& payload_json) override;
  void present_window() override;
  // The page told us it listens (or stopped listening) to an event.
  void set_listening(const std::string& event, bool on);
  void destroy();

  static constexpr const char* kCloseRequested = "close-requested";

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_close_reply(GObject* view, GAsyncResult* result, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::set<std::string> listened_;
  gint64 close_requested_at_ = 0;  // monotonic µs of a close the page is handling
  std::unique_ptr<FileDrop> drop_;
  gint64 reloads_since_ = 0;  // start of the current minute of crash reloads
  int reloads_ = 0;
};

}  // namespace leafwend::gtk
