// The message system's one UDP socket over the platform's BSD sockets: open and bind with port
// discovery, non-blocking receive, send with a bounded retry, and the sender of the last datagram.
#pragma once

#include "zyhost.h"

#include <cstdint>
#include <sys/socket.h>
#include <sys/types.h>

constexpr int NET_BUFFER_SIZE = 8192;
constexpr int RECEIVE_BUFFER_SIZE = 800000;
constexpr int SEND_BUFFER_SIZE = 200000;
constexpr std::uint32_t PORT_DISCOVERY_RANGE_MIN = 13000;
constexpr std::uint32_t PORT_DISCOVERY_RANGE_MAX = 13050;
constexpr int SEND_PACKET_ATTEMPTS = 3;

/// Opens and binds the UDP socket. port 0 lets the system choose; a taken port falls back to the
/// first free one of 13000..13050. Returns 0, or 1 (no socket), 3 (no free port), 4 (bind failed);
/// on success port holds the bound port.
[[nodiscard]] int start_net(int& socket_out, int& port);
/// Closes the socket when it is 0 or more.
void end_net(int& socket);
/// Sends one datagram to address (network order) and port (host order), retrying a full buffer or
/// a refusal at most twice.
[[nodiscard]] bool send_packet(int socket, const char* data, int size, std::uint32_t address, std::uint32_t port);
/// Reads one waiting datagram into buffer (at least NET_BUFFER_SIZE bytes); 0 when there is none.
int receive_packet(int socket, char* buffer);
/// Most datagrams receive_packets reads in one call.
constexpr int NET_RECEIVE_BATCH = 64;
/// Reads up to count (at most NET_RECEIVE_BATCH) waiting datagrams with one system call, the
/// i-th into buffers[i] (NET_BUFFER_SIZE bytes each), its size into sizes[i] and its sender into
/// senders[i]. Returns how many were read, 0 when none; get_sender() then names the last one's.
int receive_packets(int socket, char* const* buffers, std::int32_t* sizes, ZyHost* senders, int count);
/// Sender of the datagram that receive_packet or receive_packets read last.
ZyHost get_sender();
/// The interface the last datagram arrived on: not reported on this platform, so always invalid.
ZyHost get_receiving_interface();

/// Replaces the sendto that send_packet calls (null restores the system's); returns the old one.
typedef ssize_t (*zy_sendto_func_t)(int, const void*, size_t, int, const sockaddr*, socklen_t);
zy_sendto_func_t zy_net_set_sendto(zy_sendto_func_t func);
