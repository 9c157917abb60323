/*
 * Tests TALVOR_KvHexLoad on images held in memory. Unlike the file loader, each nonempty record
 * goes out in one TALVOR_Put, so 5000 bytes make one block write; an empty record writes nothing,
 * and a wrong magic returns 0 with no write.
 */
#include <gtest/gtest.h>

#include "boardlib/formats/kv_formats.h"
#include "loader_fixture.h"
#include "talvor.h"

namespace talvor::loaders {
namespace {

using KvHexLoadTest = LoaderTest;

TEST_F(KvHexLoadTest, WritesEachBlockInOneTransfer) {
    const Bytes big = pattern(5000, 1);
    const Bytes small = pattern(8, 99);
    formats::KvImageBuilder builder;
    builder.begin_record(0x12340);
    builder.add_bytes(big);
    builder.begin_record(0x800);  // empty record
    builder.begin_record(0x30000);
    builder.add_bytes(small);
    const std::vector<uint32_t> image = builder.finish();

    start_dsp();
    clear_port_log();
    EXPECT_EQ(TALVOR_KvHexLoad(image.data()), 1);
    EXPECT_FALSE(dsp_running());
    EXPECT_EQ(block_writes(), (std::vector<BlockWrite>{{0x12340, 5000}, {0x30000, 8}}));
    EXPECT_EQ(dsp_memory(0x12340, 5000), big);
    EXPECT_EQ(dsp_memory(0x30000, 8), small);
    EXPECT_EQ(dsp_memory(0x800, 8), Bytes(8, 0));
}

TEST_F(KvHexLoadTest, EmptyImageLoadsNothingAndWrongMagicIsRefused) {
    // The magic followed at once by the end marker loads nothing and returns 1.
    const uint32_t empty[] = {0x564B5F5F, 0xFFFFFFFF};  // the count after the marker is not read
    start_dsp();
    EXPECT_EQ(TALVOR_KvHexLoad(empty), 1);
    EXPECT_FALSE(dsp_running());

    // The first word is one below kKvMagic, so the record after it must never reach 0x100.
    const uint32_t wrong[] = {0x564B5F5E, 0x100, 4, 0x12345678, 0xFFFFFFFF, 0};
    start_dsp();
    EXPECT_EQ(TALVOR_KvHexLoad(wrong), 0);
    EXPECT_FALSE(dsp_running());
    EXPECT_TRUE(block_writes().empty());
    EXPECT_EQ(dsp_memory(0x100, 4), Bytes(4, 0));
}

}  // namespace
}  // namespace talvor::loaders
