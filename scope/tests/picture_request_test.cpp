// The picture options of the command line, taken apart from the rest.
#include "scope/app/picture_request.h"

#include <gtest/gtest.h>

namespace talvor::scope {
namespace {

TEST(PictureArguments, TakenOutOfTheCommandLine) {
    // Without any picture options, every argument passes through unchanged in rest.
    const SplitArguments plain = SplitPictureArguments({"run.ini"});
    EXPECT_TRUE(plain.error.empty());
    EXPECT_FALSE(plain.picture);
    EXPECT_EQ(plain.rest, std::vector<std::string>{"run.ini"});

    // --picture may come before the settings file. Each picture option is removed together with
    // its value, which leaves only run.ini.
    const SplitArguments full =
        SplitPictureArguments({"--picture", "out.png", "run.ini", "--views",
                               "axes,spectrum,cursors", "--seconds", "1.5"});
    ASSERT_TRUE(full.error.empty()) << full.error;
    ASSERT_TRUE(full.picture);
    EXPECT_EQ(full.rest, std::vector<std::string>{"run.ini"});
    EXPECT_EQ(full.picture->file, "out.png");
    EXPECT_DOUBLE_EQ(full.picture->seconds, 1.5);
    EXPECT_TRUE(full.picture->views.axes && full.picture->views.spectrum &&
                full.picture->views.cursors);
    // Views that are not named in the list stay off.
    EXPECT_FALSE(full.picture->views.measurements || full.picture->views.trigger_mark);

    // Without --seconds or --views, the picture lasts 2.0 seconds and shows no views.
    const SplitArguments defaults = SplitPictureArguments({"--picture", "p.png"});
    ASSERT_TRUE(defaults.picture);
    EXPECT_TRUE(defaults.rest.empty());
    EXPECT_DOUBLE_EQ(defaults.picture->seconds, 2.0);
    EXPECT_FALSE(defaults.picture->views.axes);
}

TEST(PictureArguments, WrongOnesAreNamed) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error_part;
    };
    // Each error text names the option or value at fault. --views or --seconds without --picture
    // is refused even when other arguments are present.
    const Case cases[] = {
        {{"--picture"}, "--picture needs a value"},
        {{"--picture", "p.png", "--seconds"}, "--seconds needs a value"},
        {{"--picture", "p.png", "--seconds", "0"}, "above 0"},
        {{"--picture", "p.png", "--seconds", "2x"}, "'2x'"},
        {{"--picture", "p.png", "--seconds", "nan"}, "'nan'"},
        {{"--picture", "p.png", "--views", "axes,grids"}, "unknown view 'grids'"},
        {{"--views", "axes"}, "go with --picture"},
        {{"run.ini", "--seconds", "3"}, "go with --picture"},
    };
    for (const Case& c : cases) {
        const SplitArguments split = SplitPictureArguments(c.arguments);
        // Printing the last argument identifies which case failed.
        EXPECT_NE(split.error.find(c.error_part), std::string::npos)
            << c.arguments.back() << ": " << split.error;
    }
}

}  // namespace
}  // namespace talvor::scope
