/* One end of the packet link (base/packet_link.h) driven by GLib's main loop,
 * plain C so that the host and our web-process extension share it. Messages
 * in are handed over whole; messages out wait in order while the socket is
 * full. A link that breaks (closed, failed, foreign framing) says so once and
 * then stays quiet: what it is still asked to send is dropped. */
#pragma once

#include <glib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LinkEnd LinkEnd;

/* A message in; the callee takes `fd` (-1 for none). */
typedef void (*LinkEndMessage)(GBytes *message, int fd, gpointer data);
typedef void (*LinkEndBroken)(gpointer data);

/* Takes the socket. `on_broken` may be NULL. */
LinkEnd *link_end_new(int socket, LinkEndMessage on_message, LinkEndBroken on_broken, gpointer data);
/* Takes the message and `fd` (-1 for none), which is closed once sent. */
void link_end_send(LinkEnd *end, GBytes *message, int fd);
gboolean link_end_is_open(const LinkEnd *end);
/* Closes it without telling `on_broken`. */
void link_end_free(LinkEnd *end);

#ifdef __cplusplus
}
#endif
