/* Messages over a SOCK_SEQPACKET socket between the host and our web-process
 * extension, which the two share as plain C. A message is its length (8 bytes,
 * little-endian) and its bytes, cut into packets of at most
 * PACKET_LINK_PACKET bytes sent back to back; a file descriptor may travel
 * with the first packet. Both ends are non-blocking: a step does what the
 * socket takes now and says whether to wait. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PACKET_LINK_PACKET = 64 * 1024, PACKET_LINK_HEADER = 8 };

/* The largest message either end takes: a longer one breaks the link. */
#define PACKET_LINK_LONGEST ((uint64_t)1 << 31)

typedef enum {
  PACKET_LINK_DONE = 1,   /* the message went out whole, or one came in whole */
  PACKET_LINK_WAIT = 0,   /* the socket takes or has nothing more now */
  PACKET_LINK_BROKEN = -1 /* closed, failed or not our framing: drop the link */
} PacketLinkStep;

typedef struct {
  const uint8_t *data;
  size_t length;
  int fd;      /* sent with the first packet; -1 for none; not closed here */
  size_t sent; /* header and data bytes out so far */
} PacketLinkOut;

/* On DONE the caller owns data (free) and fd, and inits the struct again. */
typedef struct {
  uint8_t *data;
  size_t length;
  size_t got;
  int fd; /* received with the first packet, or -1 */
  int started;
} PacketLinkIn;

void packet_link_out_init(PacketLinkOut *out, const uint8_t *data, size_t length, int fd);
PacketLinkStep packet_link_send(int socket, PacketLinkOut *out);

void packet_link_in_init(PacketLinkIn *in);
/* Frees what a message in progress holds (data, descriptor). */
void packet_link_in_clear(PacketLinkIn *in);
PacketLinkStep packet_link_receive(int socket, PacketLinkIn *in);

#ifdef __cplusplus
}
#endif
