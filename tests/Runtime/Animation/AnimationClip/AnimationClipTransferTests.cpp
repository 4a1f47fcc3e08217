#include "Runtime/Animation/AnimationClip/AnimationClip.h"

#include "Runtime/Animation/AnimationClip/CompressedAnimationCurve.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "tests/Runtime/Animation/AnimationClip/ClipTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Offsets into ClipWalk.hex.
constexpr std::size_t kWalkRotationKeyCountAt = 4 + 4 + 4 + 4;

std::vector<std::uint8_t> Fixture(const std::string& name)
{
    return ReadHexFixture("Fixtures/" + name);
}

std::vector<std::uint8_t> WrittenWithFlags(Object& object, TransferFlags flags)
{
    dynamic_array<std::uint8_t> bytes;
    WriteObjectToMemory(object, bytes, flags);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool ReadPlainWithFlags(Object& object, const std::vector<std::uint8_t>& bytes, TransferFlags flags)
{
    const dynamic_array<std::uint8_t> array = ToArray(bytes);
    MemoryCacheReader cache(array);
    BinaryReader reader(flags, object.GetMemoryLabel());
    reader.BeginReading(cache, 0, array.size());
    object.Transfer(reader);
    return reader.EndReading() == array.size() && !reader.GetWindow().IsOutOfBounds();
}

std::size_t TotalCapacity(const kinevra::memory::ChainedAllocator& allocator)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < allocator.GetBlockCount(); ++i)
        total += allocator.GetBlockCapacity(i);
    return total;
}

// A stored tree made from the clip's own: top-level fields left out or
// renamed, an "int" field added after another, the root's version set.
struct TreeEdit
{
    int version = 6;
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> renamed;
    std::string intAfter;
    std::string intName;
};

TypeTree StoredClipTree(AnimationClip& clip, const TreeEdit& edit)
{
    TypeTree current;
    GenerateTypeTree(clip, current, kTransferNoFlags);
    TypeTree stored(current);
    stored.NodeAt(stored.Root()).m_Version = static_cast<std::int16_t>(edit.version);
    dynamic_array<TypeTreeNode> nodes;
    nodes.push_back(current.Nodes()[0]);
    nodes[0].m_Version = static_cast<std::int16_t>(edit.version);
    const dynamic_array<TypeTreeNode>& source = current.Nodes();
    for (std::size_t i = 1; i < source.size();)
    {
        std::size_t end = i + 1;
        while (end < source.size() && source[end].m_Depth > 1)
            ++end;
        const std::string name = TypeTreeCursor(&current, int(i)).Name();
        const bool removed = std::find(edit.removed.begin(), edit.removed.end(), name) != edit.removed.end();
        if (!removed)
        {
            const std::size_t first = nodes.size();
            for (std::size_t j = i; j < end; ++j)
                nodes.push_back(source[j]);
            for (const auto& [from, to] : edit.renamed)
                if (name == from)
                    nodes[first].m_NameStrOffset = stored.GetStringOffset(to.c_str());
        }
        if (name == edit.intAfter)
        {
            TypeTreeNode added = source[i];
            added.m_Depth = 1;
            added.m_IsArray = 0;
            added.m_Version = 1;
            added.m_ByteSize = 4;
            added.m_MetaFlag = 0;
            added.m_TypeStrOffset = stored.GetStringOffset("int");
            added.m_NameStrOffset = stored.GetStringOffset(edit.intName.c_str());
            nodes.push_back(added);
        }
        i = end;
    }
    stored.Nodes() = nodes;
    return stored;
}

const char* const kOldFieldsMissing[] = {"m_Legacy", "m_MuscleClipSize", "m_MuscleClip", "m_ClipBindingConstant"};

std::vector<std::string> OldLayoutRemovals(bool keepLegacy)
{
    std::vector<std::string> removed(std::begin(kOldFieldsMissing), std::end(kOldFieldsMissing));
    if (keepLegacy)
        removed.erase(removed.begin());
    return removed;
}

class RecordingFunctor : public GenerateIDFunctor
{
public:
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back(instanceID);
        flags.push_back(metaFlags);
        return instanceID + 1000;
    }
    std::vector<std::int32_t> seen;
    std::vector<TransferMetaFlags> flags;
};

using AnimationClipTransferTest = AnimationClipTest;

void ExpectWalk(AnimationClip& clip)
{
    EXPECT_STREQ("Walk", clip.GetName());
    EXPECT_TRUE(clip.IsLegacy());
    EXPECT_FALSE(clip.IsCompressed());
    EXPECT_TRUE(clip.GetUseHighQualityCurve());
    ASSERT_EQ(1u, clip.GetRotationCurves().size());
    const AnimationClip::QuaternionCurve& rotation = clip.GetRotationCurves()[0];
    EXPECT_EQ("Hips", rotation.path);
    ASSERT_EQ(2, rotation.curve.GetKeyCount());
    EXPECT_EQ(0.70710677f, rotation.curve.GetKey(1).value.w);
    EXPECT_EQ(0.5f, rotation.curve.GetKey(1).outSlope.y);
    ASSERT_EQ(1u, clip.GetPositionCurves().size());
    EXPECT_EQ(Vector3f(0, 1, 0), clip.GetPositionCurves()[0].curve.GetKey(1).value);
    EXPECT_EQ(kCurveWrapRepeat, clip.GetPositionCurves()[0].curve.GetPostInfinity());
    ASSERT_EQ(1u, clip.GetScaleCurves().size());
    EXPECT_EQ("Hips/Spine", clip.GetScaleCurves()[0].path);
    ASSERT_EQ(1u, clip.GetFloatCurves().size());
    const AnimationClip::FloatCurve& floats = clip.GetFloatCurves()[0];
    EXPECT_EQ("m_Intensity", floats.attribute);
    EXPECT_EQ("Lamp", floats.path);
    EXPECT_EQ(108, floats.classID);
    EXPECT_EQ(1.0f, floats.curve.GetKey(1).value);
    ASSERT_EQ(1u, clip.GetPPtrCurves().size());
    const AnimationClip::PPtrCurve& references = clip.GetPPtrCurves()[0];
    ASSERT_EQ(2u, references.curve.size());
    EXPECT_EQ(1235, references.curve[1].value.GetInstanceID());
    EXPECT_EQ(77, references.script.m_InstanceID);
    EXPECT_EQ(212, references.classID);
    EXPECT_EQ(30.0f, clip.GetSampleRate());
    EXPECT_EQ(2, clip.GetWrapMode());
    EXPECT_EQ(Vector3f(0, 0.5f, 0), clip.GetBounds().m_Center);
    ASSERT_NE(nullptr, clip.GetMuscleClip()) << "the muscle clip record is always made";
    EXPECT_EQ(0u, clip.GetMuscleClipSize());
    EXPECT_EQ(nullptr, clip.GetBuiltMuscleClip());
    ASSERT_EQ(1u, clip.GetBindingConstant().genericBindings.size());
    EXPECT_EQ(0x11223344u, clip.GetBindingConstant().genericBindings[0].path);
    EXPECT_EQ(4, clip.GetBindingConstant().genericBindings[0].classID);
    ASSERT_EQ(1u, clip.GetBindingConstant().pptrCurveMapping.size());
    EXPECT_EQ(1234, clip.GetBindingConstant().pptrCurveMapping[0].GetInstanceID());
    ASSERT_EQ(1u, clip.GetEvents().size());
    const AnimationEvent& event = clip.GetEvents()[0];
    EXPECT_EQ(1.0f, event.time);
    EXPECT_EQ("OnStep", event.functionName);
    EXPECT_EQ("left", event.data);
    EXPECT_EQ(55, event.objectReferenceParameter.GetInstanceID());
    EXPECT_EQ(0.25f, event.floatParameter);
    EXPECT_EQ(3, event.intParameter);
    EXPECT_EQ(1, event.messageOptions);
    clip.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(0.0f, clip.GetRange().first);
    EXPECT_FLOAT_EQ(3.0f + 1.0f / 30.0f, clip.GetRange().second);
}

void ExpectTurn(AnimationClip& clip)
{
    EXPECT_TRUE(clip.IsCompressed());
    ASSERT_EQ(2u, clip.GetRotationCurves().size());
    const AnimationClip::QuaternionCurve& a = clip.GetRotationCurves()[0];
    EXPECT_EQ("A", a.path);
    ASSERT_EQ(2, a.curve.GetKeyCount());
    EXPECT_EQ(0.5f, a.curve.GetKey(1).time);
    EXPECT_NEAR(0.9999971f, a.curve.GetKey(1).value.w, 1e-7f);
    const AnimationClip::QuaternionCurve& b = clip.GetRotationCurves()[1];
    ASSERT_EQ(2, b.curve.GetKeyCount());
    EXPECT_EQ(1.0f, b.curve.GetKey(1).time);
    EXPECT_NEAR(-0.9999971f, b.curve.GetKey(1).value.w, 1e-7f);
    EXPECT_EQ(1.0f, b.curve.GetKey(1).outSlope.w);
    EXPECT_EQ(0.0f, b.curve.GetKey(1).inSlope.w);
    EXPECT_EQ(kCurveWrapRepeat, b.curve.GetPreInfinity());
    EXPECT_EQ(kCurveWrapPingPong, b.curve.GetPostInfinity());
}
} // namespace

TEST_F(AnimationClipTransferTest, UncompressedClipReadsInEveryKindAndWritesBackTheSameBytes)
{
    const std::vector<std::uint8_t> little = Fixture("ClipWalk.hex");
    const std::vector<std::uint8_t> big = Fixture("ClipWalkBigEndian.hex");

    AnimationClip& plain = NewClip();
    ASSERT_TRUE(ReadPlain(plain, little));
    ExpectWalk(plain);
    EXPECT_EQ(little, Written(plain)) << "an empty m_CompressedRotationCurves after the rotation curves";

    AnimationClip& swapped = NewClip();
    ASSERT_TRUE(ReadSwapped(swapped, big));
    ExpectWalk(swapped);
    EXPECT_EQ(little, Written(swapped));

    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    for (const bool bigEndian : {false, true})
    {
        AnimationClip& converted = NewClip();
        ReadConverting(converted, tree, bigEndian ? big : little,
                       bigEndian ? kTransferSwapEndianness : kTransferNoFlags);
        ExpectWalk(converted);
        EXPECT_EQ(little, Written(converted)) << bigEndian;
    }

    // Reading again keeps the muscle clip record.
    ClipMuscleConstant* constant = plain.GetMuscleClip();
    ASSERT_TRUE(ReadPlain(plain, little));
    EXPECT_EQ(constant, plain.GetMuscleClip());
}

TEST_F(AnimationClipTransferTest, CompressedClipKeepsOnlyThePackedCurvesInTheFile)
{
    const std::vector<std::uint8_t> little = Fixture("ClipTurnCompressed.hex");
    AnimationClip& plain = NewClip();
    ASSERT_TRUE(ReadPlain(plain, little));
    ExpectTurn(plain);
    EXPECT_EQ(little, Written(plain)) << "compressed again bit for bit, with an empty m_RotationCurves";

    AnimationClip& swapped = NewClip();
    ASSERT_TRUE(ReadSwapped(swapped, Fixture("ClipTurnCompressedBigEndian.hex")));
    ExpectTurn(swapped);

    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    AnimationClip& converted = NewClip();
    ReadConverting(converted, tree, Fixture("ClipTurnCompressedBigEndian.hex"), kTransferSwapEndianness);
    ExpectTurn(converted);

    // The stored name "m_UseCompression" is read as m_Compressed.
    TreeEdit rename;
    rename.renamed = {{"m_Compressed", "m_UseCompression"}};
    AnimationClip& renamed = NewClip();
    ReadConverting(renamed, StoredClipTree(plain, rename), little);
    ExpectTurn(renamed);

    // The unused-asset sweep leaves the packed curves out of trees and data.
    TypeTree sweepTree;
    GenerateTypeTree(plain, sweepTree, kTransferUnusedAssetSweep | kTransferCompareLayout);
    EXPECT_TRUE(sweepTree.Root().FindChildByPath("m_CompressedRotationCurves").IsNull());
    EXPECT_FALSE(tree.Root().FindChildByPath("m_CompressedRotationCurves").IsNull());
    const std::vector<std::uint8_t> swept = WrittenWithFlags(plain, kTransferUnusedAssetSweep);
    EXPECT_LT(swept.size(), little.size());
    AnimationClip& sweptRead = NewClip();
    EXPECT_TRUE(ReadPlainWithFlags(sweptRead, swept, kTransferUnusedAssetSweep));
    EXPECT_TRUE(sweptRead.GetRotationCurves().empty());
}

TEST_F(AnimationClipTransferTest, ConvertingReadBuildsBindingsFromTheMuscleClipValueTable)
{
    const std::vector<std::uint8_t> little = Fixture("ClipRigMuscle.hex");
    AnimationClip& plain = NewClip();
    ASSERT_TRUE(ReadPlain(plain, little));
    EXPECT_EQ(1u, plain.GetBindingConstant().genericBindings.size()) << "plain reads convert nothing";
    EXPECT_EQ(2.0f, plain.GetLength());
    ASSERT_NE(nullptr, plain.GetBuiltMuscleClip());
    EXPECT_EQ(3000u, plain.GetAllocator().GetBlockCapacity(0)) << "the stored size was reserved";
    EXPECT_EQ(little, Written(plain));

    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    for (const bool bigEndian : {false, true})
    {
        AnimationClip& converted = NewClip();
        ReadConverting(converted, tree, bigEndian ? Fixture("ClipRigMuscleBigEndian.hex") : little,
                       bigEndian ? kTransferSwapEndianness : kTransferNoFlags);
        const dynamic_array<GenericBinding>& bindings = converted.GetBindingConstant().genericBindings;
        ASSERT_EQ(3u, bindings.size());
        EXPECT_EQ(23, bindings[0].classID) << "the stored binding comes first";
        EXPECT_EQ(7u, bindings[1].path);
        EXPECT_EQ(1u, bindings[1].attribute);
        EXPECT_EQ(4, bindings[1].classID);
        EXPECT_EQ(0u, bindings[2].path);
        EXPECT_EQ(9u, bindings[2].attribute);
        EXPECT_EQ(95, bindings[2].classID);
        EXPECT_TRUE(converted.UsesHumanoidAttributes());
        EXPECT_EQ(2.0f, converted.GetLength());
    }
}

TEST_F(AnimationClipTransferTest, OlderVersionsConvertTheirAttributesAndAnimationType)
{
    AnimationClip& model = NewClip();

    // Version 4: exact "Motion" attributes on the animator become "Root".
    TreeEdit v4;
    v4.version = 4;
    v4.removed = OldLayoutRemovals(false);
    AnimationClip& fourth = NewClip();
    ReadConverting(fourth, StoredClipTree(model, v4), Fixture("ClipV4.hex"));
    ASSERT_EQ(4u, fourth.GetFloatCurves().size());
    EXPECT_EQ("RootT.y", fourth.GetFloatCurves()[0].attribute);
    EXPECT_EQ("MotionT.yz", fourth.GetFloatCurves()[1].attribute) << "only exact names";
    EXPECT_EQ("MotionT.y", fourth.GetFloatCurves()[2].attribute) << "only on the animator";
    EXPECT_EQ("RootQ.w", fourth.GetFloatCurves()[3].attribute);
    EXPECT_TRUE(fourth.IsLegacy()) << "no m_AnimationType: 1, legacy";
    ASSERT_NE(nullptr, fourth.GetMuscleClip()) << "made even without stored data";
    EXPECT_EQ(1.0f, fourth.GetMuscleClip()->m_StopTime);
    EXPECT_EQ(24.0f, fourth.GetSampleRate());

    // Version 5: attributes stay; without m_AnimationType the clip is legacy.
    TreeEdit v5;
    v5.version = 5;
    v5.removed = OldLayoutRemovals(false);
    AnimationClip& fifth = NewClip();
    ReadConverting(fifth, StoredClipTree(model, v5), Fixture("ClipV5.hex"));
    ASSERT_EQ(1u, fifth.GetFloatCurves().size());
    EXPECT_EQ("MotionT.y", fifth.GetFloatCurves()[0].attribute);
    EXPECT_TRUE(fifth.IsLegacy());

    // m_AnimationType 2 makes it generic whatever m_Legacy says.
    TreeEdit generic;
    generic.version = 5;
    generic.removed = OldLayoutRemovals(true);
    generic.intAfter = "m_Bounds";
    generic.intName = "m_AnimationType";
    AnimationClip& typed = NewClip();
    ReadConverting(typed, StoredClipTree(model, generic), Fixture("ClipV5Generic.hex"));
    EXPECT_FALSE(typed.IsLegacy());
}

TEST_F(AnimationClipTransferTest, TheReferenceVisitSeesKeyframeValuesBeforeTheirCurvesScript)
{
    AnimationClip& clip = NewClip();
    clip.GetFloatCurves().emplace_back();
    clip.GetFloatCurves().back().script.m_InstanceID = 11;
    clip.GetPPtrCurves().emplace_back();
    clip.GetPPtrCurves().back().curve.push_back({0.0f, PPtr<Object>(21)});
    clip.GetPPtrCurves().back().curve.push_back({1.0f, PPtr<Object>(22)});
    clip.GetPPtrCurves().back().script.m_InstanceID = 23;
    GenericBinding binding;
    binding.script = PPtr<Object>(31);
    clip.GetBindingConstant().genericBindings.push_back(binding);
    clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(41));
    clip.GetEvents().emplace_back();
    clip.GetEvents().back().objectReferenceParameter = PPtr<Object>(51);

    RecordingFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    clip.Transfer(remapper);
    EXPECT_EQ((std::vector<std::int32_t>{11, 21, 22, 23, 31, 41, 51}), functor.seen);
    EXPECT_NE(0u, functor.flags[0] & kMetaFlagNotEditable) << "under the curve vector's flag";
    EXPECT_NE(0u, functor.flags.back() & kMetaFlagNotEditable) << "under the event vector's flag";
    EXPECT_EQ(1022, clip.GetPPtrCurves()[0].curve[1].value.GetInstanceID()) << "written back in place";
    EXPECT_EQ(1051, clip.GetEvents()[0].objectReferenceParameter.GetInstanceID());

    // A compressed clip compresses (and may report) during the visit too.
    clip.SetCompressed(true);
    clip.GetRotationCurves().push_back(MakeRotationCurve({-1.0f, 0.0f}));
    Messages().clear();
    RecordingFunctor again;
    PPtrRemapper second(kTransferNoFlags, again, false);
    clip.Transfer(second);
    EXPECT_EQ(1, CountContaining("contains negative time keys"));
    Messages().clear();
    PPtrRemapper swept(kTransferUnusedAssetSweep, again, false);
    clip.Transfer(swept);
    EXPECT_TRUE(Messages().empty()) << "the sweep skips the packed curves";
}

TEST_F(AnimationClipTransferTest, TheTypeTreeIsVersionSixWithItsMetaFlags)
{
    AnimationClip& clip = NewClip();
    TypeTree tree;
    GenerateTypeTree(clip, tree, kTransferNoFlags);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("AnimationClip", root.Type());
    EXPECT_EQ(6, root.GetNode().m_Version);

    std::vector<std::string> fields;
    for (TypeTreeCursor child = root.Children(); child; child = child.Next())
        fields.push_back(child.Name());
    EXPECT_EQ((std::vector<std::string>{"m_Name", "m_Legacy", "m_Compressed", "m_UseHighQualityCurve",
                                        "m_RotationCurves", "m_CompressedRotationCurves", "m_PositionCurves",
                                        "m_ScaleCurves", "m_FloatCurves", "m_PPtrCurves", "m_SampleRate",
                                        "m_WrapMode", "m_Bounds", "m_MuscleClipSize", "m_MuscleClip",
                                        "m_ClipBindingConstant", "m_Events"}),
              fields);

    struct Row
    {
        const char* path;
        const char* type;
        std::int32_t byteSize;
        std::uint32_t flags;
        int version;
    };
    const Row rows[] = {
        {"m_Compressed", "bool", 1, 0x10, 1},
        {"m_UseHighQualityCurve", "bool", 1, 0x10 | kMetaFlagAlignBytes, 1},
        {"m_RotationCurves", "vector", -1, 0x1, 1},
        {"m_RotationCurves.Array.data", "QuaternionCurve", -1, 0x1, 1},
        {"m_RotationCurves.Array.data.curve", "AnimationCurve", -1, 0x1, 2},
        {"m_RotationCurves.Array.data.curve.m_Curve.Array.data", "Keyframe", 52, 0x1, 1},
        {"m_RotationCurves.Array.data.curve.m_Curve.Array.data.value", "Quaternionf", 16, 0x200001, 1},
        {"m_PositionCurves.Array.data.curve.m_Curve.Array.data", "Keyframe", 40, 0x1, 1},
        {"m_FloatCurves.Array.data.curve", "AnimationCurve", -1, 0x1, 2},
        {"m_FloatCurves.Array.data.script", "PPtr<MonoScript>", 12, 0x1, 1},
        {"m_PPtrCurves.Array.data.curve.Array.data", "PPtrKeyframe", 16, 0x1, 1},
        {"m_CompressedRotationCurves.Array.data", "CompressedAnimationCurve", -1, 0x1, 1},
        {"m_CompressedRotationCurves.Array.data.m_Slopes.m_Range", "float", 4, 0x1, 1},
        {"m_Bounds.m_Center", "Vector3f", 12, 0x200000, 1},
        {"m_MuscleClipSize", "unsigned int", 4, 0, 1},
        {"m_MuscleClip", "ClipMuscleConstant", -1, 0, 2},
        {"m_ClipBindingConstant.genericBindings.Array.data", "GenericBinding", 24, 0, 1},
        {"m_ClipBindingConstant.pptrCurveMapping.Array.data", "PPtr<Object>", 12, 0, 1},
        {"m_Events.Array.data", "AnimationEvent", -1, 0x1, 1},
    };
    for (const Row& row : rows)
    {
        const TypeTreeCursor node = root.FindChildByPath(row.path);
        ASSERT_FALSE(node.IsNull()) << row.path;
        EXPECT_STREQ(row.type, node.Type()) << row.path;
        EXPECT_EQ(row.byteSize, node.GetNode().m_ByteSize) << row.path;
        EXPECT_EQ(row.flags, node.GetNode().m_MetaFlag & (row.flags | 0x200011 | kMetaFlagAlignBytes)) << row.path;
        EXPECT_EQ(row.version, node.GetNode().m_Version) << row.path;
    }
}

TEST_F(AnimationClipTransferTest, TruncatedAndInflatedClipRecordsAreRefusedWithoutLargeAllocations)
{
    for (const char* name : {"ClipWalk.hex", "ClipTurnCompressed.hex", "ClipRigMuscle.hex"})
    {
        const std::vector<std::uint8_t> whole = Fixture(name);
        for (std::size_t length = 0; length < whole.size(); length += 7)
        {
            AnimationClip& clip = NewClip();
            EXPECT_FALSE(ReadPlain(clip, std::vector<std::uint8_t>(whole.begin(), whole.begin() + length)))
                << name << " " << length;
            EXPECT_LE(TotalCapacity(clip.GetAllocator()), 3000u + 4096u) << name << " " << length;
            DestroyObjectNow(&clip);
        }
    }

    // A key count beyond the bytes left: a read error and no keys.
    std::vector<std::uint8_t> keys = Fixture("ClipWalk.hex");
    std::uint32_t stored = 0;
    std::memcpy(&stored, &keys[kWalkRotationKeyCountAt], 4);
    ASSERT_EQ(2u, stored);
    stored = 0x08000000u;
    std::memcpy(&keys[kWalkRotationKeyCountAt], &stored, 4);
    AnimationClip& inflatedKeys = NewClip();
    EXPECT_FALSE(ReadPlain(inflatedKeys, keys));
    ASSERT_EQ(1u, inflatedKeys.GetRotationCurves().size());
    EXPECT_EQ(0, inflatedKeys.GetRotationCurves()[0].curve.GetKeyCount());

    // The converting reader grows a record array only as far as the bytes
    // go: a count the object could hold at one byte per curve makes no more
    // curves than the stored ones.
    std::vector<std::uint8_t> curves = Fixture("ClipWalk.hex");
    const std::size_t rotationCountAt = kWalkRotationKeyCountAt - 4;
    stored = 2000;
    ASSERT_LT(stored + rotationCountAt, curves.size());
    std::memcpy(&curves[rotationCountAt], &stored, 4);
    AnimationClip& model = NewClip();
    TypeTree tree;
    GenerateTypeTree(model, tree, kTransferNoFlags);
    AnimationClip& inflatedCurves = NewClip();
    ReadConverting(inflatedCurves, tree, curves);
    EXPECT_LT(inflatedCurves.GetRotationCurves().size(), 20u);

    // A muscle clip size far beyond the stream only groups what is there.
    std::vector<std::uint8_t> size = Fixture("ClipRigMuscle.hex");
    // From the end: m_Events, pptrCurveMapping, genericBindings (one), the
    // constant (2088 bytes) and its size word.
    const std::size_t sizeAt = size.size() - 4 - 4 - (4 + 24) - 2088 - 4;
    std::memcpy(&stored, &size[sizeAt], 4);
    ASSERT_EQ(3000u, stored);
    stored = 0xFFFFFFF0u;
    std::memcpy(&size[sizeAt], &stored, 4);
    AnimationClip& inflatedSize = NewClip();
    EXPECT_TRUE(ReadPlain(inflatedSize, size));
    EXPECT_LE(TotalCapacity(inflatedSize.GetAllocator()), 2u * size.size() + 4096u);
    EXPECT_EQ(2.0f, inflatedSize.GetLength());
}
