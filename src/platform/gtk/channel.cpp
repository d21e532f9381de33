#include "platform/gtk/channel.h"

#include <gio/gunixfdlist.h>

#include <nlohmann/json.hpp>

#include "bridge/key.h"
#include "bridge/permissions.h"
#include "bridge/platform_args.h"
#include "base/identity.h"
#include "platform/gtk/dispatch.h"
#include "platform/gtk/gbytes.h"

namespace leafwend::gtk {
namespace {

using nlohmann::json;

// GVariant strings must be valid UTF-8; answers that are not would be dropped.
WebKitUserMessage* text_message(const char* name, const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    auto* message = webkit_user_message_new(name, g_variant_new_take_string(valid));
    return message;
  }
  return webkit_user_message_new(name, g_variant_new_string(text.c_str()));
}

WebKitUserMessage* error_message(const std::string& text) { return text_message("error", text); }
WebKitUserMessage* json_message(const std::string& text) { return text_message("json", text); }

WebKitUserMessage* to_message(Answer&& answer) {
  return std::visit(
      [](auto& a) -> WebKitUserMessage* {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, JsonAnswer>) {
          return json_message(a.text);
        } else if constexpr (std::is_same_v<T, BytesAnswer>) {
          GBytes* bytes = gbytes_of(std::move(a.bytes));
          GVariant* value = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
          g_bytes_unref(bytes);
          return webkit_user_message_new("bytes", value);
        } else if constexpr (std::is_same_v<T, FileRangeAnswer>) {
          // The list holds its own duplicate; ours closes with the answer.
          GUnixFDList* fds = g_unix_fd_list_new();
          GError* error = nullptr;
          if (g_unix_fd_list_append(fds, a.fd.get(), &error) < 0) {
            g_object_unref(fds);
            std::string text = error->message;
            g_error_free(error);
            return error_message(text);
          }
          auto* message = webkit_user_message_new_with_fd_list("range", g_variant_new("(tt)", a.offset, a.length), fds);
          g_object_unref(fds);
          return message;
        } else {
          return error_message(a.text);
        }
      },
      answer);
}

void reply(WebKitUserMessage* message, WebKitUserMessage* answer) {
  webkit_user_message_send_reply(message, answer);
  g_object_unref(message);
}

json parse_object(const std::string& text) {
  auto value = json::parse(text, nullptr, false);
  return value.is_object() ? value : json::object();
}

struct DialogJob {
  WebKitUserMessage* message;
  bool multiple;
};

void on_dialog_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    json paths = json::array();
    for (GSList* it = files; it; it = it->next) {
      char* utf8 = g_filename_display_name(static_cast<char*>(it->data));
      paths.push_back(utf8);
      g_free(utf8);
    }
    g_slist_free_full(files, g_free);
    if (job->multiple) result = paths;
    else if (!paths.empty()) result = paths[0];
  }
  reply(job->message, json_message(result.dump()));
  g_object_unref(dialog);
  delete job;
}

void on_uri_launched(GObject*, GAsyncResult* result, gpointer data) {
  auto* message = static_cast<WebKitUserMessage*>(data);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    reply(message, json_message("null"));
  } else {
    reply(message, error_message(error->message));
    g_error_free(error);
  }
}

}  // namespace

void Channel::attach(MainWindow& window) {
  window_ = &window;
  g_signal_connect(window.view(), "user-message-received", G_CALLBACK(on_message), this);
}

gboolean Channel::on_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<Channel*>(data);
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (g_str_equal(name, "call") && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(sssbays)"))) {
    self->handle_call(message);
    return TRUE;
  }
  if (g_str_equal(name, "listen") && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(ssb)"))) {
    const char *key = nullptr, *event = nullptr;
    gboolean on = FALSE;
    g_variant_get(params, "(&s&sb)", &key, &event, &on);
    if (key_matches(self->key_, key)) self->window_->set_listening(event, on);
    return TRUE;
  }
  return FALSE;
}

void Channel::handle_call(WebKitUserMessage* message) {
  g_object_ref(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  const char *key = nullptr, *name = nullptr, *json_text = nullptr, *headers_text = nullptr;
  gboolean raw = FALSE;
  GVariant* body = nullptr;
  g_variant_get(params, "(&s&s&sb@ay&s)", &key, &name, &json_text, &raw, &body, &headers_text);
  if (!key_matches(key_, key)) {
    g_variant_unref(body);
    return reply(message, error_message("the channel key is missing or wrong"));
  }

  Call call;
  call.name = name;
  call.raw = raw;
  call.json = json_text;
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(body, &size, 1));
  if (raw && size) call.body.assign(data, data + size);
  g_variant_unref(body);
  // Kept in a local: a temporary in the range expression would die before the loop.
  const json headers = parse_object(headers_text);
  for (const auto& [header, value] : headers.items())
    if (value.is_string()) call.headers[header] = value.get<std::string>();

  const PlatformOp op = classify_platform_op(call.name);
  if (op == PlatformOp::NotAllowed) return reply(message, error_message(not_allowed_text(call.name)));
  if (op != PlatformOp::NotPlatform) return handle_platform(op, call, message);

  dispatch_command(commands_, std::move(call), [message](Answer answer) { reply(message, to_message(std::move(answer))); });
}

void Channel::handle_platform(PlatformOp op, const Call& call, WebKitUserMessage* message) {
  const std::string& name = call.name;
  GtkWindow* window = window_->window();
  if (!window) return reply(message, error_message("the main window is gone"));
  auto state = [&] { return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window))); };
  auto answer = [&](const json& value) { reply(message, json_message(value.dump())); };
  auto failed = [&](const ErrorAnswer& error) { reply(message, error_message(error.text)); };

  switch (op) {
    case PlatformOp::WindowTitle:
      return answer(gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
    case PlatformOp::WindowSetTitle: {
      const auto title = set_title_args(call);
      if (const auto* error = std::get_if<ErrorAnswer>(&title)) return failed(*error);
      gtk_window_set_title(window, std::get<std::string>(title).c_str());
      return answer(nullptr);
    }
    case PlatformOp::WindowIsFullscreen:
      return answer((state() & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    case PlatformOp::WindowSetFullscreen: {
      const auto fullscreen = set_fullscreen_args(call);
      if (const auto* error = std::get_if<ErrorAnswer>(&fullscreen)) return failed(*error);
      if (std::get<bool>(fullscreen)) gtk_window_fullscreen(window);
      else gtk_window_unfullscreen(window);
      return answer(nullptr);
    }
    case PlatformOp::WindowIsMaximized:
      return answer(static_cast<bool>(gtk_window_is_maximized(window)));
    case PlatformOp::WindowIsMinimized:
      return answer((state() & GDK_WINDOW_STATE_ICONIFIED) != 0);
    case PlatformOp::WindowIsFocused:
      return answer(static_cast<bool>(gtk_window_is_active(window)));
    case PlatformOp::WindowInnerSize: {
      GtkAllocation allocation;
      gtk_widget_get_allocation(GTK_WIDGET(window_->view()), &allocation);
      return answer({{"width", allocation.width}, {"height", allocation.height}});
    }
    case PlatformOp::WindowToggleMaximize:
      if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
      else gtk_window_maximize(window);
      return answer(nullptr);
    case PlatformOp::WindowDestroy:
      answer(nullptr);
      // After the reply has left: destroying the view now would drop it.
      g_idle_add_once([](gpointer w) { static_cast<MainWindow*>(w)->destroy(); }, window_);
      return;
    case PlatformOp::AppVersion:
      return answer(identity::kVersion);
    case PlatformOp::AppIdentifier:
      return answer(identity::kAppId);
    case PlatformOp::DialogOpen: {
      auto extracted = open_dialog_args(call);
      if (const auto* error = std::get_if<ErrorAnswer>(&extracted)) return failed(*error);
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
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
      }
      auto* job = new DialogJob{message, multiple};
      g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), job);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
      return;
    }
    case PlatformOp::OpenUrl: {
      const auto extracted = open_url_args(call);
      if (const auto* error = std::get_if<ErrorAnswer>(&extracted)) return failed(*error);
      const std::string& url = std::get<std::string>(extracted);
      if (!url_allowed(url)) return reply(message, error_message(not_allowed_text(name) + ": " + url));
      g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_uri_launched, message);
      return;
    }
    case PlatformOp::NotPlatform:
    case PlatformOp::NotAllowed:
      break;
  }
  reply(message, error_message(not_allowed_text(name)));
}

}  // namespace leafwend::gtk
