// The scripting API's audio members over the registered audio bodies: what
// the argument-free Play hands on, the static forms behind Pause and UnPause,
// and the arrays the output and spectrum queries fill in place.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioListener.h"
#include "Scripts/OrvixEngine/AudioSettings.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Runtime/Audio/AudioSceneSupport.h"

#include <gtest/gtest.h>

using namespace AudioTestSupport;

namespace
{
using ScriptAudioClip = OrvixEngine::AudioClip;
using ScriptAudioSource = OrvixEngine::AudioSource;

// Calls the scripting classes' audio members on real engine sources and checks what comes back on
// the script side. The bindings are registered once for the suite, Wrap ties a new script object
// to an engine object, and Filled makes an array of one marker value, so that a change in it shows
// the query wrote into the caller's own array. The script calls act on the sources that the
// manager updates, which is why the tests mix them with m_Manager->Update and Mix.
constexpr const char* kDeprecatedPlay =
    "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";

class AudioSourceScript : public AudioSceneTest
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }

    static ScriptAudioSource* Wrap(AudioSource& source)
    {
        return static_cast<ScriptAudioSource*>(ConnectScriptingWrapper(ScriptNew<ScriptAudioSource>(), &source));
    }
    static ScriptAudioClip* Wrap(AudioClip& clip)
    {
        return static_cast<ScriptAudioClip*>(ConnectScriptingWrapper(ScriptNew<ScriptAudioClip>(), &clip));
    }

    static ScriptArray<float>* Filled(std::int32_t count, float value)
    {
        ScriptArray<float>* samples = ScriptArrayNew<float>(count);
        for (std::int32_t i = 0; i < count; ++i)
            samples->AtUnchecked(i) = value;
        return samples;
    }
};

TEST_F(AudioSourceScript, PlayWithoutArgumentsStartsAtOnceWithoutTheDeprecationWarning)
{
    AudioClip& clip = StartWithBell();
    Mix(1);
    ScriptAudioSource* now = Wrap(MakeSource(nullptr, false, "Now"));
    ScriptAudioClip* bell = Wrap(clip);
    // The source was made without a clip, so set_clip is what gives it one. get_clip must then
    // return the very same wrapper, not a second one for the same clip.
    now->set_clip(bell);
    EXPECT_EQ(bell, now->get_clip());
    now->Play();
    EXPECT_EQ(0, CountMessages(kDeprecatedPlay));
    EXPECT_TRUE(now->get_isPlaying());

    AudioSource& later = MakeSource(&clip, false, "Later");
    Wrap(later)->Play(1);
    EXPECT_EQ(1, CountMessages(kDeprecatedPlay)) << "a delay still warns";
    EXPECT_TRUE(later.IsPlaying());

    // Pause and UnPause go through their static forms with the receiver.
    now->Pause();
    m_Manager->Update();
    EXPECT_FALSE(now->get_isPlaying());
    now->UnPause();
    m_Manager->Update();
    EXPECT_TRUE(now->get_isPlaying());
    now->set_loop(true);
    EXPECT_TRUE(now->get_loop());
    now->Stop();
    EXPECT_FALSE(now->get_isPlaying());

    // The script exception reaches C++ inside a ZolvacExceptionWrapper, and a non-null ScriptCatch
    // shows that it was a NullReferenceException. If nothing is raised, FAIL ends the test.
    try
    {
        ScriptAudioSource::INTERNAL_CALL_Pause(nullptr);
        FAIL() << "a null receiver raises";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        EXPECT_NE(nullptr, ScriptCatch<System::NullReferenceException>(wrapper));
    }
}

TEST_F(AudioSourceScript, OutputAndSpectrumFillTheCallersArrayInPlace)
{
    AudioClip& clip = StartWithBell();
    ScriptAudioSource* source = Wrap(MakeSource(&clip, true));
    m_Manager->Update();
    // The master group keeps its output from the first question on.
    ScriptArray<float>* spectrum = Filled(64, -1.0f);
    // The values of this first query are not checked. It is made before the four blocks are mixed
    // so that the second query has kept output to work on.
    OrvixEngine::AudioListener::GetSpectrumData(spectrum, 0, OrvixEngine::FFTWindow::Hanning);
    Mix(4);

    // The marker -7 lies far outside the usual sample range of -1 to 1, so an element that differs
    // from it was written by GetOutputData.
    ScriptArray<float>* output = Filled(128, -7.0f);
    source->GetOutputData(output, 0);
    bool written = false;
    for (std::int32_t i = 0; i < output->Length(); ++i)
        written = written || output->AtUnchecked(i) != -7.0f;
    EXPECT_TRUE(written) << "the source's latest samples";

    OrvixEngine::AudioListener::GetSpectrumData(spectrum, 0, OrvixEngine::FFTWindow::Hanning);
    float total = 0.0f;
    for (std::int32_t i = 0; i < spectrum->Length(); ++i)
    {
        // The array began as -1 throughout, so a bin that neither query wrote would fail here.
        EXPECT_GE(spectrum->AtUnchecked(i), 0.0f) << i;
        total += spectrum->AtUnchecked(i);
    }
    // A spectrum of zeros would pass the check on the single bins; the sum rules it out.
    EXPECT_GT(total, 0.0f);
    EXPECT_GT(OrvixEngine::AudioSettings::get_outputSampleRate(), 0);
}
} // namespace
