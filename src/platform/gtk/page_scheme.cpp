/*
 * Answers WebKit's custom-scheme requests: page files from the built-in table and, if the
 * environment asks for it, commands sent to the endpoint scheme. serve_page_file() finds an entry
 * and decodes it either at once or in a GTask worker, and both ways end in answer_page_file() on
 * the main thread. serve_endpoint() turns a request into a Call, hands it to dispatch_command()
 * and answers from the callback. Replies with a body go out through respond(), while a missing
 * page file finishes the request with an error.
 */
#include "platform/gtk/page_scheme.h"

#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/page_files.h"
#include "platform/gtk/dispatch.h"
#include "platform/gtk/gbytes.h"
#include "platform/gtk/start_log.h"
#include "storage/file_access.h"

namespace leafwend::gtk {
namespace {

// Owned by the scheme's registration, whose destroy notify deletes it. The command table is
// borrowed, so the one given to register_page_schemes() must outlive the web context's use of the
// scheme.
struct EndpointState {
  const CommandTable* commands;
  std::function<bool(WebKitWebView*)> is_own_view;
};

// Takes over `body`.
void respond(WebKitURISchemeRequest* request, int status, const char* content_type, GBytes* body,
             const std::vector<std::pair<const char*, std::string>>& extra = {}) {
  // The stream takes its own reference to the body and the response one to the stream, so the
  // unrefs at the end give up just the references held here.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(body));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  // Replaces all headers, so Content-Type goes in here too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type);
  for (const auto& [name, value] : extra) soup_message_headers_replace(headers, name, value.c_str());
  // The response takes ownership of the headers, which is why they are not freed below with the
  // rest.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// Files above this compressed size are decoded on a worker thread.
constexpr std::size_t kDecodeInlineLimit = 64 * 1024;

// Passes one request between threads without a lock: the worker fills `content`, and the main
// thread reads it after the task has returned.
struct PageFileJob {
  WebKitURISchemeRequest* request;  // held until answered
  const PageFileEntry* entry;
  std::optional<std::vector<std::uint8_t>> content;
};

// Runs on the main thread or on a worker, depending on the file's size. The detail is built only
// when logging is on: 12500 µs for 300000 bytes gives {"decodeMs":12.500000,"bytes":300000}. A
// failed decode logs nothing and is passed on as nullopt.
std::optional<std::vector<std::uint8_t>> decode_page_file(const PageFileEntry& entry) {
  const gint64 started = g_get_monotonic_time();
  auto content = decompress_page_file(entry);
  if (content && start_log_enabled()) {
    const std::string detail = "{\"decodeMs\":" + std::to_string((g_get_monotonic_time() - started) / 1000.0) +
                               ",\"bytes\":" + std::to_string(content->size()) + "}";
    start_log(std::string("serve:") + entry.path, detail);
  }
  return content;
}

// Empty content stands for both an unknown path and a failed decode. `entry` may be null in the
// first case, so it must not be read before that check.
void answer_page_file(WebKitURISchemeRequest* request, const PageFileEntry* entry,
                      std::optional<std::vector<std::uint8_t>> content) {
  if (!content) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "page file not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string_view type = mime_type_for(entry->path);
  std::vector<std::pair<const char*, std::string>> headers;
  if (type.starts_with("text/html")) headers.emplace_back("Content-Security-Policy", content_security_policy());
  respond(request, 200, std::string(type).c_str(), gbytes_of(std::move(*content)), headers);
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  // Built on the first request and kept for the life of the process, so later requests reuse it.
  static const PageFileTable table = builtin_page_files();
  // A malformed escape such as %zz gives null here, which ends as a missing file. The lookup needs
  // the decoded form, in which %20 is a space.
  char* path = g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr);
  const PageFileEntry* entry = path ? find_page_file(table, path) : nullptr;
  g_free(path);
  // The limit itself still counts as inline: 65536 compressed bytes are decoded here, 65537 go to
  // the worker. A missing entry takes this branch too and is answered with an error.
  if (!entry || static_cast<std::size_t>(entry->end - entry->begin) <= kDecodeInlineLimit) {
    answer_page_file(request, entry, entry ? decode_page_file(*entry) : std::nullopt);
    return;
  }
  // The font and PDF.js's worker take tens of ms to decode, which on the main
  // thread would hold the channel's answers while the page starts.
  auto* job = new PageFileJob{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), entry, std::nullopt};
  GTask* task = g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult*, gpointer data) {
    auto* job = static_cast<PageFileJob*>(data);
    answer_page_file(job->request, job->entry, std::move(job->content));
  }, job);
  // The task owns the job as its data, so the job outlasts the callback above, which takes the
  // content out of it. The request reference taken for the job is given back here.
  g_task_set_task_data(task, job, [](gpointer data) {
    auto* job = static_cast<PageFileJob*>(data);
    g_object_unref(job->request);
    delete job;
  });
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<PageFileJob*>(data);
    // The worker touches the job and the table entry but not the request, which is answered from
    // the main loop.
    job->content = decode_page_file(*job->entry);
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

// POST leafwend-ipc://localhost/{command}; the body is the JSON arguments or
// the raw bytes. The page's key cannot travel here without reaching the page,
// so the sender is checked by the view that made the request instead.
void serve_endpoint(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<EndpointState*>(data);
  // The page's origin differs from the endpoint's, so without this header its scripts could not
  // read the reply. Errors carry it as well, or the page would see a bare network failure instead
  // of their text.
  const std::vector<std::pair<const char*, std::string>> cors{{"Access-Control-Allow-Origin", "leafwend://app"}};
  auto fail = [&](int status, const std::string& text) {
    respond(request, status, "text/plain; charset=utf-8", gbytes_of(text), cors);
  };
  if (!state->is_own_view(webkit_uri_scheme_request_get_web_view(request)))
    return fail(403, "not our page");
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);

  Call call;
  const char* path = webkit_uri_scheme_request_get_path(request);
  // "/open_book" becomes "open_book"; a null path becomes an empty name and is left to the
  // dispatcher.
  call.name = path && *path == '/' ? path + 1 : (path ? path : "");
  const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  // libsoup returns the type without its parameters, so the comparison holds with or without them.
  // The result decides whether the body lands in call.body as bytes or in call.json as text; a
  // request with no type counts as JSON.
  call.raw = type && g_str_equal(type, "application/octet-stream");
  if (const char* cover_key = headers ? soup_message_headers_get_one(headers, "x-cover-key") : nullptr)
    call.headers["x-cover-key"] = cover_key;
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    GOutputStream* sink = g_memory_output_stream_new_resizable();
    g_output_stream_splice(sink, body, G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE, nullptr, nullptr);
    // The bytes can be stolen only from a closed stream, and the splice flag above closes the
    // source, not the sink.
    g_output_stream_close(sink, nullptr, nullptr);
    GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(sink));
    gsize size = 0;
    const auto* p = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    if (call.raw) call.body.assign(p, p + size);
    else call.json.assign(reinterpret_cast<const char*>(p), size);
    g_bytes_unref(bytes);
    g_object_unref(sink);
    g_object_unref(body);
  }

  // The answer may come after this function has returned. The callback gives this reference back,
  // so it must run exactly once; it also holds its own copy of the CORS header.
  g_object_ref(request);
  dispatch_command(*state->commands, std::move(call), [request, cors](Answer answer) {
    std::visit(
        [&](auto& a) {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, JsonAnswer>) {
            respond(request, 200, "application/json", gbytes_of(a.text), cors);
          } else if constexpr (std::is_same_v<T, BytesAnswer>) {
            respond(request, 200, "application/octet-stream", gbytes_of(std::move(a.bytes)), cors);
          } else if constexpr (std::is_same_v<T, FileRangeAnswer>) {
            // The range is read only now, when the answer is sent, so a read error can still
            // appear at this point and goes out as a 400 like a command's own error.
            auto read = read_file_range(a);
            if (auto* e = std::get_if<ErrorAnswer>(&read))
              respond(request, 400, "text/plain; charset=utf-8", gbytes_of(e->text), cors);
            else
              respond(request, 200, "application/octet-stream",
                      gbytes_of(std::move(std::get<std::vector<std::uint8_t>>(read))), cors);
          } else {
            respond(request, 400, "text/plain; charset=utf-8", gbytes_of(a.text), cors);
          }
        },
        answer);
    g_object_unref(request);
  });
}

}  // namespace

std::string content_security_policy() {
  return std::string(
             "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
             "style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; font-src 'self' data:; "
             "connect-src 'self' ipc: ") +
         kEndpointOrigin;
}

void register_page_schemes(WebKitWebContext* context, const CommandTable& commands,
                           std::function<bool(WebKitWebView*)> is_own_view) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page_file, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  if (g_strcmp0(g_getenv("LEAFWEND_SCHEME_ENDPOINT"), "1") != 0) return;
  auto* state = new EndpointState{&commands, std::move(is_own_view)};
  webkit_web_context_register_uri_scheme(context, kEndpointScheme, serve_endpoint, state,
                                         [](gpointer p) { delete static_cast<EndpointState*>(p); });
  webkit_security_manager_register_uri_scheme_as_secure(security, kEndpointScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kEndpointScheme);
}

}  // namespace leafwend::gtk
