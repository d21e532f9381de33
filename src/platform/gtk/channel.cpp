/*
 * Receives calls from the web-process extension and returns their answers. A call comes as a
 * "call" user message or as a frame on a socket link, which a "link" message opens; both ways meet
 * in handle_call, which has the key checked and passes the call on with a callback bound to its
 * transport. Each answer becomes a Reply, then a user message or a link frame. attach has to run
 * first, as it sets the window that platform calls and "listen" use.
 */
#include "platform/gtk/channel.h"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>

#include <cerrno>

#include "base/memory_file.h"
#include "bridge/key.h"
#include "bridge/route.h"
#include "platform/gtk/dispatch.h"
#include "platform/gtk/gbytes.h"
#include "platform/gtk/platform_ops.h"
#include "platform/gtk/start_log.h"

namespace leafwend::gtk {
namespace {

// An answer as both transports carry it: a kind, its parameters and, for a
// range, the opened file.
struct Reply {
  const char* kind;
  // Has to be consumed exactly once: by a message, by the frame in send_reply, or by hand on a
  // failure.
  GVariant* params;  // floating
  UniqueFd fd;
};

Reply text_reply(const char* kind, const std::string& text) {
  // GVariant strings must be valid UTF-8; answers that are not would be dropped.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return {kind, g_variant_new_take_string(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()))), {}};
  return {kind, g_variant_new_string(text.c_str()), {}};
}

Reply to_reply(Answer&& answer) {
  return std::visit(
      [](auto& a) -> Reply {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, JsonAnswer>) {
          return text_reply("json", a.text);
        } else if constexpr (std::is_same_v<T, BytesAnswer>) {
          // Large bytes go as a memory file the extension reads like a file range.
          if (a.bytes.size() >= kMemoryFileFrom) {
            auto file = memory_file_of({a.bytes});
            // If no memory file could be made, a.bytes is still untouched and goes inline below,
            // whatever its size.
            if (auto* fd = std::get_if<UniqueFd>(&file))
              return {"range", g_variant_new("(tt)", std::uint64_t{0}, std::uint64_t{a.bytes.size()}), std::move(*fd)};
          }
          GBytes* bytes = gbytes_of(std::move(a.bytes));
          GVariant* value = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
          // The variant holds its own reference to the bytes, so ours ends here.
          g_bytes_unref(bytes);
          return {"bytes", value, {}};
        } else if constexpr (std::is_same_v<T, FileRangeAnswer>) {
          return {"range", g_variant_new("(tt)", a.offset, a.length), std::move(a.fd)};
        } else {
          return text_reply("error", a.text);
        }
      },
      answer);
}

WebKitUserMessage* to_message(Reply reply) {
  if (!reply.fd) return webkit_user_message_new(reply.kind, reply.params);
  // The list holds its own duplicate; ours closes with the reply.
  GUnixFDList* fds = g_unix_fd_list_new();
  GError* error = nullptr;
  if (g_unix_fd_list_append(fds, reply.fd.get(), &error) < 0) {
    g_object_unref(fds);
    // No message has taken the floating parameters on this path; sinking and then dropping them
    // frees them.
    g_variant_unref(g_variant_ref_sink(reply.params));
    Reply failed = text_reply("error", error->message);
    g_error_free(error);
    return webkit_user_message_new(failed.kind, failed.params);
  }
  auto* message = webkit_user_message_new_with_fd_list(reply.kind, reply.params, fds);
  g_object_unref(fds);
  return message;
}

// A reply over the link: (id, kind, parameters), the file riding along.
void send_reply(LinkEnd* link, guint32 id, Reply reply) {
  GVariant* frame = g_variant_ref_sink(g_variant_new("(usv)", id, reply.kind, reply.params));
  // The bytes are a new reference, so the frame can be released right after. The link takes over
  // both bytes and descriptor, even when it is already closed.
  link_end_send(link, g_variant_get_data_as_bytes(frame), reply.fd.release());
  g_variant_unref(frame);
}

WebKitUserMessage* error_message(const std::string& text) { return to_message(text_reply("error", text)); }

// Drops the reference on_message took for a "call", so it suits only those messages; open_link
// answers within the signal and sends directly.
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
  // The type is checked before unpacking because g_variant_get needs exactly the type its format
  // names. A message of another shape falls through to FALSE, which leaves it unhandled.
  if (g_str_equal(name, "call") && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(sssbays)"))) {
    // The answer may come from a worker long after this handler has returned, so the message is
    // kept until reply releases it.
    g_object_ref(message);
    self->handle_call(params, [message](Answer answer) { reply(message, to_message(to_reply(std::move(answer)))); });
    return TRUE;
  }
  if (g_str_equal(name, "link") && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    const char* key = nullptr;
    g_variant_get(params, "(&s)", &key);
    self->open_link(message, key);
    return TRUE;
  }
  if (g_str_equal(name, "listen") && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(ssb)"))) {
    const char *key = nullptr, *event = nullptr;
    gboolean on = FALSE;
    g_variant_get(params, "(&s&sb)", &key, &event, &on);
    // A wrong key is ignored without an answer, and the message still counts as handled.
    if (key_matches(self->key_, key)) self->window_->set_listening(event, on);
    return TRUE;
  }
  return FALSE;
}

void Channel::handle_call(GVariant* params, AnswerCallback done, UniqueFd body_file) {
  const char *key = nullptr, *name = nullptr, *json_text = nullptr, *headers_text = nullptr;
  gboolean raw = FALSE;
  GVariant* body = nullptr;
  // The "&s" strings are borrowed from params, while "@ay" gives a new reference, so body has to
  // be released on the refused path as well.
  g_variant_get(params, "(&s&s&sb@ay&s)", &key, &name, &json_text, &raw, &body, &headers_text);
  // Decided before the body is copied or its file read, so a refused call costs neither.
  const Route route = route_call(key_, key, name);
  if (const auto* refused = std::get_if<ErrorAnswer>(&route)) {
    g_variant_unref(body);
    return done(*refused);
  }

  Call call;
  call.name = name;
  call.raw = raw;
  call.json = json_text;
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(body, &size, 1));
  if (raw && size) call.body.assign(data, data + size);
  g_variant_unref(body);
  // The file counts only when the inline array is empty: a raw call with 10 inline bytes uses
  // those 10 and leaves any file unread.
  if (raw && !size && body_file) {
    auto read = read_body_file(body_file.get());
    if (auto* reason = std::get_if<std::string>(&read)) return done(ErrorAnswer{std::move(*reason)});
    call.body = std::move(std::get<std::vector<std::uint8_t>>(read));
  }
  call.headers = headers_from_json(headers_text);

  if (const auto* platform = std::get_if<ToPlatform>(&route))
    return handle_platform(platform->op, call, *window_, std::move(done));
  dispatch_command(commands_, std::move(call), std::move(done));
}

// The extension asks for the link with the key; it gets its end of a new
// socket pair, and a link it had before is closed.
void Channel::open_link(WebKitUserMessage* message, const char* key) {
  if (!key_matches(key_, key)) return webkit_user_message_send_reply(message, error_message(std::string(kWrongKeyText)));
  int ends[2];
  // Sequenced packets keep message borders, and non-blocking ends let the main loop go on when the
  // socket is full or empty.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
    return webkit_user_message_send_reply(message, error_message(g_strerror(errno)));
  // Closes the extension's end if we leave before the descriptor list has taken it.
  UniqueFd theirs(ends[1]);
  const auto on_call = [](GBytes* frame, int fd, gpointer self) {
    static_cast<Channel*>(self)->on_link_call(frame, UniqueFd(fd));
  };
  // The new end takes ends[0], and the old one is freed unless an answer is just being sent on it.
  // As no callback is given for a broken link, link_ may hold a closed end, which discards what is
  // sent to it.
  link_.reset(link_end_new(ends[0], on_call, nullptr, this), link_end_free);
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);
  theirs.release();  // the list owns it now
  webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list("link", nullptr, fds));
  g_object_unref(fds);
  start_log("link");
}

// A call over the link: (id, call as in a "call" message), a large raw body
// in the memory file that came with it.
void Channel::on_link_call(GBytes* frame, UniqueFd body_file) {
  // FALSE makes GVariant check the frame as it is read, so malformed parts come out as default
  // values.
  GVariant* message = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(u(sssbays))"), frame, FALSE));
  guint32 id = 0;
  GVariant* params = nullptr;
  g_variant_get(message, "(u@(sssbays))", &id, &params);
  std::weak_ptr<LinkEnd> link = link_;
  // The id travels back with the answer, because commands on different threads may finish in
  // another order than they were called.
  handle_call(
      params,
      [link, id](Answer answer) {
        if (auto open = link.lock()) send_reply(open.get(), id, to_reply(std::move(answer)));
      },
      std::move(body_file));
  g_variant_unref(params);
  g_variant_unref(message);
}

}  // namespace leafwend::gtk
