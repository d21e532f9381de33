// Files dragged onto the window reach the page as events: "drag-enter" and
// "drag-over" with the pointer position, "drag-drop" with the dropped paths,
// "drag-leave". WebKit itself never handles the drop (it would navigate).
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/shell.h"

namespace leafwend::gtk {

class FileDrop {
 public:
  FileDrop(GtkWidget* view, Shell& shell);
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;
  ~FileDrop();

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, int x, int y, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, int x, int y, GtkSelectionData*, guint info, guint time,
                      gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, int x, int y, guint time, gpointer self);
  static gboolean on_leave_settled(gpointer self);

  Shell& shell_;
  std::vector<std::string> paths_;  // from the drag's data, kept for the drop
  bool inside_ = false;
  guint leave_timer_ = 0;
};

}  // namespace leafwend::gtk
