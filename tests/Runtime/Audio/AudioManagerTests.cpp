// The audio manager's start-up, settings, groups, master DSP, closing and
// re-initialisation, its running side, and the partly started manager.
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Scripts/OrvixEngine/AudioSettings.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <cstdlib>
#include <cstring>

using namespace AudioTestSupport;

// The scripts' side of the configuration-changed notification: a subscriber
// to AudioSettings.OnAudioConfigurationChanged that records each call and may
// start a re-initialisation from inside, as a script calling
// AudioSettings.SetConfiguration would.
namespace
{
// The state is static and outlives a single test, so the fixture resets it in SetUp.
struct ConfigurationSubscriber
{
    static inline std::vector<bool> s_Calls;
    static inline bool s_ReloadFromInside = false;
    static void OnChanged(bool deviceWasChanged)
    {
        // Recorded before any nested reload, so the list holds the calls in the order they began,
        // outermost first.
        s_Calls.push_back(deviceWasChanged);
        if (s_ReloadFromInside)
            GetAudioManager()->ReloadAudioSystem();
    }
};

// Adds the script-side subscriber to the common audio fixture, together with helpers that read the
// kit's journal and the names of groups and units.
class AudioManagerTest : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        ConfigurationSubscriber::s_Calls.clear();
        ConfigurationSubscriber::s_ReloadFromInside = false;
        OrvixEngine::AudioSettings::OnAudioConfigurationChanged =
            ScriptLambda<OrvixEngine::AudioConfigurationHandler>(
                [](bool deviceWasChanged) { ConfigurationSubscriber::OnChanged(deviceWasChanged); });
    }
    void TearDown() override
    {
        // The handler is a static of the scripts' class, so it is removed here; otherwise later
        // tests would still call the recorder.
        OrvixEngine::AudioSettings::OnAudioConfigurationChanged = nullptr;
        AudioTest::TearDown();
    }

    // Counts only what was journalled while the journal was on, so tests switch it on just before
    // the part they want to measure.
    int CountCalls(const char* operation) { return static_cast<int>(EntriesNamed(operation).size()); }

    static std::string GroupName(AudioKit::ChannelGroup group)
    {
        // Zero-filled, so a failed query compares as an empty name and not as leftover bytes.
        char name[64] = {};
        group.getName(name, sizeof(name));
        return name;
    }
    static std::string UnitName(AudioKit::DSP dsp)
    {
        char name[64] = {};
        dsp.getInfo(name, nullptr, nullptr);
        return name;
    }
};

TEST_F(AudioManagerTest, CheckConsistencyClampsEveryStoredSetting)
{
    // Each value lies outside its range, and the checks follow without an explicit
    // CheckConsistency call, so making the manager already clamps them.
    AudioManager& manager = MakeManager(
        [](AudioManager::Settings& s)
        {
            s.m_DefaultSpeakerMode = 0;
            s.m_VirtualVoiceCount = 0;
            s.m_RealVoiceCount = 300;
            s.m_DSPBufferSize = 10000;
            s.m_SampleRate = 192000;
            s.m_Volume = 1.5f;
            s.m_RolloffScale = -1.0f;
            s.m_DopplerFactor = 11.0f;
        });
    // A reference to the live settings: the edits and the second clamp further down show through
    // it without fetching it again.
    const AudioManager::Settings& s = manager.GetSettings();
    EXPECT_EQ(1, s.m_DefaultSpeakerMode);
    EXPECT_EQ(1, s.m_VirtualVoiceCount);
    EXPECT_EQ(255, s.m_RealVoiceCount);
    EXPECT_EQ(8192, s.m_DSPBufferSize);
    EXPECT_EQ(96000, s.m_SampleRate);
    EXPECT_EQ(1.0f, s.m_Volume);
    EXPECT_EQ(0.0f, s.m_RolloffScale);
    EXPECT_EQ(10.0f, s.m_DopplerFactor);

    // The first round pushed these two below their lower limits; this one goes past the upper
    // ones, giving ranges of 1 to 7 and 1 to 4095.
    manager.EditSettings().m_DefaultSpeakerMode = 9;
    manager.EditSettings().m_VirtualVoiceCount = 5000;
    manager.CheckConsistency();
    EXPECT_EQ(7, s.m_DefaultSpeakerMode);
    EXPECT_EQ(4095, s.m_VirtualVoiceCount);
}

TEST_F(AudioManagerTest, DisabledAudioCreatesNothingAndInitFails)
{
    AudioManager& manager = MakeManager([](AudioManager::Settings& s) { s.m_DisableAudio = true; });
    manager.OnAfterLoad(kAfterLoadDefault);
    EXPECT_FALSE(manager.GetFMODSystem());
    // A direct Init is refused as well, so the setting holds whichever way the start is tried.
    EXPECT_FALSE(manager.Init());
    EXPECT_FALSE(manager.GetFMODSystem());
    // The clock and the update must cope without a kit system: the clock reads 0 and the update
    // does nothing harmful.
    EXPECT_EQ(0u, manager.GetDSPClock());
    manager.Update();
    EXPECT_EQ(nullptr, GetSoundManager());
}

TEST_F(AudioManagerTest, StartsOnTheNoSoundOutputWithTheGroupTreeAndCountingMasterDSP)
{
    // Switched on before the start, because the output is chosen during it.
    AudioKitTest::SetJournalEnabled(true);
    AudioManager& manager = StartManager();
    ASSERT_TRUE(manager.IsRunning());
    // The streamed text is evaluated only when the expectation fails, so element 0 is never read
    // from an empty list.
    EXPECT_TRUE(m_Log.Messages().empty()) << m_Log.Messages()[0];
    EXPECT_EQ(manager.GetSoundManager(), GetSoundManager());
    int drivers = -1;
    ASSERT_EQ(AudioKit::kResultOK, manager.GetFMODSystem().getNumDrivers(&drivers));
    // Only a machine without drivers must select the no-sound output. With a driver present this
    // check does not apply.
    if (drivers == 0)
    {
        const auto outputs = EntriesNamed("System::setOutput");
        ASSERT_EQ(1u, outputs.size());
        EXPECT_EQ(AudioKit::kOutputNoSound, static_cast<int>(outputs[0].arguments[0]));
    }
    // Both variables start at values other than the expected ones, so a call that wrote nothing
    // would fail the test. The size is counted in bytes, not milliseconds.
    unsigned streamBuffer = 0;
    AudioKit::TimeUnit unit = AudioKit::kTimeUnitMS;
    manager.GetFMODSystem().getStreamBufferSize(&streamBuffer, &unit);
    EXPECT_EQ(64000u, streamBuffer);
    EXPECT_EQ(AudioKit::kTimeUnitRawBytes, unit);

    const AudioKit::ChannelGroup master = manager.GetChannelGroup_FMODMaster();
    struct Edge
    {
        AudioKit::ChannelGroup parent;
        AudioKit::ChannelGroup child;
        const char* name;
    };
    // Each use-volume group hangs below its ignore-volume group. The master volume is set on the
    // lower one, so voices placed directly in the upper one do not feel it.
    const Edge edges[] = {
        {master, manager.GetChannelGroup_FX_IgnoreVolume(), "FX_IgnoreVol"},
        {manager.GetChannelGroup_FX_IgnoreVolume(), manager.GetChannelGroup_FX_UseVolume(), "FX_UseVol"},
        {master, manager.GetChannelGroup_NoFX_IgnoreVolume(), "NoFX_IgnoreVol"},
        {manager.GetChannelGroup_NoFX_IgnoreVolume(), manager.GetChannelGroup_NoFX_UseVolume(),
         "NoFX_UseVol"},
    };
    for (const Edge& edge : edges)
    {
        AudioKit::ChannelGroup parent;
        ASSERT_EQ(AudioKit::kResultOK, edge.child.getParentGroup(&parent)) << edge.name;
        EXPECT_EQ(edge.parent, parent) << edge.name;
        EXPECT_EQ(edge.name, GroupName(edge.child));
    }

    // The MasterDSP sits right under the master head and counts the mix.
    AudioKit::DSP head;
    ASSERT_EQ(AudioKit::kResultOK, master.getDSPHead(&head));
    AudioKit::DSP underHead;
    ASSERT_EQ(AudioKit::kResultOK, head.getInput(0, &underHead, nullptr));
    EXPECT_EQ(manager.GetMasterDSP(), underHead);
    EXPECT_EQ("MasterDSP", UnitName(underHead));
    // The clock is kept in state shared with the mixing side; GetDSPClock must report the same
    // number before and after mixing.
    const std::uint64_t before = GetAudioDSPSharedState().m_DSPClock.load();
    EXPECT_EQ(manager.GetDSPClock(), before);
    Mix(5);
    EXPECT_EQ(manager.GetDSPClock(), GetAudioDSPSharedState().m_DSPClock.load());
    // Five blocks of 1024 samples move the clock on by 5120. It counts mixed samples, not elapsed
    // time, so it stands still while nothing is mixed.
    EXPECT_EQ(before + 5 * 1024, GetAudioDSPSharedState().m_DSPClock.load());
}

// Walks the graph from the master head in both directions: its output is the card unit, which must
// have lost the reverb, and the first input of the MasterDSP is the unit that must have gained it.
TEST_F(AudioManagerTest, ReverbIsReroutedBelowTheMasterDSP)
{
    AudioManager& manager = StartManager();
    AudioKit::DSP head;
    ASSERT_EQ(AudioKit::kResultOK, manager.GetChannelGroup_FMODMaster().getDSPHead(&head));
    AudioKit::DSP soundCard;
    ASSERT_EQ(AudioKit::kResultOK, head.getOutput(0, &soundCard, nullptr));
    AudioKit::DSP target;
    ASSERT_EQ(AudioKit::kResultOK, manager.GetMasterDSP().getInput(0, &target, nullptr));
    int cardInputs = 0;
    ASSERT_EQ(AudioKit::kResultOK, soundCard.getNumInputs(&cardInputs));
    for (int i = 0; i < cardInputs; ++i)
    {
        AudioKit::DSP input;
        soundCard.getInput(i, &input, nullptr);
        EXPECT_NE("SFX Reverb", UnitName(input)) << "the reverb no longer feeds the card";
    }
    bool found = false;
    int targetInputs = 0;
    ASSERT_EQ(AudioKit::kResultOK, target.getNumInputs(&targetInputs));
    // The position of the reverb among the inputs is not fixed, so all of them are searched.
    for (int i = 0; i < targetInputs; ++i)
    {
        AudioKit::DSP input;
        target.getInput(i, &input, nullptr);
        found = found || UnitName(input) == "SFX Reverb";
    }
    EXPECT_TRUE(found);
}

TEST_F(AudioManagerTest, SpeakerModeFollowsTheDriverOrFallsBackToStereo)
{
    // Mode 6 is more than the driver's stereo, so the kit runs in mode 2. This is an ordinary
    // adjustment and logs nothing.
    AudioManager& lowered =
        MakeManager([](AudioManager::Settings& s) { s.m_DefaultSpeakerMode = 6; });
    lowered.OnAfterLoad(kAfterLoadDefault);
    ASSERT_TRUE(lowered.IsRunning());
    EXPECT_EQ(2, lowered.GetDriverSpeakerMode());
    // Starts as mono so that reading stereo proves the query wrote its answer.
    AudioKit::SpeakerMode mode = AudioKit::kSpeakerModeMono;
    lowered.GetFMODSystem().getSpeakerMode(&mode);
    EXPECT_EQ(AudioKit::kSpeakerModeStereo, mode);
    EXPECT_EQ(0, CountMessages("Falling back to stereo"));
    // The configuration keeps the request, so applying it again is no change.
    EXPECT_EQ(6, lowered.GetActiveConfiguration().speakerMode);
    // The journal starts after the first start-up, so one recorded init here would mean the
    // unchanged settings were taken for a change.
    AudioKitTest::SetJournalEnabled(true);
    lowered.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(0, CountCalls("System::init"));
    AudioKitTest::SetJournalEnabled(false);
    DestroyObjectNow(m_Manager);

    // Mode 7 takes the other path: the kit cannot be set to it, and the fallback to stereo is
    // reported once. The stored configuration still holds 7.
    AudioManager& refused =
        MakeManager([](AudioManager::Settings& s) { s.m_DefaultSpeakerMode = 7; });
    refused.OnAfterLoad(kAfterLoadDefault);
    ASSERT_TRUE(refused.IsRunning());
    EXPECT_EQ(7, refused.GetActiveConfiguration().speakerMode);
    EXPECT_EQ(1, CountMessages("FMOD could not set speaker mode to the one specified in the "
                               "project settings. Falling back to stereo."));
    mode = AudioKit::kSpeakerModeMono;
    refused.GetFMODSystem().getSpeakerMode(&mode);
    EXPECT_EQ(AudioKit::kSpeakerModeStereo, mode);
    // Applying the same settings again re-initialises nothing.
    AudioKitTest::SetJournalEnabled(true);
    // The comparison is between requested values. Comparing the request 7 with the stereo actually
    // running would re-initialise on every load.
    refused.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(0, CountCalls("System::init"));
}

TEST_F(AudioManagerTest, SampleRateAndBufferSizeFallBackSilently)
{
    struct Case
    {
        int rate;
        int bufferSize;
        int expectedRate;
        unsigned expectedLength;
    };
    // The manual output starts at the kit's defaults.
    const Case cases[] = {{0, 0, 48000, 1024}, {4000, 0, 48000, 1024}, {22050, 512, 22050, 512}};
    // A rate of 0 and a rate of 4000 both end at 48000, while 22050 is taken as it is. A buffer
    // size of 0 means the kit's own length stays.
    for (const Case& c : cases)
    {
        AudioKitTest::SetJournalEnabled(true);
        // The journal runs on across passes, so it is emptied to keep the count below to this
        // pass.
        AudioKitTest::ClearJournal();
        AudioManager& manager = MakeManager(
            [&](AudioManager::Settings& s)
            {
                s.m_SampleRate = c.rate;
                s.m_DSPBufferSize = c.bufferSize;
            });
        manager.OnAfterLoad(kAfterLoadDefault);
        ASSERT_TRUE(manager.IsRunning()) << c.rate;
        int rate = 0;
        manager.GetFMODSystem().getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        unsigned length = 0;
        manager.GetFMODSystem().getDSPBufferSize(&length, nullptr);
        EXPECT_EQ(c.expectedRate, rate) << c.rate;
        EXPECT_EQ(c.expectedLength, length) << c.rate;
        // The rate actually in use is published to the shared state, not the one asked for: with
        // 4000 requested it holds 48000.
        EXPECT_EQ(static_cast<std::uint32_t>(c.expectedRate), GetAudioDSPSharedState().m_SampleRate.load());
        // For size 0 the setter must not be called at all; reading 1024 back would not show the
        // difference.
        EXPECT_EQ(c.bufferSize == 0 ? 0 : 1, CountCalls("System::setDSPBufferSize")) << c.rate;
        EXPECT_TRUE(m_Log.Messages().empty()) << c.rate;
        // Each pass needs a manager that has never started, and the pointer is cleared so that
        // nothing keeps the destroyed object.
        DestroyObjectNow(m_Manager);
        m_Manager = nullptr;
    }
}

TEST_F(AudioManagerTest, OnlyTheFiveConfigurationValuesReinitialise)
{
    AudioManager& manager = StartManager();
    AudioKitTest::SetJournalEnabled(true);
    // These three can be applied to the running system, so the load below must pass them on
    // without a new init or a notification.
    manager.EditSettings().m_Volume = 0.25f;
    manager.EditSettings().m_RolloffScale = 2.0f;
    manager.EditSettings().m_DopplerFactor = 3.0f;
    manager.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(0, CountCalls("System::init"));
    float volume = 0.0f;
    manager.GetChannelGroup_FX_UseVolume().getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    manager.GetChannelGroup_NoFX_UseVolume().getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    // The ignore-volume group keeps its full volume of 1, which is what sets it apart from the
    // group below it.
    manager.GetChannelGroup_FX_IgnoreVolume().getVolume(&volume);
    EXPECT_EQ(1.0f, volume);
    float doppler = 0.0f;
    float distance = 0.0f;
    float rolloff = 0.0f;
    manager.GetFMODSystem().get3DSettings(&doppler, &distance, &rolloff);
    EXPECT_EQ(3.0f, doppler);
    // The distance factor is no setting of the manager, but the kit takes it in the same call as
    // the other two; it has to stay 1.
    EXPECT_EQ(1.0f, distance);
    EXPECT_EQ(2.0f, rolloff);
    EXPECT_TRUE(ConfigurationSubscriber::s_Calls.empty());

    using Field = int AudioManager::Settings::*;
    const Field fields[] = {&AudioManager::Settings::m_DefaultSpeakerMode,
                            &AudioManager::Settings::m_SampleRate,
                            &AudioManager::Settings::m_DSPBufferSize,
                            &AudioManager::Settings::m_VirtualVoiceCount,
                            &AudioManager::Settings::m_RealVoiceCount};
    // values[i] belongs to fields[i], so the two tables must keep the same order. Earlier changes
    // stay in place, so each pass adds just one difference to the active configuration.
    const int values[] = {1, 44100, 256, 100, 16};
    for (int i = 0; i < 5; ++i)
    {
        AudioKitTest::ClearJournal();
        ConfigurationSubscriber::s_Calls.clear();
        // The member pointer is applied last: the index picks the field first, then .* reaches it
        // in the settings.
        manager.EditSettings().*fields[i] = values[i];
        manager.OnAfterLoad(kAfterLoadDefault);
        EXPECT_EQ(1, CountCalls("System::init")) << i;
        EXPECT_TRUE(manager.IsRunning()) << i;
        ASSERT_EQ(1u, ConfigurationSubscriber::s_Calls.size()) << i;
        EXPECT_FALSE(ConfigurationSubscriber::s_Calls[0]) << "not a device change";
        // The re-initialised system still applies the volume.
        manager.GetChannelGroup_FX_UseVolume().getVolume(&volume);
        EXPECT_EQ(0.25f, volume) << i;
    }
    // The first and the last change are both still active, so a re-initialisation does not drop
    // what earlier ones set.
    EXPECT_EQ(1, manager.GetActiveConfiguration().speakerMode);
    EXPECT_EQ(16, manager.GetActiveConfiguration().realVoiceCount);
}

TEST_F(AudioManagerTest, DriverDataCarriesTheSessionCategoryAndMixByte)
{
    struct Case
    {
        bool recording;
        bool overrideMusic;
        std::uint32_t category;
        std::uint8_t mix;
    };
    // Recording gives category 4 whatever the music setting is. Without it, overriding music gives
    // 2 and leaving it alone gives 1. The mix byte depends only on the music setting and is its
    // opposite.
    const Case cases[] = {{true, true, 4, 0}, {false, true, 2, 0}, {false, false, 1, 1}, {true, false, 4, 1}};
    for (const Case& c : cases)
    {
        auto* player = static_cast<PlayerSettings*>(Object::CreateByClassID(
            PlayerSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        player->Reset();
        player->prepareIOSForRecording = c.recording;
        player->overrideIPodMusic = c.overrideMusic;
        // Registered before the manager starts, because the driver data is put together from these
        // settings during start-up.
        SetGlobalManager(kManagerPlayerSettings, player);
        AudioManager& manager = StartManager();
        AudioKit::DriverData data;
        ASSERT_EQ(AudioKit::kResultOK, manager.GetFMODSystem().getDriverData(&data));
        EXPECT_EQ(c.category, data.sessionCategory);
        EXPECT_EQ(0, data.forceSpeakerOutput);
        EXPECT_EQ(c.mix, data.mixWithOthers);
        // The manager goes before the player settings, in reverse order of their making, so it
        // never outlives settings it may read.
        DestroyObjectNow(m_Manager);
        m_Manager = nullptr;
        DestroyObjectNow(player);
    }
}

TEST_F(AudioManagerTest, FailedOutputReportsAndRunsOnTheNoSoundOutput)
{
    AudioKitTest::SetJournalEnabled(true);
    // Only the next init is made to fail, so the second attempt, on the no-sound output, goes
    // through. That makes two inits in the journal.
    AudioKitTest::ForceNextResult("System::init", AudioKit::kResultOutputInit);
    AudioManager& manager = StartManager();
    EXPECT_EQ(1, CountMessages("FMOD failed to initialize the output device, attempting to "
                               "initialize the null output."));
    ASSERT_TRUE(manager.IsRunning());
    // Starts as the device output, so the check cannot pass on an unwritten variable.
    AudioKit::OutputType output = AudioKit::kOutputDevice;
    manager.GetFMODSystem().getOutput(&output);
    EXPECT_EQ(AudioKit::kOutputNoSound, output);
    EXPECT_EQ(2, CountCalls("System::init"));
}

TEST_F(AudioManagerTest, FailedStartUpStepReportsItsMessageWithTheKitText)
{
    // A step after the creation of the system fails. The log line is the step's own message
    // followed by the kit's text for the result.
    AudioKitTest::ForceNextResult("System::setCallback", AudioKit::kResultInternal);
    AudioManager& manager = StartManager();
    EXPECT_EQ(1, CountMessages(std::string("FMOD failed to setup system callbacks ... ") +
                               AudioKit::ResultString(AudioKit::kResultInternal)));
    // The system handle stays valid after the failure, so a non-null system does not mean the
    // manager is running; callers have to ask IsRunning.
    EXPECT_TRUE(manager.GetFMODSystem());
    EXPECT_FALSE(manager.IsRunning());
}

// A start-up that failed after the system was made keeps the system but has
// no groups, master DSP or sound manager: every operation must notice.
TEST_F(AudioManagerTest, PartlyStartedManagerPlaysNothingAndCrashesNowhere)
{
    AudioKitTest::ForceNextResult("System::getMasterChannelGroup", AudioKit::kResultInternal);
    AudioManager& manager = StartManager();
    ASSERT_TRUE(manager.GetFMODSystem());
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(nullptr, manager.GetSoundManager());

    // Later settings only compare the configuration.
    AudioKitTest::SetJournalEnabled(true);
    // Volume normally goes to the groups, which do not exist here, so applying the settings has to
    // stop before touching them.
    manager.EditSettings().m_Volume = 0.5f;
    manager.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(0, CountCalls("System::init"));

    // None of these calls has a result to check; the test is that each returns although the
    // groups, the sound manager or the master DSP it would use are absent.
    manager.Update();
    manager.FixedUpdate();
    manager.SetPlayerPause(true);
    manager.ProcessScheduledSources();
    manager.UpdateRouting();
    manager.UpdateListenerAttributes({}, {}, {0, 1, 0}, {0, 0, 1});
    auto* clip = static_cast<AudioClip*>(Object::CreateByClassID(
        AudioClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // The clip names a real resource, so the empty channel and load state 0 come from the missing
    // sound manager.
    clip->m_Resource.m_Source = "Sounds/bell.oga";
    clip->LoadSound();
    EXPECT_FALSE(clip->CreateChannel(false, 0));
    EXPECT_EQ(0, clip->GetLoadState());
    // Even with preloading off and nothing to load into, loading and unloading on demand both
    // report success.
    clip->m_PreloadAudioData = false;
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_TRUE(clip->UnloadAudioData());
    DestroyObjectNow(clip);

    // A full re-initialisation starts it properly.
    manager.ReloadAudioSystem();
    EXPECT_TRUE(manager.IsRunning());
}

TEST_F(AudioManagerTest, SharedFlagsCarryRunningEveryUpdateAndThePlayerPause)
{
    AudioManager& manager = StartManager();
    AudioDSPSharedState& shared = GetAudioDSPSharedState();
    // Cleared first so that the 1 below can only come from the update.
    shared.m_Flags.store(0);
    manager.Update();
    EXPECT_EQ(1u, shared.m_Flags.load());
    manager.SetPlayerPause(true);
    EXPECT_TRUE(manager.IsPaused(1)) << "nothing ignores the player pause";
    manager.Update();
    // Bit 1 means running and bit 2 the player pause, so 1 + 2 = 3. The flags follow a pause at
    // the next update, not at the call.
    EXPECT_EQ(3u, shared.m_Flags.load());
    // Pausing twice is not counted: the single false below ends the pause.
    manager.SetPlayerPause(true);
    EXPECT_TRUE(manager.GetPlayerPause());
    manager.SetPlayerPause(false);
    manager.Update();
    EXPECT_EQ(1u, shared.m_Flags.load());

    // The argument says whether the source ignores the listener pause. It gets a source past this
    // pause, but not past the player pause above.
    manager.SetPause(true);
    EXPECT_TRUE(manager.IsPaused(0));
    EXPECT_FALSE(manager.IsPaused(1)) << "a source may ignore the listener pause";
    // The first application of the settings clears the pause.
    DestroyObjectNow(m_Manager);
    AudioManager& fresh = MakeManager();
    // Set before the settings are applied for the first time, so the load has a pause to clear.
    fresh.SetPause(true);
    fresh.OnAfterLoad(kAfterLoadDefault);
    EXPECT_FALSE(fresh.GetPause());
}

TEST_F(AudioManagerTest, ListsKeepOrderAndTheLastListenerIsCurrent)
{
    AudioManager& manager = StartManager();
    // Made-up addresses serve as identities only. The lists hand the pointers back and must not
    // look behind them.
    auto* first = reinterpret_cast<AudioListener*>(0x1000);
    auto* second = reinterpret_cast<AudioListener*>(0x2000);
    SoundListNode<AudioListener> firstNode(first);
    SoundListNode<AudioListener> secondNode(second);
    EXPECT_EQ(nullptr, manager.GetAudioListener());
    manager.AddAudioListener(firstNode);
    manager.AddAudioListener(secondNode);
    EXPECT_EQ(second, manager.GetAudioListener());
    manager.RemoveAudioListener(secondNode);
    EXPECT_EQ(first, manager.GetAudioListener());
    // The node is still in the list. Adding it again must not enter it twice, which the single
    // removal below confirms by leaving the list empty.
    manager.AddAudioListener(firstNode);
    EXPECT_EQ(first, manager.GetAudioListener());
    manager.RemoveAudioListener(firstNode);
    EXPECT_EQ(nullptr, manager.GetAudioListener());

    // The links have no source behind them, so moving them between lists must work on the links
    // alone.
    AudioSourceLinks a(nullptr);
    AudioSourceLinks b(nullptr);
    manager.AddAudioSource(a);
    // A time of 0 asks for no delay: the entry waits in the scheduled list until the next
    // processing and then becomes an ordinary active one.
    manager.ScheduleSource(b, 0.0);
    manager.AddAudioSource(a);
    EXPECT_EQ(&a, manager.GetActiveSources().Front());
    manager.ProcessScheduledSources();
    EXPECT_TRUE(manager.GetScheduledSources().IsEmpty());
    EXPECT_EQ(&b, manager.GetActiveSources().Back()) << "moved to the active list";
    EXPECT_FALSE(b.m_HasScheduledStart) << "no delay, no DSP-clock start";
    // The links are locals, so they leave the manager's lists while they still exist.
    manager.RemoveAudioSource(a);
    manager.RemoveAudioSource(b);
    EXPECT_TRUE(manager.GetActiveSources().IsEmpty());
}

TEST_F(AudioManagerTest, ScheduledDelayStartsTheMainVoiceOnTheDSPClock)
{
    ScopedCurrentFolder sounds(kFreedesktop);
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("bell.oga");
    const SoundChannel voice = clip.CreateChannel(true, 0);
    ASSERT_TRUE(voice);
    // Moves the clock away from 0. Otherwise a start counted from the present and one counted from
    // the beginning would give the same number.
    Mix(3);
    AudioSourceLinks links(nullptr);
    links.m_MainChannel = voice;
    // A negative time is a delay from now. Half a second at 48000 samples per second is 24000, so
    // the voice starts at 3072 + 24000 = 27072.
    manager.ScheduleSource(links, -0.5);
    const std::uint64_t clock = manager.GetDSPClock();
    EXPECT_EQ(3u * 1024u, clock);
    manager.ProcessScheduledSources();
    EXPECT_TRUE(links.m_HasScheduledStart);
    EXPECT_TRUE(links.m_ActiveNode.IsInList());
    // The kit splits the 64-bit clock value into two 32-bit words. The start values are both wrong
    // on purpose, so each word must be written.
    std::uint32_t high = 1;
    std::uint32_t low = 0;
    ASSERT_EQ(AudioKit::kResultOK, voice->getDelay(AudioKit::kDelayDSPClockStart, &high, &low));
    EXPECT_EQ(0u, high);
    EXPECT_EQ(clock + 24000, low);
    manager.RemoveAudioSource(links);
}

TEST_F(AudioManagerTest, DeviceListChangeWithoutDriversChangesNothing)
{
    AudioManager& manager = StartManager();
    int drivers = 0;
    manager.GetFMODSystem().getNumDrivers(&drivers);
    if (drivers != 0)
        GTEST_SKIP() << "this machine has an audio device";
    // The callback accepts the event even with no driver to switch to, and must not leave a change
    // pending that the next update would report to scripts.
    EXPECT_EQ(AudioKit::kResultOK,
              AudioKitTest::FireSystemCallback(manager.GetFMODSystem(),
                                               AudioKit::kSystemCallbackDeviceListChanged));
    EXPECT_FALSE(manager.IsConfigurationChangePending());
    manager.Update();
    EXPECT_TRUE(ConfigurationSubscriber::s_Calls.empty());
}

// SDL's disk device stands in for an output device.
class AudioDiskDeviceTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        // The process id keeps test runs going on at the same time from writing to the same file.
        m_Output = ::testing::TempDir() + "audio_disk_" + std::to_string(getpid()) + ".raw";
        // SDL picks its driver from the environment when its audio starts, so both variables must
        // be set before a test starts the manager.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_Output.c_str(), 1);
    }
    void TearDown() override
    {
        // The base part is taken down first, so the device's variables and its file outlast
        // whatever still uses them.
        AudioManagerTest::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::remove(m_Output.c_str());
    }
    std::string m_Output;
};

TEST_F(AudioDiskDeviceTest, DeviceChangeNotifiesScriptsWithTrueOnTheNextUpdate)
{
    AudioManager& manager = StartManager();
    int drivers = 0;
    manager.GetFMODSystem().getNumDrivers(&drivers);
    // Without a driver the device change would be ignored and the rest of the test would prove
    // nothing.
    ASSERT_GT(drivers, 0);
    EXPECT_EQ(AudioKit::kResultOK,
              AudioKitTest::FireSystemCallback(manager.GetFMODSystem(),
                                               AudioKit::kSystemCallbackDeviceListChanged));
    EXPECT_TRUE(ConfigurationSubscriber::s_Calls.empty()) << "acted on in the next update";
    manager.Update();
    ASSERT_EQ(1u, ConfigurationSubscriber::s_Calls.size());
    EXPECT_TRUE(ConfigurationSubscriber::s_Calls[0]);
    // The pending change is used up by one update; a second one must not repeat the notification.
    manager.Update();
    EXPECT_EQ(1u, ConfigurationSubscriber::s_Calls.size());

    // A device the kit cannot select asks for a full reset in the next update.
    AudioKitTest::ForceNextResult("System::setDriver", AudioKit::kResultOutputInit);
    AudioKitTest::FireSystemCallback(manager.GetFMODSystem(),
                                     AudioKit::kSystemCallbackDeviceListChanged);
    // The failure is logged within the callback itself, while the reset it calls for waits for the
    // update.
    EXPECT_EQ(1, CountMessages("Default audio device was changed, but the audio system failed to "
                               "initialize it ("));
    // Switched on after the start-up, so the single init counted below is the reset.
    AudioKitTest::SetJournalEnabled(true);
    manager.Update();
    EXPECT_EQ(1, CountCalls("System::init"));
    EXPECT_TRUE(manager.IsRunning());
    // The reset on its own would notify with false. Here it adds just one call, and that call
    // still says the device changed.
    ASSERT_EQ(2u, ConfigurationSubscriber::s_Calls.size());
    EXPECT_TRUE(ConfigurationSubscriber::s_Calls[1]) << "the device change is told once";
}

TEST_F(AudioManagerTest, ThirdNestedNotificationIsRefused)
{
    AudioManager& manager = StartManager();
    ConfigurationSubscriber::s_ReloadFromInside = true;
    // The first reload notifies, the handler reloads and notifies again, and the handler reloads
    // once more. That third notification is refused with the message, so two calls are recorded.
    manager.ReloadAudioSystem();
    // Switched off so that the later reload sends one plain notification instead of starting
    // another chain.
    ConfigurationSubscriber::s_ReloadFromInside = false;
    EXPECT_EQ(2u, ConfigurationSubscriber::s_Calls.size());
    EXPECT_EQ(1, CountMessages("It appears that OnAudioConfigurationChanged is being called "
                               "recursively and therefore the calls have been aborted after two "
                               "recursions."));
    EXPECT_TRUE(manager.IsRunning());
    // The depth came back down: the next notification is sent.
    manager.ReloadAudioSystem();
    EXPECT_EQ(3u, ConfigurationSubscriber::s_Calls.size());
}

TEST_F(AudioManagerTest, DebugLevelComesFromTheCommandLine)
{
    // The level belongs to the kit as a whole, not to one system. Setting 3 first shows that
    // start-up writes the level even when the option is absent.
    AudioKit::DebugSetLevel(3);
    StartManager();
    EXPECT_EQ(0u, AudioKit::DebugGetLevel()) << "absent option: level 0";
}

TEST_F(AudioManagerTest, DeletingTheManagerReleasesTheKitSystem)
{
    AudioManager& manager = StartManager();
    // A copy of the handle, kept past the manager's end. It does not keep the system alive; using
    // it afterwards gives an invalid-handle result, which shows that the system was released and
    // not merely forgotten.
    const AudioKit::System system = manager.GetFMODSystem();
    DestroyObjectNow(m_Manager);
    m_Manager = nullptr;
    EXPECT_EQ(nullptr, GetAudioManager());
    EXPECT_EQ(nullptr, GetSoundManager());
    int drivers = 0;
    EXPECT_EQ(AudioKit::kResultInvalidHandle, system.getNumDrivers(&drivers));
}
} // namespace
