// rondel-export's reading of the header rondel writes, and the CSV it makes.
#include <gtest/gtest.h>

#include <sstream>

#include "rondel/export/header_reader.h"
#include "rondel/header_file.h"
#include "rondel/tests/fake_board.h"

namespace talvor::rondel {
namespace {

TEST(RondelExport, HeaderFromRondelToCsv) {
    Settings s;
    s.channels = {{5, "SINE", false}, {12, "Has,comma", true}};
    s.ch_buf_pts = 2;
    s.blocks = 1;
    s.filter_coeff = 0.9;
    Derived d;
    d.channels = 2;
    d.true_sampling_rate = 4.0;
    d.filter_scale = 0.1;
    const HeaderImage image = BuildHeader(s, d);
    std::string error;
    const auto h = ParseHeader(
        std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), &error);
    ASSERT_TRUE(h) << error;
    EXPECT_EQ(h->channels, 2);
    EXPECT_EQ(h->samples_per_file, 2);
    EXPECT_EQ(h->numbers, (std::vector<int32_t>{5, 12}));
    EXPECT_EQ(h->filter_coeff, 0.9);

    const auto data = testing::MakeBuffer(2, 3, [](int r, int c) -> int16_t {
        return static_cast<int16_t>(c == 0 ? r : -1 - r * 1000);
    });
    std::ostringstream csv;
    ASSERT_TRUE(WriteCsv(*h, std::string(data.begin(), data.end()), csv, &error)) << error;
    EXPECT_EQ(csv.str(),
              "time_s,05 SINE,\"12 Has,comma\"\n"
              "0.000000,0,-1\n"
              "0.250000,1,-1001\n"
              "0.500000,2,-2001\n");

    // Half a row, or a header that is not one, is refused.
    EXPECT_FALSE(WriteCsv(*h, std::string(6, '\0'), csv, &error));
    EXPECT_FALSE(ParseHeader(std::string(1104, 'x'), &error));
    EXPECT_FALSE(ParseHeader(std::string(100, '\0'), &error));
}

}  // namespace
}  // namespace talvor::rondel
