/*
 * Checks how an argument list becomes ShellOptions or is refused with a reason. Both tests go
 * through Parse, which puts a program name in front as in argv. Each parse starts from fresh
 * options and an empty error text.
 */
#include "Classes/Shell/OrvixAppController.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
bool Parse(std::vector<const char*> arguments, ShellOptions& options, std::string& error)
{
    arguments.insert(arguments.begin(), "orvix-player");
    return ParseShellOptions(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

TEST(ShellOptions, ShellOptionsAreReadAndEngineOptionsLeftAlone)
{
    ShellOptions options;
    std::string error;
    // "-batchmode" is passed over without an error and is not taken for the bundle folder, which
    // is the last argument.
    ASSERT_TRUE(Parse(
        {"--headless", "-batchmode", "--frames", "12", "--device-model", "iPhone8,1", "bundle"},
        options, error))
        << error;
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(12, options.frameCount);
    EXPECT_EQ("iPhone8,1", options.deviceModel);
    EXPECT_EQ("bundle", options.bundlePath);
}

TEST(ShellOptions, MalformedOptionsSayWhy)
{
    struct Case
    {
        std::vector<const char*> arguments;
        const char* reason;
    };
    // "3x" shows that the whole value must be a number, and "--frames" in last place has nothing
    // left to read.
    const std::vector<Case> cases = {
        {{"--frames", "0", "b"}, "--frames wants a count from 1"},
        {{"--frames", "3x", "b"}, "--frames wants a count from 1"},
        {{"--frames", "-2", "b"}, "--frames wants a count from 1"},
        {{"b", "--frames"}, "--frames needs a value"},
        {{"--device-model"}, "--device-model needs a value"},
        {{"--fullscreen", "b"}, "unknown option --fullscreen"},
        {{"--headless"}, "no bundle folder given"},
    };
    for (const Case& c : cases)
    {
        ShellOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.arguments, options, error)) << c.reason;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}
} // namespace
