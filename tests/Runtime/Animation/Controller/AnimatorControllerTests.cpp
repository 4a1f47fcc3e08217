/*
 * Checks how an AnimatorController is read, written, remapped, linked to its clips and destroyed.
 * Controllers come either from hex streams or from a constant made by the controller builder, and
 * go through ReadPlain, ReadSwapped or ReadConverting, then mostly back through Written for a byte
 * comparison. OnAfterLoad is a separate step after filling the clip references; it makes the links
 * and the clip bindings. Log messages and modification messages land in static state and in
 * ControllerUser objects, so the fixture must install its hook and handler before a test body
 * runs.
 */
#include "Runtime/Animation/Controller/AnimatorController.h"

#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Names are relative to this test's Fixtures directory, so a fixture of another test is reached by
// climbing out with "../../".
std::vector<std::uint8_t> Fixture(const std::string& name)
{
    return ReadHexFixture("Fixtures/" + name);
}

// Overwrites four bytes in the byte order of the host, so it suits streams for ReadPlain, not the
// swapped ones. There is no range check: at + 4 must not exceed the size of the stream.
void SetWordAt(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t word)
{
    std::memcpy(&bytes[at], &word, 4);
}

// Stands in for an Animator: it uses controllers and hears of them; it may
// look into the constant when told.
class ControllerUser : public Object
{
public:
    // The modification handler is registered under this ID in SetUp, which is how a message to a
    // user object finds UserHeard.
    static constexpr int kClassID = 95;
    ControllerUser() : Object(kMemBaseObject), m_Users(this, kMemDynamicArray) {}
    int GetClassID() const override { return kClassID; }

    ObjectUserList m_Users;
    // While this is null the handler just counts. It is a bare pointer, so it must not be followed
    // once the controller is gone.
    AnimatorController* watched = nullptr;
    int modified = 0;
    // The layer count the constant had when the message came; -1 without one.
    int layersSeen = -2;
    // Copied from layer 0 together with the layer count, and 0 until a message finds a constant. A
    // layersSeen still at its initial -2 means that no message arrived while watched was set, as
    // opposed to -1, where one arrived but the constant was missing.
    float weightSeen = 0.0f;
};

// Starts the engine objects around each test and offers controllers in two states: empty from
// NewController, or with a small valid constant from BuiltController.
class AnimatorControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest(
            []
            {
                MessageDispatchTable::RegisterNativeHandler(
                    ControllerUser::kClassID, kMessageOnDidModifyAnimatorController, &UserHeard, 0);
            });
        // The list is a static that outlives a test, so messages of the previous test would
        // otherwise be counted in this one.
        Messages().clear();
        SetLogMessageHook(&CollectLog);
    }
    void TearDown() override
    {
        // The hook goes first, so that nothing logged while the engine objects stop is collected.
        SetLogMessageHook(nullptr);
        StopEngineObjectsForTest();
    }

    // The controller belongs to the object system, not to the caller; tests that need it gone call
    // DestroyObjectNow. The name is a parameter because a read test starts with an empty one to
    // prove that the name came from the stream.
    AnimatorController& NewController(const char* name = "Ctrl")
    {
        auto* controller = static_cast<AnimatorController*>(Object::CreateByClassID(
            AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // EXPECT is used here because the ASSERT macros return without a value and so need a void
        // function.
        EXPECT_NE(nullptr, controller);
        controller->SetName(name);
        return *controller;
    }
    AnimationClip& NewClip()
    {
        auto* clip = static_cast<AnimationClip*>(Object::CreateByClassID(
            AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        EXPECT_NE(nullptr, clip);
        return *clip;
    }
    // A controller whose constant the builder made: one layer, one state
    // playing clip 0, or a 1D blend tree of treeChildren leaves playing it.
    AnimatorController& BuiltController(std::uint32_t clipCount = 1, std::size_t treeChildren = 0)
    {
        AnimatorController& controller = NewController();
        ControllerDescription description;
        description.clipCount = clipCount;
        StateMachineDescription machine;
        machine.name = "Base";
        StateDescription state;
        state.name = "Idle";
        state.motions.resize(1);
        state.motions[0].kind = MotionDescription::kClip;
        state.motions[0].clip = 0;
        // The clip motion set up above is turned into a tree in place. With treeChildren 2, for
        // example, the state has one motion of kind kBlendTree with two leaves, both playing clip
        // 0.
        if (treeChildren != 0)
        {
            state.motions[0].kind = MotionDescription::kBlendTree;
            state.motions[0].children.resize(treeChildren);
            for (BlendChildDescription& child : state.motions[0].children)
                child.clip = 0;
        }
        machine.states.push_back(state);
        description.stateMachines.push_back(machine);
        description.layers.resize(1);
        description.layers[0].name = "Base";
        std::map<std::uint32_t, std::string> names;
        std::string error;
        // The constant is built in the controller's own allocator, the same one the block checks
        // look into. The builder also fills names, which becomes the string table below so that
        // IDs in the constant can be resolved to strings.
        const BuiltControllerConstant built =
            BuildControllerConstant(description, controller.GetAllocator(), names, error);
        EXPECT_NE(nullptr, built.constant) << error;
        // The reservation size is what GetControllerSize returns later and what is written to the
        // stream ahead of the constant.
        controller.SetControllerConstant(built.constant, built.reservationSize);
        controller.SetStringTable(names);
        return controller;
    }

    // A function static, because the log hook is a plain static function without access to the
    // running test object.
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> s_Messages;
        return s_Messages;
    }
    // Counts whatever the hook received, without looking at severity, so a test that expects 0
    // also fails on a mere warning.
    static int CountErrors() { return static_cast<int>(Messages().size()); }

private:
    // Runs inside the sending of the message, so what it copies shows the state of the controller
    // at that moment and not after the operation. It reads layer 0 without checking the count,
    // which holds for a watched controller from BuiltController since that has one layer.
    static void UserHeard(Object* receiver, int, MessageData&)
    {
        auto* user = static_cast<ControllerUser*>(receiver);
        ++user->modified;
        if (user->watched != nullptr)
        {
            const ControllerConstant* constant = user->watched->GetControllerConstant();
            // Set before the null check, so that a missing constant leaves -1 behind.
            user->layersSeen = -1;
            if (constant != nullptr)
            {
                user->layersSeen = static_cast<int>(constant->m_LayerCount);
                user->weightSeen = constant->m_LayerArray[0]->m_DefaultWeight;
            }
        }
    }
    // Keeps the message text alone; the remaining hook arguments are ignored.
    static void CollectLog(const char* message, std::string&, std::string&, int, std::string&, int&,
                           int, std::int32_t)
    {
        Messages().push_back(message);
    }
};

TEST_F(AnimatorControllerTest,
       ControllerWithoutConstantIsWrittenWithAnEmptyOneAndReadsBackInEveryKind)
{
    AnimatorController& written = NewController();
    // There is no constant, but the size 64 is kept and must come back from the stream in the
    // checks below.
    written.SetControllerConstant(nullptr, 64);
    const std::vector<std::uint8_t> fixture = Fixture("ControllerNoConstant.hex");
    // Writing changes the controller here: the constant it lacked exists afterwards, as the next
    // check shows.
    EXPECT_EQ(fixture, Written(written));
    EXPECT_NE(nullptr, written.GetControllerConstant())
        << "a written controller carries a constant";

    // A size kept from forged data reserves no more than a block for the
    // empty constant the writer makes.
    AnimatorController& oversized = NewController();
    oversized.SetControllerConstant(nullptr, 0xFFFFFFF0u);
    Written(oversized);
    ASSERT_NE(nullptr, oversized.GetControllerConstant());
    EXPECT_LE(oversized.GetAllocator().GetBlockCapacity(0),
              kinevra::memory::ChainedAllocator::kDefaultBlockSize);

    // The three readers start without a name, so "Ctrl" in the loop below can only come from the
    // stream.
    AnimatorController& plain = NewController("");
    ASSERT_TRUE(ReadPlain(plain, fixture));
    AnimatorController& swapped = NewController("");
    ASSERT_TRUE(ReadSwapped(swapped, Fixture("ControllerNoConstantBigEndian.hex")));
    AnimatorController& converted = NewController("");
    TypeTree tree;
    // The tree describes the current layout, so the converting reader is exercised on a stream
    // that needs no actual conversion.
    GenerateTypeTree(converted, tree, kTransferNoFlags);
    ReadConverting(converted, tree, fixture);
    for (AnimatorController* controller : {&plain, &swapped, &converted})
    {
        EXPECT_STREQ("Ctrl", controller->GetName());
        EXPECT_EQ(64u, controller->GetControllerSize());
        ASSERT_NE(nullptr, controller->GetControllerConstant());
        EXPECT_EQ(0u, controller->GetControllerConstant()->m_LayerCount);
        // Even with no layers the default values are a real record, so code that follows this
        // pointer need not handle null for an empty constant.
        EXPECT_FALSE(controller->GetControllerConstant()->m_DefaultValues.IsNull());
        // Also holds for the controller read from big-endian bytes: the byte order of the source
        // leaves no trace in what is written.
        EXPECT_EQ(fixture, Written(*controller));
    }
    EXPECT_EQ(0, CountErrors());
}

// The stored order is part of the format, since the plain reader takes the fields one after the
// other without names.
TEST_F(AnimatorControllerTest, TypeTreeHasTheStoredFieldsInOrder)
{
    AnimatorController& controller = NewController();
    TypeTree tree;
    GenerateTypeTree(controller, tree, kTransferNoFlags);
    EXPECT_EQ(AnimatorController::kVersion, tree.Root().GetNode().m_Version);
    const char* const names[] = {"m_Name",
                                 "m_ControllerSize",
                                 "m_Controller",
                                 "m_TOS",
                                 "m_AnimationClips",
                                 "m_StateMachineBehaviourVectorDescription",
                                 "m_StateMachineBehaviours"};
    // Walks the siblings in step with the expected names. A field that is missing at the end stops
    // the test with its name, while a renamed or swapped one is reported and the walk goes on.
    TypeTreeCursor child = tree.Root().Children();
    for (const char* name : names)
    {
        ASSERT_TRUE(child) << name;
        EXPECT_STREQ(name, child.Name());
        child = child.Next();
    }
    // Containers appear in the tree as Array with a data element, and a map element as a pair,
    // hence paths such as m_TOS.Array.data.second.
    EXPECT_STREQ("ControllerConstant", tree.Root().FindChildByPath("m_Controller").Type());
    EXPECT_STREQ("map", tree.Root().FindChildByPath("m_TOS").Type());
    EXPECT_STREQ("string", tree.Root().FindChildByPath("m_TOS.Array.data.second").Type());
    EXPECT_STREQ("unsigned int", tree.Root().FindChildByPath("m_TOS.Array.data.first").Type());
    EXPECT_STREQ("PPtr<AnimationClip>",
                 tree.Root().FindChildByPath("m_AnimationClips.Array.data").Type());
    EXPECT_STREQ("StateKey", tree.Root()
                                 .FindChildByPath("m_StateMachineBehaviourVectorDescription."
                                                  "m_StateMachineBehaviourRanges.Array.data.first")
                                 .Type());
    EXPECT_STREQ("PPtr<MonoBehaviour>",
                 tree.Root().FindChildByPath("m_StateMachineBehaviours.Array.data").Type());
}

// Input and expected output are different fixtures: the input repeats a key, while the table keeps
// one string per key. What is written must therefore be the reduced table, whichever reader filled
// it.
TEST_F(AnimatorControllerTest, StringTableKeepsTheFirstStringOfAKeyAndWritesInKeyOrder)
{
    const std::vector<std::uint8_t> written = Fixture("ControllerStringTableWritten.hex");
    AnimatorController& plain = NewController();
    ASSERT_TRUE(ReadPlain(plain, Fixture("ControllerStringTable.hex")));
    AnimatorController& swapped = NewController();
    ASSERT_TRUE(ReadSwapped(swapped, Fixture("ControllerStringTableBigEndian.hex")));
    // The converting reader refills the table entry by entry, in both orders.
    TypeTree tree;
    // One tree serves both converting reads, because it describes the fields and not their byte
    // order; the swap flag alone tells the reader about that.
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    AnimatorController& converted = NewController();
    ReadConverting(converted, tree, Fixture("ControllerStringTable.hex"));
    AnimatorController& convertedSwapped = NewController();
    ReadConverting(convertedSwapped, tree, Fixture("ControllerStringTableBigEndian.hex"),
                   kTransferSwapEndianness);
    for (AnimatorController* controller : {&plain, &swapped, &converted, &convertedSwapped})
    {
        ASSERT_EQ(2u, controller->GetStringTable().size());
        EXPECT_STREQ("hello", controller->GetPathName(3));
        EXPECT_STREQ("a", controller->GetPathName(5)) << "the first string read for a key stays";
        EXPECT_STREQ("", controller->GetPathName(4)) << "an unknown ID has no name";
        ASSERT_EQ(1u, controller->GetClipReferences().size());
        EXPECT_EQ(7, controller->GetClipReferences()[0].GetInstanceID());
        // Ranges are found by both numbers of the key. The pair 9 and -1 has a range, while 9 with
        // 0 gives null, so a match on the first number is not enough.
        const StateRange* range = controller->GetBehaviourDescription().FindRange(9, -1);
        ASSERT_NE(nullptr, range);
        EXPECT_EQ(2u, range->m_Count);
        EXPECT_EQ(nullptr, controller->GetBehaviourDescription().FindRange(9, 0));
        ASSERT_EQ(1u, controller->GetBehaviourList().size());
        EXPECT_EQ(11, controller->GetBehaviourList()[0].m_InstanceID);
        EXPECT_EQ(written, Written(*controller));
    }
}

// Visits clip and behaviour references only.
class CountingFunctor : public GenerateIDFunctor
{
public:
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        visited.push_back(instanceID);
        // Both kinds of reference must arrive without any meta flags.
        EXPECT_EQ(0u, metaFlags);
        // Returns a changed ID so that the test can see it stored back: 7 becomes 107 and 11
        // becomes 111.
        return instanceID + 100;
    }
    std::vector<std::int32_t> visited;
};

// The fixture also holds integers that are not references, such as the string keys 3 and 5 and the
// state key 9. Remapping one of those would corrupt the lookup tables, so the visited list must be
// exactly the clip 7 followed by the behaviour 11.
TEST_F(AnimatorControllerTest, RemapperVisitsClipsAndBehavioursOnly)
{
    AnimatorController& controller = NewController();
    ASSERT_TRUE(ReadPlain(controller, Fixture("ControllerStringTable.hex")));
    CountingFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    // Remapping goes through the same Transfer method as reading and writing, so a reference left
    // out there would be missed here too.
    controller.Transfer(remapper);
    EXPECT_EQ((std::vector<std::int32_t>{7, 11}), functor.visited);
    EXPECT_EQ(107, controller.GetClipReferences()[0].GetInstanceID());
    EXPECT_EQ(111, controller.GetBehaviourList()[0].m_InstanceID);
}

// Reads the same controller three times with a right, a zero and a huge stored size. The size is a
// hint for the allocator: it may change how the memory is laid out, but not whether the constant
// is complete.
TEST_F(AnimatorControllerTest, ControllerSizeReservesTheBlockTheConstantIsReadInto)
{
    AnimatorController& built = BuiltController();
    // The constant was built for one clip, so the controller gets one reference to match. No clip
    // needs to exist behind ID 5, as nothing is resolved here.
    built.GetClipReferences().push_back(PPtr<AnimationClip>(InstanceID(5)));
    const std::vector<std::uint8_t> bytes = Written(built);

    // The right size: one block, the records in stream order.
    AnimatorController& sized = NewController();
    ASSERT_TRUE(ReadPlain(sized, bytes));
    const ControllerConstant* constant = sized.GetControllerConstant();
    ASSERT_NE(nullptr, constant);
    // One block is also what gives the address comparisons below a meaning, since the order of
    // addresses in separate blocks says nothing.
    EXPECT_EQ(1u, sized.GetAllocator().GetBlockCount());
    EXPECT_EQ(built.GetControllerSize(), sized.GetAllocator().GetBlockCapacity(0));
    const LayerConstant* layer = constant->m_LayerArray[0].Get();
    const StateMachineConstant* machine = constant->m_StateMachineArray[0].Get();
    const StateConstant* state = machine->m_StateConstantArray[0].Get();
    const void* inStreamOrder[] = {constant,
                                   constant->m_LayerArray.Get(),
                                   layer,
                                   layer->m_SkeletonMask.Get(),
                                   machine,
                                   state,
                                   state->m_BlendTreeConstantArray[0].Get(),
                                   constant->m_Values.Get(),
                                   constant->m_DefaultValues.Get()};
    // Each record must start after the one before it, so the loop begins at 1 and compares with i
    // - 1.
    for (std::size_t i = 1; i < std::size(inStreamOrder); ++i)
        EXPECT_LT(inStreamOrder[i - 1], inStreamOrder[i]) << i;
    EXPECT_EQ(bytes, Written(sized));

    // Size 0 reserves nothing: default blocks, the constant still complete.
    std::vector<std::uint8_t> unsized = bytes;
    // Offset 8 is the controller size: the name "Ctrl" before it takes four bytes of length and
    // four of characters.
    SetWordAt(unsized, 8, 0);
    AnimatorController& chained = NewController();
    ASSERT_TRUE(ReadPlain(chained, unsized));
    ASSERT_NE(nullptr, chained.GetControllerConstant());
    EXPECT_EQ(kinevra::memory::ChainedAllocator::kDefaultBlockSize,
              chained.GetAllocator().GetBlockCapacity(0));
    // The size is written back as 0, so reading does not replace the stored value by the memory
    // actually used.
    EXPECT_EQ(unsized, Written(chained));

    // A forged size reserves no more than the stream could fill.
    std::vector<std::uint8_t> forged = bytes;
    SetWordAt(forged, 8, 0xFFFFFFF0u);
    AnimatorController& bounded = NewController();
    ASSERT_TRUE(ReadPlain(bounded, forged));
    ASSERT_NE(nullptr, bounded.GetControllerConstant());
    // The limit follows the length of the stream and not the stored size; a stream of 1000 bytes,
    // for instance, may reserve at most 6096.
    EXPECT_LE(bounded.GetAllocator().GetBlockCapacity(0), 2 * forged.size() + 4096);
    EXPECT_EQ(0, CountErrors());
}

// A refused controller must end up as if it had never had a constant: no pointer, no allocator
// block, one message and no clip bindings after load. The unchanged stream is read first, so that
// a failing row is due to its one change and not to the fixture.
TEST_F(AnimatorControllerTest, RefusedStreamsLeaveNoConstantAfterOneError)
{
    const std::vector<std::uint8_t> valid = Fixture("ControllerOneState.hex");
    {
        AnimatorController& controller = NewController();
        ASSERT_TRUE(ReadPlain(controller, valid));
        ASSERT_NE(nullptr, controller.GetControllerConstant());
        EXPECT_STREQ("Idle", controller.GetPathName(1));
        EXPECT_EQ(valid, Written(controller));
    }
    std::vector<std::uint8_t> truncated(valid.begin(), valid.begin() + 100);
    std::vector<std::uint8_t> inflated = valid;
    // Elements of four bytes would make this count 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic, so a size check done that way would let it pass.
    SetWordAt(inflated, 60, 0x40000000u);
    struct Row
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Row> rows = {{"truncated", truncated}, {"inflated state count", inflated}};
    // The asset's own lists, counted from the end of the stream: a count no
    // stream could fill grows nothing.
    const struct
    {
        const char* what;
        // Distance from the end to the count itself. The last four lists are empty, so their
        // counts sit side by side at 16, 12, 8 and 4. The string table holds one entry: count,
        // key, length and the characters of "Idle" take 16 bytes, which puts its count at 16 + 16
        // = 32.
        std::size_t fromEnd;
    } lists[] = {{"inflated string table count", 32},
                 {"inflated clip count", 16},
                 {"inflated behaviour range count", 12},
                 {"inflated behaviour index count", 8},
                 {"inflated behaviour count", 4}};
    for (const auto& list : lists)
    {
        rows.push_back({list.what, valid});
        SetWordAt(rows.back().bytes, valid.size() - list.fromEnd, 0x40000000u);
    }
    // Stored whole, but a 1D tree of two children with one threshold (set
    // through the OffsetPtrs, which carry no const).
    AnimatorController& tree = BuiltController(1, 2);
    tree.GetClipReferences().push_back(PPtr<AnimationClip>(InstanceID(5)));
    const StateConstant& state =
        *tree.GetControllerConstant()->m_StateMachineArray[0]->m_StateConstantArray[0];
    // The tree was built with two children and keeps them; only the count in the 1D data drops to
    // 1. It has to change before Written runs, so that the stream agrees with itself and is
    // refused for its meaning, not for its length.
    state.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Blend1dData->m_ChildCount = 1;
    rows.push_back({"fewer thresholds than children", Written(tree)});
    // Last: its error names the asset.
    rows.push_back({"destination out of range", Fixture("ControllerOutOfRangeDestination.hex")});
    for (const Row& row : rows)
    {
        // Cleared for each row, so the count of one below is about this row alone. After the loop
        // the list still holds the message of the last row, which the final check relies on.
        Messages().clear();
        AnimatorController& controller = NewController();
        ReadPlain(controller, row.bytes);
        EXPECT_EQ(nullptr, controller.GetControllerConstant()) << row.what;
        // The allocator must be empty as well: records read before the refusal may not stay behind
        // unreachable.
        EXPECT_EQ(0u, controller.GetAllocator().GetBlockCount()) << row.what;
        EXPECT_EQ(1, CountErrors()) << row.what;
        // After load still runs on a controller whose read was refused, and has to cope with the
        // missing constant.
        controller.OnAfterLoad(kAfterLoadDefault);
        EXPECT_EQ(nullptr, controller.GetClipBindings());
    }
    EXPECT_NE(std::string::npos, Messages().back().find("AnimatorController 'Ctrl'"))
        << Messages().back();
}

// The missing clip comes first on purpose of the indices: slot i of the binding set belongs to
// reference i, so the real clip must land in slot 1 and not move up to 0.
TEST_F(AnimatorControllerTest, AfterLoadBuildsClipBindingsFromTheResolvedClips)
{
    // A clip with a muscle clip and one float binding, and a missing clip.
    AnimationClip& clip = NewClip();
    ASSERT_TRUE(ReadPlain(clip, Fixture("../../AnimationClip/Fixtures/ClipRigMuscle.hex")));
    ASSERT_NE(nullptr, clip.GetBuiltMuscleClip());
    AnimatorController& controller = BuiltController(2);
    controller.GetClipReferences().push_back(PPtr<AnimationClip>(InstanceID(123456)));
    controller.GetClipReferences().push_back(PPtr<AnimationClip>(&clip));
    controller.OnAfterLoad(kAfterLoadDefault);

    const ClipBindingConstant* bindings = controller.GetClipBindings();
    ASSERT_NE(nullptr, bindings);
    const ClipBindingSet& set = *bindings->animationSet;
    ASSERT_EQ(2u, set.clipCount);
    EXPECT_EQ(nullptr, set.clips[0].clip);
    // The slot points at the clip's own data instead of a copy, which is why the bindings cannot
    // outlive the clip.
    EXPECT_EQ(clip.GetBuiltMuscleClip(), set.clips[1].clip);
    ASSERT_EQ(1u, bindings->floatBindingCount);
    EXPECT_EQ(6u, bindings->floatBindings[0].attribute);
    // Curve 0 of the clip maps to entry 0 of the shared float bindings, the one with attribute 6
    // checked above.
    EXPECT_EQ(0, set.clips[1].bindingMap.m_FloatIndices.Get()[0]);

    // A clip that goes takes the bindings pointing into it along; the next
    // after load builds them without it.
    DestroyObjectNow(&clip);
    EXPECT_EQ(nullptr, controller.GetClipBindings());
    controller.OnAfterLoad(kAfterLoadDefault);
    ASSERT_NE(nullptr, controller.GetClipBindings());
    // The reference list keeps its length, so the destroyed clip leaves an empty slot and the
    // indices stored in the constant still fit.
    EXPECT_EQ(nullptr, controller.GetClipBindings()->animationSet->clips[1].clip);
}

TEST_F(AnimatorControllerTest, AfterLoadLinksResolvedClipsAndSkipsUnresolvedOnes)
{
    AnimationClip& clip = NewClip();
    AnimatorController& controller = BuiltController(2);
    controller.GetClipReferences().push_back(PPtr<AnimationClip>(&clip));
    controller.GetClipReferences().push_back(PPtr<AnimationClip>(InstanceID(123456)));
    controller.OnAfterLoad(kAfterLoadDefault);
    // A link is counted at both ends, in the clip's user list and in the controller's dependency
    // list. The unresolved reference adds to neither, so both are 1 with two references.
    EXPECT_EQ(1u, clip.GetUserList().GetLinkCount());
    EXPECT_EQ(1u, controller.GetDependencyList().GetLinkCount());
    // The clip bindings: one slot per reference, both empty (no muscle clip
    // in the resolved one, no clip behind the other), one mask per layer.
    const ClipBindingConstant* bindings = controller.GetClipBindings();
    ASSERT_NE(nullptr, bindings);
    ASSERT_EQ(2u, bindings->animationSet->clipCount);
    EXPECT_EQ(nullptr, bindings->animationSet->clips[0].clip);
    EXPECT_EQ(nullptr, bindings->animationSet->clips[1].clip);
    EXPECT_EQ(1u, bindings->animationSet->maskCount);
    controller.OnAfterLoad(kAfterLoadDefault);
    // The same pointer after a second call also means that pointers handed out earlier stay valid.
    EXPECT_EQ(bindings, controller.GetClipBindings()) << "built once";

    // Without a constant after load does nothing.
    AnimatorController& empty = NewController();
    empty.GetClipReferences().push_back(PPtr<AnimationClip>(&clip));
    empty.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(0u, empty.GetDependencyList().GetLinkCount());
    // Still 1, the link of the first controller; the empty one added none although its reference
    // resolves.
    EXPECT_EQ(1u, clip.GetUserList().GetLinkCount());
}

// The message takes two steps: the clip tells the controller that depends on it, and the
// controller tells its own users. This needs the link made by OnAfterLoad.
TEST_F(AnimatorControllerTest, ClipChangesAndDeletionReachEveryUser)
{
    AnimationClip& clip = NewClip();
    AnimatorController& controller = BuiltController();
    controller.GetClipReferences().push_back(PPtr<AnimationClip>(&clip));
    controller.OnAfterLoad(kAfterLoadDefault);
    ControllerUser first;
    ControllerUser second;
    // Added after OnAfterLoad, so nothing sent during that call is in the counters and the rename
    // must bring them to exactly 1.
    controller.GetUserList().AddUser(first.m_Users);
    controller.GetUserList().AddUser(second.m_Users);

    clip.SetName("Renamed");
    EXPECT_EQ(1, first.modified);
    EXPECT_EQ(1, second.modified);
    DestroyObjectNow(&clip);
    // Deletion adds one message to the one from the rename, and the link to the clip is gone
    // afterwards.
    EXPECT_EQ(2, first.modified);
    EXPECT_EQ(2, second.modified);
    EXPECT_EQ(0u, controller.GetDependencyList().GetLinkCount());
}

// Users are told of the deletion while the constant still exists: a user
// reading it from its handler reads live memory.
TEST_F(AnimatorControllerTest, UsersHearOfDeletionBeforeTheConstantIsReleased)
{
    AnimatorController& controller = BuiltController();
    ControllerUser user;
    // Makes the handler look into the constant in the middle of the deletion, the one moment this
    // test is about.
    user.watched = &controller;
    controller.GetUserList().AddUser(user.m_Users);
    DestroyObjectNow(&controller);
    EXPECT_EQ(1, user.modified);
    // The value tells the failures apart: -2 would mean that the user never heard, -1 that the
    // constant had already gone.
    EXPECT_EQ(1, user.layersSeen) << "the constant was there when the user heard";
    EXPECT_EQ(1.0f, user.weightSeen);
    // The link is removed from the user's side too, so the user, which outlives the controller,
    // keeps no entry for it.
    EXPECT_EQ(0u, user.m_Users.GetLinkCount());
}
} // namespace
