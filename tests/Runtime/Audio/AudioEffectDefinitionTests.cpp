// Engine effects as kit units: the relays, spatializer data, the side-chain
// rule, the plug-in registry and its refresh, the smoothing coefficient.
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Core/Callbacks/NativePlugins.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <cmath>
#include <cstring>

using namespace AudioTestSupport;

namespace
{
// Builds the smallest definition: all fields zero, so no callbacks, no flags and no parameters,
// plus the two structure sizes and the name. Copying at most size - 1 characters leaves the last
// zero in place, so a long name is cut but still terminated.
AudioEffectDefinition NamedDefinition(const char* name)
{
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    return definition;
}

// Base fixture with a running manager, whose kit system the tests use to create units directly.
// Plug-ins are cleared before the base teardown because the registry is global and would carry
// over into the next test.
class AudioEffectTest : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        StartManager();
        system = m_Manager->GetFMODSystem();
    }
    void TearDown() override
    {
        ClearNativePlugins();
        AudioTest::TearDown();
    }

    AudioKit::System system;
};

// With no callbacks in the definition, the relays between kit and engine must still answer OK for
// setting and getting a parameter, processing, switching active and release.
TEST_F(AudioEffectTest, DefinitionWithoutCallbacksPassesEveryKitCallback)
{
    AudioEffectParameterDefinition parameter{};
    std::strcpy(parameter.name, "Gain");
    std::strcpy(parameter.unit, "dB");
    // The description is a pointer, unlike the name and unit arrays, so copying the parameter
    // record alone would not be enough to keep the original text. The check after the handle is
    // made looks at just this field.
    parameter.description = "Level";
    parameter.minimum = -10.0f;
    parameter.maximum = 10.0f;
    parameter.defaultValue = 1.0f;
    AudioEffectDefinition definition = NamedDefinition("Plain");
    definition.parameterCount = 1;
    definition.parameters = &parameter;
    AudioEffectDefinitionHandle handle(&definition, false);
    ASSERT_FALSE(handle.IsFailed());
    // The handle keeps private copies: the caller's records may go.
    parameter.description = "changed";
    EXPECT_STREQ("Level", handle.GetDefinition()->parameters[0].description);

    const AudioKit::DSP dsp = CreateEffectDSP(handle, system, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dsp);
    EXPECT_EQ(AudioKit::kResultOK, dsp.setParameter(0, 3.0f));
    float value = 0.0f;
    EXPECT_EQ(AudioKit::kResultOK, dsp.getParameter(0, &value, nullptr, 0));
    // The unit has to sit in a group that is being mixed, otherwise the Mix calls would not run
    // its read relay.
    EXPECT_EQ(AudioKit::kResultOK, m_Manager->GetChannelGroup_FX_UseVolume().addDSP(dsp, nullptr));
    Mix(2);
    EXPECT_EQ(AudioKit::kResultOK, dsp.setActive(false));
    EXPECT_EQ(AudioKit::kResultOK, dsp.setActive(true));
    Mix(1);
    EXPECT_EQ(AudioKit::kResultOK, dsp.release());
}

// Failing callbacks reach the kit as "unsupported"; a missing state as an
// invalid handle.
int FailingSet(AudioEffectState*, int, float)
{
    // Any nonzero result means failure. The value itself is not passed on: the kit sees its own
    // unsupported code.
    return 5;
}

// Checks two failures in the parameter relay: a callback that returns an error, and a unit whose
// state pointer is missing.
TEST_F(AudioEffectTest, FailingCallbackAnswersUnsupported)
{
    AudioEffectParameterDefinition parameter{};
    // The range is 0 to 1, since the minimum stays zero. The 0.5 set below is inside it, so the
    // error comes from the callback and not from a range check.
    parameter.maximum = 1.0f;
    AudioEffectDefinition definition = NamedDefinition("Failing");
    definition.parameterCount = 1;
    definition.parameters = &parameter;
    definition.setFloatParameter = &FailingSet;
    AudioEffectDefinitionHandle handle(&definition, false);
    const AudioKit::DSP dsp = CreateEffectDSP(handle, system, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dsp);
    EXPECT_EQ(AudioKit::kResultUnsupported, dsp.setParameter(0, 0.5f));
    void* userData = nullptr;
    // The kit's user data is the effect state. It is taken out to provoke the invalid handle and
    // put back before release, because the release relay needs the state to clean up.
    ASSERT_EQ(AudioKit::kResultOK, dsp.getUserData(&userData));
    ASSERT_EQ(AudioKit::kResultOK, dsp.setUserData(nullptr));
    EXPECT_EQ(AudioKit::kResultInvalidHandle, dsp.setParameter(0, 0.5f));
    ASSERT_EQ(AudioKit::kResultOK, dsp.setUserData(userData));
    EXPECT_EQ(AudioKit::kResultOK, dsp.release());
}

int RefuseCreate(AudioEffectState*)
{
    return 1;
}

// When the create callback fails, everything made up to then has to be undone: no unit, no
// spatializer data handed out, no tracked instance, and no extra reference on the description.
TEST_F(AudioEffectTest, RefusedCreateLeavesNoUnitAndNoInstance)
{
    AudioEffectDefinition definition = NamedDefinition("Refusing");
    definition.flags = AudioEffectDefinition::kFlagIsSpatializer;
    definition.create = &RefuseCreate;
    AudioEffectDefinitionHandle handle(&definition, true);
    AudioSpatializerData* data = nullptr;
    EXPECT_FALSE(CreateEffectDSP(handle, system, nullptr, nullptr, &data));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0, handle.CountTrackedInstances());
    EXPECT_EQ(1, handle.GetDescription()->referenceCount) << "only the handle's own reference";

    // A null definition gives a handle that is marked failed, and creating a unit from it yields
    // an empty one.
    AudioEffectDefinitionHandle missing(nullptr, false);
    EXPECT_TRUE(missing.IsFailed());
    EXPECT_FALSE(CreateEffectDSP(missing, system, nullptr, nullptr, nullptr));
}

// A spatializer unit comes with its own data block, whose address is returned through the last
// argument. The block belongs to the unit, so the pointer is dead after the release.
TEST_F(AudioEffectTest, SpatializerGetsTwoIdentityMatricesFreedWithItsUnit)
{
    AudioEffectDefinition definition = NamedDefinition("Spatial");
    definition.flags = AudioEffectDefinition::kFlagIsSpatializer;
    AudioEffectDefinitionHandle handle(&definition, true);
    AudioSpatializerData* data = nullptr;
    const AudioKit::DSP dsp = CreateEffectDSP(handle, system, nullptr, nullptr, &data);
    ASSERT_TRUE(dsp);
    ASSERT_NE(nullptr, data);
    for (int i = 0; i < 16; ++i)
    {
        // In a 4 by 4 matrix of 16 floats the diagonal lies at 0, 5, 10 and 15, the indices
        // divisible by 5.
        const float identity = (i % 5 == 0) ? 1.0f : 0.0f;
        EXPECT_EQ(identity, data->listenerMatrix[i]) << i;
        EXPECT_EQ(identity, data->sourceMatrix[i]) << i;
    }
    for (std::uint32_t word : data->words)
        EXPECT_EQ(0u, word);
    EXPECT_EQ(1, handle.CountTrackedInstances());
    // Freed with the unit (the leak checker of the sanitizer build sees it).
    EXPECT_EQ(AudioKit::kResultOK, dsp.release());
    EXPECT_EQ(0, handle.CountTrackedInstances());
}

// The side-chain target sees the buffer the senders filled for its block.
struct SideChainProbe
{
    // Gets one entry per processed block, the first side-chain sample as the callback saw it, so
    // back() is the latest block.
    std::vector<float> seenFirst;
};

// Notes what the side chain holds during processing and passes the input through. length counts
// frames, so 512 frames of 2 channels copy 1024 floats; the copy needs at least as many input as
// output channels.
int RecordSideChain(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                    int outChannels)
{
    auto* probe = static_cast<SideChainProbe*>(state->effectData);
    probe->seenFirst.push_back(state->sideChainBuffer[0]);
    std::memcpy(out, in, sizeof(float) * length * static_cast<std::size_t>(outChannels));
    return 0;
}

// The side chain is valid for one block only. After a block that directly follows the previous
// one, the relay clears it so that senders start from silence; after a gap in the clock, old
// contents are cleared before the effect can read them.
TEST_F(AudioEffectTest, SideChainIsClearedAfterAContiguousBlockAndBeforeAJump)
{
    AudioEffectDefinition definition = NamedDefinition("SideChain");
    definition.flags = AudioEffectDefinition::kFlagIsSideChainTarget;
    definition.process = &RecordSideChain;
    AudioEffectDefinitionHandle handle(&definition, false);
    std::vector<float> sideChain(512 * 2, 0.0f);
    SideChainProbe probe;
    // The probe becomes the state's effectData, and the vector is used in place as the side-chain
    // buffer. Both have to outlive the unit, which is released at the end of the test.
    const AudioKit::DSP dsp = CreateEffectDSP(handle, system, &probe, sideChain.data(), nullptr);
    ASSERT_TRUE(dsp);
    void* userData = nullptr;
    ASSERT_EQ(AudioKit::kResultOK, dsp.getUserData(&userData));
    auto* state = static_cast<AudioEffectState*>(userData);
    EXPECT_TRUE(state->flags & AudioEffectState::kFlagIsSideChainTarget);

    // Run the read relay by hand with a clock the test controls.
    const AudioKit::DSPDescription& kit = state->description->kitDescription;
    AudioKit::DSPState dspState{dsp, state};
    std::vector<float> in(512 * 2, 0.25f);
    std::vector<float> out(512 * 2, 0.0f);
    AudioDSPSharedState& shared = GetAudioDSPSharedState();
    // The clock is shared by all effects in the process, so its value is saved here and put back
    // before the unit is released.
    const std::uint64_t savedClock = shared.m_DSPClock.load();

    shared.m_DSPClock.store(1000);
    // 1000 - 488 = 512, exactly the block length passed to read, so the block counts as following
    // directly.
    state->previousDSPClock = 488; // 512 behind: contiguous
    sideChain[0] = 7.0f;
    ASSERT_EQ(AudioKit::kResultOK, kit.read(&dspState, in.data(), out.data(), 512, 2, 2));
    EXPECT_EQ(7.0f, probe.seenFirst.back()) << "the block's own side chain is read";
    EXPECT_EQ(0.0f, sideChain[0]) << "and cleared after";
    // Index 1023 is the last of the 512 * 2 samples, so the clearing covers the whole buffer and
    // not just the first channel or frame.
    EXPECT_EQ(0.0f, sideChain[1023]);

    sideChain[0] = 9.0f;
    // The clock now stands at 2536, which is 1536 past the last block and not 512. The relay
    // itself recorded the 1000 during the first read; the test does not set it again.
    shared.m_DSPClock.store(1000 + 1024 + 512); // the previous block was at 1000: a jump
    ASSERT_EQ(AudioKit::kResultOK, kit.read(&dspState, in.data(), out.data(), 512, 2, 2));
    EXPECT_EQ(0.0f, probe.seenFirst.back()) << "a stale side chain is dropped before";
    // The input still arrives at the output, so only the side chain was dropped and the block was
    // processed.
    EXPECT_EQ(0.25f, out[0]);
    shared.m_DSPClock.store(savedClock);
    EXPECT_EQ(AudioKit::kResultOK, dsp.release());
}

TEST(SmoothingCoefficient, FollowsTheExactPowerWithinTheApproximation)
{
    EXPECT_NEAR(0.5f, SmoothingCoefficient(0.5f, 1.0f), 1e-3f);
    EXPECT_EQ(1.0f, SmoothingCoefficient(0.5f, 0.0f));
    EXPECT_EQ(1.0f, SmoothingCoefficient(0.5f, -3.0f));
    for (const float samples : {2.0f, 10.0f, 441.0f})
        EXPECT_NEAR(1.0 - std::pow(0.1, 1.0 / samples), SmoothingCoefficient(0.9f, samples), 5e-3)
            << samples;
}

// Registers one plug-in with definitions and one without, then asks by index. The definition and
// its list are static, so the lambda can reach them without a capture and the returned pointers
// stay valid.
TEST(NativePlugins, EntriesAnswerTheirDefinitionsByIndex)
{
    static AudioEffectDefinition s_Definition = NamedDefinition("Registry");
    static AudioEffectDefinition* s_List[] = {&s_Definition};
    NativePluginEntry withDefinitions;
    withDefinitions.name = "A";
    withDefinitions.getEffectDefinitions = [](AudioEffectDefinition*** out)
    {
        *out = s_List;
        return 1;
    };
    NativePluginEntry renderOnly;
    renderOnly.name = "B";
    RegisterNativePlugin(withDefinitions);
    RegisterNativePlugin(renderOnly);
    EXPECT_EQ(2, GetNativePluginCount());
    AudioEffectDefinition** definitions = nullptr;
    EXPECT_EQ(1, GetNativePluginEffectDefinitions(0, &definitions));
    EXPECT_EQ(&s_Definition, definitions[0]);
    // Index 1 is the plug-in without a callback, 2 is past the end and -1 is negative. All answer
    // 0 and set the output to null; on the first pass it still held the list from plug-in A.
    for (const int index : {1, 2, -1})
    {
        EXPECT_EQ(0, GetNativePluginEffectDefinitions(index, &definitions)) << index;
        EXPECT_EQ(nullptr, definitions);
    }
    // Removing the first entry leaves the other one registered, and clearing then empties the
    // registry for later tests.
    UnregisterNativePlugin(withDefinitions);
    EXPECT_EQ(1, GetNativePluginCount());
    ClearNativePlugins();
    EXPECT_EQ(0, GetNativePluginCount());
}

// What the pretend plug-in offers. The test changes the list and the count between queries to
// imitate a plug-in that stops offering an effect; the records themselves stay in place.
AudioEffectDefinition s_PluginDefinitions[2] = {NamedDefinition("Echo"), NamedDefinition("Space")};
AudioEffectDefinition* s_Offered[2] = {&s_PluginDefinitions[0], &s_PluginDefinitions[1]};
int s_OfferedCount = 2;

int OfferDefinitions(AudioEffectDefinition*** definitions)
{
    *definitions = s_Offered;
    return s_OfferedCount;
}

// Each query compares the offered definitions with the known handles: the ones still offered keep
// their handle, and the ones that vanished are destroyed together with the units made from them.
TEST_F(AudioEffectTest, RefreshKeepsHandlesAndDestroysVanishedOnesWithTheirUnits)
{
    s_PluginDefinitions[1].flags = AudioEffectDefinition::kFlagIsSpatializer;
    s_OfferedCount = 2;
    NativePluginEntry plugin;
    plugin.name = "Test";
    plugin.getEffectDefinitions = &OfferDefinitions;
    RegisterNativePlugin(plugin);

    int count = 0;
    AudioEffectDefinitionHandle** handles = GetAudioEffectDefinitions(count);
    ASSERT_EQ(2, count);
    AudioEffectDefinitionHandle* echo = handles[0];
    AudioEffectDefinitionHandle* space = handles[1];
    EXPECT_STREQ("Echo", echo->GetDefinition()->name);
    handles = GetAudioEffectDefinitions(count);
    ASSERT_EQ(2, count);
    // Same addresses on the second query: callers may hold on to a handle as long as its
    // definition is still offered.
    EXPECT_EQ(echo, handles[0]);
    EXPECT_EQ(space, handles[1]);

    std::vector<AudioEffectDefinitionHandle*> spatializers;
    GetSpatializerDefinitions(spatializers);
    ASSERT_EQ(1u, spatializers.size());
    EXPECT_EQ(space, spatializers[0]);
    // No spatializer is chosen until the settings name one, even though one is available. The name
    // is then matched against the definitions.
    EXPECT_EQ(nullptr, m_Manager->GetSpatializerDefinition());
    m_Manager->EditSettings().m_SpatializerPlugin = "Space";
    EXPECT_EQ(space, m_Manager->GetSpatializerDefinition());

    // An instance of the definition that goes away is released with it.
    const AudioKit::DSP instance = CreateEffectDSP(*echo, system, nullptr, nullptr, nullptr);
    ASSERT_TRUE(instance);
    EXPECT_EQ(1, echo->CountTrackedInstances());
    // The list now starts with Space and counts one entry, so Echo is no longer offered.
    s_Offered[0] = &s_PluginDefinitions[1];
    s_OfferedCount = 1;
    // This query does the refresh. The echo pointer is dangling afterwards, so only the unit
    // created from it is examined, and it answers as an invalid handle because the refresh
    // released it.
    handles = GetAudioEffectDefinitions(count);
    ASSERT_EQ(1, count);
    EXPECT_EQ(space, handles[0]);
    bool active = false;
    EXPECT_EQ(AudioKit::kResultInvalidHandle, instance.getActive(&active));
    // The static list is put back, so another run in the same process finds both definitions
    // again. The count is set at the start of the test.
    s_Offered[0] = &s_PluginDefinitions[0];

    m_Manager->EditSettings().m_DisableAudio = true;
    // Disabled audio offers no definitions at all, and the count is written as 0 and not left at
    // its old value of 1.
    EXPECT_EQ(nullptr, GetAudioEffectDefinitions(count));
    EXPECT_EQ(0, count);
}

// A handle can also stand for one of the kit's own unit types. There is no engine definition
// behind it, yet units are created and released through the same calls.
TEST_F(AudioEffectTest, BuiltinTypeHandleMakesTheKitUnit)
{
    AudioEffectDefinitionHandle handle(AudioKit::kDSPTypeMixer);
    const AudioKit::DSP dsp = CreateEffectDSP(handle, system, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dsp);
    EXPECT_EQ(AudioKit::kResultOK, dsp.release());
}
} // namespace
