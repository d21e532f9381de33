/*
 * Translates GTK's drag signals on the web view into page events. Paths arrive separately through
 * on_data and are kept until the drop or a real leave. A leave is held back by a timer, since a
 * drop may follow and still needs the paths; motion or a drop cancels it. inside_ separates the
 * first motion from later ones.
 */
#include "platform/gtk/file_drop.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace leafwend::gtk {
namespace {

using nlohmann::json;

json position(int x, int y) { return {{"x", x}, {"y", y}}; }

// Local files only; names that are not valid UTF-8 are shown with U+FFFD.
std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  char** uris = gtk_selection_data_get_uris(data);
  for (char** uri = uris; uri && *uri; ++uri) {
    char* file = g_filename_from_uri(*uri, nullptr, nullptr);
    if (!file) continue;
    char* text = g_filename_display_name(file);
    paths.emplace_back(text);
    g_free(text);
    g_free(file);
  }
  // Accepts null too, so a selection without URIs simply gives an empty list.
  g_strfreev(uris);
  return paths;
}

// GTK ends every drop with a leave just before the drop itself; a leave that
// is not followed by a drop within this time is a real one.
constexpr guint kLeaveSettleMs = 60;

}  // namespace

FileDrop::FileDrop(GtkWidget* view, Shell& shell) : shell_(shell) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
}

FileDrop::~FileDrop() {
  // The timer's callback points to this object and must not fire after it is gone.
  if (leave_timer_) g_source_remove(leave_timer_);
}

gboolean FileDrop::on_motion(GtkWidget*, GdkDragContext*, int x, int y, guint, gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  // The pointer came back before the leave settled. With a leave at 0 ms and motion at 30 ms,
  // inside_ is still true, and the page gets "drag-over", not a second "drag-enter".
  if (self->leave_timer_) {
    g_source_remove(self->leave_timer_);
    self->leave_timer_ = 0;
  }
  if (!self->inside_) {
    self->inside_ = true;
    // The paths may still be empty here, as on_data may not have run yet.
    self->shell_.emit_event("drag-enter", json{{"paths", self->paths_}, {"position", position(x, y)}}.dump());
  } else {
    self->shell_.emit_event("drag-over", json{{"position", position(x, y)}}.dump());
  }
  return FALSE;  // WebKit goes on: it asks for the data and answers the drag
}

void FileDrop::on_data(GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* selection, guint, guint,
                       gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  auto paths = paths_of(selection);
  // Data without local files must not wipe paths that were already collected.
  if (!paths.empty()) self->paths_ = std::move(paths);
}

void FileDrop::on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  // Ignores a leave with no enter before it, and keeps a timer that is already running.
  if (!self->inside_ || self->leave_timer_) return;
  self->leave_timer_ = g_timeout_add(kLeaveSettleMs, on_leave_settled, self);
}

gboolean FileDrop::on_leave_settled(gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id is cleared to keep others from removing
  // it again.
  self->leave_timer_ = 0;
  self->inside_ = false;
  self->paths_.clear();
  self->shell_.emit_event("drag-leave", "null");
  return G_SOURCE_REMOVE;
}

gboolean FileDrop::on_drop(GtkWidget* view, GdkDragContext* context, int x, int y, guint time, gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  // Without this, the leave that came just before would settle after the drop and send a false
  // "drag-leave".
  if (self->leave_timer_) {
    g_source_remove(self->leave_timer_);
    self->leave_timer_ = 0;
  }
  self->inside_ = false;
  // Empties the member at once, so the next drag does not begin with these paths.
  const auto paths = std::exchange(self->paths_, {});
  // Reports success only if there were paths; FALSE tells the source not to delete its data.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  g_signal_stop_emission_by_name(view, "drag-drop");
  self->shell_.emit_event("drag-drop", json{{"paths", paths}, {"position", position(x, y)}}.dump());
  return TRUE;
}

}  // namespace leafwend::gtk
