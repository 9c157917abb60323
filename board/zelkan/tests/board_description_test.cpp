// The board description text: every statement and setting, the default
// board, WAV files next to the description, and the refusals.
#include "board/zelkan/board_description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "board/zelkan/tests/wav_bytes.h"

namespace talvor::adboard {
namespace {

// Routes the error to a local string when the caller passes none.
std::optional<BoardDescription> parse(const std::string& text, std::string* error = nullptr,
                                      const std::string& dir = "") {
    std::string ignored;
    return ParseBoardDescription(text, dir, error ? error : &ignored);
}

TEST(BoardDescription, DefaultBoardGivesEveryChannelItsOwnSignal) {
    const BoardDescription board = DefaultBoard();
    EXPECT_EQ(board.ticks, 72);
    // Holds (waveform, offset, frequency) triples; a final size of 64 proves no two channels share
    // one.
    std::set<std::tuple<int, double, double>> seen;
    for (int c = 0; c < kChannels; ++c) {
        const SignalDefinition& s = board.channels[c];
        seen.insert({static_cast<int>(s.waveform), s.offset, s.frequency});
        // Every value names the channel: it lies nearer its level than any other.
        for (uint64_t t = 0; t < 1'000'000'000; t += 1'000'000) {
            const double v = SignalValue(s, t);
            // The tolerance is the amplitude of 200, less than half the 512 level spacing, so the
            // nearest level names the channel.
            ASSERT_NEAR(v, c * 512.0 - 16384, 200.0) << c << " at " << t;
        }
    }
    EXPECT_EQ(seen.size(), size_t(kChannels));
    // Empty text must still give the default board.
    EXPECT_EQ(parse("")->channels[17].waveform, board.channels[17].waveform);
}

TEST(BoardDescription, StatementsAndSettings) {
    // Covers a comment-only line, a trailing comment, a blank line, a range and default zero
    // before the channel statements.
    const auto board = parse(
        "# a test board\n"
        "ticks 100\n"
        "default zero\n"
        "channel 0 sine amplitude=1000 frequency=50 offset=-20 phase=0.25   # comment\n"
        "channel 1-3 square amplitude=5 frequency=2 duty=0.3\n"
        "channel 4 triangle amplitude=7 frequency=3\n"
        "channel 5 dc value=-1234\n"
        "channel 6 noise amplitude=300 seed=42\n"
        "\n"
        "channel 63 spike time=1.5 width=0.01 value=30000 offset=3\n");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->ticks, 100);
    const auto& c = board->channels;
    EXPECT_EQ(c[0].waveform, Waveform::kSine);
    EXPECT_EQ(c[0].amplitude, 1000);
    EXPECT_EQ(c[0].frequency, 50);
    EXPECT_EQ(c[0].offset, -20);
    EXPECT_EQ(c[0].phase, 0.25);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(c[i].waveform, Waveform::kSquare);
        EXPECT_EQ(c[i].duty, 0.3);
    }
    EXPECT_EQ(c[4].waveform, Waveform::kTriangle);
    EXPECT_EQ(c[5].offset, -1234);
    EXPECT_EQ(c[6].seed, 42u);
    EXPECT_EQ(c[63].time, 1.5);
    EXPECT_EQ(c[63].width, 0.01);
    EXPECT_EQ(c[63].value, 30000);
    // default zero: the channels not named are 0.
    EXPECT_EQ(c[7].waveform, Waveform::kDc);
    EXPECT_EQ(c[7].offset, 0);
}

TEST(BoardDescription, WavFilesAreFoundNextToTheDescription) {
    const auto dir = std::filesystem::temp_directory_path() / "zelkan-board-test";
    std::filesystem::create_directories(dir);
    {
        std::ofstream wav(dir / "two.wav", std::ios::binary);
        // The checks below expect frame order: channel 1 at t = 0 is 20, doubled by gain=2 to 40,
        // and channel 0 at 250 000 ns, one period at 4000 Hz, is 30.
        const auto bytes = testing::WavBytes({10, 20, 30, 40}, 2, 4000);
        wav.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream text(dir / "board.txt");
        text << "channel 8 wav file=two.wav channel=1 gain=2\n"
                "channel 9 wav file=two.wav\n";
    }
    std::string error;
    const auto board = LoadBoardDescription((dir / "board.txt").string(), &error);
    ASSERT_TRUE(board) << error;
    EXPECT_EQ(board->channels[8].wav_channel, 1);
    // Equal pointers show the parser loaded the file once for both channels.
    EXPECT_EQ(board->channels[8].wav, board->channels[9].wav);  // read once
    EXPECT_EQ(SignalValue(board->channels[8], 0), 40);
    EXPECT_EQ(SignalValue(board->channels[9], 250'000), 30);

    // File channels count from 0, so channel=2 exceeds a two-channel file.
    const auto refused = parse("channel 8 wav file=two.wav channel=2\n", &error, dir.string());
    EXPECT_FALSE(refused);
    EXPECT_NE(error.find("2 channel(s)"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

TEST(BoardDescription, RefusalsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"ticks 71\n", "line 1: ticks takes one whole number from 72 to 4097"},
        {"ticks 4098\n", "line 1: ticks takes"},
        {"ticks 72 73\n", "line 1: ticks takes"},
        {"\n\nchannel 64 dc\n", "line 3: channel needs"},
        {"channel 5-2 dc\n", "line 1: channel needs"},
        {"channel 1\n", "line 1: channel needs"},
        {"channel 1 saw\n", "line 1: unknown waveform 'saw'"},
        {"channel 1 sine amplitude\n", "line 1: 'amplitude' is not name=value"},
        {"channel 1 sine amplitude=loud\n", "line 1: amplitude takes a number"},
        {"channel 1 sine colour=red\n", "line 1: unknown setting 'colour'"},
        {"channel 1 sine frequency=-3\n", "line 1: frequency cannot be negative"},
        {"channel 1 square duty=1.5\n", "line 1: duty is a fraction"},
        {"channel 1 noise seed=-1\n", "line 1: seed takes a whole number"},
        {"channel 1 wav\n", "line 1: a wav channel needs file=NAME"},
        {"channel 1 wav file=/nonexistent/x.wav\n", "line 1: cannot open /nonexistent/x.wav"},
        {"channel 1 sine file=x.wav\n", "line 1: file= belongs to wav channels only"},
        {"default loud\n", "line 1: default takes signals or zero"},
        {"gain 3\n", "line 1: unknown statement 'gain'"},
    };
    // Every case must be refused with a message that starts with the given prefix.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.text, &error)) << c.text;
        // rfind from position 0 can only match at the start, making this a prefix test.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.text << " gave: " << error;
    }
    std::string error;
    // A file that cannot be opened is refused before parsing, so its message has no line number.
    EXPECT_FALSE(LoadBoardDescription("/nonexistent/board.txt", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace talvor::adboard

namespace talvor::adboard {
namespace {

// Garbage in: either a board or a message naming the line, never a crash;
// random bytes as WAV files are refused with a reason or read in bounds.
TEST(BoardDescription, RandomTextAndBytesAreHandled) {
    // A fixed seed makes any failing text reproducible.
    std::mt19937 random(12345);
    const std::string words[] = {
        "channel",    "ticks",  "default",    "sine", "wav", "noise", "spike", "0-63", "5",
        "amplitude=", "seed=9", "file=x.wav", "=",    "#",   "-",     "1e400", "zero", "72"};
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // Builds 0 to 11 tokens: about one in five is a random byte, and about one in four is
        // followed by a newline.
        for (int w = random() % 12; w > 0; --w) {
            text += random() % 5 == 0 ? std::string(1, char(random() % 256))
                                      : words[random() % std::size(words)];
            text += random() % 4 == 0 ? "\n" : " ";
        }
        std::string error;
        // The base directory does not exist, so file= lines are refused by a failed load.
        const auto board = ParseBoardDescription(text, "/nonexistent", &error);
        if (!board) {
            // Every refusal, including a failed WAV load, must name its line.
            EXPECT_EQ(error.rfind("line ", 0), 0u) << text;
        }
    }
    for (int i = 0; i < 3000; ++i) {
        // One to three channels, then one to four random bytes overwritten and up to seven bytes
        // cut from the end.
        auto bytes = testing::WavBytes({1, 2, 3, 4, 5, 6}, 1 + random() % 3, 8000);
        for (int flips = 1 + random() % 4; flips > 0; --flips) {
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        }
        bytes.resize(bytes.size() - random() % 8);
        std::string error;
        const auto wav = WavFile::Parse(bytes, &error);
        if (!wav) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // Channels -1 and channels() lie just outside the file on each side; the test only
        // requires that these calls return.
        for (int c = -1; c <= wav->channels(); ++c) wav->SampleAt(c, 0.37);
    }
}

}  // namespace
}  // namespace talvor::adboard
