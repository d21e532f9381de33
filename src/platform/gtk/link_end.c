/*
 * Runs one end of a packet socket from the GLib main loop. Outgoing messages queue up and are sent
 * in order, with a write watch only while the socket is full; incoming ones are completed in `in`
 * and passed to on_message. A failure in either direction closes the end and reports it through
 * on_broken. A socket of -1 marks a closed end, which the callbacks can cause while a receive is
 * still running.
 */
#include "platform/gtk/link_end.h"

#include <glib-unix.h>
#include <unistd.h>

#include "base/packet_link.h"

/* Messages handled in one wake of the main loop, so that a flood from the
 * other end cannot hold this one's window or page. */
#define MESSAGES_PER_WAKE 16

typedef struct {
  GBytes *bytes;
  int fd;
  /* Set up from the data inside bytes, so bytes has to stay until the message is sent. */
  PacketLinkOut step;
} Outgoing;

struct LinkEnd {
  int socket;
  /* Both source ids are 0 while no watch is attached. */
  guint read_source;
  guint write_source;
  GQueue outgoing; /* Outgoing */
  PacketLinkIn in;
  LinkEndMessage on_message;
  LinkEndBroken on_broken;
  gpointer data;
};

static void outgoing_free(gpointer p) {
  Outgoing *out = p;
  g_bytes_unref(out->bytes);
  if (out->fd >= 0) close(out->fd);
  g_free(out);
}

static void close_end(LinkEnd *end) {
  /* The watches go before the socket closes, so none is left on a descriptor number that may be
     reused. Running this twice does no harm, which link_end_free relies on after a break. */
  if (end->read_source) g_source_remove(end->read_source);
  if (end->write_source) g_source_remove(end->write_source);
  end->read_source = end->write_source = 0;
  if (end->socket >= 0) close(end->socket);
  end->socket = -1;
  g_queue_clear_full(&end->outgoing, outgoing_free);
  packet_link_in_clear(&end->in);
}

static void break_end(LinkEnd *end) {
  close_end(end);
  if (end->on_broken) end->on_broken(end->data);
}

static gboolean on_writable(gint fd, GIOCondition condition, gpointer data);

static void flush(LinkEnd *end) {
  while (!g_queue_is_empty(&end->outgoing)) {
    Outgoing *out = g_queue_peek_head(&end->outgoing);
    const PacketLinkStep step = packet_link_send(end->socket, &out->step);
    if (step == PACKET_LINK_BROKEN) return break_end(end);
    /* The message stays at the head with its progress in step, so the next flush continues it
       before any later one. */
    if (step == PACKET_LINK_WAIT) {
      if (!end->write_source) end->write_source = g_unix_fd_add(end->socket, G_IO_OUT, on_writable, end);
      return;
    }
    outgoing_free(g_queue_pop_head(&end->outgoing));
  }
}

static gboolean on_writable(gint fd, GIOCondition condition, gpointer data) {
  (void)fd;
  (void)condition;
  LinkEnd *end = data;
  end->write_source = 0; /* flush adds it again while the socket stays full */
  flush(end);
  /* Ends this watch even when flush has just added a new one, which has its own id. */
  return G_SOURCE_REMOVE;
}

static gboolean on_readable(gint fd, GIOCondition condition, gpointer data) {
  (void)fd;
  (void)condition;
  LinkEnd *end = data;
  for (int i = 0; i < MESSAGES_PER_WAKE; i++) {
    const PacketLinkStep step = packet_link_receive(end->socket, &end->in);
    if (step == PACKET_LINK_WAIT) return G_SOURCE_CONTINUE;
    if (step == PACKET_LINK_BROKEN) {
      end->read_source = 0; /* ends with this return */
      break_end(end);
      return G_SOURCE_REMOVE;
    }
    GBytes *message = g_bytes_new_take(end->in.data, end->in.length);
    const int message_fd = end->in.fd;
    /* Buffer and descriptor now belong to others. Resetting before the callback keeps close_end
       from clearing them again if the callback closes this end. */
    packet_link_in_init(&end->in);
    /* The callback takes over the descriptor, while the bytes are only lent for the call. */
    end->on_message(message, message_fd, end->data);
    g_bytes_unref(message);
    if (end->socket < 0) return G_SOURCE_REMOVE; /* an answer it sent broke it */
  }
  /* The watch stays, so the rest follows in later wakes: 40 waiting messages are handled as 16, 16
     and 8. */
  return G_SOURCE_CONTINUE;
}

LinkEnd *link_end_new(int socket, LinkEndMessage on_message, LinkEndBroken on_broken, gpointer data) {
  LinkEnd *end = g_new0(LinkEnd, 1);
  end->socket = socket;
  g_queue_init(&end->outgoing);
  packet_link_in_init(&end->in);
  end->on_message = on_message;
  end->on_broken = on_broken;
  end->data = data;
  /* Hang-up and error also wake the reader, so a lost peer shows up in the next receive. */
  end->read_source = g_unix_fd_add(socket, G_IO_IN | G_IO_HUP | G_IO_ERR, on_readable, end);
  return end;
}

void link_end_send(LinkEnd *end, GBytes *message, int fd) {
  /* Message and descriptor are taken over in every case, so a closed end has to release them
     itself. */
  if (end->socket < 0) {
    g_bytes_unref(message);
    if (fd >= 0) close(fd);
    return;
  }
  Outgoing *out = g_new0(Outgoing, 1);
  out->bytes = message;
  out->fd = fd;
  gsize size = 0;
  const guint8 *data = g_bytes_get_data(message, &size);
  packet_link_out_init(&out->step, data, size, fd);
  g_queue_push_tail(&end->outgoing, out);
  /* A write watch means the socket was full; on_writable will then send this message after those
     ahead of it. */
  if (!end->write_source) flush(end);
}

gboolean link_end_is_open(const LinkEnd *end) { return end && end->socket >= 0; }

void link_end_free(LinkEnd *end) {
  if (!end) return;
  /* Closes without calling on_broken, since the owner is ending the link itself. */
  close_end(end);
  g_free(end);
}
