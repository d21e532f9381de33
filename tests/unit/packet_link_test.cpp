/*
 * Checks how messages are cut into packets, carried over a Unix socket and put together again.
 * Most tests open a socket pair and step the sending and receiving sides by hand in one thread, so
 * a full or empty socket shows up as a step result and never as a blocked call. Well-formed
 * traffic goes through one helper that alternates the two sides, while malformed packets are
 * written straight to the socket. A receiving state has to be set up anew after each finished
 * message.
 */
#include "base/packet_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/unique_fd.h"

namespace leafwend {
namespace {

// SOCK_SEQPACKET keeps the boundary of each packet, and SOCK_NONBLOCK is what lets one thread work
// both ends without getting stuck.
struct Pair {
  UniqueFd a, b;
  Pair() {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sv), 0);
    a.reset(sv[0]);
    b.reset(sv[1]);
  }
};

struct Received {
  std::vector<std::uint8_t> bytes;
  UniqueFd fd;
};

// Neighbouring bytes differ, so a lost or doubled byte shifts the rest and shows. With seed 0 the
// bytes begin 0, 131 >> 3 = 16, 262 >> 3 = 32.
std::vector<std::uint8_t> pattern(std::size_t length, unsigned seed) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; i++) bytes[i] = static_cast<std::uint8_t>((i * 131 + seed) >> 3);
  return bytes;
}

// Sends every message while the other end takes what arrives, as two event
// loops would, with the socket filling up in between.
std::vector<Received> carry(int from, int to, const std::vector<std::vector<std::uint8_t>>& messages, int fd = -1) {
  std::vector<Received> received;
  PacketLinkIn in;
  packet_link_in_init(&in);
  for (std::size_t i = 0; i < messages.size(); i++) {
    PacketLinkOut out;
    // The descriptor goes with the first message only; -1 means there is none.
    packet_link_out_init(&out, messages[i].data(), messages[i].size(), i == 0 ? fd : -1);
    for (;;) {
      const PacketLinkStep sent = packet_link_send(from, &out);
      EXPECT_NE(sent, PACKET_LINK_BROKEN);
      // Empties the socket after each sending step, which makes room for the next one. Without it
      // a message larger than the socket's buffer would never be finished.
      for (PacketLinkStep got; (got = packet_link_receive(to, &in)) != PACKET_LINK_WAIT;) {
        EXPECT_EQ(got, PACKET_LINK_DONE);
        if (got != PACKET_LINK_DONE) return received;
        // The bytes are copied, while the descriptor is handed over to the UniqueFd.
        received.push_back({std::vector<std::uint8_t>(in.data, in.data + in.length), UniqueFd(in.fd)});
        // After PACKET_LINK_DONE the buffer belongs to the caller. It is freed here and the state
        // is set up again, so no old pointer or descriptor is carried into the next message.
        std::free(in.data);
        packet_link_in_init(&in);
      }
      // Looked at only after the receiving loop, so the last packets of a message are taken before
      // the next message starts.
      if (sent == PACKET_LINK_DONE) break;
    }
  }
  packet_link_in_clear(&in);
  return received;
}

TEST(PacketLink, MessagesArriveWholeAndInOrder) {
  // The header takes room in the first packet only: P - H bytes fill one packet and 2 * P - H fill
  // two. The short message after the one of 5 MiB shows that the receiver is back at the start of
  // a message.
  const std::size_t P = PACKET_LINK_PACKET, H = PACKET_LINK_HEADER;
  // Empty, tiny, filling the first packet exactly, one byte over, several
  // packets and a few megabytes: the edges of where a message is cut.
  const std::vector<std::size_t> lengths = {0, 1, P - H, P - H + 1, 2 * P - H, 3 * P + 5, 5u << 20, 7};
  std::vector<std::vector<std::uint8_t>> messages;
  for (std::size_t i = 0; i < lengths.size(); i++) messages.push_back(pattern(lengths[i], static_cast<unsigned>(i)));
  Pair pair;
  const auto received = carry(pair.a.get(), pair.b.get(), messages);
  ASSERT_EQ(received.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); i++) {
    SCOPED_TRACE(lengths[i]);
    EXPECT_EQ(received[i].bytes, messages[i]);
    EXPECT_FALSE(received[i].fd);
  }
}

TEST(PacketLink, DescriptorTravelsWithItsMessage) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd read_end(ends[0]), write_end(ends[1]);
  Pair pair;
  // Header and bytes together need more than three packets, so the descriptor has to survive until
  // the last one is in.
  const auto received = carry(pair.a.get(), pair.b.get(), {pattern(3 * PACKET_LINK_PACKET, 1), pattern(10, 2)},
                              write_end.get());
  ASSERT_EQ(received.size(), 2u);
  ASSERT_TRUE(received[0].fd);
  EXPECT_FALSE(received[1].fd);
  // The received descriptor is a new one for the same pipe, which is proved by writing to it and
  // reading at the other end.
  ASSERT_EQ(::write(received[0].fd.get(), "ok", 2), 2);
  char got[2] = {};
  ASSERT_EQ(::read(read_end.get(), got, 2), 2);
  EXPECT_EQ(std::memcmp(got, "ok", 2), 0);
}

// Lowest byte first: a length of 258 gives 2, 1 and then zeros.
std::vector<std::uint8_t> header(std::uint64_t length) {
  std::vector<std::uint8_t> bytes(PACKET_LINK_HEADER);
  for (int i = 0; i < PACKET_LINK_HEADER; i++) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
  return bytes;
}

std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PacketLink, ForeignFramingBreaksTheLink) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::uint8_t>> packets;
  };
  // In the fourth case the first packet announces 10 bytes and brings 2, so 8 are left and a
  // packet of 9 is too many.
  const Case cases[] = {
      {"a packet shorter than the header", {{1, 2, 3}}},
      {"a length beyond the longest", {header(PACKET_LINK_LONGEST + 1)}},
      {"more bytes than the length says", {joined(header(2), {1, 2, 3})}},
      {"a next packet longer than what is left", {joined(header(10), {1, 2}), std::vector<std::uint8_t>(9, 7)}},
      {"a packet larger than a packet may be", {std::vector<std::uint8_t>(PACKET_LINK_PACKET + 1, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    // Sent with plain send, since packet_link_send would frame the bytes correctly.
    for (const auto& packet : c.packets)
      ASSERT_EQ(::send(pair.a.get(), packet.data(), packet.size(), 0), static_cast<ssize_t>(packet.size()));
    PacketLinkIn in;
    packet_link_in_init(&in);
    PacketLinkStep step;
    // Messages that finish before the fault is met are thrown away. PACKET_LINK_WAIT ends the loop
    // as well, and then fails the check below.
    while ((step = packet_link_receive(pair.b.get(), &in)) == PACKET_LINK_DONE) {
      std::free(in.data);
      packet_link_in_init(&in);
    }
    EXPECT_EQ(step, PACKET_LINK_BROKEN);
    packet_link_in_clear(&in);
  }
}

TEST(PacketLink, ClosedPeerBreaksBothDirections) {
  Pair pair;
  // Closed before anything was sent, so the receiver finds no data and no peer, and must not
  // answer that it is waiting.
  pair.a.reset();
  PacketLinkIn in;
  packet_link_in_init(&in);
  EXPECT_EQ(packet_link_receive(pair.b.get(), &in), PACKET_LINK_BROKEN);
  const auto bytes = pattern(10, 0);
  PacketLinkOut out;
  packet_link_out_init(&out, bytes.data(), bytes.size(), -1);
  EXPECT_EQ(packet_link_send(pair.b.get(), &out), PACKET_LINK_BROKEN);  // and no SIGPIPE
}

}  // namespace
}  // namespace leafwend
