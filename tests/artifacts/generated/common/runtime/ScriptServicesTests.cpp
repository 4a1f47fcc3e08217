// The runtime services as script code reaches them: the managed Application,
// Debug, Input, Time, Random, PlayerPrefs, Light, ads, SystemInfo and Cursor
// classes and the unhandled-exception hook calling the engine's native bodies
// by name, over the real managers and stores.
#include "Classes/Input/TouchInput.h"
#include "Classes/Player/Screenshot.h"
#include "Classes/Shell/PlayerPreferences.h"
#include "Platform/ScriptRuntime/BaseLibrary/ArrayListHashtable.h"
#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/UserDefaults.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/UIKit/Reachability.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Callbacks/IAnimation.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsInternal.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Experimental/Director/DirectorPlayer.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Light.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/UnhandledExceptionHandler.h"
#include "Scripts/OrvixEngine/Time.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <sys/utsname.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using System::String;

// Every report while alive: text, file, mode and instance ID; the console
// stays quiet.
class ReportRecorder
{
public:
    // One report as the hook received it. The texts are copied into strings, so they can be read
    // after the reporting call has returned.
    struct Report
    {
        std::string message;
        std::string file;
        int mode;
        std::int32_t instanceID;
    };

    // The reports and hooks are shared by the whole process, so a new recorder starts by dropping
    // what an earlier one collected. Two recorders must not overlap: the second would empty the
    // first one's list and, when it ends, remove the hooks of both.
    ReportRecorder()
    {
        s_Reports.clear();
        SetLogMessageHook(&Record);
        SetConsolePrintHook(&Silence);
    }
    ~ReportRecorder()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    // A copy would remove the global hooks in its destructor while the original was still
    // recording.
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    // The list is handed out without taking the lock, so threads that report must be joined before
    // a test reads it.
    const std::vector<Report>& Reports() const { return s_Reports; }
    // Counts reports, not occurrences: a message that holds the part twice adds one.
    int CountContaining(const std::string& part) const
    {
        int count = 0;
        for (const Report& report : s_Reports)
            count += report.message.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    static void Record(const char* message, std::string&, std::string&, int, std::string& file,
                       int&, int mode, std::int32_t instanceID)
    {
        // Some tests report from worker threads, so the append is done under the lock.
        std::lock_guard<std::mutex> lock(s_Mutex);
        s_Reports.push_back({message, file, mode, instanceID});
    }
    static bool Silence(int, const char*, va_list) { return false; }

    // The hooks are plain static functions with no object passed to them, so the lock and the list
    // they use have to be static as well.
    static inline std::mutex s_Mutex;
    static inline std::vector<Report> s_Reports;
};

// Runs the call and answers the managed exception's class name and message
// ("" when nothing was raised).
template <class F> std::string RaisedBy(F&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // The wrapper's text starts with the class name, followed by the message, as in
        // "System.ArgumentException: Invalid path". C++ exceptions of other kinds are not caught
        // here and fail the test.
        return wrapper.what();
    }
    return "";
}

class ScriptServices : public ::testing::Test
{
protected:
    // GoogleTest calls this once for each suite, and the fixtures derived from this one inherit
    // it, so the bindings are registered several times in one process and registration has to bear
    // that.
    static void SetUpTestSuite() { RegisterScriptBindings(); }
};

// Debug ------------------------------------------------------------------------------

TEST_F(ScriptServices, InternalLogMapsLevelsToModesAndNamesTheBindingsFile)
{
    // Levels 3 and -1 share one mode, so the last row pins what happens to a level below the
    // range.
    const struct
    {
        std::int32_t level;
        int mode;
    } cases[] = {{0, 0x4400}, {1, 0x4200}, {2, 0x4100}, {3, 0x204000}, {-1, 0x204000}};
    for (const auto& c : cases)
    {
        // A fresh recorder in each round makes the expected count of one report apply to that
        // level alone.
        ReportRecorder reports;
        OrvixEngine::Debug::Internal_Log(c.level, ORVIX_STR("level line"), nullptr);
        ASSERT_EQ(1u, reports.Reports().size()) << c.level;
        const ReportRecorder::Report& report = reports.Reports()[0];
        EXPECT_EQ("level line", report.message);
        EXPECT_EQ(c.mode, report.mode) << c.level;
        EXPECT_EQ("artifacts/generated/common/runtime/OrvixEngineDebugBindings.gen", report.file);
        // No context object was passed, so the report carries instance ID 0.
        EXPECT_EQ(0, report.instanceID);
    }
    // The reporter reads the assert modes as asserts.
    EXPECT_EQ(kLogTypeAssert, LogModeToLogType(0x204000));
}

TEST_F(ScriptServices, DebugNullMessagesLogThePlaceholderOrRaise)
{
    {
        // The inner block ends this recorder before the loop below creates its own.
        ReportRecorder reports;
        // The one-argument Log and LogError turn null into the text "Null", whereas LogWarning and
        // the overloads with a context raise, as the table below checks.
        OrvixEngine::Debug::Log(nullptr);
        OrvixEngine::Debug::LogError(nullptr);
        ASSERT_EQ(2u, reports.Reports().size());
        EXPECT_EQ("Null", reports.Reports()[0].message);
        EXPECT_EQ(0x4400, reports.Reports()[0].mode);
        EXPECT_EQ(0x4100, reports.Reports()[1].mode);
    }
    const struct
    {
        const char* name;
        // Lambdas without captures convert to plain function pointers, which lets the table pair
        // each call with a name for the failure text.
        void (*call)();
    } raising[] = {
        {"LogWarning", [] { OrvixEngine::Debug::LogWarning(nullptr); }},
        {"LogWarning with context", [] { OrvixEngine::Debug::LogWarning(nullptr, nullptr); }},
        {"LogError with context", [] { OrvixEngine::Debug::LogError(nullptr, nullptr); }},
    };
    for (const auto& c : raising)
    {
        ReportRecorder reports;
        EXPECT_NE(std::string::npos,
                  RaisedBy(c.call).find("System.NullReferenceException")) << c.name;
        // The exception must come before any logging, so a raising call leaves no report behind.
        EXPECT_TRUE(reports.Reports().empty()) << c.name;
    }
}

TEST_F(ScriptServices, LogErrorFormatFormatsBeforeLoggingAnError)
{
    ReportRecorder reports;
    auto* args = ScriptArrayNew<System::Object*>(2);
    // Format arguments are managed objects, so the number is boxed first: with 3 and "laps", "{0}
    // {1} left" becomes "3 laps left".
    args->At(0) = ScriptBoxValue(std::int32_t{3});
    args->At(1) = ORVIX_STR("laps");
    OrvixEngine::Debug::LogErrorFormat(ORVIX_STR("{0} {1} left"), args);
    ASSERT_EQ(1u, reports.Reports().size());
    EXPECT_EQ("3 laps left", reports.Reports()[0].message);
    EXPECT_EQ(0x4100, reports.Reports()[0].mode);
}

// Application ------------------------------------------------------------------------

TEST_F(ScriptServices, ApplicationIsThePhonePlayer)
{
    using OrvixEngine::Application;
    EXPECT_EQ(8, Application::get_platform());
    EXPECT_FALSE(Application::get_isWebPlayer());
    EXPECT_TRUE(Application::get_isPlatformGroupB());
    EXPECT_FALSE(Application::get_isPlatformGroupC());
    EXPECT_TRUE(Application::get_isPlaying());
    EXPECT_FALSE(Application::get_isEditor());
    EXPECT_EQ("7.4.2p3", ScriptStringToUTF8(Application::get_orvixVersion()));
    // The answer depends on the network of the machine running the test, so both possible values
    // are accepted.
    const std::int32_t reachability = Application::get_internetReachability();
    EXPECT_TRUE(reachability == 0 || reachability == 2) << reachability;
}

TEST_F(ScriptServices, ExternalEvalAndExternalCallLogTheirCallText)
{
    using OrvixEngine::Application;
    // A semicolon is added when the script has text and does not already end in one: "go()" and
    // "go();" both log "go();", and empty text stays empty.
    const struct
    {
        const char* script;
        const char* logged;
    } evals[] = {
        {"go()", "External Call: go();"},
        {"go();", "External Call: go();"},
        {"", "External Call: "},
    };
    for (const auto& c : evals)
    {
        ReportRecorder reports;
        Application::ExternalEval(ScriptStringNew(c.script));
        ASSERT_EQ(1u, reports.Reports().size()) << c.script;
        EXPECT_EQ(c.logged, reports.Reports()[0].message);
        EXPECT_EQ(kLogModeLog, reports.Reports()[0].mode);
        EXPECT_EQ("", reports.Reports()[0].file);
    }
    // A null script raises, unlike an empty one, which is logged.
    EXPECT_NE(std::string::npos,
              RaisedBy([] { Application::ExternalEval(nullptr); }).find("NullReference"));

    ReportRecorder reports;
    Application::ExternalCall(ORVIX_STR("start"), ScriptArrayNew<System::Object*>(0));
    auto* args = ScriptArrayNew<System::Object*>(6);
    // Quotes, backslashes and newlines inside a string argument must come out escaped, so that the
    // logged call is still one line with a properly closed string.
    args->At(0) = ORVIX_STR("say \"hi\"\\\n");
    args->At(1) = ScriptBoxValue(std::int32_t{-4});
    args->At(2) = ScriptBoxValue(1.5f);
    args->At(3) = nullptr;
    // A boxed char is written as a one-character string with the same escaping, so a quote
    // character gives "\"".
    args->At(4) = ScriptBoxValue(u'"');
    // A list becomes a bracketed array whose elements follow the same rules as plain arguments:
    // the number 1 and the string "b" give [1,"b"].
    auto* list = ScriptNew<System::Collections::ArrayList>();
    list->Add(ScriptBoxValue(std::int32_t{1}));
    list->Add(ORVIX_STR("b"));
    args->At(5) = list;
    Application::ExternalCall(ORVIX_STR("score"), args);
    ASSERT_EQ(2u, reports.Reports().size());
    EXPECT_EQ("External Call: start();", reports.Reports()[0].message);
    EXPECT_EQ("External Call: score(\"say \\\"hi\\\"\\\\\\n\",-4,1.5,null,\"\\\"\",[1,\"b\"]);",
              reports.Reports()[1].message);
}

TEST_F(ScriptServices, TwoScreenshotRequestsInAFrameKeepTheSecondWithItsScaleClamped)
{
    using OrvixEngine::Application;
    // No frame is finished between the two requests, so the first is still pending when the second
    // replaces both its path and its scale.
    Application::CaptureScreenshot(ORVIX_STR("first.png"), 2);
    Application::CaptureScreenshot(ORVIX_STR("shots/second.png"), 40);
    ASSERT_TRUE(IsScreenshotRequested());
    // The relative path is resolved against the documents folder, including its "shots" subfolder.
    EXPECT_EQ(std::string(GetRequestedScreenshotPath()), JoinPath(GetDocumentsPath(), "shots/second.png"));
    // The requested scale of 40 is cut to 16.
    EXPECT_EQ(GetRequestedScreenshotSuperSize(), 16);
    Application::CaptureScreenshot(ORVIX_STR("third.png"));
    // The overload without a scale must store 0 and not keep the 16 of the request before it.
    EXPECT_EQ(GetRequestedScreenshotSuperSize(), 0);
}

TEST_F(ScriptServices, LoadingAnUnknownSceneReportsItAndAnswersNull)
{
    using OrvixEngine::Application;
    ReportRecorder reports;
    EXPECT_EQ(nullptr, Application::LoadLevelAsync(ORVIX_STR("Nowhere")));
    EXPECT_EQ(1, reports.CountContaining("Scene 'Nowhere' (-1) couldn't be loaded"));
    Application::LoadLevel(ORVIX_STR("Nowhere"));
    // The same recorder is still collecting, so the count of 2 is one report from the asynchronous
    // call and one from this one.
    EXPECT_EQ(2, reports.CountContaining("Scene 'Nowhere' (-1) couldn't be loaded"));
}

// Log handlers -----------------------------------------------------------------------

std::atomic<int> g_MainHandlerCalls{0};
// The counters are atomic because handlers may run on a worker thread while the test reads them on
// the main thread.
std::atomic<int> g_ThreadedHandlerCalls{0};
std::atomic<int> g_LastHandlerType{-1};

// Handlers that only note that they ran. Each has its own counter but both write the same last
// type, so that type means something only together with the counts.
struct LogHandlers
{
    static void OnMain(String*, String*, OrvixEngine::LogType type)
    {
        ++g_MainHandlerCalls;
        g_LastHandlerType = static_cast<int>(type);
    }
    static void OnAnyThread(String*, String*, OrvixEngine::LogType type)
    {
        ++g_ThreadedHandlerCalls;
        g_LastHandlerType = static_cast<int>(type);
    }
};

class LogDelivery : public ScriptServices
{
protected:
    void SetUp() override
    {
        // The counters are globals and outlive a test, so they are reset here; -1 stands for no
        // handler having run yet.
        g_MainHandlerCalls = 0;
        g_ThreadedHandlerCalls = 0;
        g_LastHandlerType = -1;
    }
    void TearDown() override
    {
        // The engine's callback is switched off before the script-side handlers are dropped, so
        // that no message is sent to script code while they are being cleared.
        SetLogTypeCallback(nullptr, false);
        OrvixEngine::Application::logHandler = nullptr;
        OrvixEngine::Application::threadedLogHandler = nullptr;
    }
    // Wraps a plain function in a managed delegate. The function pointer is captured by value, so
    // the delegate does not depend on this call's parameters.
    static OrvixEngine::Application::LogCallback* Handler(
        void (*function)(String*, String*, OrvixEngine::LogType))
    {
        return ScriptLambda<OrvixEngine::Application::LogCallback>(
            [function](String* condition, String* stackTrace, OrvixEngine::LogType type)
            { function(condition, stackTrace, type); });
    }
};

TEST_F(LogDelivery, AnAddedHandlerReceivesMainThreadMessagesUntilRemoved)
{
    using OrvixEngine::Application;
    ReportRecorder quiet;
    OrvixEngine::Application::LogCallback* handler = Handler(&LogHandlers::OnMain);
    // Adding a handler is enough to start delivery; the test does not call SetLogCallbackDefined.
    Application::add_logReceived(handler);
    ReportLogMessage("warned", 0, "", 0, kLogModeWarning, 0);
    EXPECT_EQ(1, g_MainHandlerCalls.load());
    EXPECT_EQ(static_cast<int>(kLogTypeWarning), g_LastHandlerType.load());

    // Removing leaves the engine delivering, to no handler.
    Application::remove_logReceived(handler);
    ReportLogMessage("after removal", 0, "", 0, kLogModeLog, 0);
    // The count stays at 1 while the recorder still sees the message, which shows that removal
    // affects the handler and not the report itself.
    EXPECT_EQ(1, g_MainHandlerCalls.load());
    EXPECT_EQ(1, quiet.CountContaining("after removal"));
}

// A worker the runtime does not know: reports, then says whether it is still
// attached once the report returned.
bool ReportOnUnknownWorker(const char* message)
{
    // Starts as true so that the tests, which expect false, cannot pass unless the worker really
    // checked its state after reporting.
    bool attachedAfterwards = true;
    std::thread worker(
        [&]
        {
            ReportLogMessage(message, 0, "", 0, kLogModeError, 0);
            attachedAfterwards = ScriptingThreadCurrent() != nullptr;
        });
    // Joining first makes it sound to read the flag the worker wrote through its captured
    // reference.
    worker.join();
    return attachedAfterwards;
}

TEST_F(LogDelivery, AThreadedHandlerRunsOnAnUnknownWorkerWhichIsDetachedAfterwards)
{
    ReportRecorder quiet;
    // The threaded handler is placed directly in its field, so the test tells the engine about the
    // callbacks itself with SetLogCallbackDefined.
    OrvixEngine::Application::threadedLogHandler = Handler(&LogHandlers::OnAnyThread);
    OrvixEngine::Application::add_logReceived(Handler(&LogHandlers::OnMain));
    OrvixEngine::Application::SetLogCallbackDefined(true, true);

    // False means the worker was attached just for the report: managed code ran on it, as the
    // handler count shows, yet it is unknown to the runtime again afterwards.
    EXPECT_FALSE(ReportOnUnknownWorker("from a worker"));
    EXPECT_EQ(1, g_ThreadedHandlerCalls.load());
    // Main-thread handlers hear only main-thread messages.
    EXPECT_EQ(0, g_MainHandlerCalls.load());
    EXPECT_EQ(static_cast<int>(kLogTypeError), g_LastHandlerType.load());
    EXPECT_EQ(0, quiet.CountContaining("without attaching"));
}

TEST_F(LogDelivery, WithEveryAttachmentEntryTakenAWorkersMessageIsOnlyLogged)
{
    ReportRecorder reports;
    OrvixEngine::Application::threadedLogHandler = Handler(&LogHandlers::OnAnyThread);
    OrvixEngine::Application::SetLogCallbackDefined(true, true);

    // The mutex guards attached and release. The holders announce themselves through the condition
    // variable and then wait on it for the signal to leave.
    std::mutex mutex;
    std::condition_variable changed;
    int attached = 0;
    bool release = false;
    std::vector<std::thread> holders;
    // Takes up the whole attachment table, with one thread per entry, so that the later worker
    // finds no room.
    for (int i = 0; i < kMaxScriptingAttachedThreads; ++i)
    {
        holders.emplace_back(
            [&]
            {
                // Attaching happens before the lock is taken, so the holders do not wait for one
                // another while they enter the runtime.
                const bool ok = AttachCurrentThreadToScripting(ScriptingDomainGet()) != nullptr;
                std::unique_lock<std::mutex> lock(mutex);
                attached += ok ? 1 : 0;
                changed.notify_all();
                // Waiting gives up the mutex but keeps the thread attached, so its entry stays
                // taken until release is set.
                changed.wait(lock, [&] { return release; });
                lock.unlock();
                // A holder detaches only if its own attach succeeded, since otherwise there is no
                // entry to give back.
                if (ok)
                    DetachCurrentThreadFromScripting();
            });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        // This waits until every entry is held, so the test relies on all of them being free when
        // it starts.
        changed.wait(lock, [&] { return attached == kMaxScriptingAttachedThreads; });
    }
    EXPECT_FALSE(ReportOnUnknownWorker("no room"));
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock so that a holder cannot check the flag, miss the change and then
        // sleep through the notification.
        release = true;
    }
    changed.notify_all();
    for (std::thread& holder : holders)
        holder.join();
    // With no entry left the worker cannot run managed code, so the handler is skipped, but the
    // message still reaches the log once.
    EXPECT_EQ(0, g_ThreadedHandlerCalls.load());
    EXPECT_EQ(1, reports.CountContaining("no room"));
}

// Random ------------------------------------------------------------------------------

class RandomDraws : public ScriptServices
{
protected:
    // The generator state is global, so it is saved here and put back after the test; fixed seeds
    // in one test then do not change the draws of another.
    void SetUp() override { m_Saved = GetGlobalRandomState(); }
    void TearDown() override { GetGlobalRandomState() = m_Saved; }
    // Sets the four state words directly, so that a test can work out the next draw by hand.
    static void SetState(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w)
    {
        GetGlobalRandomState() = RandomState{{x, y, z, w}};
    }

    RandomState m_Saved{};
};

TEST_F(RandomDraws, SeedZeroGivesTheDocumentedState)
{
    RandomState state{};
    // The expected words follow a simple chain, each being the one before times 1812433253 plus 1,
    // modulo 2^32: 0, then 1, then 1812433254, then 1900727103.
    SeedRandomState(state, 0);
    EXPECT_EQ(0u, state.words[0]);
    EXPECT_EQ(1u, state.words[1]);
    EXPECT_EQ(1812433254u, state.words[2]);
    EXPECT_EQ(1900727103u, state.words[3]);
}

TEST_F(RandomDraws, XorshiftStepFromAKnownState)
{
    // x = 1: t = 1 ^ (1 << 11) = 0x801; w' = 0 ^ 0 ^ 0x801 ^ (0x801 >> 8) = 0x809.
    SetState(1, 2, 3, 0);
    EXPECT_EQ(0x809u, RandomNextUInt32(GetGlobalRandomState()));
    // A step moves the words down one place, so (1, 2, 3, 0) becomes (2, 3, 0, 0x809), with the
    // new draw last.
    EXPECT_EQ(2u, GetGlobalRandomState().words[0]);
    EXPECT_EQ(3u, GetGlobalRandomState().words[1]);
    EXPECT_EQ(0u, GetGlobalRandomState().words[2]);
}

TEST_F(RandomDraws, RangeReachesBothEndsInEitherOrder)
{
    using OrvixEngine::Random;
    // x = 0 and w = 0 draw 0 (u = 0, the maximum argument); w = 0x007FFFF0
    // draws low bits all ones (u = 1, the minimum argument).
    const struct
    {
        // With x = 0 the draw is w ^ (w >> 19). For 0x007FFFF0 the shift gives 0xF, which fills
        // the four empty low bits and makes 0x007FFFFF.
        std::uint32_t w;
        // The draw picks between the arguments as given, not by size: u = 0 returns the second
        // one, so Range(2, 1) gives 1 there and 2 at u = 1.
        float min, max, expected;
    } cases[] = {
        {0u, 1.0f, 2.0f, 2.0f},
        {0x007FFFF0u, 1.0f, 2.0f, 1.0f},
        {0u, 2.0f, 1.0f, 1.0f},
        {0x007FFFF0u, 2.0f, 1.0f, 2.0f},
    };
    for (const auto& c : cases)
    {
        SetState(0, 0, 0, c.w);
        EXPECT_EQ(c.expected, Random::Range(c.min, c.max)) << c.w << " " << c.min;
    }
    // The state is set again because the Range call before it has moved the generator on.
    SetState(0, 0, 0, 0x007FFFF0u);
    EXPECT_EQ(1.0f, Random::get_value());

    // A fixed seed makes the loop below take the same draws on every run, so a failure can be
    // repeated.
    SeedRandomState(GetGlobalRandomState(), 12345);
    for (int i = 0; i < 2000; ++i)
    {
        const float value = Random::Range(2.0f, 1.0f);
        ASSERT_TRUE(value >= 1.0f && value <= 2.0f) << value;
        const float unit = Random::get_value();
        ASSERT_TRUE(unit >= 0.0f && unit <= 1.0f) << unit;
    }
}

TEST_F(RandomDraws, RandomRangeIntCountsFromMinTowardMax)
{
    using OrvixEngine::Random;
    SeedRandomState(GetGlobalRandomState(), 99);
    const RandomState before = GetGlobalRandomState();
    // Equal bounds leave nothing to choose, so the answer is the bound itself and the state must
    // stay as it was.
    EXPECT_EQ(5, Random::RandomRangeInt(5, 5));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(before.words[i], GetGlobalRandomState().words[i]) << "no draw taken";

    // Indexed by the drawn value, which is at most 5. The range check before each write also keeps
    // the index inside the array.
    bool seen[6] = {};
    for (int i = 0; i < 300; ++i)
    {
        // With the bounds reversed, counting starts at the first argument and stops short of the
        // second: Range(5, 2) gives 5, 4 or 3 but not 2.
        const std::int32_t down = Random::Range(5, 2);
        ASSERT_TRUE(down >= 3 && down <= 5) << down;
        seen[down] = true;
        const std::int32_t up = Random::Range(-2, 1);
        ASSERT_TRUE(up >= -2 && up <= 0) << up;
    }
    EXPECT_TRUE(seen[3] && seen[4] && seen[5]);
    // The whole int range does not overflow the difference.
    const std::int32_t wide = Random::RandomRangeInt(INT32_MIN, INT32_MAX);
    // The upper bound is excluded even here. The difference is 4294967295, which fits an unsigned
    // 32-bit value but not a signed one.
    EXPECT_NE(INT32_MAX, wide);
}

TEST_F(RandomDraws, SphereAndRotationDrawsKeepTheirShapes)
{
    using OrvixEngine::Random;
    SeedRandomState(GetGlobalRandomState(), 7);
    for (int i = 0; i < 500; ++i)
    {
        const OrvixEngine::Vector3 on = Random::get_onUnitSphere();
        // The length is compared with a small tolerance because normalising in single precision
        // leaves rounding error.
        ASSERT_NEAR(1.0f, std::sqrt(on.x * on.x + on.y * on.y + on.z * on.z), 1e-5f);
        const OrvixEngine::Vector3 in = Random::get_insideUnitSphere();
        ASSERT_LE(std::sqrt(in.x * in.x + in.y * in.y + in.z * in.z), 1.0f + 1e-5f);
        const OrvixEngine::Quaternion q = Random::get_rotation();
        ASSERT_NEAR(1.0f, std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 1e-5f);
        // A quaternion and its negative describe the same rotation, so a non-negative w settles
        // which of the two is returned.
        ASSERT_GE(q.w, 0.0f);
    }
    // Four draws of 0 give (1, 1, 1, 1), normalised.
    SetState(0, 0, 0, 0);
    const OrvixEngine::Quaternion fromZeros = Random::get_rotation();
    // The vector (1, 1, 1, 1) has length 2, so each component becomes exactly 0.5.
    EXPECT_EQ(0.5f, fromZeros.x);
    EXPECT_EQ(0.5f, fromZeros.w);
}

// Input and time ---------------------------------------------------------------------

class InputAndTime : public ScriptServices
{
protected:
    void SetUp() override
    {
        m_Input = static_cast<InputManager*>(Object::CreateByClassID(
            InputManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        m_Time = static_cast<TimeManager*>(Object::CreateByClassID(
            TimeManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Input);
        ASSERT_NE(nullptr, m_Time);
        // The Input and Time script classes work on the managers in these global slots, so both
        // are filled before a test body runs.
        SetGlobalManager(kManagerInputManager, m_Input);
        SetGlobalManager(kManagerTimeManager, m_Time);
        // Touch state lives outside the two managers, so new managers alone would not clear
        // touches from an earlier test.
        ResetTouches();
    }
    void TearDown() override
    {
        // Both slots are emptied before either manager is destroyed, so neither slot is left
        // pointing at a dead object.
        SetGlobalManager(kManagerInputManager, nullptr);
        SetGlobalManager(kManagerTimeManager, nullptr);
        DestroyObjectNow(m_Input);
        DestroyObjectNow(m_Time);
    }

    InputManager* m_Input = nullptr;
    TimeManager* m_Time = nullptr;
};

TEST_F(InputAndTime, KeyQueriesCheckTheRangeAndReadTheBitSets)
{
    using OrvixEngine::Input;
    m_Input->SetKeyState(97, true);
    // Mouse buttons are read from the same key set: with 323 down, GetMouseButton(0) answers true
    // and button 1 stays up.
    m_Input->SetKeyState(323, true);
    EXPECT_TRUE(Input::GetKey(97));
    // No frame passes between setting the key and asking, so it counts both as held and as pressed
    // in this frame.
    EXPECT_TRUE(Input::GetKeyDown(97));
    EXPECT_FALSE(Input::GetKeyUp(97));
    // Key 0 is within the range: it answers false instead of raising.
    EXPECT_FALSE(Input::GetKeyInt(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_TRUE(Input::get_anyKeyDown());
    // The bad values lie on both sides of the range, so the lower and the upper check are each
    // exercised. Touch 0 raises because there are no touches.
    const struct
    {
        const char* name;
        void (*call)();
        const char* message;
    } raising[] = {
        {"key 570", [] { Input::GetKeyInt(570); }, "Invalid KeyCode enum."},
        {"key -1", [] { Input::GetKeyDown(-1); }, "Invalid KeyCode enum."},
        {"button 7", [] { Input::GetMouseButtonUp(7); }, "Invalid mouse button index."},
        {"button -1", [] { Input::GetMouseButton(-1); }, "Invalid mouse button index."},
        {"touch 0", [] { Input::GetTouch(0); }, "Index out of bounds."},
    };
    for (const auto& c : raising)
    {
        const std::string raised = RaisedBy(c.call);
        EXPECT_NE(std::string::npos, raised.find("System.ArgumentException")) << c.name;
        EXPECT_NE(std::string::npos, raised.find(c.message)) << c.name << ": " << raised;
    }
    // An unknown axis reads as 0 and does not raise, unlike an invalid key or button.
    EXPECT_EQ(0.0f, Input::GetAxis(ORVIX_STR("No Such Axis")));
    m_Input->SetMousePosition(Vector2f(12.0f, 34.0f));
    const OrvixEngine::Vector3 mouse = Input::get_mousePosition();
    EXPECT_EQ(12.0f, mouse.x);
    EXPECT_EQ(34.0f, mouse.y);
    EXPECT_EQ(0.0f, mouse.z);
}

TEST_F(InputAndTime, TouchesWithoutFingersAreAnEmptyArray)
{
    ScriptArray<OrvixEngine::Touch>* touches = OrvixEngine::Input::get_touches();
    // Script code can loop over the result without a null check, since having no touches still
    // gives an array.
    ASSERT_NE(nullptr, touches);
    EXPECT_EQ(0, touches->Length());
    EXPECT_EQ(0, OrvixEngine::Input::get_touchCount());
}

void TouchTestScreenSize(float& width, float& height)
{
    // The screen is twice the size of the 320 by 480 view used below, so view units and screen
    // pixels differ in the test.
    width = 640.0f;
    height = 960.0f;
}

TEST_F(InputAndTime, ATouchReachesScriptsFieldForField)
{
    // Only the address serves here, as the identity of the view; registration, the touch and the
    // final reset must all use the same one.
    static const int s_View = 0;
    SetTouchScreenSizeFunction(&TouchTestScreenSize);
    PlayerSetViewTouchProcessing(&s_View, 1);
    auto finger = std::make_shared<ShellTouch>();
    finger->view = &s_View;
    finger->viewWidth = finger->mainWidth = 320.0f;
    finger->viewHeight = finger->mainHeight = 480.0f;
    // The previous and current locations are equal, so the touch begins without any movement.
    finger->location = finger->previousLocation = Vector2f(10.0f, 20.0f);
    finger->mainLocation = finger->previousMainLocation = Vector2f(10.0f, 20.0f);
    finger->tapCount = 2;
    finger->phase = kTouchBegan;
    finger->force = 0.5f;
    ProcessTouchEvent(&finger, 1, &finger, 1);
    // The event is only taken in by the call above; this frame step comes before the touch is read
    // through GetTouch and the script array.
    ProcessTouchesForFrame();

    ::Touch published;
    ASSERT_TRUE(GetTouch(0, published));
    ScriptArray<OrvixEngine::Touch>* touches = OrvixEngine::Input::get_touches();
    ASSERT_EQ(1, touches->Length());
    OrvixEngine::Touch touch = touches->At(0);
    // The byte comparison below covers both structures completely only if their sizes match, so a
    // differing layout size stops the build.
    static_assert(sizeof(touch) == sizeof(published));
    EXPECT_EQ(0, std::memcmp(&touch, &published, sizeof(touch)));
    EXPECT_EQ(OrvixEngine::TouchPhase::Began, touch.get_phase());
    EXPECT_EQ(2, touch.get_tapCount());
    EXPECT_EQ(published.position.x, touch.get_position().x);

    // Touches, view registration and the screen size function are all global and are undone here
    // for the tests that follow.
    ResetTouches();
    PlayerResetViewTouchProcessing(&s_View);
    SetTouchScreenSizeFunction(nullptr);
}

TEST_F(InputAndTime, TimeScaleAcceptsZeroToHundredAndKeepsItOtherwise)
{
    using OrvixEngine::Time;
    // The rows depend on their order: the first stores 100, and the two refused values must leave
    // that 100 in place. Both limits, 100 and 0, are accepted themselves.
    const struct
    {
        float value;
        float kept;
        int errors;
    } cases[] = {{100.0f, 100.0f, 0}, {100.5f, 100.0f, 1}, {-0.1f, 100.0f, 1}, {0.0f, 0.0f, 0}};
    for (const auto& c : cases)
    {
        ReportRecorder reports;
        Time::set_timeScale(c.value);
        EXPECT_EQ(c.kept, Time::get_timeScale()) << c.value;
        EXPECT_EQ(c.errors,
                  reports.CountContaining(
                      "Time.timeScale is out of range. Needs to be between 0 and 100."))
            << c.value;
    }
}

// Player preferences ------------------------------------------------------------------

class Preferences : public ScriptServices
{
protected:
    void SetUp() override
    {
        // The process ID in the name keeps test runs that go on at the same time apart.
        m_Path = (std::filesystem::temp_directory_path() /
                  ("orvix-script-prefs-" + std::to_string(::getpid())))
                     .string();
        // An earlier process with the same ID may have left a folder behind, so it is cleared
        // before the store is installed.
        std::filesystem::remove_all(m_Path);
        // As in the player, where the file system exists from pre-init on.
        CreateFileSystem();
        ASSERT_TRUE(InstallPlayerPreferences(m_Path + "/PlayerPreferences"));
    }
    void TearDown() override
    {
        // The store is removed while the file system still exists, and the folder is deleted once
        // nothing uses it any more.
        RemovePlayerPreferences();
        DestroyFileSystem();
        std::filesystem::remove_all(m_Path);
    }

    std::string m_Path;
};

TEST_F(Preferences, AValueReadAsAnotherKindGivesTheDefault)
{
    using OrvixEngine::PlayerPrefs;
    PlayerPrefs::SetInt(ORVIX_STR("laps"), 7);
    PlayerPrefs::SetFloat(ORVIX_STR("volume"), 0.25f);
    PlayerPrefs::SetString(ORVIX_STR("name"), ORVIX_STR("Kel"));
    EXPECT_EQ(7, PlayerPrefs::GetInt(ORVIX_STR("laps")));
    // The stored kind must match and nothing is converted: the integer 7 read as a float gives the
    // default -1, not 7.
    EXPECT_EQ(-1.0f, PlayerPrefs::GetFloat(ORVIX_STR("laps"), -1.0f));
    EXPECT_EQ(0.25f, PlayerPrefs::GetFloat(ORVIX_STR("volume")));
    EXPECT_EQ(-1, PlayerPrefs::GetInt(ORVIX_STR("volume"), -1));
    EXPECT_EQ("Kel", ScriptStringToUTF8(PlayerPrefs::GetString(ORVIX_STR("name"))));
    EXPECT_EQ("none", ScriptStringToUTF8(PlayerPrefs::GetString(ORVIX_STR("laps"), ORVIX_STR("none"))));
    // Missing keys.
    EXPECT_EQ(0, PlayerPrefs::GetInt(ORVIX_STR("missing")));
    // Without a default argument a missing key reads as 0, 0.0 or empty text, depending on the
    // kind asked for.
    EXPECT_EQ(0.0f, PlayerPrefs::GetFloat(ORVIX_STR("missing")));
    EXPECT_EQ("", ScriptStringToUTF8(PlayerPrefs::GetString(ORVIX_STR("missing"))));
    EXPECT_TRUE(PlayerPrefs::HasKey(ORVIX_STR("laps")));
    PlayerPrefs::DeleteKey(ORVIX_STR("laps"));
    EXPECT_FALSE(PlayerPrefs::HasKey(ORVIX_STR("laps")));
    PlayerPrefs::DeleteAll();
    // "name" was not touched by the single delete before, so its absence shows that DeleteAll did
    // the work.
    EXPECT_FALSE(PlayerPrefs::HasKey(ORVIX_STR("name")));
}

TEST_F(Preferences, AWriteWithoutAStoreRaisesInsteadOfReportingSuccess)
{
    // TearDown removes the store a second time after this, so removal has to accept that none is
    // installed.
    RemovePlayerPreferences();
    ReportRecorder quiet;
    // The two forms differ in how they tell of a failed write: TrySetInt answers false and
    // SetString raises.
    EXPECT_FALSE(OrvixEngine::PlayerPrefs::TrySetInt(ORVIX_STR("laps"), 1));
    EXPECT_NE(std::string::npos,
              RaisedBy([] { OrvixEngine::PlayerPrefs::SetString(ORVIX_STR("a"), ORVIX_STR("b")); })
                  .find("OrvixEngine.PreferenceWriteException"));
}

// Lights -------------------------------------------------------------------------------

TEST_F(ScriptServices, LightIntensityIsClampedAndShadowValuesAreKeptRaw)
{
    auto* light = static_cast<Light*>(Object::CreateByClassID(
        Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, light);
    auto* wrapper = ScriptNew<OrvixEngine::Light>();
    // The two objects are linked in both directions: the wrapper gets the native ID and pointer
    // here, and the light learns of its wrapper in the next call.
    SetScriptingWrapperNativeObject(wrapper, light->GetInstanceID(), light);
    light->SetManagedWrapper(wrapper);

    // Intensity is held between 0 and 8, so 10 is stored as 8 and -1 as 0, while 3.5 passes
    // through unchanged.
    const struct
    {
        float value;
        float stored;
    } cases[] = {{10.0f, 8.0f}, {-1.0f, 0.0f}, {3.5f, 3.5f}};
    for (const auto& c : cases)
    {
        wrapper->set_intensity(c.value);
        EXPECT_EQ(c.stored, wrapper->get_intensity()) << c.value;
    }
    // Shadow strength has no such limit and comes back exactly as it was set.
    wrapper->set_shadowStrength(5.0f);
    EXPECT_EQ(5.0f, wrapper->get_shadowStrength());
    wrapper->set_color(OrvixEngine::Color{0.5f, 0.25f, 1.0f, 1.0f});
    EXPECT_EQ(0.25f, wrapper->get_color().g);

    DestroyObjectNow(light);
    // The wrapper outlives its light, so a later setter must raise and not write to the destroyed
    // object.
    EXPECT_NE(std::string::npos,
              RaisedBy([&] { wrapper->set_intensity(1.0f); }).find("NullReferenceException"));
}

// Director players ----------------------------------------------------------------------

class SetTimeRecordingAnimation : public IAnimation
{
public:
    // The interface asks for this function, but the test has no use for bindings.
    void RegisterBinding(int, int, IAnimationBinding*) override {}
    void DirectorPlayerSetTime(Object& player, double time) override
    {
        instanceID = player.GetInstanceID();
        lastTime = time;
    }
    InstanceID instanceID = kInstanceIDNone;
    // Starts at a time the test does not pass to a connected player, so a call that never arrives
    // shows up in the comparison.
    double lastTime = -1.0;
};

TEST_F(ScriptServices, DirectorPlayerSetTimeGoesToTheAnimationModule)
{
    using OrvixEngine::Experimental::Director::DirectorPlayer;
    // A wrapper without a native object raises before the animation module comes into play.
    auto* unconnected = ScriptNew<DirectorPlayer>();
    EXPECT_NE(std::string::npos,
              RaisedBy([&] { unconnected->SetTime(1.0); }).find("NullReferenceException"));

    // The module receives a plain Object, so any native object can stand behind the player; a
    // light serves here.
    Object* native = Object::CreateByClassID(Light::kClassID, kInstanceIDNone, kMemBaseObject,
                                             kCreateObjectDefault);
    ASSERT_NE(nullptr, native);
    auto* player = ScriptNew<DirectorPlayer>();
    SetScriptingWrapperNativeObject(player, native->GetInstanceID(), native);
    player->SetTime(2.5); // no animation module: nothing happens
    SetTimeRecordingAnimation animation;
    SetIAnimation(&animation);
    player->SetTime(2.5);
    // The module is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetIAnimation(nullptr);
    EXPECT_EQ(native->GetInstanceID(), animation.instanceID);
    EXPECT_EQ(2.5, animation.lastTime);
    // The native object was not told about this wrapper, so the link is cleared by hand before the
    // object is destroyed.
    ClearScriptingWrapperNativeObject(player);
    DestroyObjectNow(native);
}

// Ads events ---------------------------------------------------------------------------

std::atomic<int> g_AdsShowCalls{0};

TEST_F(ScriptServices, AnAdsHandlerAddedTwiceRunsTwiceAndRemovingOneLeavesOne)
{
    using OrvixEngine::Advertisements::OrvixAdsDelegate;
    using OrvixEngine::Advertisements::OrvixAdsInternal;
    // The counter is global and later checks use running totals, so it has to start at 0.
    g_AdsShowCalls = 0;
    OrvixAdsInternal::CallOrvixAdsShow(); // no handler: nothing happens
    EXPECT_EQ(0, g_AdsShowCalls.load());

    OrvixAdsDelegate* handler = ScriptLambda<OrvixAdsDelegate>([] { ++g_AdsShowCalls; });
    OrvixAdsInternal::add_onShow(handler);
    OrvixAdsInternal::add_onShow(handler);
    OrvixAdsInternal::CallOrvixAdsShow();
    EXPECT_EQ(2, g_AdsShowCalls.load());
    // Removing takes away one of the two entries: the next call adds 1 to the earlier 2 and gives
    // 3. After the second removal the count stays there.
    OrvixAdsInternal::remove_onShow(handler);
    OrvixAdsInternal::CallOrvixAdsShow();
    EXPECT_EQ(3, g_AdsShowCalls.load());
    OrvixAdsInternal::remove_onShow(handler);
    OrvixAdsInternal::CallOrvixAdsShow();
    EXPECT_EQ(3, g_AdsShowCalls.load());
}

// Reachability --------------------------------------------------------------------------

TEST(InternetReachability, ALocalNetworkIsAnInterfaceUpAndRunningOtherThanLoopback)
{
    // The interface list is built by hand, so the result does not depend on the network of the
    // machine running the test.
    ifaddrs loopback{};
    loopback.ifa_flags = IFF_UP | IFF_RUNNING | IFF_LOOPBACK;
    ifaddrs down{};
    // This interface is up but lacks the running flag, so it must not count as a network.
    down.ifa_flags = IFF_UP;
    ifaddrs wired{};
    wired.ifa_flags = IFF_UP | IFF_RUNNING;
    loopback.ifa_next = &down;
    EXPECT_EQ(kNotReachable, InternetReachabilityOfInterfaces(nullptr));
    EXPECT_EQ(kNotReachable, InternetReachabilityOfInterfaces(&loopback));
    // The usable interface is put at the end, so the walk has to go past the two unsuitable ones
    // to find it.
    down.ifa_next = &wired;
    EXPECT_EQ(kReachableViaLocalAreaNetwork, InternetReachabilityOfInterfaces(&loopback));
}
} // namespace

// System information and the cursor --------------------------------------------------

TEST_F(ScriptServices, OperatingSystemIsTheKernelsNameAndReleaseAndTheDeviceIdentifierOutlivesTheRun)
{
    using OrvixEngine::SystemInfo;
    // The expected text is asked from the kernel at run time, so the test holds on any machine.
    utsname names{};
    ASSERT_EQ(0, uname(&names));
    EXPECT_EQ(std::string(names.sysname) + " " + names.release,
              ScriptStringToUTF8(SystemInfo::get_operatingSystem()));
    EXPECT_EQ(QueryProcessorCount(), SystemInfo::get_processorCount());

    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/orvix-sysinfo-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/defaults";
    std::string first;
    for (int run = 0; run < 2; ++run)
    {
        // Each run reads the defaults file the run before wrote.
        UserDefaults defaults(path);
        // In the first run the folder is still empty, so loading must succeed without a defaults
        // file.
        ASSERT_TRUE(defaults.Load());
        SetStandardUserDefaults(&defaults);
        // Without this the second run could answer from the value kept in memory, and the test
        // would not show that the identifier was stored.
        ResetVendorIdentifierCache();
        const std::string identifier = ScriptStringToUTF8(SystemInfo::get_deviceUniqueIdentifier());
        // The defaults object belongs to this round of the loop, so the global pointer is cleared
        // before it is destroyed.
        SetStandardUserDefaults(nullptr);
        EXPECT_EQ(36u, identifier.size()) << identifier;
        if (run == 0)
            first = identifier;
        EXPECT_EQ(first, identifier);
    }
    ResetVendorIdentifierCache();
    // rmdir removes only an empty folder, so the defaults file has to go first.
    std::remove(path.c_str());
    rmdir(folder);
}

TEST_F(ScriptServices, RenderTextureFormatCodesAreCheckedBeforeTheDeviceIsAsked)
{
    using OrvixEngine::SystemInfo;
    const std::string invalid =
        "System.ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid "
        "RenderTextureFormat";
    // The device capabilities are global; resetting them here and at the end keeps these made-up
    // values away from other tests.
    ResetDeviceCaps();
    DeviceCaps& caps = GetDeviceCaps();
    // The lowest and highest accepted codes are marked as supported, while code 1 is left unmarked
    // to show a valid format the device lacks.
    caps.renderTextureFormatSupported[21] = true;
    caps.renderTextureFormatSupported[0] = true;
    // The first three rows have render textures off: codes 22 and -1 still raise, and the valid
    // code 21 answers false although its own flag is set.
    const struct
    {
        bool renderTextures;
        std::int32_t format;
        // The pointers taken from the message string stay valid because that string outlives the
        // table and is not changed.
        const char* raised;
        bool supported;
    } cases[] = {
        {false, 22, invalid.c_str(), false}, {false, -1, invalid.c_str(), false},
        {false, 21, "", false},              {true, 21, "", true},
        {true, 0, "", true},                 {true, 1, "", false},
        {true, 22, invalid.c_str(), false},
    };
    for (const auto& each : cases)
    {
        caps.supportsRenderTextures = each.renderTextures;
        // Reset in each round, because a raising call leaves the variable unassigned and an
        // earlier result would otherwise remain.
        bool supported = false;
        EXPECT_EQ(each.raised, RaisedBy([&] { supported = SystemInfo::SupportsRenderTextureFormat(
                                                  static_cast<OrvixEngine::RenderTextureFormat>(each.format));
                                          }))
            << each.format;
        EXPECT_EQ(each.supported, supported) << each.format;
    }
    caps.supportsRenderTextures = true;
    caps.npotRenderTextureSupport = 0;
    EXPECT_TRUE(SystemInfo::get_supportsRenderTextures());
    EXPECT_FALSE(SystemInfo::get_supportsImageEffects()) << "image effects need any-size targets";
    // Render textures were on in both checks, so this value alone turns image effects from
    // unavailable to available.
    caps.npotRenderTextureSupport = 2;
    EXPECT_TRUE(SystemInfo::get_supportsImageEffects());
    caps.fullVersionString = "OpenGL ES 3.1 Mesa";
    caps.shaderCapsLevel = 35;
    EXPECT_EQ("OpenGL ES 3.1 Mesa", ScriptStringToUTF8(SystemInfo::get_graphicsDeviceVersion()));
    EXPECT_EQ(35, SystemInfo::get_graphicsShaderLevel());
    EXPECT_FALSE(SystemInfo::get_supports3DTextures());
    EXPECT_FALSE(SystemInfo::get_supportsComputeShaders());
    ResetDeviceCaps();

    // The cursor settings are taken and have no effect on a phone.
    EXPECT_EQ("", RaisedBy([] {
        OrvixEngine::Cursor::set_visible(false);
        OrvixEngine::Cursor::set_lockState(OrvixEngine::CursorLockMode::Locked);
    }));
}

// The unhandled-exception hook ---------------------------------------------------------

namespace
{
// Built from the inside out, since each exception takes its inner one when it is constructed.
System::Exception* ChainOfThree()
{
    auto* innermost = ScriptNew<System::InvalidOperationException>(ScriptStringNew("innermost"));
    auto* middle = ScriptNew<System::Exception>(ScriptStringNew("middle"), innermost);
    return ScriptNew<System::Exception>(ScriptStringNew("outer"), middle);
}

// The texts reported with the error log type (not an exception), in order.
std::vector<std::string> ErrorTexts(const ReportRecorder& recorder)
{
    std::vector<std::string> texts;
    for (const auto& report : recorder.Reports())
    {
        // The first test drops exceptions even if they also carry error bits. An error mode such
        // as 0x4100 shares bit 0x100 with the second mask and is kept; the plain log mode 0x4400
        // shares none.
        if ((report.mode & 0x20000) == 0 && (report.mode & 0x102951) != 0)
            texts.push_back(report.message);
    }
    return texts;
}
} // namespace

TEST_F(ScriptServices, AnExceptionChainLogsOneErrorLinePerException)
{
    using OrvixEngine::UnhandledExceptionHandler;
    ReportRecorder recorder;
    UnhandledExceptionHandler::LogExceptionChain(ScriptStringNew("first: "), ChainOfThree());
    const std::vector<std::string> texts = ErrorTexts(recorder);
    // Asserted rather than expected, because the lines below index the list and must not run on a
    // shorter one.
    ASSERT_EQ(3u, texts.size());
    // Only the first line of each text is compared. If there is no newline, find gives npos and
    // substr returns the whole text. The caller's prefix belongs to the outermost exception; the
    // inner ones get their own.
    EXPECT_EQ("first: System.Exception: outer", texts[0].substr(0, texts[0].find('\n')));
    EXPECT_EQ("Inner Exception: System.Exception: middle", texts[1].substr(0, texts[1].find('\n')));
    EXPECT_EQ("Inner Exception: System.InvalidOperationException: innermost",
              texts[2].substr(0, texts[2].find('\n')));
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([] { UnhandledExceptionHandler::LogExceptionChain(ScriptStringNew("x"), nullptr); })
                  .substr(0, 29));
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([] { UnhandledExceptionHandler::OnUnhandledException(nullptr, nullptr); }).substr(0, 29));
}

TEST_F(ScriptServices, AnExceptionEscapingAScriptThreadIsLoggedThroughTheHookAndTheProcessGoesOn)
{
    using OrvixEngine::UnhandledExceptionHandler;
    // Registering twice must still leave one handler, which the count below shows: three lines for
    // the chain, not six.
    UnhandledExceptionHandler::RegisterUECatcher();
    UnhandledExceptionHandler::RegisterUECatcher(); // a reload registers once more
    ReportRecorder recorder;
    auto* worker = ScriptNew<System::Threading::Thread>(ScriptLambda<System::Threading::ThreadStart>(
        [] { ScriptRaise(ChainOfThree()); }));
    worker->Start();
    // The exception is logged on the worker, so the join has to come before the recorder is read.
    worker->Join();
    const std::vector<std::string> texts = ErrorTexts(recorder);
    ASSERT_EQ(3u, texts.size()) << "one handler, one line per exception";
    // Position 0 means the text starts with this prefix; whatever follows the message is not
    // checked.
    EXPECT_EQ(0u, texts[0].find("Unhandled Exception: System.Exception: outer"));
    EXPECT_EQ(0u, texts[2].find("Inner Exception: System.InvalidOperationException: innermost"));
    // The hook has dealt with the exception, so the runtime's own message about an escaped one
    // must not appear as well.
    EXPECT_EQ(0, recorder.CountContaining("An exception escaped a script thread"));
    EXPECT_FALSE(worker->get_IsAlive());
}

TEST_F(ScriptServices, TheNativeHandlerReturnsOnAWorkerAndEndsTheProcessOnTheMainThread)
{
    using OrvixEngine::UnhandledExceptionHandler;
    std::thread worker([] {
        // A plain std::thread is unknown to the runtime, so it attaches itself before calling the
        // handler and detaches once the handler has returned.
        ScriptThread* attached = ScriptThreadAttach(ScriptDomainGet());
        UnhandledExceptionHandler::NativeUnhandledExceptionHandler();
        ScriptThreadDetach(attached);
    });
    worker.join();
    // In this style GoogleTest starts the test program afresh for the child process instead of
    // only forking, which suits a process that has already run other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call runs in a child process, so ending the process there leaves the test run itself
    // alive.
    EXPECT_DEATH(UnhandledExceptionHandler::NativeUnhandledExceptionHandler(), "");
}
