// The host end of the packet link to our web-process extension, driven by the
// main loop: messages in are handed over whole, messages out wait in order
// while the socket is full. A link that breaks (the web process went away)
// stays quiet: what it is still asked to send is dropped.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>

#include "base/packet_link.h"
#include "base/unique_fd.h"

namespace leafwend::gtk {

class PacketSocket {
 public:
  using OnMessage = std::function<void(GBytes* message, UniqueFd fd)>;

  PacketSocket(UniqueFd socket, OnMessage on_message);
  ~PacketSocket();
  PacketSocket(const PacketSocket&) = delete;
  PacketSocket& operator=(const PacketSocket&) = delete;

  // Takes the message; `fd` goes with it and is closed once sent.
  void send(GBytes* message, UniqueFd fd = {});

 private:
  struct Out {
    GBytes* bytes;
    UniqueFd fd;
    PacketLinkOut step;
  };

  static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_writable(gint fd, GIOCondition condition, gpointer self);
  void flush();
  void break_link();

  UniqueFd socket_;
  OnMessage on_message_;
  guint read_source_ = 0;
  guint write_source_ = 0;
  std::deque<Out> queue_;
  PacketLinkIn in_{};
};

}  // namespace leafwend::gtk
