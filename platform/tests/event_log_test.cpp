/*
 * Tests the event log: its one-line text encoding, and the message text and journal datagram built
 * for an event. It also tests a log that writes both to an events file and to a datagram socket
 * standing in for the journal. The last test reads back what each side received.
 */
#include "platform/event_log.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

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
    // Each rejected line breaks one field of the five tab-separated ones the others follow: an
    // empty line, a non-numeric time, only three fields, and a non-hex second field.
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
    // PRIORITY follows the syslog levels: 6 for this informational event, and 3 for the error
    // event below.
    EXPECT_NE(datagram.find("\nPRIORITY=6\n"), std::string::npos);
    EXPECT_EQ(find_event_message(kEventError)->severity, std::string("Error"));
    // The first PRIORITY field found must be the one with value 3.
    EXPECT_EQ(journal_datagram({0, kEventError, "T", 0, "x"}).find("PRIORITY=3"),
              journal_datagram({0, kEventError, "T", 0, "x"}).find("PRIORITY="));
}

TEST(EventLog, AnEntryGoesToTheEventFileAndTheJournalWhole) {
    auto dir =
        std::filesystem::temp_directory_path() / ("talvor-events-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string journal = (dir / "journal").string();
    int listener = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, journal.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    EventLog log({(dir / "Talvor.events").string(), true, journal});
    log.write(kEventUnloaded, "\\Device\\Talvor0", 0, "from BaseIo 0x280, BaseSel 0x2A0");
    log.write(kEventDefaultParameters, "Talvor", 0xC0000034, std::string(300, 'x'));

    // The buffer is zero-filled and read into one byte less, so the received datagram stays
    // NUL-terminated for the std::string below.
    char datagram[2048] = {};
    ASSERT_GT(recv(listener, datagram, sizeof datagram - 1, 0), 0);
    EXPECT_NE(std::string(datagram).find("MESSAGE_ID=5a1b0c7d9e2f4a6b8c3d1e0f40070003\n"),
              std::string::npos)
        << datagram;
    std::ifstream in(dir / "Talvor.events");
    std::string first, second;
    ASSERT_TRUE(std::getline(in, first) && std::getline(in, second));
    EXPECT_EQ(decode_event_line(first)->insertion, "from BaseIo 0x280, BaseSel 0x2A0");
    auto cut = decode_event_line(second);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->status, 0xC0000034u);
    EXPECT_EQ(cut->insertion.size(), 51u) << "an entry holds 152 bytes: the text is cut to fit";
    close(listener);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace talvor::platform
