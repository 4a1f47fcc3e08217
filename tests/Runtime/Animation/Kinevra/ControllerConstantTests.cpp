/*
 * Checks that controller constants keep their content through each transfer kind, that older
 * stored layouts convert to the current records, and that validation catches bad indices and
 * counts. Constants come from hex fixtures or from the controller builder, pass through the blob
 * helpers, and are compared by writing them again and matching the bytes. Old layouts are wrappers
 * around current records; the type tree generated from a wrapper steers the converting reader.
 * What is read or built lives in a chained allocator, which has to outlive the constant.
 */
#include "Runtime/Animation/Kinevra/ControllerConstant.h"

#include "Runtime/Animation/Kinevra/KinevraTransfer.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Runtime/Animation/Kinevra/BlobTransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace
{
using kinevra::memory::ChainedAllocator;

std::vector<std::uint8_t> Fixture(const std::string& name)
{
    return ReadHexFixture("Fixtures/" + name);
}

// A record transferred as the field "record".
template <class Record> struct RecordHolder
{
    // A reference, so a read fills the caller's own record and the same holder can later write
    // that record back.
    Record& record;
    template <class TransferFunction> void operator()(TransferFunction& transfer)
    {
        transfer.Transfer(record, "record");
    }
};

void ExpectLayerFixture(const LayerConstant& layer)
{
    EXPECT_EQ(1u, layer.m_StateMachineIndex);
    EXPECT_EQ(2u, layer.m_StateMachineMotionSetIndex);
    EXPECT_EQ(3u, layer.m_BodyMask.word0);
    // With its bytes in the wrong order this word would read as 0x80, so it exposes a missing
    // swap.
    EXPECT_EQ(0x80000000u, layer.m_BodyMask.word1);
    EXPECT_EQ(2u, layer.m_BodyMask.word2);
    // The mask is dereferenced next, so this has to be an assertion. It only leaves this helper;
    // the calling test carries on.
    ASSERT_FALSE(layer.m_SkeletonMask.IsNull());
    ASSERT_EQ(1u, layer.m_SkeletonMask->m_Count);
    EXPECT_EQ(0x11223344u, layer.m_SkeletonMask->m_Data[0].m_PathHash);
    EXPECT_EQ(0.5f, layer.m_SkeletonMask->m_Data[0].m_Weight);
    EXPECT_EQ(7u, layer.m_Binding);
    EXPECT_EQ(1, layer.m_LayerBlendingMode);
    EXPECT_EQ(1.0f, layer.m_DefaultWeight);
    EXPECT_TRUE(layer.m_IKPass);
    EXPECT_FALSE(layer.m_SyncedLayerAffectsTiming);
}

void ExpectTransitionFixture(const TransitionConstant& transition)
{
    EXPECT_EQ(0u, transition.m_ConditionConstantCount);
    // A count of zero leaves the pointer null, so readers must go by the count before they touch
    // the array.
    EXPECT_TRUE(transition.m_ConditionConstantArray.IsNull());
    EXPECT_EQ(2u, transition.m_DestinationState);
    EXPECT_EQ(0xAABBCCDDu, transition.m_FullPathID);
    EXPECT_EQ(5u, transition.m_ID);
    EXPECT_EQ(6u, transition.m_UserID);
    EXPECT_EQ(0.25f, transition.m_TransitionDuration);
    EXPECT_EQ(0.9f, transition.m_ExitTime);
    EXPECT_TRUE(transition.m_HasExitTime);
    EXPECT_FALSE(transition.m_HasFixedDuration);
    // The two flags before this value take two bytes and two bytes of padding. Without that step
    // the read would start in the padding and give another number.
    EXPECT_EQ(2, transition.m_InterruptionSource);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_FALSE(transition.m_CanTransitionToSelf);
}

void ExpectValueArrayFixture(const ValueArray& values)
{
    ASSERT_EQ(3u, values.m_BoolCount);
    EXPECT_TRUE(values.m_BoolValues[0]);
    // The false value between two true ones shows that the three bools are stored and read one by
    // one.
    EXPECT_FALSE(values.m_BoolValues[1]);
    EXPECT_TRUE(values.m_BoolValues[2]);
    ASSERT_EQ(1u, values.m_IntCount);
    EXPECT_EQ(-2, values.m_IntValues[0]);
    ASSERT_EQ(1u, values.m_FloatCount);
    EXPECT_EQ(1.5f, values.m_FloatValues[0]);
    EXPECT_EQ(0u, values.m_PositionCount);
    EXPECT_TRUE(values.m_PositionValues.IsNull());
    EXPECT_EQ(0u, values.m_QuaternionCount);
    ASSERT_EQ(1u, values.m_ScaleCount);
    EXPECT_EQ(3.0f, values.m_ScaleValues[0].z);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(values.m_ScaleValues.Get()) % 16)
        << "float4 arrays are aligned";
}

void ExpectEmptyMask(const SkeletonMask& mask)
{
    EXPECT_EQ(0u, mask.m_Count);
    EXPECT_TRUE(mask.m_Data.IsNull());
}

// Reads the little-endian fixture with the plain reader, the big-endian one
// with the swapping reader and both with the converting reader against the
// record's own tree; each reads to the same record and writes back the
// little-endian bytes.
template <class Record>
void CheckFixturePair(const std::string& name, const std::string& bigEndianName,
                      const std::function<void(const Record&)>& expect)
{
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> native = Fixture(name);
    // Without a big-endian fixture this copy only fills the variable; the function returns before
    // it is used.
    const std::vector<std::uint8_t> swapped =
        bigEndianName.empty() ? native : Fixture(bigEndianName);
    // The record only gives the generator something to walk over. The tree depends on its type and
    // not on its values.
    Record scratch{};
    const TypeTree tree = GenerateBlobTree(RecordHolder<Record>{scratch});

    const auto checkAndWriteBack = [&](const Record& record, ChainedAllocator& allocator)
    {
        expect(record);
        // Writing takes a mutable record, because a write may create missing sub-records in the
        // allocator. The result must equal the little-endian bytes whichever fixture was read.
        EXPECT_EQ(native, WriteBlob(allocator, RecordHolder<Record>{const_cast<Record&>(record)}));
    };
    {
        // Each reading gets its own allocator, declared before the record whose arrays it holds,
        // so no pass can profit from what an earlier one left behind.
        ChainedAllocator allocator;
        Record record{};
        ASSERT_TRUE(ReadBlob<BinaryReader>(native, allocator, RecordHolder<Record>{record}));
        checkAndWriteBack(record, allocator);
    }
    {
        ChainedAllocator allocator;
        Record record{};
        // The tree describes the current layout, so nothing has to be converted; this shows that
        // the converting reader agrees with the plain one in the simple case.
        ASSERT_TRUE(ReadBlobConverting(tree, native, allocator, RecordHolder<Record>{record}));
        checkAndWriteBack(record, allocator);
    }
    if (bigEndianName.empty())
        return;
    {
        ChainedAllocator allocator;
        Record record{};
        ASSERT_TRUE(
            ReadBlob<SwappedBinaryReader>(swapped, allocator, RecordHolder<Record>{record}));
        checkAndWriteBack(record, allocator);
    }
    {
        ChainedAllocator allocator;
        Record record{};
        // The converting reader is one type for both byte orders, so the swap has to be asked for
        // by flag, while ReadBlob derives it from the reader type.
        ASSERT_TRUE(ReadBlobConverting(tree, swapped, allocator, RecordHolder<Record>{record},
                                       kTransferSwapEndianness));
        checkAndWriteBack(record, allocator);
    }
}

TEST(ControllerConstantFormat, FixturesReadInEveryKindAndWriteBackByteForByte)
{
    CheckFixturePair<LayerConstant>("LayerOneMaskEntry.hex", "LayerOneMaskEntryBigEndian.hex",
                                    &ExpectLayerFixture);
    // The fields add up as 4 + 4 for the indices, 12 for the body mask, 4 + 8 for the skeleton
    // mask, 12 for binding, mode and weight, and 2 for the flags. That is 46, padded to 48.
    EXPECT_EQ(48u, Fixture("LayerOneMaskEntry.hex").size())
        << "two padding bytes after the layer flags";
    CheckFixturePair<TransitionConstant>("TransitionNoConditions.hex",
                                         "TransitionNoConditionsBigEndian.hex",
                                         &ExpectTransitionFixture);
    // Eight four-byte values, counting the condition count, make 32 bytes. Two flags with padding
    // bring 36, the interruption source 40, and two more flags with padding 44.
    EXPECT_EQ(44u, Fixture("TransitionNoConditions.hex").size());
    CheckFixturePair<ValueArray>("ValueArrayThreeBools.hex", "ValueArrayThreeBoolsBigEndian.hex",
                                 &ExpectValueArrayFixture);
    // An empty mask is a bare zero count, which reads the same in either byte order, so one
    // fixture is enough.
    CheckFixturePair<SkeletonMask>("SkeletonMaskEmpty.hex", "", &ExpectEmptyMask);
}

TypeTreeCursor Find(const TypeTree& tree, const char* path)
{
    // Paths start below the root node "Base". A path that does not exist gives a cursor that tests
    // false, so callers check it before use.
    return tree.Root().FindChildByPath(path);
}

TEST(ControllerConstantFormat, TypeTreeOfADefaultConstantNamesEveryNode)
{
    // The constant has no layers, machines or values, so the nodes below its arrays must come from
    // the element types and not from elements that happen to be present.
    ControllerConstant constant;
    const TypeTree tree = GenerateBlobTree([&](TypeTreeGenerator& transfer)
                                           { transfer.Transfer(constant, "m_Controller"); });
    struct Row
    {
        const char* path;
        const char* type;
        int version;
        std::int32_t byteSize; // 0: not checked
    };
    // In "Array.data.data" the first data is the pointer stored as the array element and the
    // second is the record it points to. Arrays of plain values, such as the skeleton mask
    // elements, hold the record directly and need one data less. A size of -1 marks a node whose
    // size is not fixed.
    const Row rows[] = {
        {"m_Controller", "ControllerConstant", 1, -1},
        {"m_Controller.m_LayerArray", "vector", 1, -1},
        {"m_Controller.m_LayerArray.Array.size", "int", 1, 4},
        {"m_Controller.m_LayerArray.Array.data", "OffsetPtr", 1, 0},
        {"m_Controller.m_LayerArray.Array.data.data", "LayerConstant", 1, 0},
        {"m_Controller.m_LayerArray.Array.data.data.m_BodyMask", "HumanPoseMask", 1, 12},
        {"m_Controller.m_LayerArray.Array.data.data.m_BodyMask.word2", "unsigned int", 1, 4},
        {"m_Controller.m_LayerArray.Array.data.data.m_SkeletonMask.data.m_Data.Array.data",
         "SkeletonMaskElement", 1, 8},
        {"m_Controller.m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode", "int", 1, 4},
        {"m_Controller.m_LayerArray.Array.data.data.m_IKPass", "bool", 1, 1},
        {"m_Controller.m_StateMachineArray.Array.data.data", "StateMachineConstant", 1, 0},
        {"m_Controller.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data",
         "StateConstant", 3, 0},
        {"m_Controller.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data."
         "m_BlendTreeConstantArray.Array.data.data.m_NodeArray.Array.data.data",
         "BlendTreeNodeConstant", 2, 0},
        {"m_Controller.m_StateMachineArray.Array.data.data.m_AnyStateTransitionConstantArray.Array."
         "data.data."
         "m_ConditionConstantArray.Array.data.data",
         "ConditionConstant", 1, 16},
        {"m_Controller.m_Values", "OffsetPtr", 1, 0},
        {"m_Controller.m_Values.data", "ValueArrayConstant", 1, 0},
        {"m_Controller.m_Values.data.m_ValueArray.Array.data", "ValueConstant", 1, 16},
        {"m_Controller.m_DefaultValues.data", "ValueArray", 1, 0},
        {"m_Controller.m_DefaultValues.data.m_BoolValues.Array.data", "bool", 1, 1},
        {"m_Controller.m_DefaultValues.data.m_PositionValues.Array.data", "float4", 1, 16},
    };
    for (const Row& row : rows)
    {
        const TypeTreeCursor node = Find(tree, row.path);
        ASSERT_TRUE(node) << row.path;
        EXPECT_STREQ(row.type, node.Type()) << row.path;
        EXPECT_EQ(row.version, node.GetNode().m_Version) << row.path;
        if (row.byteSize != 0)
        {
            EXPECT_EQ(row.byteSize, node.GetNode().m_ByteSize) << row.path;
        }
    }
    EXPECT_NE(0, Find(tree, "m_Controller.m_LayerArray.Array").GetNode().m_IsArray);

    // Alignment steps: the flag on the field before the step, the child flag
    // on the record.
    const TypeTreeCursor layer = Find(tree, "m_Controller.m_LayerArray.Array.data.data");
    EXPECT_NE(0, layer.GetNode().m_MetaFlag & kMetaFlagAnyChildAlignsBytes);
    EXPECT_NE(0, layer.FindChildByPath("m_SyncedLayerAffectsTiming").GetNode().m_MetaFlag &
                     kMetaFlagAlignBytes);
    // The two layer flags are stored side by side, so the first must not carry the step; a step
    // between them would move the second flag to another offset.
    EXPECT_EQ(0, layer.FindChildByPath("m_IKPass").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    const TypeTreeCursor values = Find(tree, "m_Controller.m_DefaultValues.data");
    // Bools take one byte each, so an array can end between two four-byte boundaries. The three
    // bools of the fixture need one byte of padding.
    EXPECT_NE(0, values.FindChildByPath("m_BoolValues").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    const TypeTreeCursor position =
        Find(tree, "m_Controller.m_StateMachineArray.Array.data.data.m_StateConstantArray."
                   "Array.data.data.m_BlendTreeConstantArray.Array.data.data.m_NodeArray."
                   "Array.data.data.m_Blend2dData.data.m_ChildPositionArray.Array.data");
    // A mistyped or renamed part of this long path would give an empty cursor, so it is asserted
    // before the node is read.
    ASSERT_TRUE(position);
    EXPECT_STREQ("Vector2f", position.Type());
    EXPECT_NE(0, position.GetNode().m_MetaFlag & kMetaFlagCompactValue);
}

// A controller with everything the builder makes: two machines, selectors,
// conditions, 1D, 2D and direct trees, a masked layer.
ConditionDescription Condition(std::uint32_t mode, const char* parameter, float threshold = 0.0f)
{
    // The second comparison value is left at zero; the conditions built here need at most one
    // threshold.
    return ConditionDescription{mode, parameter, threshold, 0.0f};
}

// A child lists the inputs of all tree kinds at once: 1D trees use the threshold, 2D trees the
// position x and y, and direct trees a parameter of the child's own.
BlendChildDescription Child(std::int32_t clip, float threshold, float x = 0.0f, float y = 0.0f,
                            const char* parameter = "")
{
    return BlendChildDescription{clip, threshold, x, y, parameter};
}

ControllerDescription RichDescription()
{
    // The tests below reach into the built constant by position: states Idle 0, Run 1 and Wave 2,
    // selector 0, Run's 1D tree 0 and its 2D tree 1. Reordering or adding parts here changes which
    // records those tests read or spoil.
    ControllerDescription description;
    // The validation calls below pass the same number, so clips 0 to 3 are valid and 4 is the
    // first that is not.
    description.clipCount = 4;
    // Speed is the only float and Lane the only int, so slot 0 is the only valid one for either.
    // The parameter slot row of the validation test moves the third value, Lane, to slot 1.
    description.parameters = {{"Speed", kValueKindFloat, 0.5f},
                              {"Jump", kValueKindTrigger},
                              {"Lane", kValueKindInt, 0.0f, 2},
                              {"Grounded", kValueKindBool, 0.0f, 0, true}};
    StateMachineDescription machine;
    machine.name = "Base";
    // Layers may choose motion set 0 or 1. States need not fill both sets, as Idle and Wave show.
    machine.motionSetCount = 2;
    StateDescription idle;
    idle.name = "Idle";
    // Only the first motion is filled in. The second stays without a clip or tree, which the built
    // constant records as blend tree index -1.
    idle.motions.resize(2);
    idle.motions[0].kind = MotionDescription::kClip;
    idle.motions[0].clip = 0;
    TransitionDescription toRun;
    toRun.name = "ToRun";
    toRun.destination = "Run";
    toRun.conditions = {Condition(3, "Speed", 0.1f)};
    toRun.hasExitTime = true;
    idle.transitions.push_back(toRun);
    StateDescription run;
    run.name = "Run";
    run.motions.resize(2);
    run.motions[0].kind = MotionDescription::kBlendTree;
    run.motions[0].parameter = "Speed";
    run.motions[0].children = {Child(1, 0.0f), Child(2, 1.0f)};
    run.motions[1].kind = MotionDescription::kBlendTree;
    run.motions[1].blendType = 1;
    run.motions[1].parameter = "Speed";
    run.motions[1].parameterY = "Lane";
    // The two children sit at (0, 1) and (1, 0). MakeFreeform relies on there being exactly two of
    // them.
    run.motions[1].children = {Child(1, 0.0f, 0.0f, 1.0f), Child(3, 0.0f, 1.0f, 0.0f)};
    TransitionDescription exit;
    // This exit leads to a selector, not to a state. In the built constant both share one number
    // field, with selectors counted from kSelectorStateBase.
    exit.selector = 0;
    run.transitions.push_back(exit);
    StateDescription wave;
    wave.name = "Wave";
    wave.motions.resize(1);
    wave.motions[0].kind = MotionDescription::kBlendTree;
    wave.motions[0].blendType = 4;
    // The single child is driven by a parameter of its own, which ends up in the direct blend
    // data.
    wave.motions[0].children = {Child(0, 0.0f, 0.0f, 0.0f, "Speed")};
    // The order of this list fixes the state numbers, while transitions and the default state
    // above and below refer to states by name and are resolved when building.
    machine.states = {idle, run, wave};
    TransitionDescription anyJump;
    anyJump.destination = "Wave";
    anyJump.conditions = {Condition(1, "Jump"), Condition(2, "Grounded")};
    machine.anyStateTransitions.push_back(anyJump);
    SelectorDescription selector;
    selector.name = "Exit";
    selector.isEntry = false;
    // The first branch is taken on a condition and the second has none, so the selector covers
    // both forms.
    selector.branches = {{"Idle", -1, {Condition(1, "Grounded")}}, {"", -1, {}}};
    machine.selectors.push_back(selector);
    machine.defaultState = "Idle";
    StateMachineDescription upper;
    upper.name = "Upper";
    StateDescription empty;
    empty.name = "Empty";
    // This machine has one state without any motion, so the writers and readers also meet empty
    // motion arrays.
    upper.states.push_back(empty);
    description.stateMachines = {machine, upper};
    LayerDescription base;
    base.name = "Base";
    LayerDescription upperLayer;
    upperLayer.name = "Upper";
    // The second layer uses the second machine. With two machines, index 2 is the first invalid
    // one.
    upperLayer.stateMachine = 1;
    // Only this layer has mask entries; the base layer covers the case of an empty mask.
    upperLayer.skeletonMask = {{0x1234u, 1.0f}, {0x5678u, 0.0f}};
    upperLayer.bodyMask.Set(3);
    upperLayer.blendingMode = 1;
    upperLayer.defaultWeight = 0.5f;
    description.layers = {base, upperLayer};
    return description;
}

ControllerConstant* BuildRich(ChainedAllocator& allocator)
{
    std::map<std::uint32_t, std::string> names;
    std::string error;
    BuiltControllerConstant built =
        BuildControllerConstant(RichDescription(), allocator, names, error);
    // The builder reports failure by a null constant and a text. Since this expectation does not
    // stop the test, callers assert the returned pointer before using it.
    EXPECT_NE(nullptr, built.constant) << error;
    // The constant lies in the caller's allocator, so it is valid only as long as that allocator
    // and is not deleted by itself.
    return built.constant;
}

struct ConstantHolder
{
    ControllerConstant& constant;
    template <class TransferFunction> void operator()(TransferFunction& transfer)
    {
        // The converting reader finds fields by name, so the tree and the read must use this same
        // name.
        transfer.Transfer(constant, "m_Controller");
    }
};

// Every single sub-record and every element record is there.
void ExpectComplete(const ControllerConstant& constant)
{
    ASSERT_FALSE(constant.m_Values.IsNull());
    ASSERT_FALSE(constant.m_DefaultValues.IsNull());
    for (std::uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        ASSERT_FALSE(constant.m_LayerArray[l].IsNull());
        // A mask record is required even for a layer without mask entries, where it is simply
        // empty.
        ASSERT_FALSE(constant.m_LayerArray[l]->m_SkeletonMask.IsNull());
    }
    for (std::uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[m];
        for (std::uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
        {
            const StateConstant& state = *machine.m_StateConstantArray[s];
            for (std::uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
            {
                const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[t];
                for (std::uint32_t n = 0; n < tree.m_NodeCount; ++n)
                {
                    const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
                    // All three kinds of blend data must be there whatever the node's blend type.
                    // A 1D node thus also has 2D and direct records, which hold no children.
                    ASSERT_FALSE(node.m_Blend1dData.IsNull() || node.m_Blend2dData.IsNull() ||
                                 node.m_BlendDirectData.IsNull());
                }
            }
        }
    }
}

TEST(ControllerConstantFormat, BuiltConstantRoundTripsAndASecondReadLeavesItComplete)
{
    ChainedAllocator source;
    ControllerConstant* built = BuildRich(source);
    ASSERT_NE(nullptr, built);
    std::string error;
    // Validating before writing makes sure that a later difference comes from the transfer and not
    // from a bad starting constant.
    ASSERT_TRUE(ValidateControllerConstant(*built, 4, error)) << error;
    const std::vector<std::uint8_t> bytes = WriteBlob(source, ConstantHolder{*built});

    // Plain and converting reads give the same constant: it writes the same
    // bytes (the swapped reader is shown by the fixtures of both orders).
    ChainedAllocator allocator;
    ControllerConstant read;
    ASSERT_TRUE(ReadBlob<BinaryReader>(bytes, allocator, ConstantHolder{read}));
    ExpectComplete(read);
    // The constants hold pointers into different allocators, so they cannot be compared in memory.
    // Equal written bytes stand for equal content.
    EXPECT_EQ(bytes, WriteBlob(allocator, ConstantHolder{read}));
    EXPECT_TRUE(ValidateControllerConstant(read, 4, error)) << error;
    const StateMachineConstant& machine = *read.m_StateMachineArray[0];
    // Run's only transition goes to selector 0, so the stored number is the base itself.
    EXPECT_EQ(kSelectorStateBase,
              machine.m_StateConstantArray[1]->m_TransitionConstantArray[0]->m_DestinationState);
    EXPECT_EQ(-1, machine.m_StateConstantArray[0]->m_BlendTreeConstantIndexArray[1])
        << "a state without a blend tree for a motion set";
    EXPECT_EQ(2u, machine.m_AnyStateTransitionConstantArray[0]->m_ConditionConstantCount);

    // Together these two values show whether the allocator moved on: new storage either opens a
    // block or takes room from the last one.
    const std::size_t blocksAfterFirst = allocator.GetBlockCount();
    const std::size_t roomAfterFirst = allocator.GetTailRoom();
    // Reading into the same constant again must replace its arrays. Elements left over or added
    // twice would change the bytes written below.
    ASSERT_TRUE(ReadBlob<BinaryReader>(bytes, allocator, ConstantHolder{read}));
    ExpectComplete(read);
    EXPECT_EQ(bytes, WriteBlob(allocator, ConstantHolder{read}));
    EXPECT_TRUE(allocator.GetBlockCount() > blocksAfterFirst ||
                allocator.GetTailRoom() < roomAfterFirst)
        << "arrays get new storage on every read; the first read's stay";

    // The tree is taken from the constant that was read, so its layout is the current one and the
    // stored bytes match it field for field.
    const TypeTree tree = GenerateBlobTree(ConstantHolder{read});
    ChainedAllocator convertingAllocator;
    ControllerConstant converted;
    ASSERT_TRUE(ReadBlobConverting(tree, bytes, convertingAllocator, ConstantHolder{converted}));
    ExpectComplete(converted);
    EXPECT_EQ(bytes, WriteBlob(convertingAllocator, ConstantHolder{converted}));
}

TEST(ControllerConstantFormat, NullPiecesAreWrittenAsDefaultRecords)
{
    ChainedAllocator allocator;
    // A default constant has null pointers for its values and default values, so the write has to
    // supply something in their place.
    ControllerConstant constant;
    const std::vector<std::uint8_t> written = WriteBlob(allocator, ConstantHolder{constant});
    EXPECT_EQ(std::vector<std::uint8_t>(4 + 4 + 4 + 6 * 4, 0), written)
        << "two zero counts, a zero value count, six zero value-array counts";
    EXPECT_FALSE(constant.m_Values.IsNull()) << "the write made the missing records";

    // A layer record without its skeleton mask writes an empty mask.
    LayerConstant layer;
    const std::vector<std::uint8_t> layerBytes =
        WriteBlob(allocator, RecordHolder<LayerConstant>{layer});
    // This is the 48 byte layer of the fixture without its one mask element of 8 bytes.
    ASSERT_EQ(40u, layerBytes.size());
    // Starting from 1 makes sure that the zero checked below was really copied from the bytes.
    std::uint32_t maskCount = 1;
    // Offset 20 follows two four-byte indices and the 12 byte body mask.
    std::memcpy(&maskCount, &layerBytes[20], 4);
    EXPECT_EQ(0u, maskCount);
    // After the mask count come binding, blending mode and default weight, which puts the first
    // flag at 24 + 12 = 36.
    EXPECT_EQ(1, layerBytes[36]) << "m_IKPass defaults to true";
}

// Old layouts, described by test records of the stored type names.
struct StateVersion1
{
    // The fields of the current record are used only to describe types and order. The order of the
    // transfer calls is the stored order, so it must match the fixture.
    StateConstant& state;
    // The wrapper has to give the name of the current record. The converting reader then sees the
    // same type in an older version and not an unrelated one.
    static const char* GetTypeString() { return "StateConstant"; }
    // Version 1 named m_PathID "m_ID".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferOffsetArray(transfer, state.m_TransitionConstantCount,
                            state.m_TransitionConstantArray, "m_TransitionConstantArray");
        TransferOffsetArray(transfer, state.m_BlendTreeConstantIndexCount,
                            state.m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
        TransferOffsetArray(transfer, state.m_BlendTreeConstantCount,
                            state.m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.Transfer(state.m_NameID, "m_NameID");
        // The value goes by its old name here. The current record looks for m_PathID, so it gets
        // this value only through the registered rename.
        transfer.Transfer(state.m_PathID, "m_ID");
        transfer.Transfer(state.m_FullPathID, "m_FullPathID");
        transfer.Transfer(state.m_TagID, "m_TagID");
        transfer.Transfer(state.m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(state.m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(state.m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(state.m_Speed, "m_Speed");
        transfer.Transfer(state.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(state.m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(state.m_WriteDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(state.m_Loop, "m_Loop");
        transfer.Transfer(state.m_Mirror, "m_Mirror");
        transfer.Align();
        transfer.SetVersion(1);
    }
};

struct StateVersion2
{
    StateConstant& state;
    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The current transfer lists all of today's fields, so this layout is today's record with
        // the leaf infos added at the end.
        state.Transfer(transfer);
        // The current record has no place for leaf infos, so locals stand in for them. Generating
        // the tree needs only their type.
        std::uint32_t count = 0;
        OffsetPtr<LeafInfoConstant> leafs;
        TransferOffsetArray(transfer, count, leafs, "m_LeafInfoArray");
        // This must come after the state's own transfer, which sets the current version 3 on the
        // same node; the later call decides what the tree records.
        transfer.SetVersion(2);
    }
};

struct NodeVersion1
{
    // The default lets OldTree make this layout from one argument like the others, while the test
    // without a clip ID passes false.
    explicit NodeVersion1(BlendTreeNodeConstant& stored, bool storesClipID = true)
        : node(stored), withClipID(storesClipID)
    {
    }
    BlendTreeNodeConstant& node;
    bool withClipID;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(node.m_BlendType, "m_BlendType");
        transfer.Transfer(node.m_BlendEventID, "m_BlendEventID");
        TransferOffsetArray(transfer, node.m_ChildCount, node.m_ChildIndices, "m_ChildIndices");
        // Version 1 kept the thresholds in the node itself. Today they are in the 1D blend data,
        // so locals describe the old array.
        std::uint32_t count = 0;
        OffsetPtr<float> thresholds;
        TransferOffsetArray(transfer, count, thresholds, "m_ChildThresholdArray");
        // Leaving the call out removes the field from the tree, which is how a layout without that
        // field is described.
        if (withClipID)
            transfer.Transfer(node.m_ClipID, "m_ClipID");
        transfer.Transfer(node.m_Duration, "m_Duration");
        transfer.Transfer(node.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(node.m_Mirror, "m_Mirror");
        // One flag is followed by three bytes of padding, so the next record in an array starts on
        // a four-byte boundary.
        transfer.Align();
    }
};

// Compared with the current record, the exit time and the ordered interruption flag are absent. No
// version is set, so the converting reader can tell the difference only by the missing names.
struct TransitionWithoutExitTime
{
    TransitionConstant& transition;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferOffsetArray(transfer, transition.m_ConditionConstantCount,
                            transition.m_ConditionConstantArray, "m_ConditionConstantArray");
        transfer.Transfer(transition.m_DestinationState, "m_DestinationState");
        transfer.Transfer(transition.m_FullPathID, "m_FullPathID");
        transfer.Transfer(transition.m_ID, "m_ID");
        transfer.Transfer(transition.m_UserID, "m_UserID");
        transfer.Transfer(transition.m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(transition.m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(transition.m_HasExitTime, "m_HasExitTime");
        transfer.Transfer(transition.m_HasFixedDuration, "m_HasFixedDuration");
        // The step sits between the flags and the next number. Moving it would shift the
        // interruption source and everything after it in the fixture's layout.
        transfer.Align();
        transfer.Transfer(transition.m_InterruptionSource, "m_InterruptionSource");
        transfer.Transfer(transition.m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }
};

struct ControllerWithHumanLayers
{
    ControllerConstant& constant;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Only the name of this array is old; its elements are ordinary layer records.
        TransferOffsetArray(transfer, constant.m_LayerCount, constant.m_LayerArray,
                            "m_HumanLayerArray");
        TransferOffsetArray(transfer, constant.m_StateMachineCount, constant.m_StateMachineArray,
                            "m_StateMachineArray");
        TransferOffsetPtr(transfer, constant.m_Values, "m_Values");
        TransferOffsetPtr(transfer, constant.m_DefaultValues, "m_DefaultValues");
    }
};

// The tree an old layout was stored with.
template <class OldLayout, class Record> TypeTree OldTree(Record& scratch, const char* name)
{
    return GenerateBlobTree(
        [&](TypeTreeGenerator& transfer)
        {
            // The old layout borrows the scratch record, so this works for any wrapper that can be
            // made from a single reference.
            OldLayout old{scratch};
            // The name given here becomes the tree's node name and must be the one the later read
            // asks for.
            transfer.Transfer(old, name);
        });
}

class ControllerConstantConversion : public ::testing::Test
{
protected:
    // The renames have to be known before a read that meets an old name. This runs before each
    // test of the class, so registering them again must do no harm.
    void SetUp() override { RegisterControllerConstantRenames(); }

    template <class Record>
    bool Read(const TypeTree& tree, const char* fixture, Record& record,
              const char* name = "record", TransferFlags flags = kTransferNoFlags)
    {
        // The current record is read against the old tree, so the conversion under test is the
        // record's own transfer code and not the wrapper's.
        return ReadBlobConverting(
            tree, Fixture(fixture), m_Allocator,
            [&](ConvertingReader& transfer) { transfer.Transfer(record, name); }, flags);
    }

    // Each test gets a fresh fixture object, so the allocator lives through one test and keeps the
    // arrays of all records read in it.
    ChainedAllocator m_Allocator;
};

TEST_F(ControllerConstantConversion, VersionTwoLeafInfosMapClipIDsToClipIndices)
{
    // The scratch record is for the tree alone; the states that are checked start from their
    // defaults.
    StateConstant scratch;
    const TypeTree tree = OldTree<StateVersion2>(scratch, "record");
    StateConstant state;
    StateConstant swapped;
    ASSERT_TRUE(Read(tree, "StateVersion2LeafInfos.hex", state));
    ASSERT_TRUE(Read(tree, "StateVersion2LeafInfosBigEndian.hex", swapped, "record",
                     kTransferSwapEndianness));
    // Both byte orders must convert alike. The swap has to reach the leaf infos too, since the
    // clip index is worked out from them.
    for (const StateConstant* read : {&state, &swapped})
    {
        ASSERT_EQ(1u, read->m_BlendTreeConstantCount);
        // The stored clip ID is looked up in the leaf info and replaced by that leaf's offset plus
        // the position where the ID was found, so the node no longer needs the leaf infos.
        EXPECT_EQ(11u, read->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID)
            << "offset 10 plus position 1";
        EXPECT_EQ(0.5f, read->m_CycleOffset) << "version 2 keeps its cycle offset";
        EXPECT_EQ(2u, read->m_PathID);
        EXPECT_TRUE(read->m_IKOnFeet && read->m_WriteDefaultValues);
        ASSERT_EQ(1u, read->m_BlendTreeConstantIndexCount);
        EXPECT_EQ(0, read->m_BlendTreeConstantIndexArray[0]);
    }

    // More leaf infos than stored motion sets: the index array grows to the
    // leaf count, the extra motion sets without a blend tree.
    StateConstant longer;
    ASSERT_TRUE(Read(tree, "StateVersion2ThreeLeafInfos.hex", longer));
    EXPECT_EQ(11u, longer.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID);
    // There are three leaf infos but only one stored index. Entry 0 keeps tree 0 and the two added
    // entries get -1, so the array can be indexed by each of the three motion sets.
    ASSERT_EQ(3u, longer.m_BlendTreeConstantIndexCount);
    EXPECT_EQ(0, longer.m_BlendTreeConstantIndexArray[0]);
    EXPECT_EQ(-1, longer.m_BlendTreeConstantIndexArray[1]);
    EXPECT_EQ(-1, longer.m_BlendTreeConstantIndexArray[2]);
}

TEST_F(ControllerConstantConversion, VersionOneStatesLoseTheirCycleOffsetAndTakeMIDAsPathID)
{
    StateConstant scratch;
    const TypeTree tree = OldTree<StateVersion1>(scratch, "record");
    StateConstant state;
    ASSERT_TRUE(Read(tree, "StateVersion1CycleOffset.hex", state));
    // The cycle offset is dropped on purpose of the version alone: speed, stored right before it,
    // comes through as 2.
    EXPECT_EQ(0.0f, state.m_CycleOffset);
    EXPECT_EQ(2.0f, state.m_Speed);
    EXPECT_EQ(2u, state.m_PathID) << "stored as m_ID";
    EXPECT_FALSE(state.m_IKOnFeet);
    EXPECT_TRUE(state.m_Loop);
}

TEST_F(ControllerConstantConversion, VersionOneNodesMoveTheirThresholdsIntoTheBlendData)
{
    BlendTreeNodeConstant scratch;
    BlendTreeNodeConstant node;
    // The old tree has no blend data at all, so the three records asserted next must have been
    // made during the conversion.
    ASSERT_TRUE(Read(OldTree<NodeVersion1>(scratch, "record"), "NodeVersion1Thresholds.hex", node));
    ASSERT_FALSE(node.m_Blend1dData.IsNull() || node.m_Blend2dData.IsNull() ||
                 node.m_BlendDirectData.IsNull());
    // The count comes from the stored threshold array and moves together with the values, so the
    // two stay in step.
    ASSERT_EQ(2u, node.m_Blend1dData->m_ChildCount);
    EXPECT_EQ(0.25f, node.m_Blend1dData->m_ChildThresholdArray[0]);
    EXPECT_EQ(0.75f, node.m_Blend1dData->m_ChildThresholdArray[1]);
    EXPECT_EQ(2u, node.m_ChildCount);
    EXPECT_EQ(3u, node.m_ClipID);
    EXPECT_EQ(kControllerNoIndex, node.m_BlendEventYID) << "absent fields keep their defaults";
    EXPECT_TRUE(node.m_Mirror);

    // Without a stored clip ID the node keeps all bits set.
    const TypeTree withoutClip = GenerateBlobTree(
        [&](TypeTreeGenerator& transfer)
        {
            // The second argument leaves m_ClipID out of the tree.
            NodeVersion1 old{scratch, false};
            transfer.Transfer(old, "record");
        });
    BlendTreeNodeConstant leaf;
    ASSERT_TRUE(Read(withoutClip, "NodeWithoutClipID.hex", leaf));
    // The missing field leaves the default in place, which means "no clip"; a zero would have
    // pointed at clip 0.
    EXPECT_EQ(kControllerNoIndex, leaf.m_ClipID);
    EXPECT_EQ(1u, leaf.m_BlendType);
    // Even a node that blends nothing gets its blend data records, as ExpectComplete demands of
    // whole constants.
    EXPECT_FALSE(leaf.m_Blend2dData.IsNull());
}

TEST_F(ControllerConstantConversion, TransitionsWithoutExitTimeKeepTheirDefaults)
{
    TransitionConstant scratch;
    TransitionConstant transition;
    ASSERT_TRUE(Read(OldTree<TransitionWithoutExitTime>(scratch, "record"),
                     "TransitionWithoutExitTime.hex", transition));
    // This value and the next are not in the stored layout, so they show the record's defaults
    // surviving the read.
    EXPECT_EQ(0.9f, transition.m_ExitTime);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_EQ(1u, transition.m_DestinationState);
    EXPECT_EQ(0.5f, transition.m_TransitionDuration);
    // The fields after the gaps are still found, as they are matched by name and not by position.
    EXPECT_TRUE(transition.m_HasExitTime);
    EXPECT_TRUE(transition.m_CanTransitionToSelf);
}

TEST_F(ControllerConstantConversion, HumanLayerArrayIsReadAsTheLayerArray)
{
    ControllerConstant scratch;
    ControllerConstant constant;
    ASSERT_TRUE(Read(OldTree<ControllerWithHumanLayers>(scratch, "m_Controller"),
                     "ControllerHumanLayerArray.hex", constant, "m_Controller"));
    ASSERT_EQ(1u, constant.m_LayerCount);
    // The stored layer has the same content as the layer fixture, so the renamed array can be
    // checked with the same helper.
    ExpectLayerFixture(*constant.m_LayerArray[0]);
    ExpectComplete(constant);
}

TEST(ControllerConstantFormat, InflatedCountsAreReadErrorsThatAllocateNothing)
{
    std::vector<std::uint8_t> bytes = Fixture("LayerOneMaskEntry.hex");
    // Four bytes go in front of the layer as a little-endian element count of 1. Setting the byte
    // at index 3 then changes its top byte, which gives 0x80000001, while only the 48 bytes of one
    // layer follow.
    bytes.insert(bytes.begin(), {1, 0, 0, 0});
    // An array of one layer claiming 2^31: 40 bytes each could never fit.
    bytes[3] = 0x80;
    ChainedAllocator allocator;
    ControllerConstant constant;
    // The read error is logged, and the hook keeps that expected message quiet while the read
    // runs.
    SetLogMessageHook(
        [](const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t) {});
    const bool read =
        ReadBlob<BinaryReader>(bytes, allocator,
                               [&](BinaryReader& transfer) {
                                   TransferOffsetArray(transfer, constant.m_LayerCount,
                                                       constant.m_LayerArray, "m_LayerArray");
                               });
    // The hook is removed directly after the read, before the expectations, so later messages are
    // handled as usual.
    SetLogMessageHook(nullptr);
    EXPECT_FALSE(read);
    // Count and pointer are left empty together, so a loop over the layers does nothing after the
    // failed read.
    EXPECT_EQ(0u, constant.m_LayerCount);
    EXPECT_TRUE(constant.m_LayerArray.IsNull());
    EXPECT_EQ(0u, allocator.GetBlockCount()) << "nothing allocated for the stored count";
}

// Each stored index out of its range makes the constant fail validation.
TEST(ControllerConstantValidation, EveryStoredIndexIsCheckedAgainstWhatItIndexes)
{
    struct Row
    {
        const char* what;
        // Changes one value of a constant that is valid until then.
        std::function<void(ControllerConstant&)> spoil;
    };
    // The helpers return references, so the rows below change the built constant itself and not a
    // copy.
    const auto machine = [](ControllerConstant& c) -> StateMachineConstant&
    { return *c.m_StateMachineArray[0]; };
    const auto state = [&](ControllerConstant& c, std::uint32_t s) -> StateConstant&
    { return *machine(c).m_StateConstantArray[s]; };
    // The numbers follow from RichDescription. With three states, default state 3 is the first out
    // of range; with four clips, clip 4; with two trees in Run, blend tree index 2. If the
    // description grows, these values may become valid and the rows stop testing anything.
    const Row rows[] = {
        {"destination state", [&](ControllerConstant& c)
         { state(c, 0).m_TransitionConstantArray[0]->m_DestinationState = 5; }},
        {"selector destination",
         [&](ControllerConstant& c) {
             // There is one selector, so the base itself is valid and the base plus one is not.
             // The value must not be taken for a very large state number.
             state(c, 1).m_TransitionConstantArray[0]->m_DestinationState = kSelectorStateBase + 1;
         }},
        {"selector branch",
         [&](ControllerConstant& c) {
             // A selector's branch has a destination of its own, which is checked apart from the
             // transitions of the states.
             machine(c)
                 .m_SelectorStateConstantArray[0]
                 ->m_TransitionConstantArray[0]
                 ->m_Destination = 3;
         }},
        {"default state", [&](ControllerConstant& c) { machine(c).m_DefaultState = 3; }},
        {"layer state machine",
         [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineIndex = 2; }},
        {"layer motion set",
         [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineMotionSetIndex = 2; }},
        {"blend tree index",
         [&](ControllerConstant& c) { state(c, 1).m_BlendTreeConstantIndexArray[0] = 2; }},
        {"clip", [&](ControllerConstant& c)
         { state(c, 0).m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID = 4; }},
        {"child", [&](ControllerConstant& c)
         { state(c, 1).m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ChildIndices[1] = 3; }},
        {"parameter slot", [](ControllerConstant& c) { c.m_Values->m_ValueArray[2].m_Index = 1; }},
        {"missing record",
         [&](ControllerConstant& c) { machine(c).m_StateConstantArray[2].Reset(); }},
    };
    for (const Row& row : rows)
    {
        // Each row builds its own constant, since the damage done by one row would make all later
        // ones fail as well.
        ChainedAllocator allocator;
        ControllerConstant* constant = BuildRich(allocator);
        ASSERT_NE(nullptr, constant);
        std::string error;
        // The constant has to pass first; only then does the failure below prove that the changed
        // value was noticed.
        ASSERT_TRUE(ValidateControllerConstant(*constant, 4, error)) << error;
        row.spoil(*constant);
        EXPECT_FALSE(ValidateControllerConstant(*constant, 4, error)) << row.what;
        // A failed validation must also say why, as callers have only this text to report.
        EXPECT_FALSE(error.empty()) << row.what;
    }

    // The "none" values stay valid.
    ChainedAllocator allocator;
    ControllerConstant* constant = BuildRich(allocator);
    ASSERT_NE(nullptr, constant);
    state(*constant, 0).m_TransitionConstantArray[0]->m_DestinationState = kControllerNoIndex;
    // This value is far above the clip count of 4, so validation must recognise it before it
    // compares with the range.
    state(*constant, 0).m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID = kControllerNoIndex;
    std::string error;
    EXPECT_TRUE(ValidateControllerConstant(*constant, 4, error)) << error;
}

// count default elements at array, from allocator.
template <class T>
T* NewArray(ChainedAllocator& allocator, std::uint32_t& count, OffsetPtr<T>& array,
            std::uint32_t elements)
{
    // The allocator gives raw memory, so each element is constructed in place below before it is
    // used. The storage goes away with the allocator.
    T* storage = static_cast<T*>(allocator.Allocate(sizeof(T) * elements, alignof(T)));
    for (std::uint32_t i = 0; i < elements; ++i)
        new (&storage[i]) T();
    // The count and the pointer are set together; a count without its array would let validation
    // or a write run over missing elements.
    count = elements;
    array.Set(storage);
    return storage;
}

BlendTreeNodeConstant& TreeRoot(ControllerConstant& c, std::uint32_t state, std::uint32_t tree)
{
    // Picks from the first state machine; node 0 is the root of a tree.
    return *c.m_StateMachineArray[0]
                ->m_StateConstantArray[state]
                ->m_BlendTreeConstantArray[tree]
                ->m_NodeArray[0];
}

// Run's 2D tree of two children made freeform of blendType: each child the
// other's neighbour, a pair vector and a pair magnitude per child pair.
void MakeFreeform(ChainedAllocator& allocator, ControllerConstant& c, std::uint32_t blendType)
{
    // State 1 is Run and its tree 1 is the 2D one, whose two children fix all the sizes below.
    BlendTreeNodeConstant& node = TreeRoot(c, 1, 1);
    node.m_BlendType = blendType;
    Blend2dDataConstant& data = *node.m_Blend2dData;
    // Pairs are counted in both orders and with a child paired with itself, so two children give 2
    // * 2 = 4 entries.
    NewArray(allocator, data.m_ChildPairVectorCount, data.m_ChildPairVectorArray, 4);
    NewArray(allocator, data.m_ChildPairAvgMagInvCount, data.m_ChildPairAvgMagInvArray, 4);
    MotionNeighborList* lists =
        NewArray(allocator, data.m_ChildNeighborListCount, data.m_ChildNeighborListArray, 2);
    // Child 0 gets neighbour 1 and child 1 gets neighbour 0. Each list holds one entry, allocated
    // separately from the array of lists.
    for (std::uint32_t child = 0; child < 2; ++child)
        NewArray(allocator, lists[child].m_Count, lists[child].m_NeighborArray, 1)[0] = 1 - child;
}

// The blend data a node's type reads holds one entry per child (pairs: per
// child pair), its neighbours among the children; later reads index it by
// child unchecked.
TEST(ControllerConstantValidation, BlendDataTheBlendTypeReadsHasAnEntryPerChild)
{
    const auto run1d = [](ControllerConstant& c) -> BlendTreeNodeConstant&
    { return TreeRoot(c, 1, 0); };
    const auto run2d = [](ControllerConstant& c) -> Blend2dDataConstant&
    { return *TreeRoot(c, 1, 1).m_Blend2dData; };
    struct Row
    {
        // The text has to appear in the error, so a row passes only if the intended check fires
        // and not some other one.
        const char* what;       // as the error names it
        std::uint32_t freeform; // 0: the 2D tree stays simple directional
        std::function<void(ControllerConstant&)> spoil;
    };
    // The first two rows lower the threshold count and then the node's child count, so entries may
    // be neither missing nor left over. The arrays themselves stay untouched, because validation
    // goes by the counts. For two children the pair counts must be 4, so 3 and 2 fail, and
    // neighbour 2 is one past the last child.
    const Row rows[] = {
        {"thresholds", 0, [&](ControllerConstant& c) { run1d(c).m_Blend1dData->m_ChildCount = 1; }},
        {"thresholds for 1 children", 0, [&](ControllerConstant& c) { run1d(c).m_ChildCount = 1; }},
        {"positions", 0, [&](ControllerConstant& c) { run2d(c).m_ChildCount = 1; }},
        {"3 positions", 3, [&](ControllerConstant& c) { run2d(c).m_ChildCount = 3; }},
        {"magnitudes", 2, [&](ControllerConstant& c) { run2d(c).m_ChildMagnitudeCount = 1; }},
        {"pair vectors", 3, [&](ControllerConstant& c) { run2d(c).m_ChildPairVectorCount = 3; }},
        {"pair magnitudes", 2,
         [&](ControllerConstant& c) { run2d(c).m_ChildPairAvgMagInvCount = 2; }},
        {"neighbour lists", 3,
         [&](ControllerConstant& c) { run2d(c).m_ChildNeighborListCount = 1; }},
        {"neighbour 2", 2,
         [&](ControllerConstant& c)
         { run2d(c).m_ChildNeighborListArray[1].m_NeighborArray[0] = 2; }},
        {"blend parameters", 0,
         [](ControllerConstant& c) { TreeRoot(c, 2, 0).m_BlendDirectData->m_ChildCount = 0; }},
    };
    for (const Row& row : rows)
    {
        ChainedAllocator allocator;
        ControllerConstant* constant = BuildRich(allocator);
        ASSERT_NE(nullptr, constant);
        // The freeform arrays are added before the first validation, so that the valid starting
        // point includes them.
        if (row.freeform != 0)
            MakeFreeform(allocator, *constant, row.freeform);
        std::string error;
        ASSERT_TRUE(ValidateControllerConstant(*constant, 4, error)) << row.what << ": " << error;
        row.spoil(*constant);
        EXPECT_FALSE(ValidateControllerConstant(*constant, 4, error)) << row.what;
        // Validation may fail for several reasons after one change, so the message is compared and
        // not just the result.
        EXPECT_NE(std::string::npos, error.find(row.what)) << error;
    }

    // Unread data may stay empty: the simple directional tree as built has
    // no pair arrays, a cartesian one no magnitudes. A freeform tree reads
    // back whole and still passes.
    ChainedAllocator source;
    ControllerConstant* built = BuildRich(source);
    ASSERT_NE(nullptr, built);
    std::string error;
    // The builder made no pair data for this tree, and validation accepts that because its blend
    // type does not read any.
    EXPECT_EQ(0u, run2d(*built).m_ChildPairVectorCount);
    EXPECT_TRUE(ValidateControllerConstant(*built, 4, error)) << error;
    MakeFreeform(source, *built, 3);
    // Blend type 3 does not read the magnitudes, so a count of zero must pass.
    run2d(*built).m_ChildMagnitudeCount = 0;
    EXPECT_TRUE(ValidateControllerConstant(*built, 4, error)) << error;
    // Type 2 does read them, so the count goes back to 2. The array was never removed, only its
    // count was lowered, so the old values are there again.
    TreeRoot(*built, 1, 1).m_BlendType = 2;
    run2d(*built).m_ChildMagnitudeCount = 2;
    const std::vector<std::uint8_t> bytes = WriteBlob(source, ConstantHolder{*built});
    ChainedAllocator allocator;
    ControllerConstant read;
    ASSERT_TRUE(ReadBlob<BinaryReader>(bytes, allocator, ConstantHolder{read}));
    EXPECT_TRUE(ValidateControllerConstant(read, 4, error)) << error;
    ASSERT_EQ(2u, run2d(read).m_ChildNeighborListCount);
    // The neighbour of child 1 is 1 - 1 = 0. Reading it shows that the small arrays inside the
    // list elements were stored and restored too, not just the outer array.
    EXPECT_EQ(0u, run2d(read).m_ChildNeighborListArray[1].m_NeighborArray[0]);
}
} // namespace
