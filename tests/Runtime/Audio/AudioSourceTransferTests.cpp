// The audio source's stored form: hand-written fixtures in both byte orders,
// its type tree, the repair rules on load and the upgrades of older data.
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"

#include <cmath>

using namespace AudioTestSupport;

namespace
{
// Stored bytes go into an audio source by one of three routes, and the resulting fields and curves
// are then compared with known values. Data in today's layout are read directly, in plain or
// swapped byte order, and written back for comparison. Older data are read through a type tree
// describing their layout, which the tests build by hand or derive from today's tree.
// CheckConsistency is a separate step after a read, so a test that calls it sees repaired values
// and one that doesn't sees what the transfer alone produced. Sources come from NewSource and are
// handed to DestroyObjectNow at the end of each test.
class AudioSourceTransfer : public AudioTest
{
protected:
    // Creation goes through the class ID and returns the base object type, hence the cast. The
    // caller owns the result and ends its life with DestroyObjectNow, not delete.
    AudioSource& NewSource()
    {
        return *static_cast<AudioSource*>(Object::CreateByClassID(AudioSource::kClassID, kInstanceIDNone,
                                                                  kMemBaseObject, kCreateObjectDefault));
    }

    // The stored tree of a version 2 source: today's tree with the old
    // version number (the fields were the same).
    TypeTree Version2Tree()
    {
        // The tree is generated by running a live object's transfer, so a throwaway source is
        // needed just to describe the layout. It can go before the return because the tree is
        // returned by value.
        AudioSource& model = NewSource();
        TypeTree tree;
        GenerateTypeTree(model, tree, kTransferNoFlags);
        // Just the root's version is lowered. The curves nested below keep their own version, so
        // the upgrade under test is the source's and not the curve's.
        tree.NodeAt(tree.Root()).m_Version = 2;
        DestroyObjectNow(&model);
        return tree;
    }

    // Copies the key times in curve order, so that one vector comparison checks both the number of
    // keys and their positions.
    static std::vector<float> KeyTimes(const AnimationCurve& curve)
    {
        std::vector<float> times;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            times.push_back(curve.GetKey(i).time);
        return times;
    }
};

// The values held by the current-version fixtures, shared by both byte orders. The bools are mixed
// true and false, so a read that slips by one byte inside a run of them shows up here.
void ExpectStoredSource(AudioSource& source)
{
    EXPECT_TRUE(source.m_PlayOnAwake);
    EXPECT_EQ(0.5f, source.m_Volume);
    EXPECT_EQ(2.0f, source.m_Pitch);
    EXPECT_TRUE(source.m_Loop);
    EXPECT_FALSE(source.m_Mute);
    EXPECT_EQ(64, source.m_Priority);
    EXPECT_EQ(0.5f, source.m_DopplerLevel);
    EXPECT_EQ(2.0f, source.m_MinDistance);
    EXPECT_EQ(100.0f, source.m_MaxDistance);
    EXPECT_EQ(-0.5f, source.m_Pan2D);
    EXPECT_EQ(AudioSource::kRolloffCustom, source.m_RolloffMode);
    EXPECT_TRUE(source.m_BypassEffects);
    EXPECT_FALSE(source.m_BypassListenerEffects);
    EXPECT_TRUE(source.m_BypassReverbZones);
    const AnimationCurve& rolloff = source.GetRolloffCurve();
    // Guards the GetKey(1) calls below. A failed ASSERT leaves just this helper, and the calling
    // test carries on.
    ASSERT_EQ(2, rolloff.GetKeyCount());
    EXPECT_EQ(1.0f, rolloff.GetKey(1).time);
    EXPECT_EQ(-1.0f, rolloff.GetKey(1).inSlope);
    EXPECT_EQ(0.25f, source.GetSpatialBlendCurve().GetKey(0).value);
    // A curve with no keys still stores its two wrap modes. They differ here, so exchanging them
    // on read would fail.
    EXPECT_EQ(0, source.GetSpreadCurve().GetKeyCount());
    EXPECT_EQ(kCurveWrapPingPong, source.GetSpreadCurve().GetPreInfinity());
    EXPECT_EQ(kCurveWrapRepeat, source.GetSpreadCurve().GetPostInfinity());
    // The reverb mix may exceed 1, and 1.1 must come through the read uncut.
    EXPECT_EQ(1.1f, source.GetReverbZoneMixCurve().GetKey(0).value);
    EXPECT_FALSE(source.IsFromOlderVersion());
}

TEST_F(AudioSourceTransfer, ReadsInEitherByteOrderAndWritesBackByteForByte)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/AudioSource.hex");
    AudioSource& plain = NewSource();
    ASSERT_TRUE(ReadPlain(plain, fixture));
    ExpectStoredSource(plain);
    // Catches what the field checks can't: padding, field order and fields that ExpectStoredSource
    // doesn't look at.
    EXPECT_EQ(fixture, Written(plain));

    AudioSource& swapped = NewSource();
    ASSERT_TRUE(ReadSwapped(swapped, ReadHexFixture("Fixtures/AudioSourceSwapped.hex")));
    ExpectStoredSource(swapped);
    // The source read from swapped bytes is compared with the plain fixture, because writing uses
    // the plain order whatever order was read.
    EXPECT_EQ(fixture, Written(swapped));

    // The keys' caches follow the keys read: (0, 1) to (1, 0).
    EXPECT_NEAR(1.0f, plain.GetRolloffCurve().Evaluate(0.0f), 1e-6f);
    EXPECT_NEAR(0.0f, plain.GetRolloffCurve().Evaluate(1.0f), 1e-6f);
    DestroyObjectNow(&plain);
    DestroyObjectNow(&swapped);
}

TEST_F(AudioSourceTransfer, CurveKeyCountBeyondTheBytesIsARejectedRead)
{
    // Checking for the known count of 2 first proves that the offset still points at it. If the
    // layout moved, the test would stop here instead of corrupting some other field.
    std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/AudioSource.hex");
    // The rolloff curve's count (offset 84) claims a million keys.
    ASSERT_EQ(2u, bytes[84]);
    // The count is stored low byte first: 0x40, 0x42, 0x0f with a zero top byte is 0x000f4240,
    // which is 1,000,000.
    bytes[84] = 0x40;
    bytes[85] = 0x42;
    bytes[86] = 0x0f;
    AudioSource& source = NewSource();
    EXPECT_FALSE(ReadPlain(source, bytes));
    EXPECT_EQ(0, source.GetRolloffCurve().GetKeyCount()) << "nothing allocated for keys that are not there";
    DestroyObjectNow(&source);
}

TEST_F(AudioSourceTransfer, TypeTreeHasTheTwentyOneFieldsWithSizesAndFlags)
{
    AudioSource& source = NewSource();
    TypeTree tree;
    GenerateTypeTree(source, tree, kTransferNoFlags);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("AudioSource", root.Type());
    EXPECT_EQ(4, root.GetNode().m_Version);
    // The exact count matters because the loop below follows only the listed rows and wouldn't
    // notice an extra field after the last one.
    ASSERT_EQ(23, root.CountChildren()) << "m_GameObject, m_Enabled and the 21 fields";

    struct Row
    {
        const char* name;
        const char* type;
        // Bytes in the stored form, or -1 where the size depends on the content, as with a curve
        // holding a varying number of keys.
        int size;
    };
    // The rows stand in stored order, so moving a field fails as surely as renaming it. A
    // reference takes 12 bytes, 8 of them the 64-bit m_PathID checked further down.
    const Row rows[] = {{"OutputAudioMixerGroup", "PPtr<AudioMixerGroup>", 12},
                        {"m_audioClip", "PPtr<AudioClip>", 12},
                        {"m_PlayOnAwake", "bool", 1},
                        {"m_Volume", "float", 4},
                        {"m_Pitch", "float", 4},
                        {"Loop", "bool", 1},
                        {"Mute", "bool", 1},
                        {"Spatialize", "bool", 1},
                        {"Priority", "int", 4},
                        {"DopplerLevel", "float", 4},
                        {"MinDistance", "float", 4},
                        {"MaxDistance", "float", 4},
                        {"Pan2D", "float", 4},
                        {"rolloffMode", "int", 4},
                        {"BypassEffects", "bool", 1},
                        {"BypassListenerEffects", "bool", 1},
                        {"BypassReverbZones", "bool", 1},
                        {"rolloffCustomCurve", "AnimationCurve", -1},
                        {"panLevelCustomCurve", "AnimationCurve", -1},
                        {"spreadCustomCurve", "AnimationCurve", -1},
                        {"reverbZoneMixCustomCurve", "AnimationCurve", -1}};
    // Steps over m_GameObject and m_Enabled, which come from the base classes, to reach the
    // source's first own field.
    TypeTreeCursor field = root.Children().Next().Next();
    for (const Row& row : rows)
    {
        // Stops the test if the tree ends early, before the null cursor is asked for a name.
        ASSERT_FALSE(field.IsNull()) << row.name;
        EXPECT_STREQ(row.name, field.Name());
        EXPECT_STREQ(row.type, field.Type()) << row.name;
        EXPECT_EQ(row.size, field.GetNode().m_ByteSize) << row.name;
        field = field.Next();
    }
    EXPECT_EQ(0x800u, root.FindChildByPath("m_PlayOnAwake").GetNode().m_MetaFlag & 0x800u);
    // Each of these is the last bool of its run, where padding brings the next field back to a
    // four-byte boundary. Loop, Mute and Spatialize take 3 bytes and need 1 more, so the flag
    // belongs on Spatialize and not on Loop.
    for (const char* bool4 : {"m_PlayOnAwake", "Spatialize", "BypassReverbZones"})
        EXPECT_NE(0u, root.FindChildByPath(bool4).GetNode().m_MetaFlag & kMetaFlagAlignBytes) << bool4;
    EXPECT_EQ(0u, root.FindChildByPath("Loop").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    const TypeTreeCursor pathID = root.FindChildByPath("OutputAudioMixerGroup.m_PathID");
    EXPECT_STREQ("SInt64", pathID.Type());
    EXPECT_EQ(1u, pathID.GetNode().m_MetaFlag & 1u);

    const TypeTreeCursor curve = root.FindChildByPath("rolloffCustomCurve");
    EXPECT_EQ(2, curve.GetNode().m_Version);
    const TypeTreeCursor keys = curve.FindChildByPath("m_Curve");
    EXPECT_STREQ("vector", keys.Type());
    EXPECT_EQ(1u, keys.GetNode().m_MetaFlag & 1u);
    // The path goes through the vector's Array node to data, which describes a single element. Its
    // 16 bytes are four floats.
    const TypeTreeCursor key = keys.FindChildByPath("Array.data");
    EXPECT_STREQ("Keyframe", key.Type());
    EXPECT_EQ(16, key.GetNode().m_ByteSize);
    EXPECT_EQ(1u, curve.FindChildByPath("m_PostInfinity").GetNode().m_MetaFlag & 1u);
    DestroyObjectNow(&source);
}

TEST_F(AudioSourceTransfer, LoadedValuesAreRepairedByCheckConsistency)
{
    // One repair rule: edit puts a bad or borderline value into a new source, and holds tells
    // whether the repaired source is right. The lambdas capture nothing, which lets them convert
    // to plain function pointers.
    struct Case
    {
        const char* what;
        void (*edit)(AudioSource&);
        bool (*holds)(AudioSource&);
    };
    const Case cases[] = {
        {"priority -5 loads as 0", [](AudioSource& s) { s.m_Priority = -5; },
         [](AudioSource& s) { return s.m_Priority == 0; }},
        {"priority 300 loads as 256", [](AudioSource& s) { s.m_Priority = 300; },
         [](AudioSource& s) { return s.m_Priority == 256; }},
        {"pitch 4 loads as 3", [](AudioSource& s) { s.m_Pitch = 4.0f; },
         [](AudioSource& s) { return s.m_Pitch == 3.0f; }},
        {"volume 1.5 loads as 1", [](AudioSource& s) { s.m_Volume = 1.5f; },
         [](AudioSource& s) { return s.m_Volume == 1.0f; }},
        {"doppler 7 loads as 5", [](AudioSource& s) { s.m_DopplerLevel = 7.0f; },
         [](AudioSource& s) { return s.m_DopplerLevel == 5.0f; }},
        {"max distance 10 with min 10 becomes 10.000001",
         [](AudioSource& s)
         {
             // Equal distances would leave no range to fade over, so the maximum must end up
             // strictly larger. Near 10 neighbouring floats are about 0.00000095 apart, so adding
             // 0.000001 still gives a larger number, which the second half of the check confirms.
             s.m_MinDistance = 10.0f;
             s.m_MaxDistance = 10.0f;
         },
         [](AudioSource& s) { return s.m_MaxDistance == 10.0f + 0.000001f && s.m_MaxDistance > 10.0f; }},
        {"negative min distance becomes 0", [](AudioSource& s) { s.m_MinDistance = -2.0f; },
         [](AudioSource& s) { return s.m_MinDistance == 0.0f; }},
        {"NaN pitch becomes 1", [](AudioSource& s) { s.m_Pitch = std::nanf(""); },
         [](AudioSource& s) { return s.m_Pitch == 1.0f; }},
        {"empty rolloff curve becomes the line (0, 1) to (1, 0)",
         [](AudioSource& s) { s.GetRolloffCurve().AssignKeys(nullptr, 0); },
         [](AudioSource& s)
         {
             const AnimationCurve& c = s.GetRolloffCurve();
             return c.GetKeyCount() == 2 && c.GetKey(0).time == 0.0f && c.GetKey(0).value == 1.0f &&
                    c.GetKey(1).time == 1.0f && c.GetKey(1).value == 0.0f && c.GetKey(1).inSlope == 0.0f;
         }},
        {"single reverb key keeps 1.1",
         [](AudioSource& s)
         {
             // The limit for reverb mix is 1.1, not the 1 used for spread. This case sits exactly
             // on the limit and must stay as it is, while the next one goes over it.
             const Keyframe key(0.0f, 1.1f);
             s.GetReverbZoneMixCurve().AssignKeys(&key, 1);
         },
         [](AudioSource& s) { return s.GetReverbZoneMixCurve().GetKey(0).value == 1.1f; }},
        {"single reverb key 1.5 is cut to 1.1",
         [](AudioSource& s)
         {
             const Keyframe key(0.0f, 1.5f);
             s.GetReverbZoneMixCurve().AssignKeys(&key, 1);
         },
         [](AudioSource& s) { return s.GetReverbZoneMixCurve().GetKey(0).value == 1.1f; }},
        {"single spread key 2 is cut to 1",
         [](AudioSource& s)
         {
             const Keyframe key(0.0f, 2.0f);
             s.GetSpreadCurve().AssignKeys(&key, 1);
         },
         [](AudioSource& s) { return s.GetSpreadCurve().GetKey(0).value == 1.0f; }},
        {"empty spatial blend curve gets (0, 0)", [](AudioSource& s) { s.GetSpatialBlendCurve().AssignKeys(nullptr, 0); },
         [](AudioSource& s)
         { return s.GetSpatialBlendCurve().GetKeyCount() == 1 && s.GetSpatialBlendCurve().GetKey(0).value == 0.0f; }},
    };
    for (const Case& c : cases)
    {
        // A new source per case keeps one edit from affecting the next. CheckConsistency is called
        // directly, so the rules are tested without any stored bytes.
        AudioSource& source = NewSource();
        c.edit(source);
        source.CheckConsistency();
        EXPECT_TRUE(c.holds(source)) << c.what;
        DestroyObjectNow(&source);
    }
}

TEST_F(AudioSourceTransfer, Version1DataBuildTheLegacyRolloffCurve)
{
    AudioSource& model = NewSource();
    TypeTree stored;
    {
        // Today's transfer can't describe version 1, so the tree is put together field by field,
        // in the order the fixture's bytes have. The inner scope ends the generator before the
        // finished tree is used.
        TypeTreeGenerator generator(stored, kTransferNoFlags);
        generator.TypeTreeAddNode("Base", "AudioSource", nullptr, kMetaFlagNone);
        generator.SetVersion(1);
        // The qualified call adds just the base class fields. A plain Transfer would add today's
        // audio source fields as well.
        model.Behaviour::Transfer(generator);
        PPtr<AudioClip> clip;
        // These locals supply types, not data: the tree records a name and a type for each field,
        // so one float can stand for five of them.
        bool flag = true;
        float value = 0.0f;
        generator.Transfer(clip, "m_audioClip");
        generator.Transfer(flag, "m_PlayOnAwake");
        // The lone bool before the floats needs its padding described too, or the floats after it
        // would be read from the wrong offsets.
        generator.Align();
        for (const char* name : {"m_Volume", "m_Pitch", "m_MinVolume", "m_MaxVolume", "m_RolloffFactor"})
            generator.Transfer(value, name);
        generator.Transfer(flag, "Loop");
        generator.Align();
        generator.TypeTreeEndNode();
    }
    DestroyObjectNow(&model);

    AudioSource& source = NewSource();
    ReadConverting(source, stored, ReadHexFixture("Fixtures/AudioSourceVersion1.hex"));
    source.CheckConsistency();
    EXPECT_TRUE(source.IsFromOlderVersion());
    EXPECT_EQ(AudioSource::kRolloffCustom, source.m_RolloffMode);
    EXPECT_EQ(500.0f, source.m_MaxDistance) << "not stored in version 1";

    // Key times are 0, then 0.1 doubled while below the maximum distance, then the maximum itself:
    // 0, 0.1, 0.2 and so on to 409.6, then 500, which makes 15 keys. Doubling a float is exact
    // here, so the times can be compared for equality.
    std::vector<float> expectedTimes = {0.0f};
    for (float e = 0.1f; e < 500.0f; e *= 2.0f)
        expectedTimes.push_back(e);
    expectedTimes.push_back(500.0f);
    const AnimationCurve& curve = source.GetRolloffCurve();
    ASSERT_EQ(expectedTimes, KeyTimes(curve));
    EXPECT_FLOAT_EQ(409.6f, curve.GetKey(curve.GetKeyCount() - 2).time);
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const float d = curve.GetKey(i).time;
        // Full gain up to distance 1, then the inverse of the distance: the key at 0.8 has 1, the
        // key at 1.6 has 0.625 and the last, at 500, has 0.002.
        const float expected = d < 1.0f ? 1.0f : 1.0f / d;
        EXPECT_FLOAT_EQ(expected, curve.GetKey(i).value) << "at distance " << d;
    }
    // The tangents are the gain's slope measured a tenth of the step around the key.
    const Keyframe& atThree = curve.GetKey(6);
    // Key 6 is 0.1 doubled five times. A tenth of 3.2 is 0.32, so the slope is taken between 2.88
    // and 3.2: (0.3125 - 0.3472) / 0.32, about -0.1085.
    ASSERT_FLOAT_EQ(3.2f, atThree.time);
    EXPECT_FLOAT_EQ((1.0f / 3.2f - 1.0f / 2.88f) / 0.32f, atThree.inSlope);
    EXPECT_EQ(0.0f, curve.GetKey(curve.GetKeyCount() - 1).inSlope);
    DestroyObjectNow(&source);
}

TEST_F(AudioSourceTransfer, Version2CurvesAreDividedByMaxDistance)
{
    const TypeTree stored = Version2Tree();
    AudioSource& source = NewSource();
    ReadConverting(source, stored, ReadHexFixture("Fixtures/AudioSourceVersion2.hex"));
    EXPECT_TRUE(source.IsFromOlderVersion());
    // Version 2 kept key times as distances, while today they are fractions of the maximum
    // distance. With a maximum of 100, a key at 50 moves to 0.5. CheckConsistency isn't called, so
    // this is the work of the read alone.
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f}), KeyTimes(source.GetRolloffCurve()));
    // Squeezing the time axis makes a line steeper by the same ratio. With a maximum of 100, a
    // slope of -0.01 per unit of distance becomes -1, and the curve keeps its shape.
    EXPECT_FLOAT_EQ(-1.0f, source.GetRolloffCurve().GetKey(1).inSlope) << "slopes divided by the factor";
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f}), KeyTimes(source.GetSpatialBlendCurve()));
    EXPECT_EQ((std::vector<float>{0.0f, 50.0f}), KeyTimes(source.GetReverbZoneMixCurve())) << "left as read";
    // Evaluating goes beyond the key list and shows that the curve's cached data match the
    // rescaled keys.
    EXPECT_NEAR(0.5f, source.GetRolloffCurve().Evaluate(0.5f), 1e-6f);
    DestroyObjectNow(&source);
}

TEST_F(AudioSourceTransfer, Version2WithoutMaxDistanceKeepsFiniteCurves)
{
    const TypeTree stored = Version2Tree();
    AudioSource& source = NewSource();
    ReadConverting(source, stored, ReadHexFixture("Fixtures/AudioSourceVersion2NoDistance.hex"));
    source.CheckConsistency();
    // The times stay as stored, because there is no usable maximum distance to divide by. Dividing
    // by zero would turn the key at 0 into NaN and the others into infinity.
    EXPECT_EQ((std::vector<float>{0.0f, 50.0f, 100.0f}), KeyTimes(source.GetRolloffCurve()));
    for (const Keyframe& key : source.GetRolloffCurve().GetKeys())
        EXPECT_TRUE(std::isfinite(key.inSlope) && std::isfinite(key.outSlope));
    EXPECT_GT(source.m_MaxDistance, 0.0f) << "raised above the minimum";
    EXPECT_FALSE(std::isnan(source.GetRolloffCurve().Evaluate(0.25f)));
    DestroyObjectNow(&source);
}
// Records the references a remapping pass is shown and maps 9 to 11.
class AudioRecordingIDFunctor : public GenerateIDFunctor
{
public:
    // The remapper passes in a reference's current ID and stores the returned one in its place.
    // IDs other than 9 come back unchanged, so the test can tell a visited reference from a
    // rewritten one.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID == 9 ? 11 : instanceID;
    }
    std::vector<std::int32_t> seen;
};

TEST_F(AudioSourceTransfer, RemappingVisitsTheMixerGroupThenTheClip)
{
    AudioSource& source = NewSource();
    source.m_OutputAudioMixerGroup.m_InstanceID = 7;
    source.m_audioClip = PPtr<AudioClip>(9);
    AudioRecordingIDFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    source.Transfer(remapper);
    // Needed before stepping back two entries from the end, which is undefined on a shorter
    // vector.
    ASSERT_GE(functor.seen.size(), 2u);
    const std::vector<std::int32_t> last(functor.seen.end() - 2, functor.seen.end());
    EXPECT_EQ((std::vector<std::int32_t>{7, 9}), last) << "after the behaviour's own reference";
    // The clip itself now holds the new ID, so the pass writes its result back as well as
    // reporting the reference.
    EXPECT_EQ(11, source.m_audioClip.GetInstanceID());
    DestroyObjectNow(&source);
}
} // namespace
