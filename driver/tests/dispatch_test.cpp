/*
 * Tests TalvorDriver::TalvorIoctl against a port backend that logs each port operation as text, so
 * each test checks the status and reported count a request gets and the exact port sequence it
 * causes. DispatchTest::run builds each IoRequest before calling the driver, and its system vector
 * stays readable afterwards to check what the driver wrote back. The driver starts at base 0x280
 * and select 0x2A0, so port numbers in the expected logs are those bases plus register offsets.
 * The last test swaps in the modelled board and checks the trace text on stderr.
 */
#include "driver/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/host_interface.h"
#include "board/port_backends.h"
#include "platform/nt_status.h"
#include "platform/wire.h"
#include "talvor_ioctl.h"

namespace talvor::driver {
namespace {

using nt::STATUS_BUFFER_TOO_SMALL;
using nt::STATUS_INVALID_DEVICE_REQUEST;
using nt::STATUS_INVALID_PARAMETER;
using nt::STATUS_INVALID_USER_BUFFER;
using nt::STATUS_SUCCESS;

// Port operations as the dispatch performs them, in order.
class RecordingPorts final : public board::PortIo {
  public:
    // Every read gives 0x8000, so a test can see how the driver lays a 16-bit value into the reply
    // bytes.
    uint16_t in16(uint32_t port) override {
        ops.push_back("in16 " + hex(port));
        return 0x8000;
    }
    void out16(uint32_t port, uint16_t value) override {
        ops.push_back("out16 " + hex(port) + " " + hex(value));
    }
    void in16_string(uint32_t port, uint8_t* buffer, size_t words) override {
        // Byte i gets 0xA0 + i over whole words only; the block test uses that pattern to tell
        // written bytes from untouched ones.
        for (size_t i = 0; i < 2 * words; ++i) buffer[i] = static_cast<uint8_t>(0xA0 + i);
        ops.push_back("ins16 " + hex(port) + " " + std::to_string(words));
    }
    void out16_string(uint32_t port, const uint8_t*, size_t words) override {
        ops.push_back("outs16 " + hex(port) + " " + std::to_string(words));
    }
    void out8(uint32_t port, uint8_t value) override {
        ops.push_back("out8 " + hex(port) + " " + hex(value));
    }
    // Uppercase hexadecimal with no prefix or padding: 0x28E logs as 28E, 2 as 2.
    static std::string hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", value);
        return text;
    }
    std::vector<std::string> ops;
};

class DispatchTest : public ::testing::Test {
  protected:
    // Runs one request the way the service does: buffered codes share one
    // system buffer, direct codes carry a separate data buffer.
    IoStatus run(uint32_t code, std::vector<uint8_t> input, uint32_t output_length,
                 std::vector<uint8_t>* data = nullptr) {
        // The system buffer is sized to the larger of the input and, for buffered codes, the
        // output, and to at least one byte so data() points at storage even for an empty request;
        // bytes past the input are 0xEE. Example: GET_BASE with no input and 16 output bytes gets
        // 16 bytes of 0xEE.
        bool buffered = TALVOR_CODE_METHOD(code) == TALVOR_METHOD_BUFFERED;
        system = input;
        system.resize(std::max<size_t>({input.size(), buffered ? output_length : 0u, 1u}), 0xEE);
        IoRequest request;
        request.code = code;
        request.system = system.data();
        request.input_length = static_cast<uint32_t>(input.size());
        // Direct codes pass no output length here: their output goes through the data buffer.
        request.output_length = buffered ? output_length : 0;
        // An empty data vector is passed as no data buffer at all, leaving the data fields as
        // IoRequest sets them.
        if (data != nullptr && !data->empty()) {
            request.data = data->data();
            request.data_length = static_cast<uint32_t>(data->size());
        }
        return driver.TalvorIoctl(request);
    }
    // A 16-byte register record: bytes 0 to 7 stay zero, the register offset goes at 8 and the
    // value at 12.
    static std::vector<uint8_t> reg_record(uint32_t offset, uint32_t value = 0) {
        std::vector<uint8_t> record(16, 0);
        wire::put_u32(record.data() + 8, offset);
        wire::put_u32(record.data() + 12, value);
        return record;
    }
    static std::vector<uint8_t> address_word(uint32_t address) {
        std::vector<uint8_t> word(4);
        wire::put_u32(word.data(), address);
        return word;
    }

    RecordingPorts ports;
    Trace trace{false};
    TalvorDriver driver{ports, trace, 0x280, 0x2A0};
    std::vector<uint8_t> system;
};

// Every refusal must report 0, and the single check on the port log at the end covers all cases at
// once, including the long write whose 3-byte data buffer is shorter than the four bytes a long
// value takes.
TEST_F(DispatchTest, RefusalsReportNothingAndTouchNoPort) {
    std::vector<uint8_t> empty_data;
    std::vector<uint8_t> data(8);
    struct Case {
        const char* what;
        uint32_t code;
        std::vector<uint8_t> input;
        uint32_t output;
        std::vector<uint8_t>* data;
        uint32_t status;
    } cases[] = {
        {"unknown function 0x908", 0xB26EA420, reg_record(14), 16, nullptr,
         STATUS_INVALID_DEVICE_REQUEST},
        {"buffered without buffers", IOCTL_TALVOR_IN, {}, 0, nullptr, STATUS_INVALID_USER_BUFFER},
        {"block read of 0 bytes", IOCTL_TALVOR_INSW, address_word(0), 0, &empty_data,
         STATUS_INVALID_USER_BUFFER},
        {"block write without address",
         IOCTL_TALVOR_OUTSW,
         {},
         0,
         &data,
         STATUS_INVALID_USER_BUFFER},
        {"short register record", IOCTL_TALVOR_OUT, std::vector<uint8_t>(12), 0, nullptr,
         STATUS_BUFFER_TOO_SMALL},
        {"short IN output", IOCTL_TALVOR_IN, reg_record(14), 1, nullptr, STATUS_BUFFER_TOO_SMALL},
        {"short base pair reply", IOCTL_TALVOR_GET_BASE, {}, 8, nullptr, STATUS_BUFFER_TOO_SMALL},
        {"short base pair", IOCTL_TALVOR_SET_BASE, std::vector<uint8_t>(15), 0, nullptr,
         STATUS_BUFFER_TOO_SMALL},
        {"short address word", IOCTL_TALVOR_OUTSW, std::vector<uint8_t>(3), 0, &data,
         STATUS_BUFFER_TOO_SMALL},
        {"short select value", IOCTL_TALVOR_SELOUT, std::vector<uint8_t>(1), 0, nullptr,
         STATUS_BUFFER_TOO_SMALL},
        {"register past the window", IOCTL_TALVOR_IN, reg_record(31), 16, nullptr,
         STATUS_INVALID_PARAMETER},
        {"register far away", IOCTL_TALVOR_OUT, reg_record(0x10000), 0, nullptr,
         STATUS_INVALID_PARAMETER},
    };
    for (auto& c : cases) {
        IoStatus result = run(c.code, c.input, c.output, c.data);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.reported, 0u) << c.what;
    }
    std::vector<uint8_t> long_data(3);
    EXPECT_EQ(run(IOCTL_TALVOR_OUTLONG, address_word(0), 0, &long_data).status,
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_TRUE(ports.ops.empty());
}

TEST_F(DispatchTest, RegisterRequestsCarryTheValueAndReportTwo) {
    // The 0x8000 from in16 lands in the system buffer low byte first, as 00 then 80; IN and OUT
    // both report two bytes.
    IoStatus in = run(IOCTL_TALVOR_IN, reg_record(TALVOR_PCR), 16);
    EXPECT_EQ(in.status, STATUS_SUCCESS);
    EXPECT_EQ(in.reported, 2u);
    EXPECT_EQ(system[0], 0x00);
    EXPECT_EQ(system[1], 0x80);

    // Only the low 16 bits of the record's value reach the port: 0xABCD1234 goes out as 1234. PCR
    // and PIR land at 0x28E and 0x290, the base 0x280 plus their offsets; the log still holds the
    // IN from above.
    IoStatus out = run(IOCTL_TALVOR_OUT, reg_record(TALVOR_PIR, 0xABCD1234), 0);
    EXPECT_EQ(out.status, STATUS_SUCCESS);
    EXPECT_EQ(out.reported, 2u);
    EXPECT_EQ(ports.ops, (std::vector<std::string>{"in16 28E", "out16 290 1234"}));
}

TEST_F(DispatchTest, BasePairIsKeptAndUsedByLaterRequests) {
    // Bytes 8 to 15 are 0x55 filler; only the first two words carry the pair.
    std::vector<uint8_t> pair(16, 0x55);
    wire::put_u32(pair.data(), 0x300);
    wire::put_u32(pair.data() + 4, 0x340);
    EXPECT_EQ(run(IOCTL_TALVOR_SET_BASE, pair, 0).reported, 0u);
    IoStatus get = run(IOCTL_TALVOR_GET_BASE, {}, 16);
    EXPECT_EQ(get.reported, 16u);
    EXPECT_EQ(wire::get_u32(system.data()), 0x300u);
    EXPECT_EQ(wire::get_u32(system.data() + 4), 0x340u);
    EXPECT_TRUE(ports.ops.empty()) << "the pair requests touch no port";
    // With the new pair, the PCR read moves from 0x28E to 0x30E, and the select write goes to
    // BaseSel 0x340 carrying the first select byte, reporting one byte.
    run(IOCTL_TALVOR_IN, reg_record(TALVOR_PCR), 16);
    std::vector<uint8_t> select = {0x02, 0x01};
    EXPECT_EQ(run(IOCTL_TALVOR_SELOUT, select, 0).reported, 1u);
    EXPECT_EQ(ports.ops, (std::vector<std::string>{"in16 30E", "out8 340 2"}));
}

TEST_F(DispatchTest, BlockTransfersLatchTheAddressAndMoveWholeWords) {
    struct Case {
        uint32_t n;
        size_t words;
    } cases[] = {{1, 0}, {7, 3}, {8, 4}};
    for (const auto& c : cases) {
        ports.ops.clear();
        std::vector<uint8_t> data(c.n, 0x11);
        IoStatus read = run(IOCTL_TALVOR_INSW, address_word(0x12345678), 0, &data);
        EXPECT_EQ(read.reported, c.n);
        EXPECT_EQ(read.data_filled, c.words * 2);
        // An odd last byte is never written and keeps its 0x11; for n = 8 the last byte is 0xA0 +
        // 7 from the port's fill pattern.
        EXPECT_EQ(data.back(), c.n % 2 ? 0x11 : 0xA0 + c.n - 1) << "odd last byte untouched";
        // The address 0x12345678 is latched high half first at base + 0x16 (296), then low half at
        // the base (280), before the string read at base + 4 (284); for n = 1 a string read of 0
        // words is still logged.
        EXPECT_EQ(ports.ops, (std::vector<std::string>{"out16 296 1234", "out16 280 5678",
                                                       "ins16 284 " + std::to_string(c.words)}));
        ports.ops.clear();
        EXPECT_EQ(run(IOCTL_TALVOR_OUTSW, address_word(0x10), 0, &data).reported, c.n);
        EXPECT_EQ(ports.ops.back(), "outs16 284 " + std::to_string(c.words));
    }
}

TEST_F(DispatchTest, LongWriteSendsLowHalfThenHighHalf) {
    std::vector<uint8_t> value = {0x78, 0x56, 0x34, 0x12};
    // The address 0x400 goes out as for block transfers, then the data bytes 78 56 34 12, read as
    // 0x12345678, go out low half 5678 to 298 and high half 1234 to 284.
    IoStatus result = run(IOCTL_TALVOR_OUTLONG, address_word(0x400), 0, &value);
    EXPECT_EQ(result.reported, 4u);
    EXPECT_EQ(ports.ops, (std::vector<std::string>{"out16 296 0", "out16 280 400", "out16 298 5678",
                                                   "out16 284 1234"}));
}

TEST(DispatchTrace, TracesEntryPointsAndPortWork) {
    // Runs against the modelled board rather than the recorder, with tracing on, and captures what
    // the driver prints to stderr.
    board::HostInterface board{board::BoardConfig{}};
    board::BoardPorts ports(board);
    Trace trace(true);
    TalvorDriver driver(ports, trace, 0x280, 0x2A0);
    std::vector<uint8_t> record(16, 0);
    wire::put_u32(record.data() + 8, TALVOR_PCR);
    wire::put_u32(record.data() + 12, 0x8001);
    std::vector<uint8_t> address(4, 0);
    std::vector<uint8_t> data = {1, 0};  // one word: Buf[1] and Buf[2] lie past its end
    ::testing::internal::CaptureStderr();
    // Fields in order: code, system buffer, input length, output length, data buffer, data length.
    IoRequest out{IOCTL_TALVOR_OUT, record.data(), 16, 0, nullptr, 0};
    driver.TalvorIoctl(out);
    IoRequest in{IOCTL_TALVOR_IN, record.data(), 16, 16, nullptr, 0};
    driver.TalvorIoctl(in);
    IoRequest outsw{IOCTL_TALVOR_OUTSW, address.data(), 4, 0, data.data(), 2};
    driver.TalvorIoctl(outsw);
    std::string text = ::testing::internal::GetCapturedStderr();
    // 0x8001 is traced as a signed 16-bit value: 32769 - 65536 = -32767.
    EXPECT_NE(text.find("In TalvorIoctl\nIn TalvorOut\nWriting Port 0x28E, Val -32767\n"),
              std::string::npos)
        << text;
    // The read of PCR traces the same -32767 that was written just before.
    EXPECT_NE(text.find("In TalvorIn\nReading  Port 0x28E, Val -32767\n"), std::string::npos);
    // For the one-word block write, nbytes is the data length 2 and count the word count 1.
    EXPECT_NE(text.find("Port 0x280, DSP addr 0x0, Buf[1] = 0, Buf[2] = 0\n"
                        "Port 0x284, nbytes 0x2, count 0x1\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace talvor::driver
