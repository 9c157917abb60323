// The real-ports backend: the same request handlers give the same port
// sequences through the port instructions as on the model, ports never
// permitted are not touched, and without permission talvord refuses to start.
#include "driver/hardware_ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "board/host_interface.h"
#include "board/port_backends.h"
#include "driver/dispatch.h"
#include "platform/nt_status.h"
#include "platform/port_claim.h"
#include "platform/wire.h"
#include "talvor_ioctl.h"
#include "testsupport/run_program.h"

namespace talvor::driver {
namespace {

// Formats one recorded port operation as name, port and value in hex, so op("out16", 0x280, 2)
// gives "out16 0x280 0x2"; both recorders use it, so their logs compare as plain strings.
std::string op(const char* name, uint32_t port, uint32_t value) {
    char text[48];
    std::snprintf(text, sizeof text, "%s 0x%X 0x%X", name, port, value);
    return text;
}

// Port instructions recorded, and carried out on a modelled board.
class RecordingPrimitives final : public platform::PortPrimitives {
  public:
    // The log vector is held by reference and belongs to the test, so it must outlive this object;
    // grantable lists the only start ports that permit will accept.
    RecordingPrimitives(board::PortIo& board, std::vector<std::string>& ops,
                        std::vector<uint32_t> grantable)
        : board_(board), ops_(ops), grantable_(std::move(grantable)) {}
    // A range is granted only when its first port equals a grantable start, and count is logged
    // but not checked, so permit(0x280, 32) and permit(0x280, 1) both succeed when 0x280 is
    // listed. Granted or refused, every call is logged, which is why the tests clear the log after
    // permitting.
    bool permit(uint32_t first, uint32_t count, std::string* reason, int* error) override {
        ops_.push_back(op("permit", first, count));
        for (uint32_t start : grantable_) {
            if (first == start) return true;
        }
        *reason = "refused";
        *error = EPERM;
        return false;
    }
    // The entry is logged after the board read, so it carries the value that was returned;
    // RecordingModel logs reads the same way.
    uint16_t inw(uint16_t port) override {
        uint16_t value = board_.in16(port);
        ops_.push_back(op("in16", port, value));
        return value;
    }
    // Writes are logged before the board sees them, in the same order RecordingModel uses, so the
    // two logs line up entry for entry.
    void outw(uint16_t port, uint16_t value) override {
        ops_.push_back(op("out16", port, value));
        board_.out16(port, value);
    }
    // String transfers log only the port and word count. The bytes themselves are compared through
    // the data buffers that run appends to its output.
    void insw(uint16_t port, void* buffer, size_t count) override {
        ops_.push_back(op("ins16", port, static_cast<uint32_t>(count)));
        board_.in16_string(port, static_cast<uint8_t*>(buffer), count);
    }
    void outsw(uint16_t port, const void* buffer, size_t count) override {
        ops_.push_back(op("outs16", port, static_cast<uint32_t>(count)));
        board_.out16_string(port, static_cast<const uint8_t*>(buffer), count);
    }
    void outb(uint16_t port, uint8_t value) override {
        ops_.push_back(op("out8", port, value));
        board_.out8(port, value);
    }

  private:
    board::PortIo& board_;
    std::vector<std::string>& ops_;
    // The start ports that permit grants. Any other start is refused with EPERM.
    std::vector<uint32_t> grantable_;
};

// The model's own port operations, in the same words.
class RecordingModel final : public board::PortIo {
  public:
    // Records on the model side: the driver calls PortIo directly, and each call is logged in the
    // same text as RecordingPrimitives, so an identical port sequence gives equal vectors.
    RecordingModel(board::PortIo& board, std::vector<std::string>& ops)
        : board_(board), ops_(ops) {}
    uint16_t in16(uint32_t port) override {
        uint16_t value = board_.in16(port);
        ops_.push_back(op("in16", port, value));
        return value;
    }
    void out16(uint32_t port, uint16_t value) override {
        ops_.push_back(op("out16", port, value));
        board_.out16(port, value);
    }
    void in16_string(uint32_t port, uint8_t* buffer, size_t words) override {
        ops_.push_back(op("ins16", port, static_cast<uint32_t>(words)));
        board_.in16_string(port, buffer, words);
    }
    void out16_string(uint32_t port, const uint8_t* buffer, size_t words) override {
        ops_.push_back(op("outs16", port, static_cast<uint32_t>(words)));
        board_.out16_string(port, buffer, words);
    }
    void out8(uint32_t port, uint8_t value) override {
        ops_.push_back(op("out8", port, value));
        board_.out8(port, value);
    }

  private:
    board::PortIo& board_;
    std::vector<std::string>& ops_;
};

// One ioctl as the test feeds it. input is copied into the system buffer, output_length counts
// only for buffered codes, and a non-empty data is passed as the separate data buffer, whose
// contents after the call are kept.
struct Request {
    uint32_t code;
    std::vector<uint8_t> input;
    uint32_t output_length;
    std::vector<uint8_t> data;
};

// A 16-byte register record: the first 8 bytes stay zero, the offset goes at bytes 8-11 and the
// value at 12-15. For example, reg(TALVOR_PCR, 0x21A) writes the PCR offset and then 0x21A.
std::vector<uint8_t> reg(uint32_t offset, uint32_t value = 0) {
    std::vector<uint8_t> record(16, 0);
    wire::put_u32(record.data() + 8, offset);
    wire::put_u32(record.data() + 12, value);
    return record;
}
// Four bytes holding one value, used as the address input of the block and long codes.
std::vector<uint8_t> word(uint32_t value) {
    std::vector<uint8_t> bytes(4);
    wire::put_u32(bytes.data(), value);
    return bytes;
}

// Runs the requests through the dispatch; returns every output byte.
std::vector<uint8_t> run(TalvorDriver& driver, std::vector<Request> requests) {
    std::vector<uint8_t> outputs;
    for (auto& request : requests) {
        // Only buffered codes return their reply in the system buffer; for the others the output
        // length is passed as 0.
        bool buffered = TALVOR_CODE_METHOD(request.code) == TALVOR_METHOD_BUFFERED;
        std::vector<uint8_t> system = request.input;
        // The system buffer is grown to the largest of the input size, output_length and 1, so a
        // buffered reply fits in place and data() never points at an empty vector; reg input with
        // output 16 stays 16 bytes.
        system.resize(std::max<size_t>({system.size(), request.output_length, 1}));
        IoRequest io;
        io.code = request.code;
        io.system = system.data();
        io.input_length = static_cast<uint32_t>(request.input.size());
        io.output_length = buffered ? request.output_length : 0;
        if (!request.data.empty()) {
            io.data = request.data.data();
            io.data_length = static_cast<uint32_t>(request.data.size());
        }
        // Each request adds the low byte of its status, then the reported bytes of the system
        // buffer for buffered codes, then the data buffer as the handler left it. This way an INSW
        // read-back shows what OUTSW wrote.
        IoStatus status = driver.TalvorIoctl(io);
        outputs.push_back(static_cast<uint8_t>(status.status));
        if (buffered)
            outputs.insert(outputs.end(), system.begin(), system.begin() + status.reported);
        outputs.insert(outputs.end(), request.data.begin(), request.data.end());
    }
    return outputs;
}

// The same request list runs against two boards built alike. One is driven directly through a
// recording model; the other goes through HardwarePorts and recording primitives. It includes a
// 9-byte odd-length block and reads it back.
TEST(HardwarePorts, TheHandlersGiveTheSamePortSequenceAsOnTheModel) {
    const std::vector<Request> requests = {
        {IOCTL_TALVOR_OUT, reg(TALVOR_MODE, 2), 0, {}},
        {IOCTL_TALVOR_OUT, reg(TALVOR_PCR, 0x21A), 0, {}},
        {IOCTL_TALVOR_IN, reg(TALVOR_PCR), 16, {}},
        {IOCTL_TALVOR_OUTSW, word(0x1000), 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {IOCTL_TALVOR_INSW, word(0x1000), 0, std::vector<uint8_t>(9, 0xEE)},
        {IOCTL_TALVOR_OUTLONG, word(0x2000), 0, {0x78, 0x56, 0x34, 0x12}},
        {IOCTL_TALVOR_INSW, word(0x2000), 0, std::vector<uint8_t>(4, 0)},
        {IOCTL_TALVOR_SELOUT, {0x02, 0x01}, 0, {}},
        {IOCTL_TALVOR_IN, reg(30), 16, {}},
    };
    Trace quiet(false);

    // The board and both drivers use 0x280 and 0x2A0 as their bases, and the primitives below
    // grant exactly those two starts.
    board::HostInterface model_board(board::BoardConfig{1, 0x280, 0x2A0});
    board::BoardPorts model_ports(model_board);
    std::vector<std::string> model_ops;
    RecordingModel model(model_ports, model_ops);
    TalvorDriver on_model(model, quiet, 0x280, 0x2A0);
    auto model_out = run(on_model, requests);

    board::HostInterface real_board(board::BoardConfig{1, 0x280, 0x2A0});
    board::BoardPorts real_ports(real_board);
    std::vector<std::string> real_ops;
    HardwarePorts hardware(std::make_unique<RecordingPrimitives>(
        real_ports, real_ops, std::vector<uint32_t>{0x280, 0x2A0}));
    std::string reason;
    int error = 0;
    // These permits happen before the driver exists and are logged as well. Clearing the log
    // afterwards leaves only the handlers' instructions to compare.
    ASSERT_TRUE(hardware.permit(0x280, 32, &reason, &error));
    ASSERT_TRUE(hardware.permit(0x2A0, 1, &reason, &error));
    real_ops.clear();
    TalvorDriver on_hardware(hardware, quiet, 0x280, 0x2A0);
    auto real_out = run(on_hardware, requests);

    // Equal logs mean the same instruction, port and value, in the same order, for every step.
    EXPECT_EQ(real_ops, model_ops);
    EXPECT_EQ(real_out, model_out) << "the same replies, the same data read back";
    // More than 15 operations guards against two empty logs passing as equal.
    EXPECT_GT(model_ops.size(), 15u);
}

// Backed by a FloatingBus, with only 0x280 grantable and granted for 32 ports, that is
// 0x280-0x29F.
TEST(HardwarePorts, PortsNeverPermittedAreNotTouched) {
    board::FloatingBus bus;
    std::vector<std::string> ops;
    HardwarePorts hardware(
        std::make_unique<RecordingPrimitives>(bus, ops, std::vector<uint32_t>{0x280}));
    std::string reason;
    int error = 0;
    ASSERT_TRUE(hardware.permit(0x280, 32, &reason, &error));
    ops.clear();
    // 0x30E lies outside the permitted range, so HardwarePorts answers without reaching the
    // primitives.
    EXPECT_EQ(hardware.in16(0x30E), 0xFFFF) << "reads as an empty bus";
    hardware.out16(0x30E, 1);
    hardware.out8(0x340, 2);
    uint8_t buffer[4] = {};
    // The buffer starts zeroed, so the 0xFF checked below was written by HardwarePorts for the
    // unpermitted range.
    hardware.in16_string(0x304, buffer, 2);
    EXPECT_EQ(buffer[0], 0xFF);
    // rfind with position 0 is a prefix test: any logged entry other than a permit means a port
    // outside the grant was reached.
    for (const auto& line : ops) EXPECT_EQ(line.rfind("permit", 0), 0u) << line;
    // 0x10000 does not fit a 16-bit port number, so it also reads as 0xFFFF.
    EXPECT_EQ(hardware.in16(0x10000), 0xFFFF) << "no such port";
}

// Runs the real talvord binary with the ports backend at 0x3A0 and 0x3C0 and a private device
// directory, and expects exit status 1.
TEST(HardwarePorts, WithoutPermissionTalvordRefusesToStart) {
    // Named by pid, so concurrent test runs do not share a root.
    auto root =
        std::filesystem::temp_directory_path() / ("talvor-ports-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    // Ports nobody else here is likely to hold: real ports are claimed
    // machine-wide, so another service of this machine could have others.
    std::vector<std::string> argv = {TALVORD_PATH, "--backend",    "ports",
                                     "--base-io",  "3A0",          "--base-sel",
                                     "3C0",        "--device-dir", (root / "dev").string()};
    if (geteuid() == 0) {
        // Root could be given the ports: take the capability away first.
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
        // The bounding and inheritable sets lose CAP_SYS_RAWIO before talvord runs, so even root
        // is refused at ioperm.
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--bounding-set=-sys_rawio",
                                   "--inh-caps=-sys_rawio", "--"});
    }
    // TALVOR_ROOT points the service's own files at the private root.
    testing::ProgramRun run;
    run.env["TALVOR_ROOT"] = root.string();
    auto result = testing::run_program(argv, run);
    // The first accepted message names 0x3A0-0x3BF, which is the 32 ports from the 0x3A0 base.
    EXPECT_EQ(result.status, 1);
    // Refused by the system at ioperm, or (without root) already at the
    // machine-wide claims it may not write.
    EXPECT_TRUE(result.err.find("--backend ports: the system refused ports 0x3A0-0x3BF") !=
                    std::string::npos ||
                (geteuid() != 0 &&
                 result.err.find("--backend ports: cannot open the port claims /run/talvor/") !=
                     std::string::npos))
        << result.err;
    // No "serving" line means the refusal came before the service announced itself.
    EXPECT_EQ(result.err.find("serving"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root / "dev" / "Talvor")) << "no device left behind";
    EXPECT_FALSE(std::filesystem::exists(root / "run/talvor/ports.claims"))
        << "real ports are not claimed under a private root";
    // Only root can check the machine-wide claims. Taking 32 ports at 0x3A0 succeeds only if no
    // claim on them is left behind.
    if (geteuid() == 0) {
        EXPECT_TRUE(platform::PortClaim::take("/run/talvor/ports.claims", {{0x3A0, 32}}).claim)
            << "the claim was released";
    }
    // The private root is removed on every path that reaches here. The skip above returns before
    // it is created? No: it returns after, so that path leaves it.
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace talvor::driver
