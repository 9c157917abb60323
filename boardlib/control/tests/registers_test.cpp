// Register sequences of the control operations, observed in the driver's port log.
#include "talvor.h"
#include "testsupport/driver_fixture.h"

namespace {

class RegistersTest : public talvor::testing::DriverTest {
  protected:
    // Every test starts from an initialized board with an empty port log, so each expectation
    // lists only the writes of the call under test.
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_EQ(TALVOR_Init(), 1);
        clear_port_log();
    }
    // Presets PCR through a raw request, then clears the log so that write is not counted.
    void set_pcr(int value) {
        talvor_write_pcr(value);
        clear_port_log();
    }
    static void talvor_write_pcr(int value) {
        TalvorRegRequest record{};
        record.offset = TALVOR_PCR;
        record.value = static_cast<uint32_t>(value);
        DevIoReadWrite(IOCTL_TALVOR_OUT, &record, sizeof record, nullptr, 0);
    }
};

TEST_F(RegistersTest, InitWritesItsSequence) {
    // SetUp already ran Init and cleared the log, so only this second call's writes appear.
    ASSERT_EQ(TALVOR_Init(), 1);
    EXPECT_EQ(port_writes(), (std::vector<std::string>{"out16 0x28E 0x0002", "out16 0x294 0x0002",
                                                       "out16 0x28E 0x021A"}));
}

TEST_F(RegistersTest, GoWritesItsSequence) {
    EXPECT_EQ(TALVOR_Go(), 1);
    EXPECT_EQ(port_writes(), (std::vector<std::string>{"out16 0x28E 0x0000", "out16 0x28E 0x0001",
                                                       "out16 0x28E 0x0003", "out16 0x294 0x0002",
                                                       "out16 0x28E 0x021B"}));
}

TEST_F(RegistersTest, HaltAndSetEniAreReadModifyWrite) {
    struct Case {
        const char* what;
        int pcr;
        int (*operation)();
        const char* written;
    } cases[] = {
        {"halt clears run", 0x21B, [] { return TALVOR_Halt(); }, "out16 0x28E 0x021A"},
        {"eni 1 sets bit 2", 0x21A, [] { return TALVOR_SetEni(1); }, "out16 0x28E 0x021E"},
        {"eni 2 clears bit 2", 0x21E, [] { return TALVOR_SetEni(2); }, "out16 0x28E 0x021A"},
        {"eni 0 clears bit 2", 0x21F, [] { return TALVOR_SetEni(0); }, "out16 0x28E 0x021B"},
    };
    // Worked values: 0x21B minus bit 0 is 0x21A, 0x21A plus bit 2 is 0x21E, and 0x21F minus bit 2
    // is 0x21B; every other bit comes from the preset.
    for (const auto& c : cases) {
        set_pcr(c.pcr);
        EXPECT_EQ(c.operation(), 1) << c.what;
        EXPECT_EQ(port_writes(), std::vector<std::string>{c.written}) << c.what;
    }
}

TEST_F(RegistersTest, PutLongBracketsTheLongWriteWithPcr) {
    set_pcr(0x21B);
    // The preset 0x21B is written with bit 8 added (0x31B), then the low half 0xF00D and the high
    // half 0xCAFE go out, and 0x21B is restored last; the read back checks that the whole word
    // arrived.
    EXPECT_EQ(TALVOR_PutLong(0xCAFEF00D, 0x2000), 1);
    EXPECT_EQ(port_writes(),
              (std::vector<std::string>{"out16 0x28E 0x031B", "out16 0x296 0x0000",
                                        "out16 0x280 0x2000", "out16 0x298 0xF00D",
                                        "out16 0x284 0xCAFE", "out16 0x28E 0x021B"}));
    uint32_t value = 0;
    ASSERT_EQ(TALVOR_Get(0x2000, &value, 4), 1);
    EXPECT_EQ(value, 0xCAFEF00Du);
}

TEST_F(RegistersTest, RegistersReadSignExtendedAndWriteLow16Bits) {
    // Only the low 16 bits are kept: 0x12348000 stores 0x8000, which reads back sign-extended as
    // -32768, while 0x7FFF stays positive.
    EXPECT_EQ(TALVOR_SetPir(0x12348000), 1);
    EXPECT_EQ(TALVOR_Pir(), -32768);
    EXPECT_EQ(TALVOR_SetPir(0x7FFF), 1);
    EXPECT_EQ(TALVOR_Pir(), 0x7FFF);
    EXPECT_EQ(TALVOR_Esr(), 0);
    EXPECT_EQ(TALVOR_Emr(), 0);
}

TEST_F(RegistersTest, SelectCpuWritesTheLowByteAndOpensTheChannel) {
    TALVOR_Close();
    // After Close, the port log must hold a single 8-bit write of 0x02, the low byte of 0x0102.
    EXPECT_EQ(TALVOR_SelectCpu(0x0102), 1);
    EXPECT_EQ(port_log(), std::vector<std::string>{"out8 0x2A0 0x02"});
}

class PelmorTest : public talvor::testing::DriverTest {
  protected:
    std::vector<std::string> driver_args() const override { return {"--board", "pelmor"}; }
};

TEST_F(PelmorTest, EachProcessorHasItsOwnMemory) {
    ASSERT_EQ(TALVOR_Init(), 1);
    // Each of four processors gets a different value at the same address, and the values are read
    // back in reverse order; shared memory would return 0x103 every time.
    for (int cpu = 0; cpu < 4; ++cpu) {
        ASSERT_EQ(TALVOR_SelectCpu(cpu), 1);
        uint32_t value = 0x100u + static_cast<uint32_t>(cpu);
        ASSERT_EQ(TALVOR_Put(&value, 0x40, 4), 1);
    }
    for (int cpu = 3; cpu >= 0; --cpu) {
        ASSERT_EQ(TALVOR_SelectCpu(cpu), 1);
        uint32_t value = 0;
        ASSERT_EQ(TALVOR_Get(0x40, &value, 4), 1);
        EXPECT_EQ(value, 0x100u + static_cast<uint32_t>(cpu));
    }
}

}  // namespace
