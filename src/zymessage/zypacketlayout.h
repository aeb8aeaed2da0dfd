// The layout of one message datagram: a six-byte header (flags, sequence number, extra-header
// length), the message number in one, two or four bytes by frequency, the body, and an optional
// tail of acknowledgements; and zero coding, the run-length coding of zero bytes.
#pragma once

#include "zymessagetemplate.h"

#include <cstdint>

// Header positions.
constexpr int PHL_FLAGS = 0;
constexpr int PHL_PACKET_ID = 1;
constexpr int PHL_OFFSET = 5;
constexpr int PHL_NAME = 6;

constexpr int ZY_PACKET_HEADER_SIZE = 6;
/// The header and a one-byte message number.
constexpr int ZY_MINIMUM_VALID_PACKET_SIZE = 7;
/// Send, receive and expansion buffers.
constexpr int MAX_BUFFER_SIZE = 8192;
/// Zero coding may make a packet up to twice as long.
constexpr int ZY_ZERO_CODE_BUFFER_SIZE = 2 * MAX_BUFFER_SIZE;
/// Data bytes beyond which a message counts as full.
constexpr int MTUBYTES = 1200;
constexpr int ETHERNET_MTU_BYTES = 1500;

// Flags (byte 0).
constexpr std::uint8_t ZY_ZERO_CODE_FLAG = 0x80;
constexpr std::uint8_t ZY_RELIABLE_FLAG = 0x40;
constexpr std::uint8_t ZY_RESENT_FLAG = 0x20;
constexpr std::uint8_t ZY_ACK_FLAG = 0x10;

/// Writes the message number at buffer (the byte at PHL_NAME) by frequency: the low byte for
/// High, 0xFF and the low byte for Medium, 0xFF 0xFF and the low 16 bits big-endian for Low.
/// Returns the bytes written, 0 for an unknown frequency.
int zy_write_message_number(std::uint8_t* buffer, ZyMessageTemplate::EMsgFrequency frequency,
                            std::uint32_t number);

/// Bytes the message number takes for a frequency (1, 2 or 4), 0 for an unknown one.
int zy_message_number_size(ZyMessageTemplate::EMsgFrequency frequency);

/// Zero-codes a packet of size bytes (header included) into out, which holds
/// ZY_ZERO_CODE_BUFFER_SIZE bytes: bytes 0 to 5 copied, then every zero run as 0x00 and its
/// length (1 to 255). Returns the coded size; the flag byte is not touched.
std::int32_t zy_zero_code(const std::uint8_t* in, std::int32_t size, std::uint8_t* out);

enum EZeroCodeExpand
{
    ZCE_NOT_CODED, ///< no flag 0x80: nothing done
    ZCE_EXPANDED,  ///< out holds the packet with flag 0x80 cleared
    ZCE_OVERFLOW   ///< the expansion would not fit into MAX_BUFFER_SIZE bytes: refused
};

/// Expands a zero-coded packet into out (MAX_BUFFER_SIZE bytes), never reading past size nor
/// writing past out. On ZCE_EXPANDED out_size is the expanded size; on ZCE_OVERFLOW it is 0 and
/// the warning of the failing check has been logged.
[[nodiscard]] EZeroCodeExpand zy_zero_code_expand(const std::uint8_t* in, std::int32_t size, std::uint8_t* out,
                                                  std::int32_t& out_size);
