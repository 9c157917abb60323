/*
 * Tests the wire framing. Request headers must round-trip and count as payload only the buffers
 * their transfer method sends. Malformed request and reply headers must be refused, a length whose
 * buffer flag is unset must decode as zero, and integers must be stored little-endian.
 */
#include "platform/wire.h"

#include <gtest/gtest.h>

#include "talvor_ioctl.h"

namespace talvor::wire {
namespace {

TEST(Wire, RequestRoundTripAndPayloadFollowsTheMethod) {
    struct Case {
        uint32_t code;
        uint32_t flags;
        uint64_t payload;
    } cases[] = {
        {IOCTL_TALVOR_GET_BASE, kHasOutput, 0},            // buffered: output comes back only
        {IOCTL_TALVOR_IN, kHasInput | kHasOutput, 16},     // buffered: input goes
        {IOCTL_TALVOR_OUTSW, kHasInput | kHasOutput, 20},  // direct in: data goes
        {IOCTL_TALVOR_INSW, kHasInput | kHasOutput, 16},   // direct out: data comes back
    };
    for (const auto& c : cases) {
        // Every case offers 16 input bytes and 4 output bytes. The expected payload is 16, or 20
        // for the direct-in code that also sends its 4 output bytes, or 0 when no input is
        // flagged.
        RequestHeader header{c.code, 16, 4, c.flags};
        if (!header.has_input()) header.input_length = 0;
        uint8_t bytes[kRequestHeaderSize];
        encode_request(header, bytes);
        auto decoded = decode_request(bytes);
        ASSERT_TRUE(decoded) << std::hex << c.code;
        EXPECT_EQ(decoded->code, c.code);
        EXPECT_EQ(decoded->flags, c.flags);
        EXPECT_EQ(decoded->payload_size(), c.payload) << std::hex << c.code;
    }
}

TEST(Wire, MalformedFramesAreRejected) {
    uint8_t bytes[kRequestHeaderSize];
    encode_request(RequestHeader{IOCTL_TALVOR_IN, 16, 16, kHasInput | kHasOutput}, bytes);
    // Flipping one bit of the first byte is enough to spoil the magic.
    bytes[0] ^= 1;
    EXPECT_FALSE(decode_request(bytes)) << "bad magic";

    encode_request(RequestHeader{IOCTL_TALVOR_IN, 16, 16, 0x80}, bytes);
    EXPECT_FALSE(decode_request(bytes)) << "unknown flag";

    encode_request(RequestHeader{IOCTL_TALVOR_INSW, 4, kMaxBuffer + 1, 3}, bytes);
    EXPECT_FALSE(decode_request(bytes)) << "oversized buffer";

    uint8_t reply[kReplyHeaderSize];
    encode_reply(ReplyHeader{0, 4, kMaxBuffer + 1}, reply);
    EXPECT_FALSE(decode_reply(reply));
}

TEST(Wire, LengthWithoutBufferCountsAsEmpty) {
    uint8_t bytes[kRequestHeaderSize];
    // This code would send its output buffer, but the unset output flag zeroes the 100-byte
    // length, leaving only the 4 input bytes.
    encode_request(RequestHeader{IOCTL_TALVOR_OUTSW, 4, 100, kHasInput}, bytes);
    auto decoded = decode_request(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->output_length, 0u);
    EXPECT_EQ(decoded->payload_size(), 4u);
}

TEST(Wire, IntegersAreLittleEndian) {
    uint8_t bytes[4];
    put_u32(bytes, 0x12345678);
    EXPECT_EQ(bytes[0], 0x78);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(get_u32(bytes), 0x12345678u);
}

}  // namespace
}  // namespace talvor::wire
