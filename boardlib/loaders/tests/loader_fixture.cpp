/*
 * Helpers shared by the loader tests: pattern and append_le32 build file contents, and LoaderTest
 * writes files into the driver's device directory, reads DSP memory back, decodes block writes
 * from the port log, and starts and inspects the DSP.
 */
#include "loader_fixture.h"

#include <cstdio>
#include <sstream>

#include "boardlib/formats/kv_formats.h"
#include "talvor.h"

namespace talvor::loaders {

void PrintTo(const BlockWrite& write, std::ostream* out) {
    *out << "{0x" << std::hex << write.address << ", " << std::dec << write.bytes << " bytes}";
}

Bytes pattern(std::size_t n, uint8_t seed) {
    Bytes bytes(n);
    // The i >> 8 term shifts each 256-byte run, so a piece written at the wrong offset shows: with
    // seed 0, byte 0 is 0 and byte 256 is 1.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + seed);
    return bytes;
}

void append_le32(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void LoaderTest::SetUp() {
    DriverTest::SetUp();
    // Clearing the log after init leaves each test only its own port traffic.
    ASSERT_EQ(TALVOR_Init(), 1);
    clear_port_log();
}

std::string LoaderTest::make_file(const std::string& name, const Bytes& bytes) const {
    const std::string path = driver_->device_dir() + "/" + name;
    std::string error;
    EXPECT_TRUE(formats::write_file(path, bytes, &error)) << error;
    return path;
}

Bytes LoaderTest::dsp_memory(uint32_t address, std::size_t count) const {
    Bytes bytes(count);
    EXPECT_EQ(TALVOR_Get(address, bytes.data(), static_cast<int>(count)), 1);
    return bytes;
}

std::vector<BlockWrite> LoaderTest::block_writes() const {
    // A block write is ADDR_HI and ADDR_LO written, then a string of words to DATA.
    const int base = TALVOR_BaseIo;
    char hi_prefix[32], lo_prefix[32], data_prefix[32];
    std::snprintf(hi_prefix, sizeof hi_prefix, "out16 0x%X ", base + TALVOR_ADDR_HI);
    std::snprintf(lo_prefix, sizeof lo_prefix, "out16 0x%X ", base + TALVOR_ADDR_LO);
    std::snprintf(data_prefix, sizeof data_prefix, "outs16 0x%X count ", base + TALVOR_DATA);
    const std::vector<std::string> log = port_log();
    std::vector<BlockWrite> writes;
    // A transfer is recognised by its DATA line and needs the two address lines before it, hence
    // the start at 2. Counts are 16-bit words, so bytes are words * 2; hi 0x2 and lo 0x800 give
    // 0x20800.
    for (std::size_t i = 2; i < log.size(); ++i) {
        if (log[i].rfind(data_prefix, 0) != 0) continue;
        EXPECT_EQ(log[i - 2].rfind(hi_prefix, 0), 0u) << log[i - 2];
        EXPECT_EQ(log[i - 1].rfind(lo_prefix, 0), 0u) << log[i - 1];
        const uint32_t hi = std::stoul(log[i - 2].substr(log[i - 2].rfind(' ') + 1), nullptr, 16);
        const uint32_t lo = std::stoul(log[i - 1].substr(log[i - 1].rfind(' ') + 1), nullptr, 16);
        const uint32_t words = std::stoul(log[i].substr(std::string(data_prefix).size()));
        writes.push_back({(hi << 16) | lo, words * 2});
    }
    return writes;
}

void LoaderTest::start_dsp() const {
    TALVOR_Go();
    ASSERT_TRUE(dsp_running());
}

bool LoaderTest::dsp_running() const {
    // Bit 0 of the value from TALVOR_Pcr is read as the running flag.
    return (TALVOR_Pcr() & 1) != 0;
}

}  // namespace talvor::loaders
