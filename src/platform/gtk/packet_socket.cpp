/*
 * Moves whole messages over one socket from GLib's main loop, with a lasting read source and a
 * write source that exists while the socket is full. send() queues a message and flushes at once
 * unless a write source is already waiting, in which case on_writable() resumes the flush. A
 * broken step in either direction and the destructor end in break_link(), which drops the sources,
 * the queue and the socket, so an empty socket_ marks the broken link.
 */
#include "platform/gtk/packet_socket.h"

#include <glib-unix.h>

#include <cstdint>
#include <cstdlib>

namespace leafwend::gtk {
namespace {

// Messages handled in one wake of the main loop, so that a busy page cannot
// hold the window.
constexpr int kMessagesPerWake = 16;

}  // namespace

PacketSocket::PacketSocket(UniqueFd socket, OnMessage on_message)
    : socket_(std::move(socket)), on_message_(std::move(on_message)) {
  packet_link_in_init(&in_);
  read_source_ = g_unix_fd_add(socket_.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                               on_readable, this);
}

PacketSocket::~PacketSocket() { break_link(); }

void PacketSocket::break_link() {
  if (read_source_) g_source_remove(read_source_);
  if (write_source_) g_source_remove(write_source_);
  read_source_ = write_source_ = 0;
  for (auto& out : queue_) g_bytes_unref(out.bytes);
  queue_.clear();
  packet_link_in_clear(&in_);
  socket_.reset();
}

void PacketSocket::send(GBytes* message, UniqueFd fd) {
  if (!socket_) {
    g_bytes_unref(message);
    return;
  }
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(message, &size));
  queue_.push_back(Out{message, std::move(fd), {}});
  // Set up in place, once the entry owns the message and fd: the deque does not move its elements
  // on push_back() or pop_front(), so the entry's address holds while a send is half done.
  packet_link_out_init(&queue_.back().step, data, size, queue_.back().fd.get());
  if (!write_source_) flush();
}

void PacketSocket::flush() {
  while (!queue_.empty()) {
    const PacketLinkStep step = packet_link_send(socket_.get(), &queue_.front().step);
    if (step == PACKET_LINK_BROKEN) return break_link();
    if (step == PACKET_LINK_WAIT) {
      if (!write_source_) write_source_ = g_unix_fd_add(socket_.get(), G_IO_OUT, on_writable, this);
      return;
    }
    g_bytes_unref(queue_.front().bytes);
    queue_.pop_front();
  }
  if (write_source_) g_source_remove(write_source_);
  write_source_ = 0;
}

gboolean PacketSocket::on_writable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<PacketSocket*>(data);
  self->write_source_ = 0;  // flush adds it again while the socket stays full
  self->flush();
  return G_SOURCE_REMOVE;
}

gboolean PacketSocket::on_readable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<PacketSocket*>(data);
  for (int i = 0; i < kMessagesPerWake; i++) {
    const PacketLinkStep step = packet_link_receive(self->socket_.get(), &self->in_);
    if (step == PACKET_LINK_WAIT) return G_SOURCE_CONTINUE;
    if (step == PACKET_LINK_BROKEN) {
      // Returning G_SOURCE_REMOVE already drops this source, so break_link() must not remove it a
      // second time.
      self->read_source_ = 0;
      self->break_link();
      return G_SOURCE_REMOVE;
    }
    GBytes* message = g_bytes_new_take(self->in_.data, self->in_.length);
    UniqueFd fd(self->in_.fd);
    // The buffer and fd now belong to the locals above. in_ has to forget them before the callback
    // runs, because a send() from there can break the link and clear in_.
    packet_link_in_init(&self->in_);
    self->on_message_(message, std::move(fd));
    g_bytes_unref(message);
    if (!self->socket_) return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace leafwend::gtk
