// The unit graph, read from the manual output at 48 kHz with 1,024-frame
// blocks: group chains, connections and their mix, units made from
// descriptions and by type, playDSP, the reverb send through "SFX Reverb",
// and the refusals that leave the graph as it was.
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"
#include "tests/Platform/AudioKit/AudioKitUnitProbe.h"

using namespace AudioKitTestSupport;
using AudioKit::Channel;
using AudioKit::ChannelGroup;
using AudioKit::DSP;
using AudioKit::DSPConnection;

namespace
{
// Looping keeps the 0.5 signal present however many blocks a test mixes, so a drop in level must
// come from the graph.
constexpr AudioKit::Mode kGraphLoopingSample = AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal;

// A system with a channel playing a constant 0.5 on both sides in the
// master group.
struct ConstantKit
{
    // The constructor uses EXPECT because ASSERT returns from the function, which a constructor
    // does not allow.
    ManualSystem kit;
    ChannelGroup master;
    Channel channel;

    ConstantKit()
    {
        EXPECT_EQ(AudioKit::kResultOK, kit.system.getMasterChannelGroup(&master));
        channel = kit.Play(kit.Open(WriteHexFixture("Constant16.hex"), kGraphLoopingSample));
    }

    // The first sample of a fresh block.
    float Level() { return kit.Mix(1)[100]; }
};

TEST(AudioKitGraph, ReadReplacesTheBlockBypassPassesItAndInactivePullsNothing)
{
    // Two probe units sit in the master chain. The lower one keeps its default gain of 1 and
    // passes the signal on; the upper one writes a constant of its own, so the output tells which
    // of them had the last word.
    ConstantKit kit;
    UnitProbe lower;
    UnitProbe upper;
    upper.action = UnitProbe::Action::kConstant;
    upper.gain = 0.25f;
    const DSP lowerUnit = CreateProbeUnit(kit.kit.system, "lower", &lower);
    const DSP upperUnit = CreateProbeUnit(kit.kit.system, "upper", &upper);
    // Each addDSP goes in right below the head, so adding lower first gives head -> upper -> lower
    // -> group mix.
    ASSERT_EQ(AudioKit::kResultOK, kit.master.addDSP(lowerUnit, nullptr));
    ASSERT_EQ(AudioKit::kResultOK, kit.master.addDSP(upperUnit, nullptr));
    // The last added sits right under the head.
    DSP head;
    DSP found;
    ASSERT_EQ(AudioKit::kResultOK, kit.master.getDSPHead(&head));
    ASSERT_EQ(AudioKit::kResultOK, head.getInput(0, &found, nullptr));
    EXPECT_TRUE(found == upperUnit);
    ASSERT_EQ(AudioKit::kResultOK, upperUnit.getInput(0, &found, nullptr));
    EXPECT_TRUE(found == lowerUnit);

    std::vector<float> out = kit.kit.Mix(1);
    for (std::size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(0.25f, out[k]) << k;
    // The upper unit throws its input away, yet the lower one has been read: a unit's inputs are
    // pulled whatever its read callback does with them.
    EXPECT_EQ(1, lower.reads.load());
    EXPECT_FALSE(lower.inputSilent.load()) << "the lower unit got the group's channels";

    // Bypass skips only this unit's own read. Its input passes through, so the channel's 0.5 is
    // heard in place of the 0.25.
    ASSERT_EQ(AudioKit::kResultOK, upperUnit.setBypass(true));
    out = kit.kit.Mix(1);
    for (std::size_t k = 0; k < out.size(); ++k)
        ASSERT_FLOAT_EQ(0.5f, out[k]) << k;
    ASSERT_EQ(AudioKit::kResultOK, upperUnit.setBypass(false));

    // Taken after the bypassed block, which also read the lower unit, so that only reads made
    // while the upper unit is inactive would change the count.
    const int readsBefore = lower.reads.load();
    // Inactive differs from bypassed: everything below the unit goes silent as well, because
    // nothing is pulled through it.
    ASSERT_EQ(AudioKit::kResultOK, upperUnit.setActive(false));
    out = kit.kit.Mix(2);
    for (std::size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(0.0f, out[k]) << k;
    EXPECT_EQ(readsBefore, lower.reads.load()) << "an inactive unit pulls nothing";
    // Turned on again, it is reset before its next read.
    const int resetsBefore = upper.resets.load();
    ASSERT_EQ(AudioKit::kResultOK, upperUnit.setActive(true));
    EXPECT_EQ(0.25f, kit.Level());
    // Level() mixes a single block, so exactly one reset is due.
    EXPECT_EQ(resetsBefore + 1, upper.resets.load());
}

TEST(AudioKitGraph, DescriptionCallbacksRunWhereTheirCallsAre)
{
    ConstantKit kit;
    UnitProbe probe;
    // The description carries the probe's address as user data, which is how the callbacks find
    // the probe they report to.
    AudioKit::DSPDescription description = ProbeDescription("probe", &probe);
    DSP unit;
    ASSERT_EQ(AudioKit::kResultOK, kit.kit.system.createDSP(&description, &unit));
    // Create ran inside createDSP with the description's user data on the unit.
    EXPECT_EQ(1, probe.creates);
    EXPECT_EQ(&probe, probe.userDataAtCreate);
    description = AudioKit::DSPDescription(); // the kit keeps its own copy
    // getInfo takes no length for the name, so the buffer must be large enough for it.
    char name[32] = {};
    unsigned version = 0;
    int channels = 0;
    ASSERT_EQ(AudioKit::kResultOK, unit.getInfo(name, &version, &channels));
    EXPECT_STREQ("probe", name);
    EXPECT_EQ(0x100u, version);
    EXPECT_EQ(2, channels);
    AudioKit::System owner;
    ASSERT_EQ(AudioKit::kResultOK, unit.getSystemObject(&owner));
    EXPECT_TRUE(owner == kit.kit.system);

    // Parameters: clamped to the range, read back through the callback.
    ASSERT_EQ(AudioKit::kResultOK, unit.setParameter(0, 9.0f));
    float value = 0.0f;
    char text[8] = {};
    ASSERT_EQ(AudioKit::kResultOK, unit.getParameter(0, &value, text, sizeof(text)));
    EXPECT_EQ(4.0f, value);
    EXPECT_STREQ("4.00", text);
    ASSERT_EQ(AudioKit::kResultOK, unit.setParameter(0, 0.5f));
    ASSERT_EQ(AudioKit::kResultOK, kit.master.addDSP(unit, nullptr));
    // The probe multiplies by its parameter: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, kit.Level());
    // A failing set-parameter callback's code is the answer; the value stays.
    probe.setParameterAnswer = AudioKit::kResultUnsupported;
    EXPECT_EQ(AudioKit::kResultUnsupported, unit.setParameter(0, 2.0f));
    // A gain of 2 would have given 1.0; the unchanged 0.25 shows that the refused value reached
    // neither the unit nor the mix.
    EXPECT_FLOAT_EQ(0.25f, kit.Level());
    // Restored so that the refusal doesn't affect later parameter calls.
    probe.setParameterAnswer = AudioKit::kResultOK;

    // Set-position runs before the next read of a unit a channel plays
    // (taken out of the chain first: a played unit reads no inputs).
    ASSERT_EQ(AudioKit::kResultOK, unit.remove());
    Channel played;
    // Started paused so that the position can be set before the unit is read as a channel.
    ASSERT_EQ(AudioKit::kResultOK, kit.kit.system.playDSP(-1, unit, true, &played));
    ASSERT_EQ(AudioKit::kResultOK, played.setPosition(480, AudioKit::kTimeUnitMS));
    kit.kit.Mix(1);
    // Exactly one call is expected, and the channel is still paused: the mix hands the new
    // position over without waiting for it to be resumed.
    ASSERT_EQ(1u, probe.positions.size());
    // The callback gets output frames, not milliseconds: 480 ms * 48 frames per ms = 23040.
    EXPECT_EQ(23040u, probe.positions[0]);

    // Releasing the unit runs its release callback once, makes its handle invalid and ends the
    // channel that was playing it.
    ASSERT_EQ(AudioKit::kResultOK, unit.release());
    EXPECT_EQ(1, probe.releases);
    EXPECT_EQ(AudioKit::kResultInvalidHandle, unit.setBypass(true));
    bool playing = true;
    ASSERT_EQ(AudioKit::kResultOK, played.isPlaying(&playing));
    EXPECT_FALSE(playing) << "its channel ended with it";
    // The master chain closed over the released unit.
    EXPECT_FLOAT_EQ(0.5f, kit.Level());

    // A failing create is the answer, and leaves no unit behind.
    UnitProbe refusing;
    refusing.createAnswer = AudioKit::kResultMemory;
    const AudioKit::DSPDescription refused = ProbeDescription("refused", &refusing);
    // A made-up non-null handle, so the check below proves that the failed call clears its output
    // and doesn't just leave it alone.
    DSP none(12345);
    EXPECT_EQ(AudioKit::kResultMemory, kit.kit.system.createDSP(&refused, &none));
    EXPECT_FALSE(none);
    // A unit whose create callback failed gets no release callback, so create must clean up after
    // itself when it fails.
    EXPECT_EQ(0, refusing.releases);
}

TEST(AudioKitGraph, ConnectionMixScalesAndRemoveJoinsTheChain)
{
    ConstantKit kit;
    DSP units[3];
    for (DSP& unit : units)
    {
        ASSERT_EQ(AudioKit::kResultOK, kit.kit.system.createDSPByType(AudioKit::kDSPTypeMixer, &unit));
        ASSERT_EQ(AudioKit::kResultOK, kit.master.addDSP(unit, nullptr));
    }
    // head -> units[2] -> units[1] -> units[0] -> mix: type 1 passes its inputs.
    EXPECT_FLOAT_EQ(0.5f, kit.Level());
    DSPConnection lowest;
    DSP mix;
    // Returns the unit at the lower end together with the connection to it, which is the link
    // scaled below.
    ASSERT_EQ(AudioKit::kResultOK, units[0].getInput(0, &mix, &lowest));
    EXPECT_EQ("Group Mix", UnitName(mix));
    ASSERT_EQ(AudioKit::kResultOK, lowest.setMix(0.5f));
    float got = 0.0f;
    ASSERT_EQ(AudioKit::kResultOK, lowest.getMix(&got));
    EXPECT_EQ(0.5f, got);
    DSP end;
    // A connection's output is the unit that pulls through it, here units[0], and its input is the
    // group mix.
    ASSERT_EQ(AudioKit::kResultOK, lowest.getOutput(&end));
    EXPECT_TRUE(end == units[0]);
    // The connection's mix scales what passes through it: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, kit.Level());
    // Back to full so that the level after the removal shows only whether the chain was joined.
    ASSERT_EQ(AudioKit::kResultOK, lowest.setMix(1.0f));

    // Taking out the middle unit links units[2] straight to units[0]. Without that link everything
    // below would fall silent, and the removed unit must keep no connection on either side.
    ASSERT_EQ(AudioKit::kResultOK, units[1].remove());
    int count = -1;
    ASSERT_EQ(AudioKit::kResultOK, units[1].getNumInputs(&count));
    EXPECT_EQ(0, count);
    ASSERT_EQ(AudioKit::kResultOK, units[1].getNumOutputs(&count));
    EXPECT_EQ(0, count);
    DSP below;
    ASSERT_EQ(AudioKit::kResultOK, units[2].getNumInputs(&count));
    // One input, not two: the new link replaces the old one.
    EXPECT_EQ(1, count);
    ASSERT_EQ(AudioKit::kResultOK, units[2].getInput(0, &below, nullptr));
    EXPECT_TRUE(below == units[0]);
    EXPECT_FLOAT_EQ(0.5f, kit.Level());
    EXPECT_EQ(AudioKit::kResultInvalidParam, mix.remove()) << "a group's own units stay";
    EXPECT_EQ(AudioKit::kResultInvalidParam, mix.release());
}

TEST(AudioKitGraph, BadInputAnswersACodeAndChangesNothing)
{
    // Each refused call is followed by a look at what it might have changed: the output handle,
    // the input counts, the probe or the level heard.
    ConstantKit kit;
    DSP a;
    DSP b;
    ASSERT_EQ(AudioKit::kResultOK, kit.kit.system.createDSPByType(AudioKit::kDSPTypeMixer, &a));
    ASSERT_EQ(AudioKit::kResultOK, kit.kit.system.createDSPByType(AudioKit::kDSPTypeMixer, &b));
    DSP other;
    EXPECT_EQ(AudioKit::kResultUnsupported, kit.kit.system.createDSPByType(static_cast<AudioKit::DSPType>(2), &other));
    EXPECT_FALSE(other);

    // Preset to a non-null value to show that a refused addInput clears the handle it was to fill.
    DSPConnection connection(777);
    // A unit feeding itself is the shortest loop.
    EXPECT_EQ(AudioKit::kResultInvalidParam, a.addInput(a, &connection));
    EXPECT_FALSE(connection);
    ASSERT_EQ(AudioKit::kResultOK, a.addInput(b, &connection));
    // a already pulls from b, so b pulling from a would leave the mixer going round without end.
    EXPECT_EQ(AudioKit::kResultInvalidParam, b.addInput(a, nullptr)) << "a loop through another unit";
    int count = 0;
    ASSERT_EQ(AudioKit::kResultOK, b.getNumInputs(&count));
    EXPECT_EQ(0, count);

    // Descriptions that do not exist, or do not hold.
    DSP made;
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.kit.system.createDSP(nullptr, &made));
    UnitProbe probe;
    AudioKit::DSPDescription description = ProbeDescription("bad", &probe);
    description.parameterCount = 2;
    // Two parameters are announced but no array is given, so there is nothing to read them from.
    description.parameters = nullptr;
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.kit.system.createDSP(&description, &made));
    // Built afresh so that the channel count is the only thing wrong with it.
    description = ProbeDescription("bad", &probe);
    description.channels = 6;
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.kit.system.createDSP(&description, &made));
    // The create callback has not run: a description is checked before any of its callbacks is
    // called.
    EXPECT_EQ(0, probe.creates);

    // A parameter index that does not exist.
    const DSP unit = CreateProbeUnit(kit.kit.system, "probe", &probe);
    // The probe has a single parameter, index 0, so 1 and -1 are the nearest indexes outside.
    EXPECT_EQ(AudioKit::kResultInvalidParam, unit.setParameter(1, 1.0f));
    EXPECT_EQ(AudioKit::kResultInvalidParam, unit.setParameter(-1, 1.0f));
    // NaN compares false with both ends of a range, so clamping alone could let it through to the
    // unit; it has to be refused by itself.
    EXPECT_EQ(AudioKit::kResultInvalidParam, unit.setParameter(0, std::nanf("")));
    EXPECT_EQ(AudioKit::kResultInvalidParam, a.setParameter(0, 1.0f)) << "type 1 has no parameters";
    EXPECT_EQ(1.0f, probe.gain.load());

    // A connection into a released unit.
    ASSERT_EQ(AudioKit::kResultOK, b.release());
    // The released unit is tried at both ends of a connection, since each end's handle has to be
    // checked.
    EXPECT_EQ(AudioKit::kResultInvalidHandle, b.addInput(unit, nullptr));
    EXPECT_EQ(AudioKit::kResultInvalidHandle, unit.addInput(b, nullptr));
    EXPECT_EQ(AudioKit::kResultInvalidHandle, connection.setMix(0.5f)) << "its connection went with it";
    // a had b as its only input; releasing b removes that connection from a as well.
    ASSERT_EQ(AudioKit::kResultOK, a.getNumInputs(&count));
    EXPECT_EQ(0, count);
    // Had the refused b.addInput(unit) linked anything, it would show here as an output.
    ASSERT_EQ(AudioKit::kResultOK, unit.getNumOutputs(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(AudioKit::kResultInvalidHandle, kit.master.addDSP(b, nullptr));
    EXPECT_FLOAT_EQ(0.5f, kit.Level());

    // Group "upper" feeds group "lower" through a unit of the caller's:
    // putting "lower" under "upper" would close a loop.
    ChannelGroup upper;
    ChannelGroup lower;
    ASSERT_EQ(AudioKit::kResultOK, kit.kit.system.createChannelGroup("upper", &upper));
    ASSERT_EQ(AudioKit::kResultOK, kit.kit.system.createChannelGroup("lower", &lower));
    DSP upperHead;
    DSP lowerHead;
    DSP lowerMix;
    ASSERT_EQ(AudioKit::kResultOK, upper.getDSPHead(&upperHead));
    ASSERT_EQ(AudioKit::kResultOK, lower.getDSPHead(&lowerHead));
    ASSERT_EQ(AudioKit::kResultOK, lowerHead.getInput(0, &lowerMix, nullptr));
    // The arguments choose inputs and outputs in that order. Only the outputs are cut here, so the
    // group keeps its own mix below its head but no longer feeds the master.
    ASSERT_EQ(AudioKit::kResultOK, upperHead.disconnectAll(false, true));
    ASSERT_EQ(AudioKit::kResultOK, a.addInput(upperHead, nullptr));
    // Now the lower mix pulls a, which pulls the upper head. Making lower a child of upper would
    // have the upper mix pull the lower head and close the circle.
    ASSERT_EQ(AudioKit::kResultOK, lowerMix.addInput(a, nullptr));
    EXPECT_EQ(AudioKit::kResultInvalidParam, upper.addGroup(lower));
    ChannelGroup parent;
    ASSERT_EQ(AudioKit::kResultOK, lower.getParentGroup(&parent));
    // The refused move must not detach the group from its old parent first; lower is still under
    // the master.
    EXPECT_TRUE(parent == kit.master);
}

TEST(AudioKitGraph, PlayedUnitIsHeardAtTheChannelsVolumeAndPan)
{
    ManualSystem kit;
    UnitProbe probe;
    probe.action = UnitProbe::Action::kConstant;
    // The probe writes 0.8, a level that the 0.5 file can't be mistaken for.
    probe.gain = 0.8f;
    const DSP unit = CreateProbeUnit(kit.system, "generator", &probe);
    // Its input carries a group with a constant channel (and nothing else
    // does): a played unit does not read it.
    ChannelGroup source;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.createChannelGroup("source", &source));
    const Channel constant = kit.Play(kit.Open(WriteHexFixture("Constant16.hex"), kGraphLoopingSample));
    ASSERT_EQ(AudioKit::kResultOK, constant.setChannelGroup(source));
    DSP sourceHead;
    ASSERT_EQ(AudioKit::kResultOK, source.getDSPHead(&sourceHead));
    // The source group's head is cut from the master, so the constant channel can reach the output
    // only through the unit's input.
    ASSERT_EQ(AudioKit::kResultOK, sourceHead.disconnectAll(false, true));
    ASSERT_EQ(AudioKit::kResultOK, unit.addInput(sourceHead, nullptr));
    Channel channel;
    // Started paused so that volume and pan hold from the first block heard.
    ASSERT_EQ(AudioKit::kResultOK, kit.system.playDSP(-1, unit, true, &channel));
    ASSERT_EQ(AudioKit::kResultOK, channel.setVolume(0.5f));
    ASSERT_EQ(AudioKit::kResultOK, channel.setPan(1.0f));
    // The right side is read because pan 1 leaves the left one silent in any case. A paused
    // channel also does not read its unit.
    EXPECT_EQ(0.0f, kit.Mix(1)[1]) << "paused";
    EXPECT_EQ(0, probe.reads.load());
    ASSERT_EQ(AudioKit::kResultOK, channel.setPaused(false));
    const std::vector<float> out = kit.Mix(1);
    EXPECT_EQ(0.0f, out[100]);
    // 0.8 from the unit times the channel's volume of 0.5, all of it on the right.
    EXPECT_FLOAT_EQ(0.4f, out[101]);
    EXPECT_TRUE(probe.inputSilent.load()) << "a played unit reads silence, not its inputs";
    EXPECT_EQ(1, probe.resets.load()) << "it starts its channel from a reset";
    unsigned position = 0;
    ASSERT_EQ(AudioKit::kResultOK, channel.getPosition(&position, AudioKit::kTimeUnitPCM));
    // One block's worth: the paused block did not move the position.
    EXPECT_EQ(1024u, position);
    // Played again, the earlier channel ends.
    Channel again;
    // A unit plays on one channel at a time, so starting it again takes it away from the first.
    ASSERT_EQ(AudioKit::kResultOK, kit.system.playDSP(-1, unit, false, &again));
    bool playing = true;
    ASSERT_EQ(AudioKit::kResultOK, channel.isPlaying(&playing));
    EXPECT_FALSE(playing);
    // The full 0.8 on the left shows that the new channel did not take over the old one's volume
    // of 0.5 or its pan to the right.
    EXPECT_FLOAT_EQ(0.8f, kit.Mix(1)[0]);
    ChannelGroup master;
    DSP head;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.getMasterChannelGroup(&master));
    ASSERT_EQ(AudioKit::kResultOK, master.getDSPHead(&head));
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.system.playDSP(-1, head, false, &again)) << "a group's unit";
    EXPECT_EQ(AudioKit::kResultInvalidHandle, kit.system.playDSP(-1, DSP(), false, &again));
}

// The reroute the audio manager makes at start-up: from the master head,
// its output is the sound card and the first input of its first input is
// the master mix; "SFX Reverb" moves from the sound card to that mix and so
// passes the unit added to the master group.
TEST(AudioKitGraph, ReverbRerouteFeedsTheMasterChain)
{
    // The same route is run with two room levels: at 0 the send is heard in full, at -10000 it is
    // silent.
    for (const int room : {0, -10000})
    {
        SCOPED_TRACE(room);
        ManualSystem kit;
        ChannelGroup master;
        ASSERT_EQ(AudioKit::kResultOK, kit.system.getMasterChannelGroup(&master));
        UnitProbe doubling;
        // The gain of 2 marks the path: a reverb still connected straight to the sound card would
        // be heard at 0.5 and not at 1.0.
        doubling.gain = 2.0f;
        const DSP masterUnit = CreateProbeUnit(kit.system, "MasterDSP", &doubling);
        ASSERT_EQ(AudioKit::kResultOK, master.addDSP(masterUnit, nullptr));

        DSP head;
        DSP parent;
        DSP target;
        ASSERT_EQ(AudioKit::kResultOK, master.getDSPHead(&head));
        ASSERT_EQ(AudioKit::kResultOK, head.getOutput(0, &parent, nullptr));
        EXPECT_EQ("Sound Card", UnitName(parent));
        ASSERT_EQ(AudioKit::kResultOK, head.getInput(0, &target, nullptr));
        EXPECT_TRUE(target == masterUnit);
        // The same variable steps one unit further down, past the added unit to the group mix,
        // where the reverb must join for its sound to pass through that unit.
        ASSERT_EQ(AudioKit::kResultOK, target.getInput(0, &target, nullptr));
        EXPECT_EQ("Group Mix", UnitName(target));
        int inputs = 0;
        ASSERT_EQ(AudioKit::kResultOK, parent.getNumInputs(&inputs));
        DSP reverb;
        for (int n = 0; n < inputs; ++n)
        {
            DSP input;
            ASSERT_EQ(AudioKit::kResultOK, parent.getInput(n, &input, nullptr));
            char name[32] = {};
            ASSERT_EQ(AudioKit::kResultOK, input.getInfo(name, nullptr, nullptr));
            if (std::strcmp(name, "SFX Reverb") == 0)
            {
                reverb = input;
                // Only the outputs are cut. The inputs stay, and with them whatever feeds the
                // reverb.
                ASSERT_EQ(AudioKit::kResultOK, input.disconnectAll(false, true));
                ASSERT_EQ(AudioKit::kResultOK, target.addInput(input, nullptr));
            }
        }
        ASSERT_TRUE(reverb) << "the sound card takes the reverb in";
        bool active = true;
        ASSERT_EQ(AudioKit::kResultOK, reverb.getActive(&active));
        EXPECT_FALSE(active) << "the reverb starts inactive";
        // Until it is switched on, the reverb would contribute nothing even on its new route.
        ASSERT_EQ(AudioKit::kResultOK, reverb.setActive(true));

        // The channel's own signal is silenced by its group: only its send
        // is heard, 40 ms late, doubled by the master unit.
        ChannelGroup quiet;
        ASSERT_EQ(AudioKit::kResultOK, kit.system.createChannelGroup("quiet", &quiet));
        // The group's volume silences the direct signal but not the reverb send, so what is heard
        // below has come through the reverb.
        ASSERT_EQ(AudioKit::kResultOK, quiet.setVolume(0.0f));
        // Paused until the group and the room level are set, so that no frame is mixed at full
        // volume or with another send level.
        const Channel channel = kit.Play(kit.Open(WriteHexFixture("Constant16.hex"), kGraphLoopingSample), true);
        ASSERT_EQ(AudioKit::kResultOK, channel.setChannelGroup(quiet));
        AudioKit::ReverbChannelProperties properties;
        properties.room = room;
        ASSERT_EQ(AudioKit::kResultOK, channel.setReverbProperties(&properties));
        ASSERT_EQ(AudioKit::kResultOK, channel.setPaused(false));
        // Four blocks are 4096 frames, enough to reach past the second pass at frame 3840.
        const std::vector<float> out = kit.Mix(4);
        const float heard = room == 0 ? 1.0f : 0.0f;
        // The delay is 40 ms * 48 = 1920 frames, so 1919 is the last silent frame and 1920 the
        // first one heard, at 0.5 * 2 = 1.0. The first pass alone lasts up to frame 3839, checked
        // here on the right side.
        EXPECT_EQ(0.0f, out[2 * 1919]);
        EXPECT_FLOAT_EQ(heard, out[2 * 1920]);
        EXPECT_FLOAT_EQ(heard, out[2 * 3839 + 1]);
        // The feedback: the second pass adds half of the first.
        EXPECT_FLOAT_EQ(heard * 1.5f, out[2 * 3840]);
    }
}

TEST(AudioKitGraph, ReverbObjectsKeepWhatTheyAreGiven)
{
    ManualSystem kit;
    AudioKit::Reverb reverb;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.createReverb(&reverb));
    bool active = false;
    ASSERT_EQ(AudioKit::kResultOK, reverb.getActive(&active));
    EXPECT_TRUE(active);
    ASSERT_EQ(AudioKit::kResultOK, reverb.setActive(false));
    ASSERT_EQ(AudioKit::kResultOK, reverb.getActive(&active));
    EXPECT_FALSE(active);
    const AudioKit::Vector position{1.0f, 2.0f, 3.0f};
    ASSERT_EQ(AudioKit::kResultOK, reverb.set3DAttributes(&position, 5.0f, 20.0f));
    // The minimum lies above the maximum, so the call is refused; the read below must still give
    // the 5 and 20 set before.
    EXPECT_EQ(AudioKit::kResultInvalidParam, reverb.set3DAttributes(nullptr, 30.0f, 20.0f));
    AudioKit::Vector got;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    ASSERT_EQ(AudioKit::kResultOK, reverb.get3DAttributes(&got, &minDistance, &maxDistance));
    EXPECT_EQ(3.0f, got.z);
    EXPECT_EQ(5.0f, minDistance);
    EXPECT_EQ(20.0f, maxDistance);
    AudioKit::ReverbProperties properties;
    properties.room = -1000;
    properties.decayTime = 1.5f;
    ASSERT_EQ(AudioKit::kResultOK, reverb.setProperties(&properties));
    AudioKit::ReverbProperties read;
    ASSERT_EQ(AudioKit::kResultOK, reverb.getProperties(&read));
    EXPECT_EQ(-1000, read.room);
    EXPECT_EQ(1.5f, read.decayTime);
    ASSERT_EQ(AudioKit::kResultOK, reverb.release());
    EXPECT_EQ(AudioKit::kResultInvalidHandle, reverb.getActive(&active));
}

// The audio manager's reload: close() and init() again keep the caller's
// units, cut loose, for the same handles.
TEST(AudioKitGraph, CallerUnitsOutliveCloseAndGoWithTheSystem)
{
    // Declared outside the block because the unit's release callback runs while the system is
    // being destroyed and writes to the probe, which has to be alive then.
    UnitProbe probe;
    {
        ManualSystem kit;
        ChannelGroup master;
        ASSERT_EQ(AudioKit::kResultOK, kit.system.getMasterChannelGroup(&master));
        const DSP unit = CreateProbeUnit(kit.system, "kept", &probe);
        ASSERT_EQ(AudioKit::kResultOK, master.addDSP(unit, nullptr));
        DSP head;
        ASSERT_EQ(AudioKit::kResultOK, master.getDSPHead(&head));
        ASSERT_EQ(AudioKit::kResultOK, kit.system.close());
        // The group's own units go with close(), so their handles are dead, while the caller's
        // unit still answers on the next line.
        EXPECT_EQ(AudioKit::kResultInvalidHandle, head.setActive(true));
        ASSERT_EQ(AudioKit::kResultOK, unit.setBypass(true));
        int count = -1;
        ASSERT_EQ(AudioKit::kResultOK, unit.getNumOutputs(&count));
        // The unit was in the master chain, so no outputs means that close() cut its connections
        // without releasing it.
        EXPECT_EQ(0, count);
        ASSERT_EQ(AudioKit::kResultOK, kit.system.init(8, 0, nullptr));
        // The group and its head have to be fetched again after init(), and the kept unit added
        // again, since close() took the old chain apart.
        ASSERT_EQ(AudioKit::kResultOK, kit.system.getMasterChannelGroup(&master));
        ASSERT_EQ(AudioKit::kResultOK, master.addDSP(unit, nullptr));
        kit.Mix(1);
        // Neither close() nor the second init() has run the release callback.
        EXPECT_EQ(0, probe.releases);
    }
    EXPECT_EQ(1, probe.releases) << "the system's release releases it";
}
} // namespace
