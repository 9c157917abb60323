/*
 * Calls parse_options on argument vectors directly, with no process. It checks defaults and
 * hexadecimal port values, pacing, the choice of DSP engine between flag, environment and default,
 * and refusals. Where success is expected the error pointer is null; every failing case passes a
 * string and requires a message in it.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace talvor::driver {
namespace {

// Ports parse as hexadecimal, so "300" is 0x300. Options not given take their defaults: base_sel
// 0x2A0, board_io 0x280, 4 processors, the sim backend, and pacing at speed 1.
TEST(Options, DefaultsAndPortsInHex) {
    auto options =
        parse_options({"--base-io", "300", "--board-sel", "2C0", "--board", "pelmor"}, nullptr);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->base_io, 0x300u);
    EXPECT_EQ(options->base_sel, 0x2A0u);
    EXPECT_EQ(options->board_io, 0x280u);
    EXPECT_EQ(options->board_sel, 0x2C0u);
    EXPECT_EQ(options->processors, 4);
    EXPECT_EQ(options->backend, "sim");
    EXPECT_TRUE(options->paced);
    EXPECT_EQ(options->speed, 1.0);
}

// --speed keeps pacing on and scales it, while --unpaced turns pacing off.
TEST(Options, DspPacing) {
    auto fast = parse_options({"--speed", "100"}, nullptr);
    ASSERT_TRUE(fast);
    EXPECT_TRUE(fast->paced);
    EXPECT_EQ(fast->speed, 100.0);
    auto free_running = parse_options({"--unpaced"}, nullptr);
    ASSERT_TRUE(free_running);
    EXPECT_FALSE(free_running->paced);
}

// --engine wins over $TALVOR_ENGINE, which wins over the default; a bad
// name in either is refused rather than quietly replaced.
TEST(Options, DspEngineFromTheCommandLineOrTheEnvironment) {
    // Cleared first, so the environment of whoever runs the tests cannot change the default.
    unsetenv("TALVOR_ENGINE");
    auto plain = parse_options({}, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->engine, board::kDefaultEngine);
    auto general = parse_options({"--engine", "general"}, nullptr);
    ASSERT_TRUE(general);
    EXPECT_EQ(general->engine, board::DspEngine::kGeneral);
    setenv("TALVOR_ENGINE", "fast", 1);
    EXPECT_EQ(parse_options({}, nullptr)->engine, board::DspEngine::kFast);
    EXPECT_EQ(parse_options({"--engine", "blocks"}, nullptr)->engine, board::DspEngine::kBlocks);
    EXPECT_EQ(parse_options({"--engine", "jit"}, nullptr)->engine, board::DspEngine::kJit);
    setenv("TALVOR_ENGINE", "turbo", 1);
    std::string error;
    // A bad environment value fails even with no flag, and the message names the variable. With
    // --engine given, the same bad value no longer matters.
    EXPECT_FALSE(parse_options({}, &error));
    EXPECT_NE(error.find("TALVOR_ENGINE"), std::string::npos) << error;
    EXPECT_TRUE(parse_options({"--engine", "general"}, nullptr));
    unsetenv("TALVOR_ENGINE");
    // The cases are a flag with no value, an unknown name, a name whose case differs from an
    // accepted one, and an engine combined with the floating backend.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--engine"},
                                               {"--engine", "jitter"},
                                               {"--engine", "Blocks"},
                                               {"--backend", "floating", "--engine", "fast"}}) {
        EXPECT_FALSE(parse_options(bad, &error)) << bad.back();
        EXPECT_FALSE(error.empty());
    }
}

// Each case is either a missing or unparseable value, a port above 0xFFFF, an unknown backend,
// board or option, a speed that is zero, negative or NaN, or an empty user.
TEST(Options, BadCommandLinesSayWhy) {
    const std::vector<std::vector<std::string>> bad = {
        {"--base-io"},         {"--base-io", "xyz"}, {"--base-io", "10000"},
        {"--backend", "real"}, {"--board", "other"}, {"--frobnicate"},
        {"--speed"},           {"--speed", "0"},     {"--speed", "-2"},
        {"--speed", "fast"},   {"--speed", "nan"},   {"--user"},
        {"--user", ""}};
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(parse_options(args, &error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace talvor::driver
