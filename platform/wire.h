#pragma once
// Framing of device requests between a client process and the driver service.
// All integers little-endian. A connection starts with a hello from the
// service; then each request frame is answered by one reply frame.
//
//   hello:   u32 magic 'TVHL', u32 status (0: the device is yours; else refused)
//   request: u32 magic 'TVRQ', u32 code, u32 input length, u32 output length,
//            u32 flags (1: input buffer given, 2: output buffer given),
//            then the input bytes, then for method-1 codes the output buffer's bytes
//   reply:   u32 magic 'TVRP', u32 NT status, u32 reported length, u32 payload length,
//            then the payload (the output bytes the request returns)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace talvor::wire {

inline constexpr uint32_t kHelloMagic = 0x4C485654;    // "TVHL"
inline constexpr uint32_t kRequestMagic = 0x51525654;  // "TVRQ"
inline constexpr uint32_t kReplyMagic = 0x50525654;    // "TVRP"
inline constexpr uint32_t kHasInput = 1;
inline constexpr uint32_t kHasOutput = 2;
// Largest buffer one request may carry: the whole 16 MiB memory of a processor.
inline constexpr uint32_t kMaxBuffer = 16u * 1024 * 1024;

inline constexpr size_t kHelloSize = 8;
inline constexpr size_t kRequestHeaderSize = 20;
inline constexpr size_t kReplyHeaderSize = 16;

struct RequestHeader {
    uint32_t code = 0;
    uint32_t input_length = 0;
    uint32_t output_length = 0;
    uint32_t flags = 0;

    bool has_input() const { return (flags & kHasInput) != 0; }
    bool has_output() const { return (flags & kHasOutput) != 0; }
    // Whether the output buffer travels to the service (method 1, direct in).
    bool sends_output() const;
    // Bytes that follow the header in the request frame.
    uint64_t payload_size() const;
};

struct ReplyHeader {
    uint32_t status = 0;
    uint32_t reported = 0;
    uint32_t payload_length = 0;
};

void put_u32(uint8_t* at, uint32_t value);
uint32_t get_u32(const uint8_t* at);

void encode_hello(uint32_t status, uint8_t out[kHelloSize]);
std::optional<uint32_t> decode_hello(const uint8_t in[kHelloSize]);

void encode_request(const RequestHeader& header, uint8_t out[kRequestHeaderSize]);
// Nothing for a frame with a bad magic, unknown flags or oversized buffers.
std::optional<RequestHeader> decode_request(const uint8_t in[kRequestHeaderSize]);

void encode_reply(const ReplyHeader& header, uint8_t out[kReplyHeaderSize]);
std::optional<ReplyHeader> decode_reply(const uint8_t in[kReplyHeaderSize]);

}  // namespace talvor::wire
