/* Runs inside WebKit's web process. Gives our own page one global,
 * window.leafwendHost, whose calls travel to the host carrying the per-start
 * key; the page never sees the key. Calls go over a packet link of our own,
 * a socket the host hands us for the key: WebKit's user messages, which carry
 * them until it is there, cost two more thread hops each way. Byte ranges
 * come back as an open file descriptor that is read here straight into engine
 * memory, which spares the copies and the encoding of any other transport;
 * large raw bodies go the other way the same way, as a memory file. */
#define _GNU_SOURCE /* memfd_create */
#include <errno.h>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/link_end.h"

#define OWN_ORIGIN "leafwend://app/"

static char *channel_key;

/* The page-facing object (bridge.ts), built around a native sender that only
 * the closure holds. Evaluating it gives a function that installs
 * window.leafwendHost and returns the one that delivers host events. */
#include "webext/bridge_script.h"

typedef struct {
  JSCValue *resolve;
  JSCValue *reject;
} PendingCall;

static void pending_call_free(PendingCall *call) {
  g_clear_object(&call->resolve);
  g_clear_object(&call->reject);
  g_free(call);
}

static void settle(JSCValue *fn, JSCValue *value) {
  JSCValue *result = jsc_value_function_call(fn, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  g_clear_object(&result);
}

static void reject_with_text(PendingCall *call, const char *text) {
  JSCValue *value = jsc_value_new_string(jsc_value_get_context(call->reject), text);
  settle(call->reject, value);
  g_object_unref(value);
}


#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

/* Bytes are read into one staging buffer per page context and handed out as
 * engine-made copies (staged_copy). The staging buffer stays mapped,
 * so reads land in warm memory instead of faulting in fresh pages each time,
 * which costs more than the copy. It only grows, up to the range limit. */
typedef struct {
  JSCValue *buffer;
  guint8 *data;
  gsize size;
} Staging;

static void staging_free(gpointer p) {
  Staging *staging = p;
  g_clear_object(&staging->buffer);
  g_free(staging);
}

static guint8 *staging_data(JSCContext *context, gsize length) {
  Staging *staging = g_object_get_data(G_OBJECT(context), "leafwend-staging");
  if (staging && staging->size >= length) return staging->data;
  gsize size = 1u << 20;
  while (size < length) size *= 2;
  JSCValue *ctor = jsc_context_get_value(context, "ArrayBuffer");
  JSCValue *buffer = jsc_value_constructor_call(ctor, G_TYPE_DOUBLE, (double)size, G_TYPE_NONE);
  g_object_unref(ctor);
  staging = g_new0(Staging, 1);
  staging->buffer = buffer;
  staging->data = jsc_value_array_buffer_get_data(buffer, &staging->size);
  /* Fault the whole run in at once, in huge pages where the kernel allows;
   * older kernels refuse the advice and the first read faults it in. */
  const guintptr page = (guintptr)sysconf(_SC_PAGESIZE);
  guintptr start = ((guintptr)staging->data + page - 1) & ~(page - 1);
  guintptr end = ((guintptr)staging->data + staging->size) & ~(page - 1);
  if (end > start) {
    (void)madvise((void *)start, end - start, MADV_HUGEPAGE);
    (void)madvise((void *)start, end - start, MADV_POPULATE_WRITE);
  }
  g_object_set_data_full(G_OBJECT(context), "leafwend-staging", staging, staging_free);
  return staging->data;
}

static JSCValue *staged_copy(JSCContext *context, gsize length) {
  Staging *staging = g_object_get_data(G_OBJECT(context), "leafwend-staging");
  return jsc_value_object_invoke_method(staging->buffer, "slice", G_TYPE_DOUBLE, 0.0, G_TYPE_DOUBLE, (double)length,
                                        G_TYPE_NONE);
}

/* The C API pins a buffer whose bytes it touched, and a pinned buffer cannot
 * be transferred to a worker (PDF.js transfers what it parses), so the page
 * always gets a copy made by the engine: staged_copy. */

/* Reads the range the host opened for us into a fresh ArrayBuffer. */
static void resolve_range(PendingCall *call, GVariant *params, int fd) {
  if (fd < 0 || !g_variant_is_of_type(params, G_VARIANT_TYPE("(tt)"))) {
    if (fd >= 0) close(fd);
    reject_with_text(call, "no file descriptor in the answer");
    return;
  }
  guint64 offset = 0, length = 0;
  g_variant_get(params, "(tt)", &offset, &length);
  JSCContext *context = jsc_value_get_context(call->resolve);
  guint8 *data = staging_data(context, length);
  guint64 done = 0;
  int failure = 0;
  while (done < length) {
    ssize_t n = pread(fd, data + done, length - done, (off_t)(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (n == 0) break;
    done += (guint64)n;
  }
  close(fd);
  if (failure) {
    char *text = g_strdup_printf("%s (os error %d)", g_strerror(failure), failure);
    reject_with_text(call, text);
    g_free(text);
  } else {
    JSCValue *answer = staged_copy(context, done); /* `done` also cuts a file that shrank meanwhile */
    settle(call->resolve, answer);
    g_object_unref(answer);
  }
}

/* Settles a call with the host's answer, which came by either transport;
 * takes `fd`. */
static void settle_answer(PendingCall *call, const char *kind, GVariant *params, int fd) {
  JSCContext *context = jsc_value_get_context(call->resolve);
  if (g_strcmp0(kind, "range") == 0) return resolve_range(call, params, fd);
  if (fd >= 0) close(fd);
  if (g_strcmp0(kind, "json") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING)) {
    JSCValue *value = jsc_value_new_from_json(context, g_variant_get_string(params, NULL));
    settle(call->resolve, value);
    g_object_unref(value);
  } else if (g_strcmp0(kind, "bytes") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE_BYTESTRING)) {
    gsize length = 0;
    const guint8 *bytes = g_variant_get_fixed_array(params, &length, 1);
    guint8 *data = staging_data(context, length);
    if (length) memcpy(data, bytes, length);
    JSCValue *answer = staged_copy(context, length);
    settle(call->resolve, answer);
    g_object_unref(answer);
  } else if (g_strcmp0(kind, "error") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING)) {
    reject_with_text(call, g_variant_get_string(params, NULL));
  } else {
    reject_with_text(call, "an answer of an unknown kind");
  }
}

static void on_call_reply(GObject *source, GAsyncResult *result, gpointer user_data) {
  PendingCall *call = user_data;
  GError *error = NULL;
  WebKitUserMessage *reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) {
    reject_with_text(call, error->message);
    g_error_free(error);
    pending_call_free(call);
    return;
  }
  GUnixFDList *fds = webkit_user_message_get_fd_list(reply);
  int fd = fds && g_unix_fd_list_get_length(fds) > 0 ? g_unix_fd_list_get(fds, 0, NULL) : -1;
  settle_answer(call, webkit_user_message_get_name(reply), webkit_user_message_get_parameters(reply), fd);
  g_object_unref(reply);
  pending_call_free(call);
}

/* Our end of the packet link, one per page, with the calls waiting for
 * their answers by number. */
typedef struct {
  LinkEnd *end;
  GHashTable *pending; /* id → PendingCall */
  guint32 next_id;
} Link;

#define LINK_KEY "leafwend-link"
#define LINK_GONE_TEXT "the host closed the channel"

static GHashTable *pending_table(void) {
  return g_hash_table_new_full(NULL, NULL, NULL, (GDestroyNotify)pending_call_free);
}

/* Fails the calls still waiting; later calls go as user messages again. The
 * table is swapped first: a rejection's handlers may call again. */
static void on_link_broken(gpointer data) {
  Link *link = data;
  GHashTable *pending = link->pending;
  link->pending = pending_table();
  GHashTableIter iter;
  gpointer call;
  g_hash_table_iter_init(&iter, pending);
  while (g_hash_table_iter_next(&iter, NULL, &call)) reject_with_text(call, LINK_GONE_TEXT);
  g_hash_table_unref(pending);
}

/* An answer over the link: (id, kind, parameters). */
static void on_link_answer(GBytes *frame, int fd, gpointer data) {
  Link *link = data;
  GVariant *message = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(usv)"), frame, FALSE));
  guint32 id = 0;
  const char *kind = NULL;
  GVariant *params = NULL;
  g_variant_get(message, "(u&sv)", &id, &kind, &params);
  gpointer call = NULL;
  if (g_hash_table_steal_extended(link->pending, GUINT_TO_POINTER(id), NULL, &call)) {
    settle_answer(call, kind, params, fd);
    pending_call_free(call);
  } else if (fd >= 0) {
    close(fd);
  }
  g_variant_unref(params);
  g_variant_unref(message);
}

static void link_free(gpointer p) {
  Link *link = p;
  link_end_free(link->end); /* the page and its script are going away: nothing to settle */
  g_hash_table_unref(link->pending);
  g_free(link);
}

/* Takes `body_file` (-1 for none): a raw body sent beside the frame. */
static void link_send(Link *link, GVariant *params, PendingCall *call, int body_file) {
  const guint32 id = ++link->next_id;
  GVariant *frame = g_variant_ref_sink(g_variant_new("(u@(sssbays))", id, params));
  g_hash_table_insert(link->pending, GUINT_TO_POINTER(id), call);
  link_end_send(link->end, g_variant_get_data_as_bytes(frame), body_file);
  g_variant_unref(frame);
}

/* Raw bodies from this size go over the link as a memory file beside the
 * frame (base/memory_file.h): one kernel copy, where the frame copied them into
 * fresh memory twice on the page's thread. */
#define BODY_FILE_FROM (64 * 1024)

/* The bytes in a memory file sealed against any change; -1 when that fails. */
static int body_file_of(const guint8 *data, gsize length) {
  int fd = memfd_create("leafwend-body", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  gsize done = 0;
  while (done < length) {
    ssize_t n = write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (gsize)n;
  }
  if (done < length || fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

static Link *open_link(WebKitWebPage *page) {
  Link *link = g_object_get_data(G_OBJECT(page), LINK_KEY);
  return link && link_end_is_open(link->end) ? link : NULL;
}

static void on_link_reply(GObject *source, GAsyncResult *result, gpointer user_data) {
  (void)user_data;
  WebKitWebPage *page = WEBKIT_WEB_PAGE(source);
  WebKitUserMessage *reply = webkit_web_page_send_message_to_view_finish(page, result, NULL);
  if (!reply) return; /* calls keep going as user messages */
  GUnixFDList *fds = webkit_user_message_get_fd_list(reply);
  int fd = g_strcmp0(webkit_user_message_get_name(reply), "link") == 0 && fds && g_unix_fd_list_get_length(fds) > 0
               ? g_unix_fd_list_get(fds, 0, NULL)
               : -1;
  g_object_unref(reply);
  if (fd < 0) return;
  Link *link = g_new0(Link, 1);
  link->pending = pending_table();
  link->end = link_end_new(fd, on_link_answer, on_link_broken, link);
  g_object_set_data_full(G_OBJECT(page), LINK_KEY, link, link_free);
}

/* send(name, json, bytes, headersJson, resolve, reject) */
static void native_send(GPtrArray *args, gpointer user_data) {
  WebKitWebPage *page = user_data;
  if (args->len < 6) return;
  JSCValue *name = g_ptr_array_index(args, 0);
  JSCValue *json = g_ptr_array_index(args, 1);
  JSCValue *body = g_ptr_array_index(args, 2);
  JSCValue *headers = g_ptr_array_index(args, 3);
  PendingCall *call = g_new0(PendingCall, 1);
  call->resolve = g_object_ref(g_ptr_array_index(args, 4));
  call->reject = g_object_ref(g_ptr_array_index(args, 5));

  char *name_text = jsc_value_to_string(name);
  char *json_text = jsc_value_to_string(json);
  char *headers_text = jsc_value_to_string(headers);
  gboolean raw = !jsc_value_is_null(body);
  const guint8 *data = NULL;
  gsize length = 0;
  if (raw) {
    if (jsc_value_is_array_buffer(body)) data = jsc_value_array_buffer_get_data(body, &length);
    else if (jsc_value_is_typed_array(body)) data = jsc_value_typed_array_get_data(body, &length);
  }
  Link *link = open_link(page);
  const int body_file = link && data && length >= BODY_FILE_FROM ? body_file_of(data, length) : -1;
  if (body_file >= 0) length = 0;
  GVariant *bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data ? data : (const guint8 *)"", data ? length : 0, 1);
  GVariant *params = g_variant_new("(sssb@ays)", channel_key, name_text, json_text, raw, bytes, headers_text);
  if (link) link_send(link, params, call, body_file);
  else webkit_web_page_send_message_to_view(page, webkit_user_message_new("call", params), NULL, on_call_reply, call);
  g_free(name_text);
  g_free(json_text);
  g_free(headers_text);
}

/* Tells the host which events the page listens to, so that a close request
 * goes to the page only when it has a handler. */
static void native_notify(GPtrArray *args, gpointer user_data) {
  WebKitWebPage *page = user_data;
  if (args->len < 2) return;
  char *event = jsc_value_to_string(g_ptr_array_index(args, 0));
  gboolean on = jsc_value_to_boolean(g_ptr_array_index(args, 1));
  GVariant *params = g_variant_new("(ssb)", channel_key, event, on);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new("listen", params), NULL, NULL, NULL);
  g_free(event);
}

static gboolean is_own_page(WebKitFrame *frame) {
  const char *uri = webkit_frame_get_uri(frame);
  return uri && g_str_has_prefix(uri, OWN_ORIGIN);
}

static void on_window_object_cleared(WebKitScriptWorld *world, WebKitWebPage *page, WebKitFrame *frame,
                                     gpointer user_data) {
  (void)user_data;
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data(G_OBJECT(page), "leafwend-dispatch", NULL);
  if (!is_own_page(frame)) return;
  JSCContext *context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue *send = jsc_value_new_function_variadic(context, NULL, G_CALLBACK(native_send), page, NULL, G_TYPE_NONE);
  JSCValue *notify =
      jsc_value_new_function_variadic(context, NULL, G_CALLBACK(native_notify), page, NULL, G_TYPE_NONE);
  JSCValue *bootstrap = jsc_context_evaluate(context, kBootstrap, -1);
  JSCValue *dispatch = jsc_value_function_call(bootstrap, JSC_TYPE_VALUE, send, JSC_TYPE_VALUE, notify, G_TYPE_NONE);
  if (dispatch && jsc_value_is_function(dispatch))
    g_object_set_data_full(G_OBJECT(page), "leafwend-dispatch", g_object_ref(dispatch), g_object_unref);
  g_clear_object(&dispatch);
  g_object_unref(bootstrap);
  g_object_unref(notify);
  g_object_unref(send);
  g_object_unref(context);
}

/* Host events: "event" (name, payload JSON); the reply says whether a page
 * handler received it. */
static gboolean on_page_message(WebKitWebPage *page, WebKitUserMessage *message, gpointer user_data) {
  (void)user_data;
  if (g_strcmp0(webkit_user_message_get_name(message), "event") != 0) return FALSE;
  const char *event = NULL, *payload = NULL;
  g_variant_get(webkit_user_message_get_parameters(message), "(&s&s)", &event, &payload);
  gboolean handled = FALSE;
  JSCValue *dispatch = g_object_get_data(G_OBJECT(page), "leafwend-dispatch");
  if (dispatch) {
    JSCValue *result =
        jsc_value_function_call(dispatch, G_TYPE_STRING, event, G_TYPE_STRING, payload, G_TYPE_NONE);
    handled = result && jsc_value_to_boolean(result);
    g_clear_object(&result);
  }
  webkit_user_message_send_reply(message, webkit_user_message_new("handled", g_variant_new_boolean(handled)));
  return TRUE;
}

static void on_page_created(WebKitWebExtension *extension, WebKitWebPage *page, gpointer user_data) {
  (void)extension;
  (void)user_data;
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), NULL);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new("link", g_variant_new("(s)", channel_key)), NULL,
                                       on_link_reply, NULL);
}

G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension *extension,
                                                                   const GVariant *user_data) {
  channel_key = g_variant_dup_string((GVariant *)user_data, NULL);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), NULL);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), NULL);
}
