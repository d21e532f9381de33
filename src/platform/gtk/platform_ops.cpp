/*
 * Carries out one operation for the page on the GTK window, the file dialog or the desktop's URL
 * handler. handle_platform() answers most operations before it returns; the open dialog and the
 * URL opener instead move the callback to the heap, where their completion handler calls it once
 * and deletes it. Argument helpers return a variant, and an ErrorAnswer in it is passed on before
 * the operation has any effect.
 */
#include "platform/gtk/platform_ops.h"

#include <nlohmann/json.hpp>

#include "base/identity.h"
#include "bridge/platform_args.h"

namespace leafwend::gtk {
namespace {

using nlohmann::json;

// Created when the dialog is shown and deleted by on_dialog_response(), as handle_platform() has
// long returned by then.
struct DialogJob {
  AnswerCallback done;
  bool multiple;
};

void on_dialog_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    json paths = json::array();
    for (GSList* it = files; it; it = it->next) {
      // A file name on disk can hold any bytes, and json's dump() throws on text that is not
      // UTF-8, so the name is converted first.
      char* utf8 = g_filename_display_name(static_cast<char*>(it->data));
      paths.push_back(utf8);
      g_free(utf8);
    }
    g_slist_free_full(files, g_free);
    if (job->multiple) result = paths;
    else if (!paths.empty()) result = paths[0];
  }
  job->done(JsonAnswer{result.dump()});
  // GTK does not own a native dialog the way it owns a toplevel window, so the reference from its
  // creation is dropped here.
  g_object_unref(dialog);
  delete job;
}

void on_uri_launched(GObject*, GAsyncResult* result, gpointer data) {
  // Allocated in the OpenUrl case. This handler runs once per launch, so it is the place that
  // frees it.
  auto* done = static_cast<AnswerCallback*>(data);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*done)(JsonAnswer{"null"});
  } else {
    (*done)(ErrorAnswer{error->message});
    g_error_free(error);
  }
  delete done;
}

}  // namespace

void handle_platform(PlatformOp op, const Call& call, MainWindow& main_window, AnswerCallback done) {
  const std::string& name = call.name;
  GtkWindow* window = main_window.window();
  // The cases below use the window unchecked, so a request that arrives after its destruction has
  // to stop here.
  if (!window) return done(ErrorAnswer{"the main window is gone"});
  // Both lambdas refer to locals of this call and suit cases that answer before returning. The
  // dialog and URL cases move `done` away, after which `answer` must not be used.
  auto state = [&] { return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window))); };
  auto answer = [&](const json& value) { done(JsonAnswer{value.dump()}); };

  switch (op) {
    case PlatformOp::WindowTitle:
      // A window without a title gives a null pointer, which must not reach the json string; the
      // page gets "" instead.
      return answer(gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
    case PlatformOp::WindowSetTitle: {
      const auto title = set_title_args(call);
      if (const auto* error = std::get_if<ErrorAnswer>(&title)) return done(*error);
      gtk_window_set_title(window, std::get<std::string>(title).c_str());
      return answer(nullptr);
    }
    case PlatformOp::WindowIsFullscreen:
      return answer((state() & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    case PlatformOp::WindowSetFullscreen: {
      const auto fullscreen = set_fullscreen_args(call);
      if (const auto* error = std::get_if<ErrorAnswer>(&fullscreen)) return done(*error);
      if (std::get<bool>(fullscreen)) gtk_window_fullscreen(window);
      else gtk_window_unfullscreen(window);
      return answer(nullptr);
    }
    case PlatformOp::WindowIsMaximized:
      // gboolean is an int: without the cast the page would receive 1 instead of true. The
      // comparisons with 0 on the state flags serve the same end.
      return answer(static_cast<bool>(gtk_window_is_maximized(window)));
    case PlatformOp::WindowIsMinimized:
      return answer((state() & GDK_WINDOW_STATE_ICONIFIED) != 0);
    case PlatformOp::WindowIsFocused:
      return answer(static_cast<bool>(gtk_window_is_active(window)));
    case PlatformOp::WindowInnerSize: {
      GtkAllocation allocation;
      // Measures the web view, not the window, so window decorations are left out. GTK gives the
      // size in logical pixels, before the display's scale factor.
      gtk_widget_get_allocation(GTK_WIDGET(main_window.view()), &allocation);
      return answer({{"width", allocation.width}, {"height", allocation.height}});
    }
    case PlatformOp::WindowToggleMaximize:
      if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
      else gtk_window_maximize(window);
      return answer(nullptr);
    case PlatformOp::WindowDestroy:
      answer(nullptr);
      // After the reply has left: destroying the view now would drop it.
      g_idle_add_once([](gpointer w) { static_cast<MainWindow*>(w)->destroy(); }, &main_window);
      return;
    case PlatformOp::AppVersion:
      return answer(identity::kVersion);
    case PlatformOp::AppIdentifier:
      return answer(identity::kAppId);
    case PlatformOp::DialogOpen: {
      auto extracted = open_dialog_args(call);
      if (const auto* error = std::get_if<ErrorAnswer>(&extracted)) return done(*error);
      const auto& args = std::get<OpenDialogArgs>(extracted);
      const bool multiple = args.multiple;
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
          args.title.empty() ? nullptr : args.title.c_str(), window,
          args.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
      gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
      // Start at home: GTK's default, the recent-files list, holds no folders
      // and cannot take a typed folder path.
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
      for (const auto& f : args.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
        // A new filter has a floating reference that the chooser takes over, so it is not released
        // here.
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
      }
      auto* job = new DialogJob{std::move(done), multiple};
      g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), job);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
      return;
    }
    case PlatformOp::OpenUrl: {
      const auto extracted = open_url_args(call);
      if (const auto* error = std::get_if<ErrorAnswer>(&extracted)) return done(*error);
      const std::string& url = std::get<std::string>(extracted);
      // Checked before the launch, since the desktop would pass the URL to whichever program is
      // registered for its scheme.
      if (!url_allowed(url)) return done(ErrorAnswer{not_allowed_text(name) + ": " + url});
      g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_uri_launched,
                                              new AnswerCallback(std::move(done)));
      return;
    }
    // Named one by one instead of using a default label, which lets the compiler's switch warning
    // point out an operation added later.
    case PlatformOp::NotPlatform:
    case PlatformOp::NotAllowed:
      break;
  }
  done(ErrorAnswer{not_allowed_text(name)});
}

}  // namespace leafwend::gtk
