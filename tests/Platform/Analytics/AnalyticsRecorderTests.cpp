/*
 * Runs the recorder against a real folder on disk and checks the bytes it writes and the messages
 * it logs. The fixture gives each test an empty temporary folder and a recorder whose clock is
 * frozen at one second, so whole event lines can be compared as text. Log messages are gathered in
 * one shared list, which is emptied before each test, so a test can count the reports it caused.
 * Events are accepted only after a successful Initialize, and the sequence numbers in the file
 * show which calls were accepted.
 */
#include "Platform/Analytics/AnalyticsRecorder.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The log callback receives no user pointer, so the messages go to a variable that both it and the
// tests can reach.
std::vector<std::string> s_Log;

void CollectLog(const char* message, const char*, LogType)
{
    s_Log.emplace_back(message);
}

bool SilenceConsole(int, const char*, va_list)
{
    return false;
}

// 2026-12-20 01:02:03 UTC.
constexpr std::int64_t kFixedTime = 1797728523;

class AnalyticsRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name together keep test processes that run at the same time
        // out of each other's folders.
        m_Folder = std::filesystem::temp_directory_path() /
                   ("analytics-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run that ended early and had the same process id would add
        // old events to the file, so it is removed first.
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        s_Log.clear();
        SetLogTypeCallback(CollectLog, true);
        SetConsolePrintHook(SilenceConsole);
    }
    void TearDown() override
    {
        // Both hooks outlast the fixture unless they are reset here; later logging in the same
        // process would still reach them.
        SetLogTypeCallback(nullptr, false);
        SetConsolePrintHook(nullptr);
        std::filesystem::remove_all(m_Folder);
    }
    AnalyticsRecorder MakeRecorder() const
    {
        return AnalyticsRecorder(m_Folder.string(), [] { return kFixedTime; });
    }
    // Reads the file from the start on every call, in binary so that line ends are compared as
    // written. If the file does not exist the result is an empty string, not a failure.
    std::string EventFile() const
    {
        std::ifstream file(m_Folder / kAnalyticsEventFileName, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path m_Folder;
};

TEST_F(AnalyticsRecorderTest, EachKindIsOneJsonLineWithSequenceTimeAndFields)
{
    AnalyticsRecorder recorder = MakeRecorder();
    ASSERT_TRUE(recorder.Initialize("game-key", "secret-key"));
    EXPECT_TRUE(
        recorder.AddResourceEvent(kAnalyticsFlowSource, "currency_main", 250.0f, "grant", "gift"));
    // The C++ literal is the four characters t"1\, so both the quote and the backslash must come
    // out escaped. The empty third part is accepted and still written as a field.
    EXPECT_TRUE(recorder.AddProgressionEvent(kAnalyticsProgressionFail, "track", "t\"1\\", "", -4));
    EXPECT_TRUE(recorder.AddDesignEvent("x:3:y:end", 1.5f));
    EXPECT_TRUE(recorder.AddResourceEvent(kAnalyticsFlowSink, "c\n", 0.1f, "racer", "r\x01"));
    // Comparing the whole file also rules out extra lines. The recorder is still alive here, so
    // each event must have reached the file by the time its call returned.
    EXPECT_EQ(
        EventFile(),
        "{\"seq\":1,\"time\":\"2026-12-20T01:02:03Z\",\"kind\":\"resource\",\"flow\":1,"
        "\"currency\":\"currency_main\",\"amount\":250.0,\"itemType\":\"grant\",\"itemId\":"
        "\"gift\"}\n"
        "{\"seq\":2,\"time\":\"2026-12-20T01:02:03Z\",\"kind\":\"progression\",\"status\":3,"
        "\"progression1\":\"track\",\"progression2\":\"t\\\"1\\\\\",\"progression3\":\"\","
        "\"score\":-4}\n"
        "{\"seq\":3,\"time\":\"2026-12-20T01:02:03Z\",\"kind\":\"design\",\"eventId\":\"x:3:y:"
        "end\","
        "\"value\":1.5}\n"
        "{\"seq\":4,\"time\":\"2026-12-20T01:02:03Z\",\"kind\":\"resource\",\"flow\":2,"
        "\"currency\":\"c\\n\",\"amount\":0.1,\"itemType\":\"racer\",\"itemId\":\"r\\u0001\"}\n");
    EXPECT_EQ(recorder.GetEventFilePath(), (m_Folder / kAnalyticsEventFileName).string());
}

TEST_F(AnalyticsRecorderTest, EventsBeforeInitialisationAreDroppedWithOneReport)
{
    AnalyticsRecorder recorder = MakeRecorder();
    EXPECT_FALSE(recorder.AddDesignEvent("a", 1.0f));
    EXPECT_FALSE(recorder.AddResourceEvent(kAnalyticsFlowSource, "c", 1.0f, "t", "i"));
    EXPECT_FALSE(recorder.AddProgressionEvent(kAnalyticsProgressionStart, "a", "b", "c", 0));
    // Three dropped events, one message: the report is made once, not per call.
    ASSERT_EQ(s_Log.size(), 1u);
    EXPECT_NE(s_Log[0].find("not initialised"), std::string::npos) << s_Log[0];
    EXPECT_FALSE(std::filesystem::exists(m_Folder / kAnalyticsEventFileName));

    // The sequence starts with the first accepted event.
    ASSERT_TRUE(recorder.Initialize("game-key", "secret-key"));
    EXPECT_TRUE(recorder.AddDesignEvent("a", 2.0f));
    // rfind with position 0 can match only at the very start, so this is a prefix test; an empty
    // file gives npos and fails.
    EXPECT_EQ(EventFile().rfind("{\"seq\":1,", 0), 0u) << EventFile();
}

TEST_F(AnalyticsRecorderTest, EmptyKeysAreRefusedAndReported)
{
    struct Case
    {
        const char* gameKey;
        const char* secretKey;
        const char* reason;
    };
    // With both keys empty the report names the game key, so that one is checked first.
    for (const Case& c :
         {Case{"", "secret", "game key"}, Case{"game", "", "secret key"}, Case{"", "", "game key"}})
    {
        // SetUp clears the log once per test, but the loop needs a count of one for each case.
        s_Log.clear();
        AnalyticsRecorder recorder = MakeRecorder();
        EXPECT_FALSE(recorder.Initialize(c.gameKey, c.secretKey));
        EXPECT_FALSE(recorder.IsInitialized());
        ASSERT_EQ(s_Log.size(), 1u);
        EXPECT_NE(s_Log[0].find(c.reason), std::string::npos) << s_Log[0];
    }
}

TEST_F(AnalyticsRecorderTest, BadFieldsAreRefusedWithAReportAndUseNoSequenceNumber)
{
    AnalyticsRecorder recorder = MakeRecorder();
    ASSERT_TRUE(recorder.Initialize("game-key", "secret-key"));
    // The accepted flows are written as 1 and 2, so 0 and 3 are the nearest values outside; for
    // the progression status, 0 and 4 play the same part.
    EXPECT_FALSE(recorder.AddResourceEvent(0, "c", 1.0f, "t", "i"));
    EXPECT_FALSE(recorder.AddResourceEvent(3, "c", 1.0f, "t", "i"));
    EXPECT_FALSE(recorder.AddResourceEvent(kAnalyticsFlowSink, "c",
                                           std::numeric_limits<float>::quiet_NaN(), "t", "i"));
    EXPECT_FALSE(recorder.AddProgressionEvent(0, "a", "b", "c", 0));
    EXPECT_FALSE(recorder.AddProgressionEvent(4, "a", "b", "c", 0));
    EXPECT_FALSE(recorder.AddDesignEvent("", 1.0f));
    EXPECT_FALSE(recorder.AddDesignEvent("d", std::numeric_limits<float>::infinity()));
    // Three resource, two progression and two design refusals make seven. Unlike events before
    // initialisation, each bad event gets its own report.
    EXPECT_EQ(s_Log.size(), 7u);
    EXPECT_TRUE(recorder.AddDesignEvent("d", 1.0f));
    EXPECT_EQ(EventFile().rfind("{\"seq\":1,", 0), 0u) << EventFile();
}

TEST_F(AnalyticsRecorderTest, TheSecretReachesNeitherTheFileNorTheLog)
{
    AnalyticsRecorder recorder = MakeRecorder();
    const std::string secret = "s3cr3t-value-9f1";
    // The refusal puts a message in the log while the secret is in hand, so the loop below has a
    // line to check. It also shows that a refused Initialize can be followed by a good one.
    EXPECT_FALSE(recorder.Initialize("", secret));
    ASSERT_TRUE(recorder.Initialize("game-key", secret));
    recorder.AddDesignEvent("a", 1.0f);
    recorder.AddResourceEvent(kAnalyticsFlowSource, "c", 5.0f, "t", "i");
    EXPECT_EQ(EventFile().find(secret), std::string::npos);
    for (const std::string& line : s_Log)
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(AnalyticsRecorderTest, AnUnwritableFolderIsReported)
{
    // Initialize succeeds although the folder does not exist; the failure shows only when the
    // first event has to open the file. The recorder does not create the missing folders itself.
    AnalyticsRecorder recorder((m_Folder / "missing" / "deeper").string(),
                               [] { return kFixedTime; });
    ASSERT_TRUE(recorder.Initialize("game-key", "secret-key"));
    EXPECT_FALSE(recorder.AddDesignEvent("a", 1.0f));
    ASSERT_EQ(s_Log.size(), 1u);
    EXPECT_NE(s_Log[0].find("could not open"), std::string::npos) << s_Log[0];
}
} // namespace
