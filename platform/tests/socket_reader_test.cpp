/*
 * Tests SocketReader over a Unix socket pair. Reads of fixed sizes must reassemble a stream
 * written in unrelated pieces, and a read must fail when the peer closes before the requested
 * bytes arrive.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <numeric>
#include <thread>
#include <vector>

#include "platform/socket_io.h"

namespace talvor::platform {
namespace {

class SocketReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override {
        close(fds[0]);
        // The test may already have closed the second descriptor and marked it -1.
        if (fds[1] >= 0) close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

// Messages of every size, sent in pieces that do not line up with them,
// come out whole and in order.
TEST_F(SocketReaderTest, ReadsMessagesWhateverTheArrivalPattern) {
    std::vector<uint8_t> stream(100000);
    std::iota(stream.begin(), stream.end(), 0);
    std::thread writer([&] {
        size_t at = 0;
        size_t piece = 1;
        while (at < stream.size()) {
            size_t n = std::min(piece, stream.size() - at);
            write_all(fds[1], stream.data() + at, n);
            at += n;
            // Piece sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, 9841, 9513 and on, never above
            // 20011, so writes rarely line up with reads.
            piece = piece * 3 % 20011 + 1;
        }
    });
    SocketReader reader(fds[0]);
    std::vector<uint8_t> got;
    // The 30000-byte read is longer than any written piece, so it must gather several writes.
    const size_t sizes[] = {1, 20, 3, 16, 9000, 8192, 4, 30000, 2};
    size_t i = 0;
    while (got.size() < stream.size()) {
        size_t n = std::min(sizes[i++ % std::size(sizes)], stream.size() - got.size());
        std::vector<uint8_t> part(n);
        ASSERT_TRUE(reader.read(part.data(), n));
        got.insert(got.end(), part.begin(), part.end());
    }
    writer.join();
    EXPECT_EQ(got, stream);
    EXPECT_EQ(reader.buffered(), 0u);
}

TEST_F(SocketReaderTest, FailsWhenThePeerGoesMidMessage) {
    const uint8_t half[10] = {};
    write_all(fds[1], half, sizeof half);
    close(fds[1]);
    fds[1] = -1;
    SocketReader reader(fds[0]);
    uint8_t message[20];
    EXPECT_FALSE(reader.read(message, sizeof message));
}

}  // namespace
}  // namespace talvor::platform
