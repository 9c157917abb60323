/*
 * Encodes and decodes the hello, request and reply headers as little-endian 32-bit fields behind a
 * magic word. It also decides, from a request's code and flags, which buffers follow the header.
 * The decoders give nothing for a wrong magic; the request decoder also refuses unknown flags and
 * lengths above kMaxBuffer.
 */
#include "platform/wire.h"

#include "talvor_ioctl.h"

namespace talvor::wire {

void put_u32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t get_u32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

bool RequestHeader::sends_output() const {
    // Only method-1 codes carry the output buffer to the service, and only when the caller gave
    // one.
    return TALVOR_CODE_METHOD(code) == TALVOR_METHOD_IN_DIRECT && has_output();
}

uint64_t RequestHeader::payload_size() const {
    // The size is 64 bits so two lengths up to kMaxBuffer add without overflow. For a direct-in
    // call with 16 input and 4 output bytes it gives 20.
    uint64_t size = has_input() ? input_length : 0;
    if (sends_output()) size += output_length;
    return size;
}

void encode_hello(uint32_t status, uint8_t out[kHelloSize]) {
    put_u32(out, kHelloMagic);
    put_u32(out + 4, status);
}

std::optional<uint32_t> decode_hello(const uint8_t in[kHelloSize]) {
    if (get_u32(in) != kHelloMagic) return std::nullopt;
    return get_u32(in + 4);
}

void encode_request(const RequestHeader& header, uint8_t out[kRequestHeaderSize]) {
    put_u32(out, kRequestMagic);
    put_u32(out + 4, header.code);
    put_u32(out + 8, header.input_length);
    put_u32(out + 12, header.output_length);
    put_u32(out + 16, header.flags);
}

std::optional<RequestHeader> decode_request(const uint8_t in[kRequestHeaderSize]) {
    if (get_u32(in) != kRequestMagic) return std::nullopt;
    RequestHeader header;
    header.code = get_u32(in + 4);
    header.input_length = get_u32(in + 8);
    header.output_length = get_u32(in + 12);
    header.flags = get_u32(in + 16);
    if ((header.flags & ~(kHasInput | kHasOutput)) != 0) return std::nullopt;
    // This check runs before the unflagged lengths are zeroed, so an oversized length fails the
    // frame even when its buffer flag is unset.
    if (header.input_length > kMaxBuffer || header.output_length > kMaxBuffer) return std::nullopt;
    // A length without its buffer is how a null pointer looks; carry it as empty.
    if (!header.has_input()) header.input_length = 0;
    if (!header.has_output()) header.output_length = 0;
    return header;
}

void encode_reply(const ReplyHeader& header, uint8_t out[kReplyHeaderSize]) {
    put_u32(out, kReplyMagic);
    put_u32(out + 4, header.status);
    put_u32(out + 8, header.reported);
    put_u32(out + 12, header.payload_length);
}

std::optional<ReplyHeader> decode_reply(const uint8_t in[kReplyHeaderSize]) {
    if (get_u32(in) != kReplyMagic) return std::nullopt;
    ReplyHeader header;
    header.status = get_u32(in + 4);
    header.reported = get_u32(in + 8);
    header.payload_length = get_u32(in + 12);
    // Only the payload length is bounded here.
    if (header.payload_length > kMaxBuffer) return std::nullopt;
    return header;
}

}  // namespace talvor::wire
