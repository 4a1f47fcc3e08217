// The audio API's native bodies, resolved by their full names and called with
// engine-object wrappers the way the managed API calls them.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Runtime/Audio/AudioSceneSupport.h"

#include <cmath>
#include <limits>

using namespace AudioTestSupport;

namespace
{
// The template argument spells the native signature: an instance method takes its wrapper as the
// first parameter, a managed Boolean comes back as a 32-bit integer, and the FFTWindow enum
// travels as a plain integer. Nothing checks it against the managed text in the string, so both
// have to change together.
ScriptBinding<std::int32_t()> s_OutputSampleRate("OrvixEngine.AudioSettings::get_outputSampleRate()");
ScriptBinding<void(System::Array*, std::int32_t, std::int32_t)>
    s_Spectrum("OrvixEngine.AudioListener::GetSpectrumDataHelper(System.Single[],System.Int32,OrvixEngine.FFTWindow)");
ScriptBinding<float(System::Object*)> s_GetVolume("OrvixEngine.AudioSource::get_volume()");
ScriptBinding<void(System::Object*, float)> s_SetPitch("OrvixEngine.AudioSource::set_pitch(System.Single)");
ScriptBinding<void(System::Object*, std::uint64_t)> s_Play("OrvixEngine.AudioSource::Play(System.UInt64)");
ScriptBinding<void(System::Object*, float)> s_PlayDelayed("OrvixEngine.AudioSource::PlayDelayed(System.Single)");
ScriptBinding<void(System::Object*, System::Object*, float)>
    s_PlayOneShot("OrvixEngine.AudioSource::PlayOneShot(OrvixEngine.AudioClip,System.Single)");
ScriptBinding<void(System::Object*, System::Object*)> s_SetClip("OrvixEngine.AudioSource::set_clip(OrvixEngine.AudioClip)");
ScriptBinding<System::Object*(System::Object*)> s_GetClip("OrvixEngine.AudioSource::get_clip()");
ScriptBinding<std::int32_t(System::Object*)> s_IsPlaying("OrvixEngine.AudioSource::get_isPlaying()");

// Base fixture for calls from the script side. A test builds native objects with the inherited
// scene helpers, wraps them with Wrap, calls a binding on the wrapper, then checks the native
// object, the message log or the exception caught by Raised. The bindings are registered once,
// before the first test of the suite.
class AudioBindingsTest : public AudioSceneTest
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }

    // The managed wrapper of an engine object, as the API's classes make it.
    static System::Object* Wrap(Object& native)
    {
        // The base Object class serves for sources and clips alike, since the native bodies under
        // test only need the link from wrapper to native object. The wrapper stays usable as an
        // argument after the native object is destroyed, which the dead-object test relies on.
        return ConnectScriptingWrapper(ScriptNew<OrvixEngine::Object>(), &native);
    }

    // The scheduled start written at the next update, relative to its clock.
    std::uint64_t StartAfterUpdate(AudioSource& source)
    {
        const std::uint64_t clock = m_Manager->GetDSPClock();
        m_Manager->Update();
        return StartTick(source.GetMainChannel()) - clock;
    }

    // Runs the call and hands back the managed exception it raised, or null if it returned
    // normally, so a test can check both outcomes with one expression. Only the script exception
    // wrapper is caught; another C++ exception passes through and fails the test.
    template <class Call> static System::Exception* Raised(Call&& call)
    {
        try
        {
            call();
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            return wrapper.GetException();
        }
        return nullptr;
    }
};

// A name must match to the letter, with full parameter types and no spaces after commas. The two
// INTERNAL_CALL_ entries list the source as an explicit parameter, unlike the ordinary instance
// methods. The name is streamed into the failure text because the loop goes on after a miss.
TEST_F(AudioBindingsTest, AllTwentyTwoNamesResolve)
{
    const char* const names[] = {
        "OrvixEngine.AudioSettings::get_outputSampleRate()",
        "OrvixEngine.AudioClip::get_length()",
        "OrvixEngine.AudioListener::GetSpectrumDataHelper(System.Single[],System.Int32,OrvixEngine.FFTWindow)",
        "OrvixEngine.AudioSource::get_volume()",
        "OrvixEngine.AudioSource::set_volume(System.Single)",
        "OrvixEngine.AudioSource::set_pitch(System.Single)",
        "OrvixEngine.AudioSource::get_time()",
        "OrvixEngine.AudioSource::set_time(System.Single)",
        "OrvixEngine.AudioSource::get_clip()",
        "OrvixEngine.AudioSource::set_clip(OrvixEngine.AudioClip)",
        "OrvixEngine.AudioSource::Play(System.UInt64)",
        "OrvixEngine.AudioSource::PlayDelayed(System.Single)",
        "OrvixEngine.AudioSource::Stop()",
        "OrvixEngine.AudioSource::INTERNAL_CALL_Pause(OrvixEngine.AudioSource)",
        "OrvixEngine.AudioSource::INTERNAL_CALL_UnPause(OrvixEngine.AudioSource)",
        "OrvixEngine.AudioSource::get_isPlaying()",
        "OrvixEngine.AudioSource::PlayOneShot(OrvixEngine.AudioClip,System.Single)",
        "OrvixEngine.AudioSource::get_loop()",
        "OrvixEngine.AudioSource::set_loop(System.Boolean)",
        "OrvixEngine.AudioSource::set_mute(System.Boolean)",
        "OrvixEngine.AudioSource::set_minDistance(System.Single)",
        "OrvixEngine.AudioSource::GetOutputDataHelper(System.Single[],System.Int32)",
    };
    for (const char* name : names)
        EXPECT_NE(nullptr, ScriptResolveBinding(name)) << name;
}

// Play takes its delay in samples counted at 44100 per second, PlayDelayed takes seconds, and both
// end up as a start tick on the output clock. Four sources share one clock reading, so their
// starts can be compared directly.
TEST_F(AudioBindingsTest, PlayCountsSamplesAt44100AndPlayDelayedTakesSeconds)
{
    AudioClip& clip = StartWithBell();
    Mix(1);
    const char* const deprecated =
        "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";
    AudioSource& legacy = MakeSource(&clip, false, "Legacy");
    // 44100 samples at 44100 per second make one second, which is 48000 ticks on the clock checked
    // below. A nonzero delay is also what triggers the deprecation message.
    s_Play(Wrap(legacy), 44100);
    EXPECT_EQ(1, CountMessages(deprecated));
    AudioSource& delayed = MakeSource(&clip, false, "Delayed");
    s_PlayDelayed(Wrap(delayed), 1.0f);
    AudioSource& now = MakeSource(&clip, false, "Now");
    s_Play(Wrap(now), 0);
    AudioSource& negative = MakeSource(&clip, false, "Negative");
    s_PlayDelayed(Wrap(negative), -2.0f);
    // The count is still 1 after two PlayDelayed calls and a Play with 0, so only the nonzero Play
    // argument has printed.
    EXPECT_EQ(1, CountMessages(deprecated)) << "Play with 0 prints nothing";

    // The clock is read before Update, because the start tick is written during the update and is
    // relative to the clock at that moment. No block is mixed between the two lines.
    const std::uint64_t clock = m_Manager->GetDSPClock();
    m_Manager->Update();
    EXPECT_EQ(clock + 48000, StartTick(legacy.GetMainChannel())) << "one second whatever the output rate";
    // One second through PlayDelayed has to land on the same tick as 44100 samples through Play,
    // so this compares the two conversions with each other and not with a constant.
    EXPECT_EQ(StartTick(legacy.GetMainChannel()), StartTick(delayed.GetMainChannel()));
    EXPECT_FALSE(now.GetManagerLinks().m_HasScheduledStart);
    EXPECT_FALSE(negative.GetManagerLinks().m_HasScheduledStart) << "a negative delay plays at once";
    EXPECT_TRUE(negative.IsPlaying());
}

// The script entry point filters the pitch itself. Infinity and NaN have separate messages, so the
// three bad values give two of the first and one of the second.
TEST_F(AudioBindingsTest, NonFinitePitchesFromScriptsChangeNothingAndWarn)
{
    StartManager();
    AudioSource& source = MakeSource(nullptr);
    System::Object* wrapper = Wrap(source);
    // A pitch other than the usual 1 shows the difference between a value that was left alone and
    // one that was reset. 1.25 and 0.5 are exact in binary, so plain equality is enough.
    source.SetPitch(1.25f);
    const float values[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::nanf("")};
    for (float value : values)
        s_SetPitch(wrapper, value);
    EXPECT_EQ(2, CountMessages("Attempt to set pitch to infinite value from script ignored!"));
    EXPECT_EQ(1, CountMessages("Attempt to set pitch to NaN value from script ignored!"));
    EXPECT_EQ(0, CountMessages("in AudioSource::SetPitch")) << "refused before the source";
    EXPECT_EQ(1.25f, source.GetPitch());
    // The same wrapper still accepts a finite value after the refusals.
    s_SetPitch(wrapper, 0.5f);
    EXPECT_EQ(0.5f, source.GetPitch());
}

// A wrapper whose native object is gone is treated in two ways: as a clip argument it counts as
// null, but as the source the method is called on it raises a NullReferenceException.
TEST_F(AudioBindingsTest, DeadClipsAreNoneButDeadSourcesRaise)
{
    AudioClip& clip = StartWithBell();
    AudioClip& doomed = MakeClip("bell.oga");
    AudioSource& source = MakeSource(&clip);
    // The wrappers have to be made while the native objects are alive; the calls after the
    // destruction go through these same wrappers.
    System::Object* sourceWrapper = Wrap(source);
    System::Object* clipWrapper = Wrap(doomed);
    System::Object* playingWrapper = Wrap(clip);
    // The getter returns the very wrapper connected to the clip beforehand, not a second one, so
    // managed reference comparison works.
    EXPECT_EQ(playingWrapper, s_GetClip(sourceWrapper));
    DestroyObjectNow(&doomed);
    // The one-shot with the dead clip neither raises nor starts a voice: the one-shot count stays
    // 0 and the source does not report playing.
    EXPECT_EQ(nullptr, Raised([&] { s_PlayOneShot(sourceWrapper, clipWrapper, 1.0f); }));
    EXPECT_EQ(0, source.GetOneShotCount());
    EXPECT_EQ(0, s_IsPlaying(sourceWrapper));
    // The source held a live clip until here, so the null below proves that the assignment took
    // effect and was not merely skipped.
    s_SetClip(sourceWrapper, clipWrapper);
    EXPECT_EQ(nullptr, source.GetAudioClip()) << "a dead clip is no clip";

    // Destroying the game object takes its source along. The native reference must not be used
    // from here on; the remaining calls go through the wrapper only.
    DestroyObjectChecked(source.GetGameObjectPtr());
    System::Exception* raised = Raised([&] { s_GetVolume(sourceWrapper); });
    ASSERT_NE(nullptr, raised);
    EXPECT_EQ(ScriptClassOf<System::NullReferenceException>(), raised->GetClass());
    EXPECT_EQ("", ScriptingStringToUTF8(raised->get_Message()));
    // A null wrapper raises as well, just like one whose object has died.
    EXPECT_NE(nullptr, Raised([] { s_GetVolume(nullptr); }));
}

// Covers the argument check, the untouched array on failure, and the complete fill on success. The
// array starts at -1, a value the later checks do not accept from a spectrum, so an element that
// was never written shows up.
TEST_F(AudioBindingsTest, SpectrumChecksTheChannelAndFillsTheWholeArray)
{
    AudioClip& clip = StartWithBell();
    MakeSource(&clip, true);
    m_Manager->Update();
    ScriptArray<float>* spectrum = ScriptArrayNew<float>(256);
    for (std::int32_t i = 0; i < 256; ++i)
        spectrum->AtUnchecked(i) = -1.0f;
    // Channels 2 and -1 lie on either side of the accepted range and both raise, while channel 0
    // is accepted further down.
    System::Exception* raised = Raised([&] { s_Spectrum(spectrum, 2, 0); });
    ASSERT_NE(nullptr, raised);
    EXPECT_EQ(ScriptClassOf<System::ArgumentException>(), raised->GetClass());
    EXPECT_EQ("AudioListener.GetSpectrumDataHelper failed; invalid channel",
              ScriptingStringToUTF8(raised->get_Message()));
    EXPECT_NE(nullptr, Raised([&] { s_Spectrum(spectrum, -1, 0); }));
    EXPECT_EQ(-1.0f, spectrum->AtUnchecked(0)) << "nothing written before the raise";

    // The master group keeps its output from the first question on.
    s_Spectrum(spectrum, 0, 3);
    // Blocks have to be mixed between the two spectrum calls: the first call makes the group start
    // keeping its output, and only the second has something to analyse.
    Mix(4);
    s_Spectrum(spectrum, 0, 3);
    float total = 0.0f;
    for (std::int32_t i = 0; i < 256; ++i)
    {
        // A leftover -1 would fail here, so this loop also proves that all 256 elements were
        // written.
        EXPECT_GE(spectrum->AtUnchecked(i), 0.0f) << i;
        total += spectrum->AtUnchecked(i);
    }
    EXPECT_GT(total, 0.0f) << "the bell is in the master mix";
}

// With audio disabled the calls log a message and return without raising. The message comes again
// on each call, so the count goes from 1 to 2 with the second query.
TEST_F(AudioBindingsTest, DisabledAudioReportsOncePerSettingsCall)
{
    // The setting is changed before OnAfterLoad runs, so the manager comes up disabled and is not
    // shut down afterwards.
    MakeManager([](AudioManager::Settings& settings) { settings.m_DisableAudio = true; })
        .OnAfterLoad(kAfterLoadDefault);
    const char* const message = "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried.";
    EXPECT_EQ(0, s_OutputSampleRate());
    EXPECT_EQ(1, CountMessages(message));
    EXPECT_EQ(0, s_OutputSampleRate());
    EXPECT_EQ(2, CountMessages(message));
    ScriptArray<float>* spectrum = ScriptArrayNew<float>(8);
    // A marker value shows that the disabled call leaves the caller's array as it was and does not
    // clear it.
    spectrum->AtUnchecked(0) = 7.0f;
    s_Spectrum(spectrum, 0, 0);
    EXPECT_EQ(1, CountMessages("Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called."));
    EXPECT_EQ(7.0f, spectrum->AtUnchecked(0));
}
} // namespace
