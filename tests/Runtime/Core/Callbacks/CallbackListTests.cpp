/*
 * Exercises fixed-capacity callback lists: registration up to the limit, removal, argument
 * passing, and the module record that is filled once and then initialised or cleaned up. The lists
 * belong to process-wide records, so a test empties the engine list it borrows before counting on
 * its contents. CallA, CallB and CallC append a letter to one shared vector, which lets a list's
 * contents and order be read back by invoking it. A refused registration is observed through log
 * hooks that stay installed only while a capture object lives.
 */
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The callbacks are plain functions without state of their own, so they record here. SetUp and
// CallsOf clear it.
std::vector<std::string> s_Calls;

struct ReportedMessage
{
    std::string text;
    int mode;
};

// Collects reported messages while alive.
class ReportCapture
{
public:
    ReportCapture()
    {
        // The storage is static and outlives each capture, so reports of an earlier one are
        // dropped first.
        s_Reports.clear();
        SetLogMessageHook(Collect);
        SetConsolePrintHook(Quiet);
    }
    ~ReportCapture()
    {
        // Both hooks are process-wide and would otherwise go on filling the static vector after
        // the test.
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    const std::vector<ReportedMessage>& Reports() const { return s_Reports; }

private:
    static void Collect(const char* message, std::string&, std::string&, int, std::string&, int&,
                        int mode, std::int32_t)
    {
        s_Reports.push_back({message, mode});
    }
    static bool Quiet(int, const char*, va_list) { return false; }
    // Static because the hook is a plain function without an object pointer. Captures therefore
    // must not nest: an inner one would clear the outer one's reports and remove its hooks on
    // destruction.
    static inline std::vector<ReportedMessage> s_Reports;
};

void CallA()
{
    s_Calls.push_back("A");
}
void CallB()
{
    s_Calls.push_back("B");
}
void CallC()
{
    s_Calls.push_back("C");
}

// Reads a list by running it: the result is the letters in call order. It is returned as a copy,
// so the clear in a later call does not alter an earlier result.
std::vector<std::string> CallsOf(const GlobalCallbackList<EngineCallbackFunction>& list)
{
    s_Calls.clear();
    list.Invoke();
    return s_Calls;
}

class CallbackListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineBaseForTests();
        s_Calls.clear();
    }
    // A list of the process-wide record, emptied for the test.
    GlobalCallbackList<EngineCallbackFunction>& EmptyList()
    {
        GlobalCallbackList<EngineCallbackFunction>& list =
            GetEngineCallbackLists().initializedEngineNoGraphics;
        // Emptied in place, so the reference still names the engine's own list and not a private
        // copy. Nothing empties it after the test.
        list = {};
        return list;
    }
};
} // namespace

TEST_F(CallbackListTest, ThirtyThirdRegistrationIsReportedAndDropped)
{
    GlobalCallbackList<EngineCallbackFunction>& list = EmptyList();
    // Slot 0 takes CallA and the other 31 take CallB, so the first and last calls can be told
    // apart below. A function registered again takes a further slot.
    for (int i = 0; i < kMaxCallback; ++i)
        EXPECT_TRUE(RegisterGlobalCallback(list, i == 0 ? &CallA : &CallB));

    // Installed only once the list is full, so the single report can come from nothing but the
    // refused registration.
    ReportCapture capture;
    EXPECT_FALSE(RegisterGlobalCallback(list, &CallC));
    ASSERT_EQ(1u, capture.Reports().size());
    EXPECT_EQ("Callback registration failed. Increase kMaxCallback.", capture.Reports()[0].text);
    EXPECT_EQ(kLogModeRegistryFull, capture.Reports()[0].mode);
    EXPECT_EQ(32u, list.count);
    EXPECT_FALSE(list.Contains(&CallC));
    const std::vector<std::string> calls = CallsOf(list);
    ASSERT_EQ(32u, calls.size());
    EXPECT_EQ("A", calls.front());
    EXPECT_EQ("B", calls.back());
}

TEST_F(CallbackListTest, UnregisterRemovesTheFirstOccurrenceAndKeepsTheOrder)
{
    GlobalCallbackList<EngineCallbackFunction>& list = EmptyList();
    EXPECT_TRUE(CallsOf(list).empty()) << "an empty list calls nothing";

    for (EngineCallbackFunction function : {&CallA, &CallB, &CallC, &CallB})
        RegisterGlobalCallback(list, function);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "B"}), CallsOf(list));

    // Of A, B, C, B the entry at index 1 goes and the later ones move up, giving A, C, B. Filling
    // the gap with the last entry would give A, B, C instead.
    UnregisterGlobalCallback(list, &CallB);
    EXPECT_EQ((std::vector<std::string>{"A", "C", "B"}), CallsOf(list));
    UnregisterGlobalCallback(list, &CallC);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), CallsOf(list));

    // A function that is not listed changes nothing.
    UnregisterGlobalCallback(list, &CallC);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), CallsOf(list));
    EXPECT_EQ(2u, list.count);
}

TEST_F(CallbackListTest, ListsWithArgumentsPassThemToEveryEntry)
{
    GlobalCallbackList<SceneLoadCallbackFunction>& list =
        GetEngineCallbackLists().afterSceneObjectsIntegrated;
    list = {};
    // A static local needs no capture, so the lambdas stay convertible to plain function pointers.
    static std::vector<int> s_Seen;
    s_Seen.clear();
    RegisterGlobalCallback(list,
                           [](int scene, SceneLoadContext*, int count) {
                               s_Seen.insert(s_Seen.end(), {scene, count});
                           });
    RegisterGlobalCallback(list, [](int scene, SceneLoadContext* context, int)
                           { s_Seen.push_back(context == nullptr ? -scene : scene); });
    // The first callback appends 7 and 40. The second sees a null context and appends the negated
    // scene, -7.
    list.Invoke(7, static_cast<SceneLoadContext*>(nullptr), 40);
    EXPECT_EQ((std::vector<int>{7, 40, -7}), s_Seen);
    list = {};
}

TEST_F(CallbackListTest, ModuleRecordRegistersOnceThenRunsInitialiseOrCleanUp)
{
    static std::vector<std::string> s_Steps;
    s_Steps.clear();
    static bool s_StartupRan = false;
    // Registered by the module code, after the engine's start-up callbacks ran.
    RegisterStartupShutdownCallbacks([](void*) { s_StartupRan = true; }, nullptr);
    // The lambda fills the record a single time, although initialisation is called twice below.
    SetStaticModuleRegistration(
        []
        {
            ModuleCallbackLists& record = GetModuleCallbackLists();
            RegisterGlobalCallback(record.secondary, [] {});
            RegisterGlobalCallback(record.initialize, [] { s_Steps.push_back("initialize"); });
            RegisterGlobalCallback(record.cleanup, [] { s_Steps.push_back("cleanup"); });
            RegisterGlobalCallback(record.afterRegistration,
                                   [](ModuleCallbackLists& lists)
                                   {
                                       // The two wordings make the order checkable: a plain
                                       // "registered" would mean the start-up callback had not run
                                       // yet.
                                       s_Steps.push_back(s_StartupRan ? "registered after start-up"
                                                                      : "registered");
                                       EXPECT_FALSE(lists.initialized);
                                   });
        });

    // The first call runs afterRegistration while initialized is still false, then the initialize
    // list. The second call runs just the initialize list again, so the steps hold "initialize"
    // twice but one registration.
    InitializeModuleCallbacks();
    EXPECT_TRUE(GetModuleCallbackLists().initialized);
    InitializeModuleCallbacks();
    CleanupModuleCallbacks();
    EXPECT_EQ((std::vector<std::string>{"registered after start-up", "initialize", "initialize",
                                        "cleanup"}),
              s_Steps);
    EXPECT_EQ(1u, GetModuleCallbackLists().initialize.count) << "modules registered once";
    SetStaticModuleRegistration(nullptr);
}
