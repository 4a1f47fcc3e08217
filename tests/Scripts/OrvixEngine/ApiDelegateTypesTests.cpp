// The API's delegate types run asynchronously through the runtime's
// BeginInvoke/EndInvoke, and those whose signature native code cannot take
// are refused by that type's name when handed to native code.
#include "Platform/ScriptRuntime/BaseLibrary/AsyncResult.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSettings.h"
#include "Scripts/OrvixEngine/CullingGroup.h"
#include "Scripts/OrvixEngine/Json/JsonMemberStrategy.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
using namespace OrvixEngine;

// Drives API delegates in two ways: a BeginInvoke/EndInvoke round trip with each handler's effect
// checked afterwards, and a request for a native function pointer that is expected to raise. The
// four void handlers add to one shared counter, which is atomic because an asynchronous call may
// run off the test's thread. Each adds an amount of a different size, so a single total shows
// which of them ran and with what argument.
std::atomic<std::int32_t> s_Received{0};

// Returns the text of the exception the conversion raises, class name first, so callers can
// compare the whole message or search in it.
std::string MarshalRefusal(System::Delegate* delegate)
{
    return RaisedText(
        [delegate]
        { System::Runtime::InteropServices::Marshal::GetFunctionPointerForDelegate(delegate); });
}

TEST(ApiDelegateTypes, AudioAndCullingHandlersRunThroughBeginAndEndInvoke)
{
    s_Received = 0;
    auto* configuration = ScriptLambda<AudioConfigurationHandler>(
        [](bool deviceWasChanged) { s_Received += deviceWasChanged ? 1 : 100; });
    // EndInvoke takes the result BeginInvoke returned and completes the call, so the handler's
    // addition is in the counter before the next one starts.
    configuration->EndInvoke(configuration->BeginInvoke(true, nullptr, nullptr));
    auto* position =
        ScriptLambda<PcmSetPositionHandler>([](std::int32_t samples) { s_Received += samples; });
    position->EndInvoke(position->BeginInvoke(40, nullptr, nullptr));
    auto* read = ScriptLambda<PcmReadHandler>([](ScriptArray<float>* data)
                                              { s_Received += data->Length(); });
    read->EndInvoke(read->BeginInvoke(ScriptArrayNew<float>(500), nullptr, nullptr));
    auto* culling = ScriptLambda<CullingGroup::StateChanged>(
        [](CullingGroupEvent event) { s_Received += event.m_Index * 1000; });
    culling->EndInvoke(culling->BeginInvoke(CullingGroupEvent{3, 0, 1}, nullptr, nullptr));
    // 1 for the true flag, 40 samples, an array length of 500 and index 3 times 1000 make 3541. A
    // false flag would have added 100 instead of 1.
    EXPECT_EQ(3541, s_Received.load());

    auto* get = ScriptLambda<JsonGetDelegate>([](System::Object* source) { return source; });
    auto* source = ScriptNew<System::Object>();
    // The same object must come back, so the argument and the return value both survive the
    // asynchronous call by identity.
    EXPECT_EQ(source, get->EndInvoke(get->BeginInvoke(source, nullptr, nullptr)));
}

TEST(ApiDelegateTypes, DelegatesOfScriptClassesCannotBeHandedToNativeCode)
{
    struct Case
    {
        System::Delegate* delegate;
        const char* raised;
    };
    // The refusal names the type that cannot cross, not the delegate. The constructor delegate
    // takes an object array and returns an object, and its message names System.Object rather than
    // an array type.
    const Case cases[] = {
        {ScriptLambda<RectTransform::ReapplyDrivenProperties>([](RectTransform*) {}),
         "System.NotSupportedException: Cannot marshal type 'OrvixEngine.RectTransform'."},
        {ScriptLambda<JsonGetDelegate>([](System::Object* source) { return source; }),
         "System.NotSupportedException: Cannot marshal type 'System.Object'."},
        {ScriptLambda<JsonSetDelegate>([](System::Object*, System::Object*) {}),
         "System.NotSupportedException: Cannot marshal type 'System.Object'."},
        {ScriptLambda<JsonConstructorDelegate>([](ScriptArray<System::Object*>*) -> System::Object*
                                               { return nullptr; }),
         "System.NotSupportedException: Cannot marshal type 'System.Object'."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.raised, MarshalRefusal(c.delegate));
    // The audio handlers' types cross; only the native entry point is missing.
    const std::string audio =
        MarshalRefusal(ScriptLambda<PcmReadHandler>([](ScriptArray<float>*) {}));
    // Streaming the text into both checks prints the actual message when either one fails.
    EXPECT_EQ(std::string::npos, audio.find("Cannot marshal")) << audio;
    EXPECT_NE(std::string::npos, audio.find("System.NotSupportedException")) << audio;
}
} // namespace
