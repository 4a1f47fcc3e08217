// The shell's reading of "OrvixSocialEndpoint" and "OrvixSocialProviders":
// which back end a bundle's information property list picks, and what a
// value of the wrong form gives.
#include "Classes/SocialProfile/SocialProfileSettings.h"

#include "Platform/UIKit/PropertyList.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// What one property list should give; reports is the number of messages the reading may leave in
// the capture.
struct Expected
{
    const char* backend;
    const char* endpoint;
    std::int32_t providers[4];
    int reports;
};

void ExpectSettings(const char* json, const Expected& expected)
{
    PlistValue info = PlistValue::Dictionary();
    // A list that fails to parse ends only this helper call, so the caller's remaining cases still
    // run.
    ASSERT_TRUE(ParsePlistJSON(json, info)) << json;
    // Has to exist before the settings are read, or their reports would be missed.
    ReportCapture reports;
    const SocialProfileConfig config = ReadSocialProfileSettings(info);
    EXPECT_EQ(config.backend, expected.backend) << json;
    EXPECT_EQ(config.endpoint, expected.endpoint) << json;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(config.providers[i], expected.providers[i]) << json << " provider " << i;
    EXPECT_EQ(static_cast<int>(reports.Messages().size()), expected.reports) << json;
}

TEST(SocialProfileSettings, TheBundleListPicksTheBackEndAndTheProviders)
{
    ExpectSettings("{}", {"unavailable", "", {0, 0, 0, 0}, 0});
    // The slash at the end of the endpoint is dropped, and the providers keep their order.
    ExpectSettings(R"({"OrvixSocialEndpoint": "https://social.example.com/v1/",
                       "OrvixSocialProviders": [1, 0, 2, 3]})",
                   {"http", "https://social.example.com/v1", {1, 0, 2, 3}, 0});
    ExpectSettings(R"({"OrvixSocialEndpoint": "http://127.0.0.1:8080"})",
                   {"http", "http://127.0.0.1:8080", {0, 0, 0, 0}, 0});
    // Providers are read without an endpoint, but do not change the back end. Values such as -7
    // pass through unchanged.
    ExpectSettings(R"({"OrvixSocialProviders": [4, 5, 6, -7]})", {"unavailable", "", {4, 5, 6, -7}, 0});
}

TEST(SocialProfileSettings, ValuesOfTheWrongFormAreReportedAndLeftOut)
{
    // An address without a scheme, one with a file scheme, a number and an array each give one
    // report and leave the back end unavailable.
    const char* endpoints[] = {
        R"({"OrvixSocialEndpoint": "social.example.com"})",
        R"({"OrvixSocialEndpoint": "file:///etc/passwd"})",
        R"({"OrvixSocialEndpoint": ""})",
        R"({"OrvixSocialEndpoint": 8080})",
        R"({"OrvixSocialEndpoint": ["https://social.example.com"]})",
    };
    for (const char* json : endpoints)
        ExpectSettings(json, {"unavailable", "", {0, 0, 0, 0}, 1});
    // One bad entry discards the whole list, so the good numbers beside it become 0 too. The list
    // needs exactly four whole numbers that fit 32 bits; 4294967296 is 2^32 and does not.
    const char* providers[] = {
        R"({"OrvixSocialProviders": [1, 2, 3]})",
        R"({"OrvixSocialProviders": [1, 2, 3, 4, 5]})",
        R"({"OrvixSocialProviders": [1, 2, "3", 4]})",
        R"({"OrvixSocialProviders": [1, 2, 3.5, 4]})",
        R"({"OrvixSocialProviders": [1, 2, 3, 4294967296]})",
        R"({"OrvixSocialProviders": 1})",
    };
    for (const char* json : providers)
        ExpectSettings(json, {"unavailable", "", {0, 0, 0, 0}, 1});
}
} // namespace
