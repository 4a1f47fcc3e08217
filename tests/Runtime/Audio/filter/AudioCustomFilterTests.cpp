// Script filters: units whose blocks run through a script's
// "OnAudioFilterRead" on the kit's manual output, as a source's wet-group
// effect, as the sound of a source without a clip, and in the listener's
// effect group; their bypass following the component, the block array
// cache, a throwing script, re-initialisation, and a mixer thread running
// blocks while the main thread plays and stops.
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptBufferCache.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace AudioFilterTests
{
// Doubles every sample and notes the block it saw.
struct Doubler : OrvixEngine::MonoBehaviour
{
    static inline std::atomic<std::int32_t> s_LastLength{0};
    static inline std::atomic<std::int32_t> s_LastChannels{0};
    static inline std::atomic<int> s_Blocks{0};
    static inline std::atomic<void*> s_LastArray{nullptr};

    void OnAudioFilterRead(ScriptArray<float>* data, std::int32_t channels)
    {
        s_LastArray = data;
        s_LastLength = data->Length();
        s_LastChannels = channels;
        ++s_Blocks;
        for (std::int32_t i = 0; i < data->Length(); ++i)
            data->AtUnchecked(i) *= 2.0f;
    }
};

// Writes a constant, whatever comes in: a sound of its own.
struct Generator : OrvixEngine::MonoBehaviour
{
    void OnAudioFilterRead(ScriptArray<float>* data, std::int32_t)
    {
        for (std::int32_t i = 0; i < data->Length(); ++i)
            data->AtUnchecked(i) = 0.25f;
    }
};

struct Thrower : OrvixEngine::MonoBehaviour
{
    void OnAudioFilterRead(ScriptArray<float>* data, std::int32_t)
    {
        data->AtUnchecked(0) = 99.0f;
        ScriptRaise<System::InvalidOperationException>("filter failed");
    }
};

// No "OnAudioFilterRead".
struct Quiet : OrvixEngine::MonoBehaviour
{
    void Update() {}
};
} // namespace AudioFilterTests

namespace
{
constexpr const char* kFilterImage = "BehaviourTests.dll";
constexpr const char* kFilterNamespace = "AudioFilterTests";
} // namespace

ORVIX_SCRIPT_CLASS(AudioFilterTests::Doubler, kFilterImage, kFilterNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnAudioFilterRead);
}
ORVIX_SCRIPT_CLASS(AudioFilterTests::Generator, kFilterImage, kFilterNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnAudioFilterRead);
}
ORVIX_SCRIPT_CLASS(AudioFilterTests::Thrower, kFilterImage, kFilterNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnAudioFilterRead);
}
ORVIX_SCRIPT_CLASS(AudioFilterTests::Quiet, kFilterImage, kFilterNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Update);
}

namespace
{
ScriptingClassPtr FilterClass(const char* name)
{
    return FindScriptingClass(kFilterImage, kFilterNamespace, name);
}

bool BypassOf(AudioKit::DSP dsp)
{
    bool bypass = false;
    EXPECT_EQ(AudioKit::kResultOK, dsp.getBypass(&bypass));
    return bypass;
}

class AudioFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AudioKitTest::SetManualOutputForNewSystems(true);
        if (GetIAudio() == nullptr)
        {
            AudioModule::Create();
            m_CreatedModule = true;
        }
        m_Manager = static_cast<AudioManager*>(Object::CreateByClassID(
            AudioManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        m_Manager->CheckConsistency();
        SetGlobalManager(kManagerAudioManager, m_Manager);
        m_Manager->OnAfterLoad(kAfterLoadDefault);
        ASSERT_TRUE(m_Manager->IsRunning());
        AudioFilterTests::Doubler::s_Blocks = 0;
    }

    void TearDown() override
    {
        ResetBehaviourTestWorld();
        SetGlobalManager(kManagerAudioManager, nullptr);
        DestroyObjectNow(m_Manager);
        if (m_CreatedModule)
            AudioModule::Destroy();
        AudioKitTest::SetManualOutputForNewSystems(false);
    }

    MonoBehaviour& AddFilter(Orvix::GameObject& gameObject, const char* className)
    {
        MonoBehaviour* behaviour = AddTestScript(gameObject, FilterClass(className));
        EXPECT_NE(nullptr, behaviour) << className;
        return *behaviour;
    }

    AudioSource& AddSource(Orvix::GameObject& gameObject)
    {
        auto& source = *static_cast<AudioSource*>(
            Object::CreateByClassID(AudioSource::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        source.m_PlayOnAwake = false;
        AttachComponent(gameObject, source);
        return source;
    }

    AudioListener& AddListener(Orvix::GameObject& gameObject)
    {
        auto& listener = *static_cast<AudioListener*>(Object::CreateByClassID(
            AudioListener::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        AttachComponent(gameObject, listener);
        return listener;
    }

    // The peak of a few mixed blocks after the scheduled start.
    float MixPeak(int blocks = 4)
    {
        m_Manager->Update();
        std::vector<float> out;
        EXPECT_EQ(AudioKit::kResultOK, AudioKitTest::MixBlocks(m_Manager->GetFMODSystem(), blocks, &out));
        float peak = 0.0f;
        for (float sample : out)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }

    AudioManager* m_Manager = nullptr;
    bool m_CreatedModule = false;
};
} // namespace

TEST_F(AudioFilterTest, TheUnitIsBypassedWhileItsComponentIsDisabledAndOnlyScriptsWithTheMethodGetOne)
{
    Orvix::GameObject& gameObject = *CreateTestGameObject("filtered", true);
    MonoBehaviour& quiet = AddFilter(gameObject, "Quiet");
    EXPECT_FALSE(quiet.GetOrCreateAudioFilterDSP());
    EXPECT_EQ(nullptr, quiet.GetAudioCustomFilter());

    MonoBehaviour& doubler = AddFilter(gameObject, "Doubler");
    // Enabled and added: the unit exists and processes.
    const AudioKit::DSP unit = doubler.GetAudioFilterDSP();
    ASSERT_TRUE(unit);
    EXPECT_FALSE(BypassOf(unit));
    doubler.SetEnabled(false);
    EXPECT_TRUE(BypassOf(unit));
    doubler.SetEnabled(true);
    EXPECT_FALSE(BypassOf(unit));

    // A component disabled before it ever had a unit gets one bypassed.
    Orvix::GameObject& other = *CreateTestGameObject("other", true);
    MonoBehaviour& late = AddFilter(other, "Doubler");
    late.SetEnabled(false);
    late.GetAudioCustomFilter()->Cleanup();
    const AudioKit::DSP fresh = late.GetOrCreateAudioFilterDSP();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(BypassOf(fresh));
}

TEST_F(AudioFilterTest, ASourceWithoutAClipPlaysItsFilterAndTheDoublerDoublesIt)
{
    Orvix::GameObject& gameObject = *CreateTestGameObject("generator", true);
    MonoBehaviour& generator = AddFilter(gameObject, "Generator");
    MonoBehaviour& doubler = AddFilter(gameObject, "Doubler");
    AudioSource& source = AddSource(gameObject);
    doubler.SetEnabled(false);

    source.Play(0.0);
    ASSERT_TRUE(source.IsPlaying());
    EXPECT_EQ(&source, generator.GetAudioCustomFilter()->m_PlayingSource);
    const float plain = MixPeak();
    EXPECT_GT(plain, 0.01f);

    doubler.SetEnabled(true);
    const float doubled = MixPeak();
    EXPECT_NEAR(2.0f * plain, doubled, 1e-4f);
    EXPECT_GT(AudioFilterTests::Doubler::s_Blocks.load(), 0);

    // Dropping the generator's unit stops the source that plays it first.
    generator.GetAudioCustomFilter()->Cleanup();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(nullptr, generator.GetAudioCustomFilter()->m_PlayingSource);
    EXPECT_FALSE(generator.GetAudioFilterDSP());
}

TEST_F(AudioFilterTest, BlocksOfAnotherLengthGetTheirOwnArrayAndAThrowingScriptLetsTheBlockThrough)
{
    Orvix::GameObject& gameObject = *CreateTestGameObject("blocks", true);
    MonoBehaviour& doubler = AddFilter(gameObject, "Doubler");
    MonoBehaviour& thrower = AddFilter(gameObject, "Thrower");
    ScriptBufferCache& cache = m_Manager->GetScriptBufferCache();
    cache.Rebuild();
    ASSERT_GT(cache.GetFilterArrayLength(), 0);

    const int channels = 2;
    for (const unsigned frames : {static_cast<unsigned>(cache.GetFilterArrayLength() / channels), 7u})
    {
        std::vector<float> in(frames * channels), out(frames * channels, 0.0f);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = 0.001f * static_cast<float>(i);
        AudioKit::DSPState state;
        state.instance = doubler.GetAudioFilterDSP();
        ASSERT_EQ(AudioKit::kResultOK,
                  AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), frames, channels, channels));
        EXPECT_EQ(static_cast<std::int32_t>(frames) * channels, AudioFilterTests::Doubler::s_LastLength.load());
        EXPECT_EQ(channels, AudioFilterTests::Doubler::s_LastChannels.load());
        EXPECT_FLOAT_EQ(2.0f * in.back(), out.back());
        // The next block of the same length gets the same array: nothing
        // is allocated per block.
        void* const first = AudioFilterTests::Doubler::s_LastArray.load();
        ASSERT_EQ(AudioKit::kResultOK,
                  AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), frames, channels, channels));
        EXPECT_EQ(first, AudioFilterTests::Doubler::s_LastArray.load());
    }

    // The script raises: logged once, the block goes through as it came.
    ReportCapture reports;
    std::vector<float> in = {0.5f, -0.25f, 0.125f, 1.0f}, out(4, 0.0f);
    AudioKit::DSPState state;
    state.instance = thrower.GetAudioFilterDSP();
    ASSERT_EQ(AudioKit::kResultOK, AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), 2, 2, 2));
    EXPECT_EQ(in, out);
    EXPECT_EQ(1, reports.CountContaining("filter failed"));

    // A disabled component's block passes unchanged too (the kit's output
    // buffer starts silent).
    doubler.SetEnabled(false);
    std::fill(out.begin(), out.end(), 0.0f);
    state.instance = doubler.GetAudioFilterDSP();
    ASSERT_EQ(AudioKit::kResultOK, AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), 2, 2, 2));
    EXPECT_EQ(in, out);
}

TEST_F(AudioFilterTest, TheListenerTakesItsFiltersAndAgainAfterAFullReinitialisation)
{
    // A listener joining its manager takes the filters already there.
    Orvix::GameObject& ear = *CreateTestGameObject("ear", true);
    MonoBehaviour& doubler = AddFilter(ear, "Doubler");
    AudioListener& listener = AddListener(ear);
    ASSERT_NE(nullptr, doubler.GetAudioCustomFilter());
    EXPECT_EQ(&listener, doubler.GetAudioCustomFilter()->m_Listener);
    // A script component is told apart only once its script is set, after
    // "OnDidAddComponent" went out; it joins the listener as it comes into
    // use, without waiting for another component.
    Orvix::GameObject& ear2 = *CreateTestGameObject("ear2", true);
    AudioListener& listener2 = AddListener(ear2);
    MonoBehaviour& late = AddFilter(ear2, "Doubler");
    ASSERT_NE(nullptr, late.GetAudioCustomFilter());
    EXPECT_EQ(&listener2, late.GetAudioCustomFilter()->m_Listener);
    AudioKit::DSP lateInput;
    ASSERT_EQ(AudioKit::kResultOK,
              m_Manager->GetChannelGroup_FX_IgnoreVolume().getDSPHead(&lateInput));
    bool inIgnoreVolume = false;
    for (AudioKit::DSP at = lateInput; at && !inIgnoreVolume;)
    {
        inIgnoreVolume = at == late.GetAudioFilterDSP();
        AudioKit::DSP next;
        if (at.getInput(0, &next, nullptr) != AudioKit::kResultOK)
            break;
        at = next;
    }
    EXPECT_TRUE(inIgnoreVolume) << "the unit sits in the listener's group's chain";

    // A filter a source plays as its sound stays with the source.
    Orvix::GameObject& speaker = *CreateTestGameObject("speaker", true);
    MonoBehaviour& generator = AddFilter(speaker, "Generator");
    AudioSource& source = AddSource(speaker);
    source.Play(0.0);
    ASSERT_EQ(&source, generator.GetAudioCustomFilter()->m_PlayingSource);
    ReportCapture reports;
    AudioListener& second = AddListener(speaker);
    // Once as the listener joins its manager, once for its own
    // "OnDidAddComponent".
    EXPECT_EQ(2, reports.CountContaining("GameObject has both an AudioSource and an AudioListener attached"));
    EXPECT_EQ(nullptr, generator.GetAudioCustomFilter()->m_Listener);
    bool namesListener = false;
    for (std::size_t i = 0; i < reports.Messages().size(); ++i)
        namesListener = namesListener || (reports.Messages()[i].find("both an AudioSource") != std::string::npos &&
                                          reports.InstanceIDs()[i] == second.GetInstanceID());
    EXPECT_TRUE(namesListener);
    source.Stop(true);

    // Re-initialised: the bypass each filter had comes back.
    doubler.SetEnabled(false);
    m_Manager->ReloadAudioSystem();
    ASSERT_TRUE(m_Manager->IsRunning());
    const AudioKit::DSP unit = doubler.GetAudioFilterDSP();
    ASSERT_TRUE(unit);
    EXPECT_TRUE(BypassOf(unit));
    EXPECT_EQ(&listener, doubler.GetAudioCustomFilter()->m_Listener);
}

// The kit's mixer on its own thread runs the doubler while the main thread
// starts and stops the source that plays the generator.
TEST_F(AudioFilterTest, TheMixerThreadRunsFiltersWhileTheMainThreadPlaysAndStops)
{
    Orvix::GameObject& gameObject = *CreateTestGameObject("stress", true);
    AddFilter(gameObject, "Generator");
    AddFilter(gameObject, "Doubler");
    AudioSource& source = AddSource(gameObject);
    std::atomic<bool> done{false};
    const AudioKit::System system = m_Manager->GetFMODSystem();
    std::thread mixer([&] {
        std::vector<float> out;
        while (!done.load())
            AudioKitTest::MixBlocks(system, 1, &out);
    });
    for (int i = 0; i < 200; ++i)
    {
        source.Play(0.0);
        m_Manager->Update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        source.Stop(true);
    }
    // Then it plays until the mixer has run the doubler: on a loaded machine
    // every short play above may fall between two mixes.
    source.Play(0.0);
    m_Manager->Update();
    for (int i = 0; i < 10000 && AudioFilterTests::Doubler::s_Blocks.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    source.Stop(true);
    done = true;
    mixer.join();
    EXPECT_GT(AudioFilterTests::Doubler::s_Blocks.load(), 0);
}
