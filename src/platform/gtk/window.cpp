/*
 * Builds the top-level window around a WebKit view and ties their signals to the object. Closing
 * is agreed with the page: on_delete() asks it if it listens for the close event, and without a
 * page that handles the request the window is destroyed. on_destroy() then nulls window_ and
 * view_, which emit_event(), present_window() and destroy() test before acting. What the page has
 * registered is forgotten on each new load and when its web process ends.
 */
#include "platform/gtk/window.h"

#include <gdk/gdkx.h>

#include <string>

#include "assets/page_files.h"
#include "base/identity.h"
#include "platform/gtk/page_scheme.h"
#include "platform/gtk/start_log.h"

namespace leafwend::gtk {
namespace {

constexpr int kDefaultWidth = 1440, kDefaultHeight = 920;
constexpr int kMinWidth = 820, kMinHeight = 560;
// A page that took this long over a close request is not answering: the next
// request closes the window regardless.
constexpr gint64 kCloseGraceUs = 5 * G_USEC_PER_SEC;
// At most this many reloads after web-process crashes per minute.
constexpr int kMaxReloads = 3;
constexpr gint64 kReloadWindowUs = 60 * G_USEC_PER_SEC;

// The window icon is the page's own brand icon, so it exists wherever the
// executable does.
GdkPixbuf* brand_icon() {
  const auto table = builtin_page_files();
  const PageFileEntry* entry = find_page_file(table, "brand/brand-icon.svg");
  // The path is compared again, so that an entry the lookup returns under another name is not
  // taken for the icon.
  if (!entry || std::string_view(entry->path) != "brand/brand-icon.svg") return nullptr;
  auto svg = decompress_page_file(*entry);
  if (!svg) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_set_size(loader, 128, 128);
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, svg->data(), svg->size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixbuf belongs to the loader and would go with it below; this reference is the one the
    // caller releases.
    if (icon) g_object_ref(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icon;
}

}  // namespace

MainWindow::MainWindow(GtkApplication* app, WebKitWebContext* context, bool automation) {
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window_, identity::kProductName);
  gtk_window_set_default_size(window_, kDefaultWidth, kDefaultHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = brand_icon()) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }

  // Both properties can be set only at construction, hence g_object_new() and no setters
  // afterwards.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                       automation, nullptr));
  // GdkRGBA takes channels from 0 to 1: 240 / 255 is about 0.941. This colour fills the view until
  // the page paints its own background.
  const GdkRGBA background{255 / 255.0, 240 / 255.0, 227 / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &background);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  drop_ = std::make_unique<FileDrop>(GTK_WIDGET(view_), *this);

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // window.close() from the page or the end of an automation session.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);

  start_log("view-made");
  // Asked for before the window is shown, so that it can appear maximized from the start; the
  // default size above is then what it returns to when unmaximized.
  gtk_window_maximize(window_);
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void MainWindow::load_page() {
  const std::string uri = std::string(kPageUri) + (start_log_enabled() ? "?start-log" : "");
  webkit_web_view_load_uri(view_, uri.c_str());
}

void MainWindow::emit_event(const std::string& name, const std::string& payload_json) {
  if (!view_) return;
  auto* message = webkit_user_message_new("event", g_variant_new("(ss)", name.c_str(), payload_json.c_str()));
  // A new user message has a floating reference that the send takes over, so it is not released
  // here. Without a callback, no reply is waited for.
  webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
}

void MainWindow::present_window() {
  if (!window_) return;
  gtk_window_deiconify(window_);
  // A real X server time lets the window manager's focus-stealing prevention
  // accept the request; "current time" alone may be ignored.
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // On Wayland, or before the window has a GdkWindow, the time stays GDK_CURRENT_TIME, as the X11
  // call is valid for X11 windows alone.
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
  gtk_window_present_with_time(window_, time);
}

// Keeps a set, not a count: after two calls with `on`, a single one without it ends the listening.
// on_delete() looks here to learn whether the page wants to be asked.
void MainWindow::set_listening(const std::string& event, bool on) {
  if (on) listened_.insert(event);
  else listened_.erase(event);
}

void MainWindow::destroy() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

// FALSE lets GTK destroy the window, TRUE keeps it. With a listening page, a first request at 100
// s is sent to it and the window stays; another at 103 s is swallowed without a second message;
// one at 106 s is past the 5 s grace and closes the window. A close_requested_at_ of 0 means that
// no request is pending.
gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (!self->listened_.count(kCloseRequested)) return FALSE;
  const gint64 now = g_get_monotonic_time();
  if (self->close_requested_at_ && now - self->close_requested_at_ > kCloseGraceUs) return FALSE;
  if (!self->close_requested_at_) {
    self->close_requested_at_ = now;
    auto* message = webkit_user_message_new("event", g_variant_new("(ss)", kCloseRequested, "null"));
    webkit_web_view_send_message_to_page(self->view_, message, nullptr, on_close_reply, self);
  }
  return TRUE;  // the page finishes its work and destroys the window
}

void MainWindow::on_close_reply(GObject* view, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  gboolean handled = FALSE;
  // A null reply means that the message failed, for example because the web process went away. It
  // counts as not handled, so the window closes. A reply that does come must carry a boolean, true
  // if the page takes over the closing.
  if (reply) {
    handled = g_variant_get_boolean(webkit_user_message_get_parameters(reply));
    g_object_unref(reply);
  }
  if (!handled) self->destroy();
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // The drop handler was built on the view, so it goes first, before the pointers to the dying
  // widgets are dropped.
  self->drop_.reset();
  self->window_ = nullptr;
  self->view_ = nullptr;
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // The listeners belonged to the page being replaced. Kept, they would make on_delete() wait for
  // an answer from a page that never asked for the event.
  if (event == WEBKIT_LOAD_STARTED) {
    self->listened_.clear();
    self->close_requested_at_ = 0;
  }
  if (event == WEBKIT_LOAD_COMMITTED) start_log("load-committed");
  if (event == WEBKIT_LOAD_FINISHED) start_log("load-finished");
}

// The window shows our page only: links and scripts cannot navigate it away,
// and nothing opens new windows.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !g_str_has_prefix(uri, kPageOrigin)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// A crashed page leaves an empty window: load it again, unless it keeps
// crashing, which would only spin.
gboolean MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                               gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->listened_.clear();  // nobody is left to answer a close request
  self->close_requested_at_ = 0;
  // This end was requested through WebKit's API and is no crash, so nothing is reloaded.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return FALSE;
  const gint64 now = g_get_monotonic_time();
  // The minute starts at the first crash counted in it and does not slide. If that is at 100 s,
  // crashes at 100, 110 and 120 s reload the page, one at 130 s finds reloads_ at 3 and leaves the
  // window empty, and one at 161 s starts a new minute and reloads again.
  if (now - self->reloads_since_ > kReloadWindowUs) {
    self->reloads_since_ = now;
    self->reloads_ = 0;
  }
  if (self->reloads_++ < kMaxReloads) self->load_page();
  return FALSE;
}

}  // namespace leafwend::gtk
