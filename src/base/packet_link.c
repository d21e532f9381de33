/*
 * Cuts a message into packets on a non-blocking socket and puts it together again at the other
 * end. The progress kept in PacketLinkOut and PacketLinkIn lets a call that returned
 * PACKET_LINK_WAIT be repeated with the same struct once the socket is ready. Each struct has to
 * be initialised before its first step, and the sender's data has to stay in place until the
 * message is done.
 */
#include "base/packet_link.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

/* Shifts rather than a memory copy fix the byte order whatever the machine: 258 becomes 2, 1 and
   six zeros. */
static void put_length(uint8_t header[PACKET_LINK_HEADER], uint64_t length) {
  for (int i = 0; i < PACKET_LINK_HEADER; i++) header[i] = (uint8_t)(length >> (8 * i));
}

static uint64_t get_length(const uint8_t header[PACKET_LINK_HEADER]) {
  uint64_t length = 0;
  for (int i = 0; i < PACKET_LINK_HEADER; i++) length |= (uint64_t)header[i] << (8 * i);
  return length;
}

void packet_link_out_init(PacketLinkOut *out, const uint8_t *data, size_t length, int fd) {
  out->data = data;
  out->length = length;
  out->fd = fd;
  out->sent = 0;
}

/* `sent` counts the header too. A message of 100,000 bytes goes as 8 + 65,528 bytes, then 34,472,
   and is done at 100,008. An empty message is a packet with the header alone. */
PacketLinkStep packet_link_send(int socket, PacketLinkOut *out) {
  const size_t total = PACKET_LINK_HEADER + out->length;
  while (out->sent < total) {
    uint8_t header[PACKET_LINK_HEADER];
    struct iovec parts[2];
    int count = 0;
    size_t from = 0;
    if (out->sent == 0) {
      put_length(header, out->length);
      parts[count++] = (struct iovec){header, PACKET_LINK_HEADER};
    } else {
      from = out->sent - PACKET_LINK_HEADER;
    }
    const size_t room = PACKET_LINK_PACKET - (out->sent == 0 ? PACKET_LINK_HEADER : 0);
    const size_t take = out->length - from < room ? out->length - from : room;
    if (take) parts[count++] = (struct iovec){(void *)(out->data + from), take};

    struct msghdr message = {0};
    message.msg_iov = parts;
    message.msg_iovlen = (size_t)count;
    union {
      struct cmsghdr align;
      char bytes[CMSG_SPACE(sizeof(int))];
    } control;
    /* After a wait `sent` is still 0, so the retry attaches the descriptor again along with the
       header. */
    if (out->sent == 0 && out->fd >= 0) {
      memset(&control, 0, sizeof control);
      message.msg_control = control.bytes;
      message.msg_controllen = sizeof control.bytes;
      struct cmsghdr *c = CMSG_FIRSTHDR(&message);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      memcpy(CMSG_DATA(c), &out->fd, sizeof(int));
    }
    const ssize_t n = sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return PACKET_LINK_WAIT;
      return PACKET_LINK_BROKEN;
    }
    out->sent += (size_t)n; /* a packet goes whole or not at all */
  }
  return PACKET_LINK_DONE;
}

void packet_link_in_init(PacketLinkIn *in) {
  memset(in, 0, sizeof *in);
  in->fd = -1;
}

/* Leaves the struct ready for a new message. After PACKET_LINK_DONE, take `data` and `fd` out
   first or they are released here. */
void packet_link_in_clear(PacketLinkIn *in) {
  free(in->data);
  if (in->fd >= 0) close(in->fd);
  packet_link_in_init(in);
}

/* Keeps the first descriptor a packet carries and closes any other. */
static int take_descriptors(struct msghdr *message, int keep) {
  int kept = -1;
  for (struct cmsghdr *c = CMSG_FIRSTHDR(message); c; c = CMSG_NXTHDR(message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    /* One control message can hold several descriptors; its length without the header gives their
       number. */
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; i++) {
      int fd;
      memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (keep && kept < 0) kept = fd;
      else close(fd);
    }
  }
  return kept;
}

PacketLinkStep packet_link_receive(int socket, PacketLinkIn *in) {
  for (;;) {
    uint8_t header[PACKET_LINK_HEADER];
    /* The first packet lands on the stack, as the message's length, and so the size to allocate,
       is known only once its header is read. */
    uint8_t first[PACKET_LINK_PACKET - PACKET_LINK_HEADER];
    struct iovec parts[2];
    int count = 0;
    if (!in->started) {
      parts[count++] = (struct iovec){header, PACKET_LINK_HEADER};
      parts[count++] = (struct iovec){first, sizeof first};
    } else {
      /* Later packets go straight to their place in the message. There is room left here, because
         a full message has already returned PACKET_LINK_DONE. */
      parts[count++] = (struct iovec){in->data + in->got, in->length - in->got};
    }
    union {
      struct cmsghdr align;
      char bytes[CMSG_SPACE(4 * sizeof(int))];
    } control;
    struct msghdr message = {0};
    message.msg_iov = parts;
    message.msg_iovlen = (size_t)count;
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof control.bytes;
    const ssize_t n = recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return PACKET_LINK_WAIT;
      return PACKET_LINK_BROKEN;
    }
    /* Runs before the packet is judged, since received descriptors are already open in this
       process and would leak on the error paths. Packets after the first may bring none that is
       kept. */
    const int fd = take_descriptors(&message, !in->started);
    if (n == 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
      if (fd >= 0) close(fd);
      return PACKET_LINK_BROKEN;
    }
    if (!in->started) {
      /* A packet too short for the header gets the largest length, which the limit check below
         then refuses. */
      const uint64_t length = (size_t)n >= PACKET_LINK_HEADER ? get_length(header) : UINT64_MAX;
      const size_t carried = (size_t)n - ((size_t)n >= PACKET_LINK_HEADER ? PACKET_LINK_HEADER : (size_t)n);
      if (length > PACKET_LINK_LONGEST || carried > length) {
        if (fd >= 0) close(fd);
        return PACKET_LINK_BROKEN;
      }
      /* At least one byte is asked for, so that a null result means failure even for an empty
         message. */
      in->data = malloc(length ? (size_t)length : 1);
      if (!in->data) {
        if (fd >= 0) close(fd);
        return PACKET_LINK_BROKEN;
      }
      memcpy(in->data, first, carried);
      in->length = (size_t)length;
      in->got = carried;
      in->fd = fd;
      in->started = 1;
    } else {
      in->got += (size_t)n;
    }
    if (in->got == in->length) {
      in->started = 0;
      return PACKET_LINK_DONE;
    }
  }
}
