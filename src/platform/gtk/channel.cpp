#include "platform/gtk/channel.h"

#include <gio/gunixfdlist.h>

#include "bridge/key.h"
#include "bridge/route.h"
#include "platform/gtk/dispatch.h"
#include "platform/gtk/gbytes.h"
#include "platform/gtk/platform_ops.h"

namespace leafwend::gtk {
namespace {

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
  const Route route = route_call(key_, key, name);
  if (const auto* refused = std::get_if<ErrorAnswer>(&route)) {
    g_variant_unref(body);
    return reply(message, error_message(refused->text));
  }

  Call call;
  call.name = name;
  call.raw = raw;
  call.json = json_text;
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(body, &size, 1));
  if (raw && size) call.body.assign(data, data + size);
  g_variant_unref(body);
  call.headers = headers_from_json(headers_text);

  auto done = [message](Answer answer) { reply(message, to_message(std::move(answer))); };
  if (const auto* platform = std::get_if<ToPlatform>(&route))
    return handle_platform(platform->op, call, *window_, std::move(done));
  dispatch_command(commands_, std::move(call), std::move(done));
}

}  // namespace leafwend::gtk
