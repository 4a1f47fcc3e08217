/*
 * Checks what the platform layer tells about the device, the bundle and the display timing. Fixed
 * tables cover the pure mappings, while system name, memory and processor are compared with what
 * the kernel itself reports. The device model, the bundle identifier and the standard defaults are
 * process-wide, so the tests that set them put them back to null before they end. The identifier
 * tests also depend on order: caches must be made or reset before the first question, and the
 * defaults must outlive their registration.
 */
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/UserDefaults.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
TEST(DeviceInfo, ModelsMapToGenerationsAndDensities)
{
    struct Case
    {
        const char* model;
        unsigned generation;
        float dpi;
    };
    // Models without a generation give 0, and 0 gives a density of -1. Some models share a
    // generation, such as iPad5,1 and iPad6,11, and iPod9,1 still gets a generation and density
    // rather than 0.
    const Case cases[] = {
        {"iPhone2,1", 3, 163.0f},    {"iPhone5,4", 17, 326.0f},  {"iPhone5,2", 13, 326.0f},
        {"iPhone7,2", 21, 326.0f},   {"iPhone8,2", 26, 401.0f},  {"iPad5,1", 10002, 264.0f},
        {"iPad6,11", 10002, 264.0f}, {"iPad6,8", 27, 264.0f},    {"iPad4,7", 23, 326.0f},
        {"iPad2,5", 15, 163.0f},     {"AppleTV5,3", 0, -1.0f},   {"iPhone3,1", 8, 326.0f},
        {"iPod4,1", 9, 326.0f},      {"iPod9,1", 10003, 326.0f}, {"x86_64", 0, -1.0f},
    };
    for (const Case& c : cases)
    {
        const unsigned generation = DeviceGenerationFromModel(c.model);
        EXPECT_EQ(c.generation, generation) << c.model;
        EXPECT_EQ(c.dpi, DeviceDPIFromGeneration(generation)) << c.model;
    }
}

TEST(DeviceInfo, TargetResolutionGivesTheRequestedRenderingSize)
{
    struct Case
    {
        int targetResolution;
        unsigned generation;
        int width, height;
    };
    // On a 640 x 960 screen; 0 x 0 is the native size.
    const Case cases[] = {
        {3, 8, 384, 576}, {3, 21, 480, 720}, {4, 8, 512, 768}, {4, 21, 0, 0},   {5, 21, 320, 480},
        {6, 8, 640, 960}, {7, 8, 768, 1024}, {0, 8, 0, 0},     {9, 21, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Neither -1 is an expected answer, so an output left unwritten fails.
        int width = -1;
        int height = -1;
        // The fractions are cut, not rounded: 0.75 of 960.9 is 720.675 and the answer is 720.
        ComputeRequestedRenderingSize(640.7f, 960.9f, c.targetResolution, c.generation, width, height);
        EXPECT_EQ(c.width, width) << c.targetResolution << " on " << c.generation;
        EXPECT_EQ(c.height, height) << c.targetResolution << " on " << c.generation;
    }
}

TEST(DeviceInfo, SetModelReplacesTheSystemsAndEmptyRestoresIt)
{
    SetDeviceModel("iPhone8,1");
    EXPECT_STREQ("iPhone8,1", GetDeviceModel());
    EXPECT_EQ(25u, GetDeviceGeneration());
    SetDeviceModel(nullptr);
    EXPECT_STRNE("iPhone8,1", GetDeviceModel());
    EXPECT_GT(QueryProcessorCount(), 0);
}

TEST(DisplayLink, IntervalsAtCreationAndAtARateChange)
{
    // At creation the rate is already clamped to 1..60 by the player.
    EXPECT_EQ(2, DisplayLinkIntervalForRate(30));
    EXPECT_EQ(1, DisplayLinkIntervalForRate(60));
    EXPECT_EQ(1, DisplayLinkIntervalForRate(45));
    // 60 / 40 is 1.5 and is cut to 1, so rates between 31 and 60 all give the same interval.
    EXPECT_EQ(1, DisplayLinkIntervalForRate(40));
    EXPECT_EQ(3, DisplayLinkIntervalForRate(20));
    EXPECT_EQ(4, DisplayLinkIntervalForRate(15));
    // A script's change.
    EXPECT_EQ(1, DisplayLinkIntervalForRateChange(0));
    // Zero and negative rates must give 1 without being divided by.
    EXPECT_EQ(1, DisplayLinkIntervalForRateChange(-5));
    EXPECT_EQ(2, DisplayLinkIntervalForRateChange(25));
    EXPECT_EQ(8, DisplayLinkIntervalForRateChange(7));
    // 60 / 100 would be cut to 0, so the result is held at 1 or more.
    EXPECT_EQ(1, DisplayLinkIntervalForRateChange(100));
}
} // namespace

namespace
{
TEST(Bundle, IdentifierIsCachedFromTheFirstCallThatFindsOne)
{
    // The start-up callbacks set up the cache that the shut-down below frees.
    RunStartupCallbacks();
    struct Step
    {
        const char* bundleSays; // null: leave as it is
        const char* expected;
    };
    const Step steps[] = {
        {"", ""},                                           // unknown yet: nothing is cached
        {"com.example.kelvandor", "com.example.kelvandor"}, // first text read
        {"com.example.renamed", "com.example.kelvandor"},   // later calls keep it
        {nullptr, "com.example.kelvandor"},
    };
    for (const Step& step : steps)
    {
        if (step.bundleSays != nullptr)
            SetMainBundleIdentifier(step.bundleSays);
        EXPECT_EQ(step.expected, GetBundleIdentifier())
            << (step.bundleSays ? step.bundleSays : "(unchanged)");
    }
    // The bundle itself did take the new name; only the cached answer kept the old one.
    EXPECT_EQ("com.example.renamed", GetMainBundleIdentifier());

    // Shut-down frees the cache; the bundle is then asked directly again.
    RunShutdownCallbacks();
    EXPECT_EQ("com.example.renamed", GetBundleIdentifier());
    SetMainBundleIdentifier(nullptr);
}
} // namespace

namespace
{
// Accepts 32 upper-case hex digits and four dashes. The length is checked first, so that index 14,
// the version digit at the head of the third group, can be read.
bool IsUpperHexUUIDText(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return text[14] == '4';
}

TEST(DeviceInfo, TheVendorIdentifierIsMadeOnceAndKeptInTheStandardDefaults)
{
    // mkdtemp writes the folder's name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/orvix-vendor-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/defaults";
    std::string first;
    std::string device;
    {
        UserDefaults defaults(path);
        // Loading succeeds although no file exists yet.
        ASSERT_TRUE(defaults.Load());
        SetStandardUserDefaults(&defaults);
        // Without the reset an identifier remembered earlier in the process would be answered and
        // these defaults never asked.
        ResetVendorIdentifierCache();
        first = GetVendorIdentifier();
        EXPECT_TRUE(IsUpperHexUUIDText(first)) << first;
        EXPECT_EQ(first, GetVendorIdentifier());
        device = GetDeviceUniqueIdentifier();
        EXPECT_TRUE(IsUpperHexUUIDText(device)) << device;
        EXPECT_NE(first, device);
        // The defaults are a local object, so the global pointer has to be cleared before the
        // scope ends.
        SetStandardUserDefaults(nullptr);
    }
    {
        // The next run reads the file the first one wrote.
        UserDefaults defaults(path);
        // Nothing here saves explicitly, so both identifiers must have reached the file by the
        // time the first object was gone.
        ASSERT_TRUE(defaults.Load());
        SetStandardUserDefaults(&defaults);
        ResetVendorIdentifierCache();
        EXPECT_EQ(first, GetVendorIdentifier());
        EXPECT_EQ(device, GetDeviceUniqueIdentifier());
        SetStandardUserDefaults(nullptr);
    }
    {
        // Fresh defaults make a different one.
        UserDefaults defaults(std::string(folder) + "/other");
        SetStandardUserDefaults(&defaults);
        ResetVendorIdentifierCache();
        EXPECT_NE(first, GetVendorIdentifier());
        SetStandardUserDefaults(nullptr);
    }
    // The last identifier would otherwise stay remembered for later tests.
    ResetVendorIdentifierCache();
    std::remove(path.c_str());
    std::remove((std::string(folder) + "/other").c_str());
    // rmdir removes only an empty folder, so both files go first.
    rmdir(folder);
}
} // namespace

TEST(DeviceInfo, SystemNameAndVersionAreTheKernelsUnameAnswers)
{
    utsname names;
    ASSERT_EQ(0, uname(&names));
    EXPECT_EQ(std::string(names.sysname), GetSystemName());
    EXPECT_EQ(std::string(names.release), GetSystemVersion());
}

TEST(DeviceInfo, OperatingSystemAndArchitectureComeFromTheSameUnameAnswers)
{
    utsname names;
    ASSERT_EQ(0, uname(&names));
    EXPECT_EQ(std::string(names.sysname) + " " + names.release, GetOperatingSystem());
    EXPECT_EQ(std::string(names.machine), GetProcessorArchitecture());
}

TEST(DeviceInfo, PhysicalMemoryAgreesWithTheKernelsMemTotalWithinAMegabyte)
{
    std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
    ASSERT_NE(nullptr, meminfo);
    unsigned long long totalKB = 0;
    char line[256];
    while (std::fgets(line, sizeof(line), meminfo) != nullptr)
    {
        // sscanf answers 1 only for the line that begins with MemTotal, so the loop stops there.
        if (std::sscanf(line, "MemTotal: %llu kB", &totalKB) == 1)
            break;
    }
    std::fclose(meminfo);
    ASSERT_GT(totalKB, 0u);
    const long long expectedMB = static_cast<long long>(totalKB / 1024);
    const long long answered = QueryPhysicalMemoryMB();
    // The kernel's figure is cut to whole megabytes here, so an answer rounded another way may
    // differ by one.
    EXPECT_LE(std::llabs(answered - expectedMB), 1);
    EXPECT_EQ(answered, QueryPhysicalMemoryMB()) << "remembered";
}
