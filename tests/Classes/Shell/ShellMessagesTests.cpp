// Plug-in messages and pending shell notes in a running player: delivery by
// the frame, lookup by name and path, the console lines, messages sent
// during a pass, value conversion, and the notes' order and once-only
// delivery. The scripting API's ad classes are stand-ins registered here
// that record their calls; the display list is the scripting API's own.
#include "Classes/Orvix/DisplayManager.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/Shell/PluginMessageQueue.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Scripts/OrvixEngine/Display.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Shared log of the ad classes, the message receiver and the tests' own lambdas. One expected
// vector therefore checks which calls ran, how often and in what order.
std::vector<std::string> s_Calls;
// Lets a test act from inside a delivery. It is empty unless a test sets it.
std::function<void(const char*)> s_OnCall;

void RecordCall(const char* what)
{
    s_Calls.push_back(what);
    // The entry is stored before the hook runs, so whatever the hook records lands after the call
    // that set it off. The hook may record too, which enters this function again.
    if (s_OnCall)
        s_OnCall(what);
}
} // namespace

namespace OrvixEngine
{
namespace iOS
{
struct ADBannerView : System::Object
{
    static void FireBannerWasClicked() { RecordCall("FireBannerWasClicked"); }
    static void FireBannerWasLoaded() { RecordCall("FireBannerWasLoaded"); }
    static void FireBannerFailedToLoad()
    {
        RecordCall("FireBannerFailedToLoad");
        // The call is recorded before the raise, so the log shows the handler was reached even
        // though it fails.
        ScriptRaise<System::InvalidOperationException>("banner handler failed");
    }
};
struct ADInterstitialAd : System::Object
{
    static void FireInterstitialWasLoaded() { RecordCall("FireInterstitialWasLoaded"); }
};
} // namespace iOS
} // namespace OrvixEngine

namespace
{
using OrvixEngine::Display;
using OrvixEngine::iOS::ADBannerView;
using OrvixEngine::iOS::ADInterstitialAd;

constexpr const char* kEngineImage = "OrvixEngine.dll";
// Registered during static initialisation, before a test body runs. The classes live under the
// engine image's name, which the notes test later hands to the scripting manager.
const ScriptClassRegistration<ADBannerView>
    s_Banner(kEngineImage, "OrvixEngine.iOS", "ADBannerView",
             [](ScriptClassBuilder<ADBannerView>& builder)
             {
                 builder.Method<&ADBannerView::FireBannerWasClicked>("FireBannerWasClicked");
                 builder.Method<&ADBannerView::FireBannerWasLoaded>("FireBannerWasLoaded");
                 builder.Method<&ADBannerView::FireBannerFailedToLoad>("FireBannerFailedToLoad");
             });
const ScriptClassRegistration<ADInterstitialAd>
    s_Interstitial(kEngineImage, "OrvixEngine.iOS", "ADInterstitialAd",
                   [](ScriptClassBuilder<ADInterstitialAd>& builder)
                   { builder.Method<&ADInterstitialAd::FireInterstitialWasLoaded>("FireInterstitialWasLoaded"); });

std::string s_Console;
bool CaptureConsole(int, const char* format, va_list args)
{
    // A longer line is cut to 1023 characters by vsnprintf, not overrun.
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    s_Console += line;
    return false;
}

// Scripts that receive every method but "Missing"; "Echo" sends its text
// on to the same object while the pass runs.
bool RecordingSendMessage(Orvix::GameObject& object, const char* method, ScriptingObjectPtr argument)
{
    // Returning false before recording keeps "Missing" out of s_Calls; the console line about the
    // absent receiver is its only trace.
    if (std::strcmp(method, "Missing") == 0)
        return false;
    // A null argument gets its own text, so "Player.OnResult()" in the log proves that an empty
    // string arrived and not null.
    const std::string text = argument != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(argument))
                                                 : std::string("<null>");
    RecordCall((std::string(object.GetName()) + "." + method + "(" + text + ")").c_str());
    if (std::strcmp(method, "Echo") == 0)
        PluginSendMessage("World/Track", "Reply", text.c_str());
    return true;
}

class ShellMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp and the test body does not run, but TearDown still does.
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        InProcessPlayer::Start();
        // A failed ASSERT inside Start only returns from Start, so the failure has to be checked
        // here to stop the test as well.
        ASSERT_FALSE(HasFatalFailure());
        // Cleared after the start, so that the tests see only what they cause themselves.
        s_Calls.clear();
        s_Console.clear();
        SetConsolePrintHook(&CaptureConsole);
    }
    void TearDown() override
    {
        // The hooks are process-wide and outlive the fixture, so each is taken out before the
        // player is forgotten.
        SetConsolePrintHook(nullptr);
        SetSendMessageToScriptsFunction(nullptr);
        s_OnCall = nullptr;
        DisplayManager::Shutdown();
        InProcessPlayer::Forget();
    }
};

TEST_F(ShellMessagesTest, PluginMessagesAreDeliveredByTheNextFrameByNameOrPath)
{
    SetSendMessageToScriptsFunction(&RecordingSendMessage);
    PluginSendMessage("/World/Track", "Echo", "hello");
    PluginSendMessage("Player", "OnResult", "");
    PluginSendMessage("/Track", "OnResult", "x");
    PluginSendMessage(nullptr, "OnResult", "x");
    PluginSendMessage("Ground", "Missing", "x");
    // The null name and the names without a match are queued as well: targets are looked up at
    // delivery, not when the message is sent.
    EXPECT_EQ(5, GetQueuedPluginMessageCount());
    EXPECT_TRUE(s_Calls.empty()) << "nothing is delivered before the frame";

    PlayerRunFrame();
    // Echo is handled first and queues Reply behind the four messages still waiting, so Reply is
    // logged after Player's call but within the same frame.
    EXPECT_EQ((std::vector<std::string>{"Track.Echo(hello)", "Player.OnResult()", "Track.Reply(hello)"}), s_Calls)
        << "an empty text arrives as an empty string; a message sent during the pass comes last";
    EXPECT_NE(std::string::npos, s_Console.find("SendMessage: object /Track not found!\n"))
        << "a leading slash only matches roots";
    // The null object name prints as nothing, which leaves the two spaces in a row.
    EXPECT_NE(std::string::npos, s_Console.find("SendMessage: object  not found!\n"));
    EXPECT_NE(std::string::npos,
              s_Console.find("SendMessage: object Ground does not have receiver for function Missing!\n"));
    // Messages that found no object or no receiver are dropped, not kept for another try.
    EXPECT_EQ(0, GetQueuedPluginMessageCount());

    s_Calls.clear();
    PlayerRunFrame();
    EXPECT_TRUE(s_Calls.empty()) << "each message is handled once";
}

TEST_F(ShellMessagesTest, ValuesConvertToBoxesStringsAndArraysTenLevelsDeep)
{
    const CommonClassTable& classes = GetMonoManagerPtr()->GetCommonClasses();
    PluginMessageValue integer;
    integer.kind = kPluginValueInteger;
    integer.integer = -7;
    ScriptingObjectPtr boxed = ConvertPluginMessageValue(integer);
    ASSERT_NE(nullptr, boxed);
    EXPECT_EQ(classes.m_SystemInt32, ScriptingObjectGetClass(boxed));
    EXPECT_EQ(-7, *static_cast<std::int32_t*>(ScriptingObjectValueAddress(boxed)));

    PluginMessageValue number;
    number.kind = kPluginValueFloat;
    number.number = 2.5f;
    boxed = ConvertPluginMessageValue(number);
    ASSERT_NE(nullptr, boxed);
    EXPECT_EQ(classes.m_SystemSingle, ScriptingObjectGetClass(boxed));
    EXPECT_EQ(2.5f, *static_cast<float*>(ScriptingObjectValueAddress(boxed)));
    // A default-constructed value has no kind and converts to null.
    EXPECT_EQ(nullptr, ConvertPluginMessageValue(PluginMessageValue())) << "kind none";

    // Eleven arrays, each holding the next; a text at the bottom.
    PluginMessageValue nested;
    // Points at the slot to fill next. Each vector is sized once, before its element's address is
    // taken, so the pointer stays valid on the way down.
    PluginMessageValue* level = &nested;
    for (int i = 0; i < 11; ++i)
    {
        level->kind = kPluginValueArray;
        level->elements.resize(1);
        level = &level->elements[0];
    }
    level->kind = kPluginValueText;
    level->text = "bottom";
    ScriptingObjectPtr object = ConvertPluginMessageValue(nested);
    // Each round checks one array and steps into its only element. After round 10 the object is
    // what the tenth array holds, where the eleventh array would be.
    for (int depth = 1; depth <= 10; ++depth)
    {
        ASSERT_NE(nullptr, object) << "array " << depth;
        ScriptingArrayPtr array = ScriptingObjectToArray(object);
        ASSERT_EQ(1, GetScriptingArrayLength(array));
        object = static_cast<ScriptingObjectPtr>(ScriptingArrayGetElementPtr(array, 0));
    }
    // The limit puts null in the slot and keeps the tenth array at length 1; the text below is
    // never reached.
    EXPECT_EQ(nullptr, object) << "the eleventh array arrives as null";
}

TEST_F(ShellMessagesTest, PendingNotesAreDeliveredOnceInTheirOrderByTheNextFrame)
{
    // The sample data's scripting manager names no script assembly: it is
    // given the engine's, where the stand-ins above live.
    MonoManager* manager = GetMonoManagerPtr();
    // The name has to be in the list before OnAfterLoad runs, so that the call finds it there.
    manager->GetAssemblyNames().push_back(kEngineImage);
    manager->OnAfterLoad(kAfterLoadDefault);
    DisplayManager::Initialize(InProcessPlayer::s_Context);
    Display::add_onDisplaysUpdated(
        ScriptLambda<Display::DisplaysUpdatedDelegate>([] { RecordCall("FireDisplaysUpdated"); }));
    // The second handle is unknown to the display manager, so two screens go in and one display
    // comes out.
    const std::uintptr_t screens[2] = {InProcessPlayer::s_Context, 0x7777};
    // The list itself changes at once, as the checks below run without a frame between. Only the
    // event waits for the next frame.
    PlayerUpdateDisplayList(screens, 2);
    ScriptArray<Display*>* displays = Display::displays;
    ASSERT_EQ(1, displays->Length()) << "only the screens the display manager has";
    EXPECT_EQ(InProcessPlayer::s_Context, reinterpret_cast<std::uintptr_t>(displays->At(0)->nativeDisplay));

    // This empties the log but not the pending display note, which is why FireDisplaysUpdated
    // leads the first frame's calls.
    s_Calls.clear();
    // The notes are set out of delivery order, and banner-loaded twice: the frame calls clicked,
    // loaded, failed, interstitial, each once.
    PlayerNoteInterstitialLoaded();
    PlayerNoteBannerLoaded();
    PlayerNoteBannerLoaded();
    PlayerNoteBannerFailedToLoad();
    PlayerNoteBannerClicked();
    // Script code reacting to the click notes a later and an earlier event.
    s_OnCall = [](const char* what)
    {
        // Also ends the recursion when the RecordCall below enters this hook again.
        if (std::strcmp(what, "FireBannerWasClicked") != 0)
            return;
        // The interstitial note is already pending and its turn is still to come, so setting it
        // again adds no second call.
        PlayerNoteInterstitialLoaded();
        // The display note's turn in this pass is over, so its event moves to the next frame,
        // while the list is empty immediately.
        PlayerUpdateDisplayList(nullptr, 0);
        if (static_cast<ScriptArray<Display*>*>(Display::displays)->Length() == 0)
            RecordCall("RecreateDisplayList");
    };
    PlayerRunFrame();
    EXPECT_EQ((std::vector<std::string>{"FireDisplaysUpdated", "FireBannerWasClicked", "RecreateDisplayList",
                                        "FireBannerWasLoaded", "FireBannerFailedToLoad", "FireInterstitialWasLoaded"}),
              s_Calls)
        << "one call per set note, in order; a failing handler stops nothing";
    // The exception's message reaches the console, and the interstitial call after it shows that
    // the pass went on.
    EXPECT_NE(std::string::npos, s_Console.find("banner handler failed")) << s_Console;

    s_Calls.clear();
    s_OnCall = nullptr;
    PlayerRunFrame();
    EXPECT_EQ((std::vector<std::string>{"FireDisplaysUpdated"}), s_Calls)
        << "the earlier note set during the last delivery waits for this frame";
    s_Calls.clear();
    // A third frame finds nothing: the display note was used up by the second.
    PlayerRunFrame();
    EXPECT_TRUE(s_Calls.empty());
}
} // namespace
