// The mixer runtime built from hand-written constants and driven through its
// operations on the kit's manual output: the constant's checks, snapshots and
// transitions, group gains, mute and solo, the effects' instantiation and
// wiring, output routing and the suspend cycle.
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"
#include "Runtime/Audio/mixer/audiomixerruntime.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Core/Callbacks/NativePlugins.h"
#include "tests/Runtime/Audio/mixer/AudioMixerTestSupport.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace AudioMixerTestSupport;

namespace
{
// Copies the object bytes of value over the fixture at offset. memcpy is used because an offset
// need not suit T's alignment, and T alone sets the width, so callers cast to the size of the
// field they mean. The ASSERT leaves only Poke: an offset too close to the end fails the test but
// writes nothing.
template <class T> void Poke(std::vector<std::uint8_t>& bytes, std::size_t offset, T value)
{
    ASSERT_LE(offset + sizeof(T), bytes.size());
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Uses EXPECT because ASSERT needs a function returning void. A failing call is recorded and the
// caller compares against an empty handle.
AudioKit::ChannelGroup ParentOf(AudioKit::ChannelGroup group)
{
    AudioKit::ChannelGroup parent;
    EXPECT_EQ(AudioKit::kResultOK, group.getParentGroup(&parent));
    return parent;
}

float MixerVolumeOf(AudioKit::ChannelGroup group)
{
    // Starts below every valid gain, so a call that fails and leaves it alone cannot look like a
    // real volume.
    float volume = -1.0f;
    EXPECT_EQ(AudioKit::kResultOK, group.getMixerVolume(&volume));
    return volume;
}

// Global because the print hook is a plain function without a user pointer. It keeps its content
// between tests, so a test clears it before setting the hook.
std::vector<std::string> s_MixerConsoleLines;
bool CollectMixerConsole(int, const char* format, va_list arguments)
{
    char line[512];
    // Output longer than 511 characters is cut; the line is still terminated.
    std::vsnprintf(line, sizeof(line), format, arguments);
    s_MixerConsoleLines.push_back(line);
    return false;
}

bool IsHeadActive(AudioKit::ChannelGroup group)
{
    AudioKit::DSP head;
    EXPECT_EQ(AudioKit::kResultOK, group.getDSPHead(&head));
    bool active = false;
    EXPECT_EQ(AudioKit::kResultOK, head.getActive(&active));
    return active;
}

// [SECTION] The constant

TEST(AudioMixerConstantTest, DecibelsToGain)
{
    // The gain is 10 to the power of decibels / 20: -6 gives 10^-0.3 = 0.501 and 6 gives 1.995.
    // From -80 dB down it is zero.
    const struct
    {
        float decibels;
        float gain;
    } cases[] = {{-200.0f, 0.0f}, {-80.0f, 0.0f}, {-6.0f, 0.501f}, {0.0f, 1.0f}, {6.0f, 1.995f}, {-20.0f, 0.1f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.gain, MixerDecibelsToGain(c.decibels), 1e-3) << c.decibels << " dB";
    // -79.9 dB is a gain of about 0.0001, which the table's tolerance of 0.001 cannot tell from
    // zero. The strict comparison shows that the cut to silence does not begin above -80 dB.
    EXPECT_GT(MixerDecibelsToGain(-79.9f), 0.0f);
}

TEST(AudioMixerConstantTest, InterpolationTypes)
{
    // From 0 to 100 at progress 0.25 and 1.
    const struct
    {
        // With t = 0.25, type 0 is linear, type 1 is 3t² - 2t³ = 0.15625, type 2 is t² = 0.0625
        // and type 3 is the square root, 0.5. Type 4 is already at the target, type 5 still at the
        // start, and type 6 and the unknown 99 stay at the start even at progress 1.
        std::uint32_t type;
        float quarter;
        float whole;
    } cases[] = {{0, 25.0f, 100.0f}, {1, 15.625f, 100.0f}, {2, 6.25f, 100.0f}, {3, 50.0f, 100.0f},
                 {4, 100.0f, 100.0f}, {5, 0.0f, 100.0f},   {6, 0.0f, 0.0f},     {99, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(c.quarter, InterpolateMixerValue(c.type, 0.0f, 100.0f, 0.25f), 1e-4) << "type " << c.type;
        EXPECT_NEAR(c.whole, InterpolateMixerValue(c.type, 0.0f, 100.0f, 1.0f), 1e-4) << "type " << c.type;
    }
    // Type 4 jumps as soon as progress leaves zero; at exactly zero it still gives the start
    // value.
    EXPECT_EQ(0.0f, InterpolateMixerValue(4, 0.0f, 100.0f, 0.0f));
}

TEST(AudioMixerConstantTest, FixturesResolveAndCacheAddresses)
{
    for (const char* fixture : {"MixerTree.hex", "MixerSnapshots.hex", "MixerEffects.hex"})
    {
        std::vector<std::uint8_t> bytes = ReadMixerFixture(fixture);
        // Resolving writes absolute addresses into the block itself. The vector must not grow or
        // be copied afterwards, since the cached addresses would go on pointing into the old
        // storage.
        ASSERT_TRUE(ResolveAudioMixerConstant(bytes.data(), bytes.size())) << fixture;
        const auto& constant = *reinterpret_cast<const AudioMixerConstant*>(bytes.data());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data() + 144), constant.groups.cachedAddress) << fixture;
        EXPECT_STREQ("Master", ResolvedAt<char>(constant.groupNames)) << fixture;
    }
}

TEST(AudioMixerConstantTest, BadConstantsAreRefusedWhole)
{
    LogTypeCapture log;
    const struct
    {
        const char* what;
        // Offsets are counted from the field that holds them. The groups offset sits at byte 8, so
        // 136 leads to the groups at 144, 137 to the odd address 145, and -9 to one byte before
        // the block. Group records take 16 bytes each, with the parent at +0, the volume index at
        // +4 and the pitch index at +8.
        std::size_t offset;
        std::int64_t value;
        // Counts and indices are 4 bytes wide and offsets 8. Writing 8 bytes over a parent index
        // at 144 would also change the volume index at 148, and the refusal could then come from
        // the wrong field.
        int width;
    } cases[] = {
        {"group count past the block", 0, 200, 4},
        {"no groups", 0, 0, 4},
        {"no snapshots", 68, 0, 4},
        {"groups offset past the end", 8, 100000, 8},
        {"groups offset before the start", 8, -9, 8},
        {"misaligned groups", 8, 137, 8},
        {"snapshot value count beyond the block", 272, 1000, 4},
        {"parent out of range", 144 + 16 * 3, 9, 4},
        {"parent of the master", 144, 1, 4},
        {"two groups parenting each other", 144 + 16 * 2, 3, 4},
        {"volume value out of range", 144 + 16 + 4, 5, 4},
        {"pitch value out of range", 144 + 8, 77, 4},
        {"group names past the end", 88, 1000, 8},
    };
    for (const auto& c : cases)
    {
        // Each case reads the fixture anew, so exactly one field is wrong when the block is
        // checked.
        std::vector<std::uint8_t> bytes = ReadMixerFixture("MixerTree.hex");
        if (c.width == 4)
            Poke(bytes, c.offset, static_cast<std::int32_t>(c.value));
        else
            Poke(bytes, c.offset, c.value);
        EXPECT_FALSE(ResolveAudioMixerConstant(bytes.data(), bytes.size())) << c.what;
    }
    // Names not ended inside the block.
    std::vector<std::uint8_t> bytes = ReadMixerFixture("MixerTree.hex");
    bytes.back() = 'x';
    EXPECT_FALSE(ResolveAudioMixerConstant(bytes.data(), bytes.size()));
    EXPECT_FALSE(ResolveAudioMixerConstant(bytes.data(), 100)) << "shorter than a header";
    EXPECT_FALSE(ResolveAudioMixerConstant(nullptr, 0));
}

TEST(AudioMixerConstantTest, EffectIndicesAreChecked)
{
    LogTypeCapture log;
    const struct
    {
        // Effect records start at 240 and take 48 bytes each: 288 is effect 1, 384 effect 3, 432
        // effect 4 and 480 effect 5. Inside a record the type is at +0, the group at +4, the send
        // target at +8, the level value at +12 and the linked effect at +16.
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    } cases[] = {
        {"group out of range", 240 + 4, 3},
        {"send target out of range", 288 + 8, 7},
        {"level value out of range", 288 + 12, 13},
        {"linked effect out of range", 480 + 16, 70},
        {"parameter value out of range", 692 + 8, 13},
        {"parameters past the end", 384 + 28 - 4, 400},
        {"a plug-in name that does not exist", 432, 1003},
        {"more side-chain buffers than effects", 64, 8},
    };
    for (const auto& c : cases)
    {
        std::vector<std::uint8_t> bytes = ReadMixerFixture("MixerEffects.hex");
        Poke(bytes, c.offset, c.value);
        EXPECT_FALSE(ResolveAudioMixerConstant(bytes.data(), bytes.size())) << c.what;
    }
}

// [SECTION] Runtime

using AudioMixerRuntimeTest = AudioMixerTest;

TEST_F(AudioMixerRuntimeTest, ConstantWithOffsetPastItsEndMakesNoRuntime)
{
    AudioMixer& mixer = MakeMixer("MixerOffsetPastEnd.hex", "Broken");
    // The first GetRuntime call is what tries to build the runtime, so the refusal is logged here
    // and not in MakeMixer.
    EXPECT_EQ(nullptr, mixer.GetRuntime());
    EXPECT_EQ(1, CountMessages("Mixer is not initialized"));
    mixer.Update(0.1f);
    EXPECT_FALSE(mixer.GetGroupChannelGroup(GroupGUID(1)));
    mixer.Activate();
    m_Manager->Update();
    // Calls on a mixer without a runtime keep reporting it, so this count grows with use. The
    // reason for the refusal is logged at the first attempt only, as the next check shows.
    EXPECT_GE(CountMessages("Mixer is not initialized"), 4);
    EXPECT_EQ(1, CountMessages("group names")) << "the refusal says what is wrong, once";
}

TEST_F(AudioMixerRuntimeTest, InitialSnapshotIsClamped)
{
    const struct
    {
        int initial;
        int selected;
    } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 1}, {99, 1}};
    for (const auto& c : cases)
    {
        AudioMixer& mixer = MakeMixer("MixerSnapshots.hex", "Snapshots", false, c.initial);
        AudioMixerMemory* memory = mixer.GetRuntime();
        ASSERT_NE(nullptr, memory);
        EXPECT_EQ(c.selected, memory->targetSnapshot) << c.initial;
        // Value 2 is 0 in the first snapshot and 100 in the second, so this shows that the values
        // were taken from the clamped snapshot and not just that the index was corrected.
        EXPECT_EQ(c.selected == 0 ? 0.0f : 100.0f, memory->currentValues[2]) << c.initial;
    }
}

TEST_F(AudioMixerRuntimeTest, FirstUpdateAppliesEveryValueThroughDecibels)
{
    AudioMixer& mixer = MakeMixer("MixerTree.hex");
    // No Update call is needed: by the time GetRuntime returns, the new memory has been through
    // its first update. The checks on the changed flags must therefore come before the second
    // update below, which clears them.
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    // Groups 2 and 3 are both silenced by the fixture's solo, yet group 3 keeps gain 1. Silencing
    // does not go through the group gains, so they can be checked here on their own.
    const float gains[] = {1.0f, 0.501f, 0.0f, 1.0f};
    for (int g = 0; g < 4; ++g)
    {
        EXPECT_NEAR(gains[g], MixerVolumeOf(memory->groupChannelGroups[g]), 1e-3) << g;
        EXPECT_NEAR(gains[g], memory->groupFaderRecords[g].targetGain.load(), 1e-3) << g;
        EXPECT_TRUE(memory->groupFaders[g]) << "a VUFader closes every group";
        float pitch = 0.0f;
        ASSERT_EQ(AudioKit::kResultOK, memory->groupChannelGroups[g].getPitch(&pitch));
        EXPECT_EQ(1.0f, pitch);
    }
    for (std::uint64_t v = 0; v < memory->valueCount; ++v)
    {
        EXPECT_EQ(1, memory->changed[v]) << "previous values start at minus infinity";
        EXPECT_EQ(memory->currentValues[v], memory->previousValues[v]);
    }
    char name[32] = {};
    ASSERT_EQ(AudioKit::kResultOK, memory->groupChannelGroups[3].getName(name, sizeof(name)));
    EXPECT_STREQ("Steps", name);
    EXPECT_EQ(memory->groupChannelGroups[2], ParentOf(memory->groupChannelGroups[3]));

    // A second update with nothing moving changes nothing.
    mixer.Update(0.5f);
    for (std::uint64_t v = 0; v < memory->valueCount; ++v)
        EXPECT_EQ(0, memory->changed[v]);
}

TEST_F(AudioMixerRuntimeTest, TransitionMovesEveryInterpolationType)
{
    AudioMixer& mixer = MakeMixer("MixerSnapshots.hex");
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    // Writing these three fields starts a transition by hand. Progress grows by the elapsed time
    // over transitionTime, here 1 / 4 = 0.25. Values 2 to 8 use the interpolation types 0 to 6 in
    // order and go from 0 toward 100.
    memory->targetSnapshot = 1;
    memory->transitionTime = 4.0f;
    memory->transitionProgress = 0.0f;
    mixer.Update(1.0f);
    EXPECT_FLOAT_EQ(0.25f, memory->transitionProgress);
    const float quarter[] = {25.0f, 15.625f, 6.25f, 50.0f, 100.0f, 0.0f, 0.0f};
    for (int v = 0; v < 7; ++v)
        EXPECT_NEAR(quarter[v], memory->currentValues[2 + v], 1e-4) << "value " << 2 + v;
    EXPECT_EQ(1.0f, memory->currentValues[1]) << "equal values give the target";

    // 0.25 + 10 / 4 would be 2.75; progress stops at 1, so the values land on the target and do
    // not overshoot.
    mixer.Update(10.0f);
    EXPECT_EQ(1.0f, memory->transitionProgress) << "clamped";
    const float whole[] = {100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 0.0f};
    for (int v = 0; v < 7; ++v)
        EXPECT_NEAR(whole[v], memory->currentValues[2 + v], 1e-4) << "value " << 2 + v;

    // An exposed value replaces its value; blend mode moves toward its targets.
    memory->exposedValues[0] = 42.0f;
    mixer.Update(0.0f);
    EXPECT_EQ(42.0f, memory->currentValues[2]);
    memory->exposedValues[0] = -std::numeric_limits<float>::infinity();
    memory->blendMode = true;
    memory->transitionProgress = 0.5f;
    memory->transitionTime = 100.0f;
    for (std::uint64_t v = 0; v < memory->valueCount; ++v)
        memory->blendTargetValues[v] = 10.0f;
    // With no time elapsed, progress stays at 0.5. Value 4 is the one that was squared in the
    // transition, which would give 2.5 here; the expected 5 shows that blend mode is linear
    // whatever the type. It also starts from the source value 0, not from the 100 reached before.
    mixer.Update(0.0f);
    EXPECT_EQ(5.0f, memory->currentValues[4]);
    EXPECT_EQ(5.5f, memory->currentValues[1]) << "from the source value 1 halfway to 10";
}

TEST_F(AudioMixerRuntimeTest, SoloSilencesSiblingsAndTheirSubtrees)
{
    AudioMixer& mixer = MakeMixer("MixerTree.hex");
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    // Under solo the soloed group and what is below it sound, through the
    // master; the other groups are silenced.
    const std::uint8_t silenced[] = {0, 0, 1, 1};
    // The fixture soloes Music, group 1. Sfx, group 2, is its sibling, and Steps, group 3, is
    // silenced along with its parent Sfx.
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(silenced[g], memory->groupSilenced[g]) << g;
    EXPECT_EQ(memory->groupChannelGroups[0], mixer.GetGroupChannelGroup(GroupGUID(1)));
    EXPECT_EQ(memory->groupChannelGroups[1], mixer.GetGroupChannelGroup(GroupGUID(2)));
    // A silenced group is answered with the shared MuteGroup in place of its own channel group, so
    // whatever a caller attaches there is not heard. GUIDs count from 1 and groups from 0: GUID 3
    // is group 2, and GUID 5 matches none and gives an empty handle.
    EXPECT_EQ(memory->muteGroup, mixer.GetGroupChannelGroup(GroupGUID(3)));
    EXPECT_EQ(memory->muteGroup, mixer.GetGroupChannelGroup(GroupGUID(4)));
    EXPECT_FALSE(mixer.GetGroupChannelGroup(GroupGUID(5)));
    bool muted = false;
    ASSERT_EQ(AudioKit::kResultOK, memory->muteGroup.getMute(&muted));
    EXPECT_TRUE(muted);

    // Without solo, mute silences a group and what is under it.
    std::vector<std::uint8_t> bytes = ReadMixerFixture("MixerTree.hex");
    // In a group record the mute flag is byte 12 and the solo flag byte 13. The solo has to go
    // first, or it would silence groups 2 and 3 by itself and hide what the mute does. Only group
    // 2 is muted; group 3 inherits it.
    bytes[144 + 16 + 13] = 0;      // Music: no solo
    bytes[144 + 32 + 12] = 1;      // Sfx: mute
    AudioMixerMemory* muting = MakeMixer(bytes, "Muting").GetRuntime();
    ASSERT_NE(nullptr, muting);
    const std::uint8_t mutedGroups[] = {0, 0, 1, 1};
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(mutedGroups[g], muting->groupSilenced[g]) << g;

    const AudioMixerConstant* constant = mixer.GetConstant();
    // The tree has groups 0 to 3, so 4 is the first index past the end. Both bad indices are
    // reported and refused.
    EXPECT_FALSE(SetGroupMuted(*constant, *memory, 4, true));
    EXPECT_FALSE(SetGroupMuted(*constant, *memory, -1, true));
    EXPECT_EQ(2, CountMessages("does not exist"));
}

TEST_F(AudioMixerRuntimeTest, EffectsAreInstantiatedByType)
{
    AudioMixer& mixer = MakeMixer("MixerEffects.hex", "Effects");
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    const AudioMixerEffectMemory* effects = memory->effects;
    EXPECT_TRUE(effects[0].dsp) << "Receive";
    EXPECT_TRUE(effects[1].dsp) << "Send into the Receive";
    EXPECT_FALSE(effects[2].dsp) << "Send without a target";
    EXPECT_TRUE(effects[3].dsp) << "Duck Volume";
    EXPECT_FALSE(effects[4].dsp) << "unknown plug-in";
    EXPECT_TRUE(effects[5].dsp) << "kit type 1";
    EXPECT_FALSE(effects[6].dsp) << "kit type 2";

    EXPECT_NE(nullptr, effects[0].m_SidechainBuffer);
    EXPECT_EQ(effects[0].m_SidechainBuffer, effects[1].m_SidechainBuffer) << "the Send shares its target's buffer";
    // The side-chain buffers lie one after another in a single run, each one block long for every
    // output channel. Effects that own a buffer take them in effect order: the Receive the first,
    // the Duck the second. With blocks of 1024 samples and 2 channels the step would be 2048
    // floats.
    EXPECT_EQ(effects[0].m_SidechainBuffer + BlockLength() * static_cast<unsigned>(memory->outputChannels),
              effects[3].m_SidechainBuffer);
    EXPECT_EQ(nullptr, effects[2].m_SidechainBuffer);

    EXPECT_EQ(1, CountMessages("Audio effect Missing Reverb could not be found. Check that the project "
                               "contains the correct native audio plugin libraries"));
    EXPECT_EQ(1, CountMessages("Could not initialise internal audio effect"));
    EXPECT_EQ(1, CountMessages("Instantiation of DSP effect of type 2 failed"));
    // This shorter text also matches the message for type 2 counted above, so a total of one means
    // that no other effect logged an instantiation failure.
    EXPECT_EQ(1, CountMessages("Instantiation of DSP effect")) << "nothing for the Send or the missing plug-in";

    // The level of kit type 1: wet at -6 dB, dry the rest.
    ASSERT_TRUE(effects[5].wetConnection);
    ASSERT_TRUE(effects[5].dryConnection);
    float wet = 0.0f;
    float dry = 0.0f;
    ASSERT_EQ(AudioKit::kResultOK, effects[5].wetConnection.getMix(&wet));
    ASSERT_EQ(AudioKit::kResultOK, effects[5].dryConnection.getMix(&dry));
    EXPECT_NEAR(0.501f, wet, 1e-3);
    EXPECT_NEAR(0.499f, dry, 1e-3);
    EXPECT_FALSE(effects[3].wetConnection) << "no level value";

    // The Duck's parameters arrive through the adapter; its state holds them.
    float threshold = 0.0f;
    ASSERT_EQ(AudioKit::kResultOK, effects[3].dsp.getParameter(0, &threshold, nullptr, 0));
    EXPECT_EQ(-30.0f, threshold);
    void* userData = nullptr;
    ASSERT_EQ(AudioKit::kResultOK, effects[3].dsp.getUserData(&userData));
    // The unit's user data is the AudioEffectState, and its effectData is the plug-in's own state.
    // Neither pointer carries a type, so this cast is valid only because effect 3 is the Duck
    // Volume.
    const auto* duck = static_cast<DuckVolumeState*>(static_cast<AudioEffectState*>(userData)->effectData);
    EXPECT_EQ(4.0f, duck->parameters[DuckVolumeState::kRatio].load());
    EXPECT_FLOAT_EQ(0.3f, duck->parameters[DuckVolumeState::kReleaseTime].load());

    // No effect is left bypassed: built-ins never, type 1 at a non-zero level.
    for (int e : {0, 1, 3, 5})
    {
        bool bypass = true;
        ASSERT_EQ(AudioKit::kResultOK, effects[e].dsp.getBypass(&bypass));
        EXPECT_FALSE(bypass) << e;
    }
}

AudioEffectDefinition* ReverbPluginDefinitions()
{
    // Static because callers get a pointer to it, which has to stay valid after this function
    // returns. The name is the one effect 4 of the fixture asks for, so registering it turns that
    // failing effect into a working one.
    static AudioEffectDefinition s_Definition = []
    {
        AudioEffectDefinition definition{};
        definition.structSize = sizeof(AudioEffectDefinition);
        definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
        definition.flags = AudioEffectDefinition::kFlagIsSideChainTarget;
        std::strcpy(definition.name, "Missing Reverb");
        return definition;
    }();
    return &s_Definition;
}

TEST_F(AudioMixerRuntimeTest, PluginEffectsByNameWithSideChainAndMute)
{
    NativePluginEntry plugin;
    plugin.name = "Reverbs";
    plugin.getEffectDefinitions = [](AudioEffectDefinition*** out)
    {
        static AudioEffectDefinition* s_List[] = {ReverbPluginDefinitions()};
        *out = s_List;
        return 1;
    };
    RegisterNativePlugin(plugin);
    // A failing ASSERT returns from the test at once, so the clean-up sits in a destructor. A
    // plug-in left registered would make the unknown effect resolve in the tests that expect it to
    // be missing.
    struct Unregister
    {
        ~Unregister() { ClearNativePlugins(); }
    } unregister;
    std::vector<std::uint8_t> bytes = ReadMixerFixture("MixerEffects.hex");
    // The Receive and the Duck use up the fixture's two buffers; the plug-in is a side-chain
    // target too and needs its own.
    Poke(bytes, 64, std::uint32_t{3}); // a third side-chain buffer
    bytes[144 + 32 + 12] = 1;          // Voice is muted
    AudioMixer& mixer = MakeMixer(bytes, "Plugins");
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    const AudioMixerEffectMemory& reverb = memory->effects[4];
    ASSERT_TRUE(reverb.dsp);
    EXPECT_EQ(memory->effects[3].m_SidechainBuffer + BlockLength() * static_cast<unsigned>(memory->outputChannels),
              reverb.m_SidechainBuffer);
    void* userData = nullptr;
    ASSERT_EQ(AudioKit::kResultOK, reverb.dsp.getUserData(&userData));
    auto* state = static_cast<AudioEffectState*>(userData);
    EXPECT_EQ(reverb.m_SidechainBuffer, state->sideChainBuffer);
    EXPECT_EQ(4u, state->flags & 4u) << "a silenced group marks its plug-ins";
    // Unmuting changes the flag in the plug-in's state immediately; no mixer update comes between
    // this call and the next check.
    EXPECT_TRUE(SetGroupMuted(*mixer.GetConstant(), *memory, 2, false));
    EXPECT_EQ(0u, state->flags & 4u);
    EXPECT_EQ(0, CountMessages("could not be found"));

    // Type 0 names no entry of the effect names: refused like a missing one.
    std::vector<std::uint8_t> typeZero = ReadMixerFixture("MixerEffects.hex");
    Poke(typeZero, 432, std::int32_t{0});
    AudioMixerMemory* refused = MakeMixer(typeZero, "TypeZero").GetRuntime();
    ASSERT_NE(nullptr, refused);
    EXPECT_FALSE(refused->effects[4].dsp);
    EXPECT_EQ(1, CountMessages("Audio effect  could not be found."));
    // The effect is refused before the kit is asked to create a unit, which would have logged its
    // type number.
    EXPECT_EQ(0, CountMessages("type 0 failed"));
}

TEST_F(AudioMixerRuntimeTest, BypassFollowsLevelGroupAndEffectFlags)
{
    std::vector<std::uint8_t> bytes = ReadMixerFixture("MixerEffects.hex");
    bytes[144 + 32 + 14] = 1; // Voice bypasses its effects
    bytes[240 + 20] = 1;      // the Receive asks for bypass: never for a built-in
    AudioMixer& mixer = MakeMixer(bytes, "Bypass");
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    bool bypass = false;
    ASSERT_EQ(AudioKit::kResultOK, memory->effects[5].dsp.getBypass(&bypass));
    EXPECT_TRUE(bypass) << "kit unit in a group that bypasses its effects";
    ASSERT_EQ(AudioKit::kResultOK, memory->effects[0].dsp.getBypass(&bypass));
    EXPECT_FALSE(bypass);

    // A Send at -80 dB is bypassed.
    memory->blendMode = true;
    // Copying the current values into the targets first keeps everything else still, so only value
    // 4, the Send's level, moves.
    for (std::uint64_t v = 0; v < memory->valueCount; ++v)
        memory->blendTargetValues[v] = memory->currentValues[v];
    memory->blendTargetValues[4] = -80.0f;
    mixer.Update(0.0f);
    // Compared exactly: -80 dB has to become a true zero and not the 0.0001 that the formula alone
    // would give.
    EXPECT_EQ(0.0f, memory->effects[1].levels.level.load());
    ASSERT_EQ(AudioKit::kResultOK, memory->effects[1].dsp.getBypass(&bypass));
    EXPECT_TRUE(bypass);
}

TEST_F(AudioMixerRuntimeTest, SendAndReceiveCarrySignalBetweenGroups)
{
    AudioMixer& mixer = MakeMixer("MixerEffects.hex", "Routing");
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    // Both runs start a new channel of the same sound on the same group, so the two recordings
    // line up and can be compared sample by sample.
    AudioKit::Channel channel = PlayOn(memory->groupChannelGroups[1]);
    std::vector<float> withSend = Mix(6);

    // The same signal again with the Send at -80 dB (bypassed, nothing sent).
    channel.stop();
    memory->blendMode = true;
    for (std::uint64_t v = 0; v < memory->valueCount; ++v)
        memory->blendTargetValues[v] = memory->currentValues[v];
    memory->blendTargetValues[4] = -80.0f;
    mixer.Update(0.0f);
    // These two blocks are thrown away, so that the second recording starts after the stop and the
    // new Send level have taken effect.
    Mix(2);
    PlayOn(memory->groupChannelGroups[1]);
    std::vector<float> without = Mix(6);

    // After the Send's first block (its ramp, the buffer's first clear) the
    // Receive adds the Music group's signal once more: twice the level.
    const std::size_t from = withSend.size() / 3;
    double sumWith = 0.0;
    double sumWithout = 0.0;
    for (std::size_t i = from; i < withSend.size(); ++i)
    {
        sumWith += std::fabs(withSend[i]);
        sumWithout += std::fabs(without[i]);
        EXPECT_NEAR(2.0f * without[i], withSend[i], 1e-4) << i;
    }
    // Two silent recordings would pass the sample comparison, since 0 is twice 0. This sum rules
    // that out.
    EXPECT_GT(sumWithout, 1.0) << "the signal reaches the output";
    EXPECT_NEAR(2.0, sumWith / sumWithout, 1e-3);
}

TEST_F(AudioMixerRuntimeTest, KitFailuresGoToTheConsoleAndTheMixerIsStillBuilt)
{
    s_MixerConsoleLines.clear();
    SetConsolePrintHook(&CollectMixerConsole);
    // The forced result is used up by one call, so a single setPitch fails while the mixer is
    // built and exactly one console line is expected.
    AudioKitTest::ForceNextResult("ChannelGroup::setPitch", AudioKit::kResultInternal);
    AudioMixer& mixer = MakeMixer("MixerTree.hex");
    AudioMixerMemory* memory = mixer.GetRuntime();
    // The hook is removed before the first ASSERT, because a failing ASSERT would return and leave
    // it set for later tests.
    SetConsolePrintHook(nullptr);
    ASSERT_NE(nullptr, memory);
    ASSERT_EQ(1u, s_MixerConsoleLines.size());
    const std::string& line = s_MixerConsoleLines[0];
    EXPECT_EQ(0u, line.find("FMOD error in Runtime/Audio/mixer/audiomixerruntime line ")) << line;
    EXPECT_NE(std::string::npos,
              line.find(std::string("code=") + FMODErrorString(AudioKit::kResultInternal) + " (33)\n"))
        << line;
    EXPECT_TRUE(memory->groupFaders[3]) << "building went on";
    EXPECT_EQ(0, CountMessages("Mixer is not initialized"));
}

// [SECTION] Routing and suspend

TEST_F(AudioMixerRuntimeTest, OutputRoutesIntoAnotherMixerOrFxUseVolume)
{
    AudioMixer& parent = MakeMixer("MixerTree.hex", "Parent");
    AudioMixer& child = MakeMixer("MixerSnapshots.hex", "Child");
    child.SetOutput(&parent, GroupGUID(2));
    // SetOutput only records the wish; the checks on the parent groups follow a routing pass, here
    // or through ReconnectAudioRouting.
    m_Manager->UpdateRouting();
    EXPECT_EQ(parent.GetRuntime()->groupChannelGroups[1], ParentOf(child.GetRuntime()->groupChannelGroups[0]));
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), ParentOf(parent.GetRuntime()->groupChannelGroups[0]));

    // A silenced output group routes into the parent's MuteGroup.
    child.SetOutput(&parent, GroupGUID(3));
    ReconnectAudioRouting();
    EXPECT_EQ(parent.GetRuntime()->muteGroup, ParentOf(child.GetRuntime()->groupChannelGroups[0]));

    // No group has GUID 42, so the child falls back to the manager's group and says so once.
    child.SetOutput(&parent, GroupGUID(42));
    ReconnectAudioRouting();
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), ParentOf(child.GetRuntime()->groupChannelGroups[0]));
    EXPECT_EQ(1, CountMessages("Invalid AudioMixerGroup output for mixer: Child, routing directly to device output."));
}

TEST_F(AudioMixerRuntimeTest, SilentMixerSuspendsAndWakesUpItsOutputChain)
{
    AudioMixer& parent = MakeMixer("MixerSnapshots.hex", "Parent", true);
    AudioMixer& mixer = MakeMixer("MixerTree.hex", "Suspending", true);
    mixer.SetOutput(&parent, GroupGUID(1));
    // Must be set before GetRuntime, whose first update already decides whether the mixer
    // suspends.
    mixer.SetSuspendThreshold(-80.0f);
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    const AudioKit::ChannelGroup master = memory->groupChannelGroups[0];
    EXPECT_FALSE(IsHeadActive(master)) << "nothing plays: the first update suspends";
    // The countdown holds the samples of silence still to wait. 0 means the wait is over and the
    // next update suspends; -1 means it is stopped, and an update then leaves the mixer as it is.
    EXPECT_EQ(-1, memory->groupFaderRecords[0].countdown.load());
    EXPECT_FALSE(IsHeadActive(parent.GetRuntime()->groupChannelGroups[0]));

    mixer.Activate();
    EXPECT_TRUE(IsHeadActive(master));
    EXPECT_TRUE(IsHeadActive(parent.GetRuntime()->groupChannelGroups[0])) << "up the output chain";
    m_Manager->Update();
    EXPECT_TRUE(IsHeadActive(master)) << "a stopped countdown keeps it awake";

    // A playing channel re-arms the countdown to a second of samples.
    AudioKit::Channel channel = PlayOn(memory->groupChannelGroups[1]);
    m_Manager->Update();
    EXPECT_EQ(OutputRate(), memory->groupFaderRecords[0].countdown.load());
    channel.stop();
    // Rounded up to whole blocks. At 48000 Hz with 1024 samples a block this is 47: after 46
    // blocks 896 samples are left, and the 47th brings the countdown to 0, where it stops without
    // going negative.
    const int blocks = static_cast<int>((OutputRate() + BlockLength() - 1) / BlockLength());
    Mix(blocks - 1);
    m_Manager->Update();
    EXPECT_TRUE(IsHeadActive(master)) << "less than a second of silence";
    EXPECT_GT(memory->groupFaderRecords[0].countdown.load(), 0);
    Mix(1);
    EXPECT_EQ(0, memory->groupFaderRecords[0].countdown.load());
    m_Manager->Update();
    EXPECT_FALSE(IsHeadActive(master));
    EXPECT_EQ(-1, memory->groupFaderRecords[0].countdown.load());
}

TEST_F(AudioMixerRuntimeTest, LongPlayingLeavesNoCreepThatHoldsALowThresholdOff)
{
    AudioMixer& mixer = MakeMixer("MixerTree.hex", "LongPlay", true);
    mixer.SetSuspendThreshold(-100.0f);
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    mixer.Activate();
    AudioKit::Channel channel = PlayOn(memory->groupChannelGroups[1]);
    m_Manager->Update();

    // Ten minutes of blocks through the master's group fader: its level has
    // no smoothing and only sums the 1e-16 of each frame.
    FaderRecord& master = memory->groupFaderRecords[0];
    // A hand-made state around the mixer's own fader record, so that FaderProcess changes the very
    // level that the suspend check reads. It replaces ten minutes of mixing through the manual
    // output.
    AudioEffectState state{};
    state.structSize = sizeof(AudioEffectState);
    state.effectData = &master;
    std::vector<float> in(8192, 0.0f), out(in.size());
    for (long frames = 0; frames < 10L * 60 * OutputRate(); frames += static_cast<long>(in.size()))
        FaderProcess(&state, in.data(), out.data(), static_cast<unsigned>(in.size()), 1, 1);
    // At 1e-16 a frame, 1e-9 is reached after about ten million frames; ten minutes at 48000 Hz
    // are 28.8 million. Without this check the test could pass with no creep at all.
    ASSERT_GT(master.level.load(), 1e-9f) << "the creep passed -100 dB";

    // Must run while the channel still plays: it re-arms the countdown to a full second, whatever
    // the silent blocks above did to it.
    m_Manager->Update();
    channel.stop();
    Mix(static_cast<int>((OutputRate() + BlockLength() - 1) / BlockLength()));
    ASSERT_EQ(0, master.countdown.load());
    m_Manager->Update();
    EXPECT_FALSE(IsHeadActive(memory->groupChannelGroups[0])) << "a second of silence suspends it";
}

TEST_F(AudioMixerRuntimeTest, WithoutSuspendTheMixerStaysActive)
{
    AudioMixer& mixer = MakeMixer("MixerTree.hex", "Awake", false);
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    // At 48000 Hz and 1024 samples a block this is 1.28 seconds of silence, long enough to suspend
    // a mixer that allows it.
    Mix(60);
    mixer.Update(1.0f);
    EXPECT_TRUE(IsHeadActive(memory->groupChannelGroups[0]));
    EXPECT_EQ(0u, memory->groupFaderRecords[0].flags.load() & FaderRecord::kFlagSilenceDetection);
}

TEST_F(AudioMixerRuntimeTest, UnloadReleasesGroupsAndAudioOffDoesNothing)
{
    AudioMixer& mixer = MakeMixer("MixerEffects.hex", "Unloaded");
    AudioMixerMemory* memory = mixer.GetRuntime();
    ASSERT_NE(nullptr, memory);
    // The handles are copied out because Unload destroys the memory that holds them. The copies
    // outlive the objects and answer with kResultInvalidHandle.
    const AudioKit::ChannelGroup group = memory->groupChannelGroups[1];
    const AudioKit::DSP duck = memory->effects[3].dsp;
    mixer.Unload();
    float volume = 0.0f;
    EXPECT_EQ(AudioKit::kResultInvalidHandle, group.getVolume(&volume));
    bool active = false;
    EXPECT_EQ(AudioKit::kResultInvalidHandle, duck.getActive(&active));
    DestroyAudioMixerMemory(nullptr, *mixer.GetConstant(), system, GetDefaultAudioMixerAllocator());

    m_Manager->EditSettings().m_DisableAudio = true;
    EXPECT_EQ(nullptr, mixer.GetRuntime());
    mixer.Update(0.1f);
    mixer.Activate();
    EXPECT_FALSE(mixer.GetGroupChannelGroup(GroupGUID(1)));
    // With audio disabled the missing runtime is expected, so the calls stay quiet, unlike those
    // on a mixer whose constant was refused.
    EXPECT_EQ(0, CountMessages("Mixer is not initialized"));
    m_Manager->EditSettings().m_DisableAudio = false;
}
} // namespace
