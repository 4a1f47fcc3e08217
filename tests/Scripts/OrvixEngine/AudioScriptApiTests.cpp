// The audio API's script-side entry points, which the engine calls by name:
// the clip's PCM handlers, the configuration event with its chain order, the
// handlers made from native functions, and the camera record's native form.
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSettings.h"
#include "Scripts/OrvixEngine/WebCamDevice.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::AudioClip;
using OrvixEngine::AudioConfigurationHandler;
using OrvixEngine::AudioSettings;
using OrvixEngine::PcmReadHandler;
using OrvixEngine::PcmSetPositionHandler;
using OrvixEngine::WebCamDevice;
using OrvixEngine::WebCamDeviceNative;

// Exercises the audio entry points from the engine's side: handlers are attached to a clip or to
// the static configuration event, the entry point is called, and the effects are checked. Script
// handlers append their names to this shared log, which shows both that they ran and in which
// order, and which tests clear before the calls they check. Handlers made from native functions
// record their argument in globals instead. The camera test converts a device record to its native
// form and back, then releases the string the native form holds.
std::vector<std::string> g_AudioCalls;

// Writes nothing itself: a new script array starts with its elements at zero, and the silence
// check relies on that.
ScriptArray<float>* ZeroSamples(std::int32_t count)
{
    return ScriptArrayNew<float>(count);
}

TEST(AudioClipScript, PcmReadRunsTheHandlerChainAndWithoutOneLeavesSilence)
{
    auto* clip = ScriptNew<AudioClip>();
    ScriptArray<float>* samples = ZeroSamples(4);
    // With no handler attached both calls must return quietly and leave the samples untouched.
    clip->InvokePcmRead(samples);
    clip->InvokePcmSetPosition(17);
    for (std::int32_t i = 0; i < samples->Length(); ++i)
        EXPECT_EQ(0.0f, samples->At(i)) << i;

    // The earlier handler first, each with the same array.
    auto* fill = ScriptLambda<PcmReadHandler>(
        [](ScriptArray<float>* data)
        {
            g_AudioCalls.push_back("fill");
            for (std::int32_t i = 0; i < data->Length(); ++i)
                data->At(i) = 0.5f;
        });
    auto* halve = ScriptLambda<PcmReadHandler>(
        [](ScriptArray<float>* data)
        {
            g_AudioCalls.push_back("halve");
            for (std::int32_t i = 0; i < data->Length(); ++i)
                data->At(i) *= 0.5f;
        });
    g_AudioCalls.clear();
    // The order shows in the samples as well as in the log. Filling with 0.5 and then halving
    // gives 0.25, while halving the zeros first would end at 0.5.
    clip->m_PcmReadHandler = ScriptDelegateCombine(fill, halve);
    clip->InvokePcmRead(samples);
    EXPECT_EQ((std::vector<std::string>{"fill", "halve"}), g_AudioCalls);
    EXPECT_EQ(0.25f, samples->At(3));

    // Static, so that the lambda below can write to it without capturing anything.
    static std::int32_t s_Position = 0;
    clip->m_PcmSetPositionHandler =
        ScriptLambda<PcmSetPositionHandler>([](std::int32_t position) { s_Position = position; });
    clip->InvokePcmSetPosition(44100);
    EXPECT_EQ(44100, s_Position);
}

TEST(AudioSettingsScript, TheConfigurationEventRunsSubscribersFirstAddedFirst)
{
    // The event is static and outlives a test, so it is emptied here and again at the end to keep
    // subscribers from leaking from one test into another.
    AudioSettings::OnAudioConfigurationChanged = nullptr;
    g_AudioCalls.clear();
    AudioSettings::InvokeOnAudioConfigurationChanged(true);
    EXPECT_TRUE(g_AudioCalls.empty()) << "no subscriber, nothing happens";

    auto* first = ScriptLambda<AudioConfigurationHandler>(
        [](bool changed) { g_AudioCalls.push_back(changed ? "first device" : "first"); });
    auto* second = ScriptLambda<AudioConfigurationHandler>(
        [](bool changed) { g_AudioCalls.push_back(changed ? "second device" : "second"); });
    AudioSettings::add_OnAudioConfigurationChanged(first);
    AudioSettings::add_OnAudioConfigurationChanged(second);
    AudioSettings::InvokeOnAudioConfigurationChanged(true);
    // The "device" suffix shows that the flag reached both subscribers as true; the later call
    // with false logs the plain name.
    EXPECT_EQ((std::vector<std::string>{"first device", "second device"}), g_AudioCalls);

    // Found by name, as the engine reaches it.
    const ScriptMethod* entry = ScriptClassFindMethod(ScriptClassOf<AudioSettings>(),
                                                           "InvokeOnAudioConfigurationChanged", 1,
                                                      kScriptMethodSearchStaticOnly);
    // The lookup asks for a static method of this name taking one parameter, so renaming it or
    // changing its parameters in the registration fails here.
    ASSERT_NE(nullptr, entry);

    // Removing the first subscriber must leave the second in place, not empty the whole chain.
    AudioSettings::remove_OnAudioConfigurationChanged(first);
    g_AudioCalls.clear();
    AudioSettings::InvokeOnAudioConfigurationChanged(false);
    EXPECT_EQ((std::vector<std::string>{"second"}), g_AudioCalls);
    AudioSettings::OnAudioConfigurationChanged = nullptr;
}

// Native functions behind handlers: an array arrives as its first element.
float* g_NativeSamples = nullptr;
// Starts at a value no test expects, so a handler that never ran cannot pass for one that did.
std::int32_t g_NativeValue = -1;
// Writes through the pointer so the test can see the change in the script array. The null check is
// needed because a null array is passed in as well.
void NativeRead(float* samples)
{
    g_NativeSamples = samples;
    if (samples != nullptr)
        samples[0] = 9.0f;
}
void NativePosition(std::int32_t position)
{
    g_NativeValue = position;
}
// Takes the flag as a 32-bit integer, the form in which the script's bool arrives: true comes in
// as 1.
void NativeConfiguration(std::int32_t deviceWasChanged)
{
    g_NativeValue = deviceWasChanged;
}

TEST(AudioHandlers, HandlersMadeFromNativeFunctionsPassTheirArgument)
{
    ScriptArray<float>* samples = ZeroSamples(2);
    PcmReadHandler* read = PcmReadHandler::FromFunctionPointer(&NativeRead);
    read->Invoke(samples);
    // Equal addresses mean the native function worked on the array's own storage, so the 9 it
    // wrote shows up without any copying back.
    EXPECT_EQ(samples->Data(), g_NativeSamples);
    EXPECT_EQ(9.0f, samples->At(0));
    // Set to a non-null pointer first, so that finding null afterwards proves the call took place
    // and passed null.
    g_NativeSamples = samples->Data();
    read->Invoke(nullptr);
    EXPECT_EQ(nullptr, g_NativeSamples) << "a null array travels as null";

    PcmSetPositionHandler::FromFunctionPointer(&NativePosition)->Invoke(300);
    EXPECT_EQ(300, g_NativeValue);
    AudioConfigurationHandler::FromFunctionPointer(&NativeConfiguration)->Invoke(true);
    EXPECT_EQ(1, g_NativeValue);
}

TEST(WebCamDeviceScript, TheNativeFormCarriesAUtf8CopyFreedOnRelease)
{
    // The accented letter takes two bytes in UTF-8, so a conversion that handled only ASCII would
    // fail the comparison.
    const WebCamDevice device{ScriptStringNew("Caméra avant"), 1};
    EXPECT_TRUE(WebCamDevice(device).get_isFrontFacing());
    WebCamDeviceNative native = WebCamDevice::ToNative(device);
    ASSERT_NE(nullptr, native.m_Name);
    EXPECT_STREQ("Caméra avant", native.m_Name);
    EXPECT_EQ(1, native.m_Flags);

    // Converting back happens before the release, while the native name still exists.
    WebCamDevice back = WebCamDevice::FromNative(native);
    EXPECT_EQ("Caméra avant", ScriptStringToUTF8(back.get_name()));
    EXPECT_TRUE(back.get_isFrontFacing());
    WebCamDevice::ReleaseNative(native);
    // Release also clears the pointer, so the second call below finds no name and has nothing left
    // to free.
    EXPECT_EQ(nullptr, native.m_Name);
    WebCamDevice::ReleaseNative(native);

    // A null name stays null both ways rather than turning into an empty string. Flag value 2
    // leaves the lowest bit clear, and the device does not count as front-facing.
    const WebCamDevice unnamed{nullptr, 2};
    WebCamDeviceNative empty = WebCamDevice::ToNative(unnamed);
    EXPECT_EQ(nullptr, empty.m_Name);
    EXPECT_EQ(nullptr, WebCamDevice::FromNative(empty).get_name());
    EXPECT_FALSE(WebCamDevice::FromNative(empty).get_isFrontFacing());
}
} // namespace
