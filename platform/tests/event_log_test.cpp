#include "platform/event_log.h"

#include <gtest/gtest.h>

namespace talvor::platform {
namespace {

TEST(EventLog, LinesRoundTripAndNeverSplit) {
    EventRecord record{1765500000, kEventDefaultParameters, "Talvor", 0xC0000034,
                       "using\tdefault\nport parameters"};
    std::string line = encode_event_line(record);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one entry, one line";
    auto back = decode_event_line(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->time, record.time);
    EXPECT_EQ(back->id, record.id);
    EXPECT_EQ(back->status, record.status);
    EXPECT_EQ(back->insertion, "using default port parameters");
    for (const char* bad : {"", "x\t0x1\ts\t0x0\tt", "1\t0x1\ts", "1\tzz\ts\t0x0\tt"}) {
        EXPECT_FALSE(decode_event_line(bad)) << bad;
    }
}

TEST(EventLog, MessagesAndTheJournalEntry) {
    EventRecord record{0, kEventInstalled, "\\Device\\Talvor0", 0,
                       "at BaseIo 0x280, BaseSel 0x2A0"};
    EXPECT_EQ(event_text(record),
              "Talvor Driver (\\Device\\Talvor0) is installed at BaseIo 0x280, BaseSel 0x2A0.");
    std::string datagram = journal_datagram(record);
    EXPECT_NE(datagram.find("MESSAGE=Talvor Driver (\\Device\\Talvor0) is installed"),
              std::string::npos);
    EXPECT_NE(datagram.find("\nMESSAGE_ID=5a1b0c7d9e2f4a6b8c3d1e0f40070002\n"), std::string::npos);
    EXPECT_NE(datagram.find("\nPRIORITY=6\n"), std::string::npos);
    EXPECT_EQ(find_event_message(kEventError)->severity, std::string("Error"));
    EXPECT_EQ(journal_datagram({0, kEventError, "T", 0, "x"}).find("PRIORITY=3"),
              journal_datagram({0, kEventError, "T", 0, "x"}).find("PRIORITY="));
}

}  // namespace
}  // namespace talvor::platform
