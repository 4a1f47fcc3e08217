// The physics settings: defaults, the reading rules, the stored forms against
// hand-written records, the layer test and the filter shader's rows.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Drives a physics manager through stored byte records, direct calls and engine callbacks, then
// compares its settings with the state of the live scene. Many tests start by reading a hex record
// whose values differ from the defaults, so a field that was skipped shows up as a default. Tests
// that need a clean start for the reading itself take a new manager, while those about the scene
// use the fixture's m_Manager, which the scene reports its events to. Settings and scene are
// separate state: a read or reset changes the first, and the scene follows at load or when it is
// recreated.
constexpr TransferMetaFlags kAlignBits = kMetaFlagAlignBytes | kMetaFlagAnyChildAlignsBytes;
// Byte positions in the version 2 record: gravity takes 0 to 11, the material reference 12 to 23,
// bounce 24, sleep 28, contact offset 32 and iterations 36. Adding or reordering a stored field
// before these moves them, and the tests that patch bytes would then overwrite the wrong field.
constexpr std::size_t kIterationsOffset = 36;
constexpr std::size_t kContactOffsetOffset = 32;

class PhysicsManagerTest : public PhysicsTest
{
};

// Shared by each reader's check, so all of them are held to the same values. The ASSERT on the
// matrix size leaves only this helper, not the calling test; it is there to protect the indexing
// below it.
void ExpectFixtureSettings(const PhysicsManager& manager)
{
    const PhysicsManager::Settings& s = manager.GetSettings();
    EXPECT_EQ(s.m_Gravity, Vector3f(1.0f, -20.0f, 0.5f));
    EXPECT_EQ(s.m_DefaultMaterial.instanceID, kInstanceIDNone);
    EXPECT_EQ(s.m_BounceThreshold, 3.0f);
    EXPECT_EQ(s.m_SleepThreshold, 0.25f);
    EXPECT_EQ(s.m_DefaultContactOffset, 0.02f);
    EXPECT_EQ(s.m_SolverIterationCount, 12);
    EXPECT_FALSE(s.m_QueriesHitTriggers);
    EXPECT_TRUE(s.m_EnableAdaptiveForce);
    ASSERT_EQ(s.m_LayerCollisionMatrix.size(), 32u);
    // Word 3 lacks only bit 5 and word 31 lacks only bit 31, so layer 3 ignores layer 5 and layer
    // 31 ignores itself. Other tests build on these two cleared bits.
    EXPECT_EQ(s.m_LayerCollisionMatrix[3], 0xFFFFFFDFu);
    EXPECT_EQ(s.m_LayerCollisionMatrix[31], 0x7FFFFFFFu);
    EXPECT_EQ(s.m_LayerCollisionMatrix[0], 0xFFFFFFFFu);
}

// The layout version 1 stored, with its two old field names.
struct PhysicsManagerV1Layout
{
    Vector3f gravity;
    PhysicMaterialReference material;
    float bounce = 0, sleep = 0, offset = 0;
    int iterations = 0;
    bool raycastsHitTriggers = false, adaptiveForce = false;
    std::vector<std::uint32_t> matrix;

    static const char* GetTypeString() { return "PhysicsManager"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version goes into the type tree generated from this layout, which is how a
        // converting read can tell an old record from a current one.
        transfer.SetVersion(1);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(material, "m_DefaultMaterial");
        // The spelling is the stored name and has to stay as it is: the converting read looks
        // fields up by name, and correcting it here would stop the test from covering the old
        // name.
        transfer.Transfer(bounce, "m_BounceTreshold");
        transfer.Transfer(sleep, "m_SleepThreshold");
        transfer.Transfer(offset, "m_DefaultContactOffset");
        transfer.Transfer(iterations, "m_SolverIterationCount");
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(adaptiveForce, "m_EnableAdaptiveForce");
        // The two bools end at byte 42, so padding to 44 is needed before the matrix's element
        // count.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

// Builds filter data with the layer, and any requested pair flags above it, in word0 and the
// collider kind bits in word2. Word1 stays 0, so these rows never match the pair ignore test,
// which looks for 1 and 2 there.
physx::PxFilterData LayerData(std::uint32_t word0, std::uint32_t kind)
{
    return physx::PxFilterData(word0, 0, kind, 0);
}
} // namespace

TEST_F(PhysicsManagerTest, DefaultsEveryLayerPairCollidesAndTheHooksAreInstalled)
{
    const PhysicsManager::Settings& s = m_Manager->GetSettings();
    EXPECT_EQ(s.m_Gravity, Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(s.m_BounceThreshold, 2.0f);
    EXPECT_EQ(s.m_SleepThreshold, 0.005f);
    EXPECT_EQ(s.m_DefaultContactOffset, 0.01f);
    EXPECT_EQ(s.m_SolverIterationCount, 6);
    EXPECT_TRUE(s.m_QueriesHitTriggers);
    EXPECT_FALSE(s.m_EnableAdaptiveForce);
    ASSERT_EQ(s.m_LayerCollisionMatrix.size(), 32u);
    // Both orders of each pair are asked, 1024 in all, because the lookup uses the first layer's
    // word and (i, j) can differ from (j, i).
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            ASSERT_FALSE(m_Manager->GetIgnoreLayerCollision(i, j)) << i << " " << j;

    EXPECT_NE(GetPlayerLoopHooks().slots[kPhysicsFixedUpdateHook], nullptr);
    EXPECT_NE(GetPlayerLoopHooks().slots[kPhysicsBeforeRenderingHook], nullptr);
    EXPECT_EQ(Scene().getSimulationEventCallback(), m_Manager);
    EXPECT_TRUE(Scene().getFlags().isSet(physx::PxSceneFlag::eENABLE_CCD));
    EXPECT_FALSE(Scene().getFlags().isSet(physx::PxSceneFlag::eADAPTIVE_FORCE));
    // The manager's material values replace the scene's first ones.
    physx::PxMaterial* material = GetDefaultPxMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getDynamicFriction(), 0.6f);
    EXPECT_EQ(material->getStaticFriction(), 0.6f);
    EXPECT_EQ(material->getRestitution(), 0.0f);
}

TEST_F(PhysicsManagerTest, VersionTwoRecordReadsInEveryReaderAndWritesByteForByte)
{
    const std::vector<std::uint8_t> little = ReadHexFixture("Fixtures/PhysicsManagerV2LE.hex");
    const std::vector<std::uint8_t> big = ReadHexFixture("Fixtures/PhysicsManagerV2BE.hex");
    // 40 bytes up to the end of the iterations, 2 for the bools, 2 of padding, 4 for the matrix
    // count and 32 * 4 = 128 for its words make 176.
    ASSERT_EQ(little.size(), 176u);

    PhysicsManager* plain = NewManager();
    ASSERT_TRUE(ReadPlain(*plain, little));
    ExpectFixtureSettings(*plain);
    EXPECT_EQ(Written(*plain), little);

    PhysicsManager* swapped = NewManager();
    ASSERT_TRUE(ReadSwapped(*swapped, big));
    ExpectFixtureSettings(*swapped);
    // The manager read from the big-endian record writes the little-endian one, which shows that
    // swapping happens only while reading and leaves nothing behind in the settings.
    EXPECT_EQ(Written(*swapped), little);

    TypeTree tree;
    GenerateTypeTree(*plain, tree, kTransferNoFlags);
    // The tree supplies each field's width for the swap. This ties the two hand-written fixtures
    // together, so a typing slip in one of them is not mistaken for a reader fault.
    EXPECT_EQ(SwappedCopy(tree, little), big) << "the hand-written other byte order";
    PhysicsManager* converted = NewManager();
    ReadConverting(*converted, tree, little);
    ExpectFixtureSettings(*converted);
    PhysicsManager* convertedBig = NewManager();
    ReadConverting(*convertedBig, tree, big, kTransferSwapEndianness);
    ExpectFixtureSettings(*convertedBig);

    std::vector<std::uint8_t> cut = little;
    // Leaves 170 bytes: the count still promises 32 words, but only 30 and a half follow. The read
    // has to report failure and not accept a partly filled matrix.
    cut.resize(cut.size() - 6);
    EXPECT_FALSE(ReadPlain(*NewManager(), cut));
    cut = big;
    // Ends exactly after the iteration count, so here the data runs out between two fields, at the
    // first bool, and not inside an array.
    cut.resize(40);
    EXPECT_FALSE(ReadSwapped(*NewManager(), cut));
}

TEST_F(PhysicsManagerTest, TypeTreeCarriesVersionTypesAndMetaFlags)
{
    TypeTree tree;
    GenerateTypeTree(*m_Manager, tree, kTransferNoFlags);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    struct Field
    {
        const char* path;
        const char* type;
        TransferMetaFlags flags;
    };
    const Field fields[] = {
        {"m_Gravity", "Vector3f", 0x200800},
        {"m_Gravity.y", "float", 0x200800}, // children take their field's flags
        {"m_DefaultMaterial", "PPtr<PhysicMaterial>", 0x800},
        {"m_BounceThreshold", "float", 0x800},
        {"m_SleepThreshold", "float", 0},
        {"m_DefaultContactOffset", "float", 0},
        {"m_SolverIterationCount", "int", 0},
        {"m_QueriesHitTriggers", "bool", 0},
        {"m_EnableAdaptiveForce", "bool", 0},
        {"m_LayerCollisionMatrix", "vector", 1},
        {"m_LayerCollisionMatrix.Array.data", "unsigned int", 1},
    };
    for (const Field& field : fields)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        ASSERT_FALSE(node.IsNull()) << field.path;
        EXPECT_STREQ(node.Type(), field.type) << field.path;
        // The alignment bits are masked out so that the table lists only the flags given to the
        // field itself; the one alignment that matters is checked after the loop.
        EXPECT_EQ(node.GetNode().m_MetaFlag & ~kAlignBits, field.flags) << field.path;
    }
    // The last bool has to carry the alignment flag, since a reader working from the tree alone
    // learns from it to skip the 2 padding bytes before the matrix.
    EXPECT_NE(tree.Root().FindChildByPath("m_EnableAdaptiveForce").GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);
}

// Each expected value differs from its default, for example bounce 1.5 against 2.0 and triggers
// false against true. A renamed field that was not found would keep the default and fail here.
TEST_F(PhysicsManagerTest, VersionOneReadsTheMisspeltBounceAndTheRayCastTriggerFlag)
{
    PhysicsManagerV1Layout layout;
    ReadConverting(*m_Manager, GenerateTree(layout), ReadHexFixture("Fixtures/PhysicsManagerV1LE.hex"));
    const PhysicsManager::Settings& s = m_Manager->GetSettings();
    EXPECT_EQ(s.m_Gravity, Vector3f(0.0f, -9.87f, 0.0f));
    EXPECT_EQ(s.m_BounceThreshold, 1.5f) << "read from m_BounceTreshold";
    EXPECT_FALSE(s.m_QueriesHitTriggers) << "read from m_RaycastsHitTriggers";
    EXPECT_EQ(s.m_SolverIterationCount, 4);
    EXPECT_EQ(s.m_SleepThreshold, 0.01f);
}

TEST_F(PhysicsManagerTest, AShortStoredMatrixIsCompletedWithCollidingLayers)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/PhysicsManagerShortMatrix.hex");
    ASSERT_TRUE(ReadPlain(*m_Manager, fixture));
    const std::vector<std::uint32_t>& matrix = m_Manager->GetSettings().m_LayerCollisionMatrix;
    ASSERT_EQ(matrix.size(), 32u);
    // A stored word of 0 is kept as read; only the words beyond the stored ones are filled in.
    // Index 3 is where the filled words are checked from.
    EXPECT_EQ(matrix[1], 0u);
    for (std::size_t i = 3; i < 32; ++i)
        EXPECT_EQ(matrix[i], 0xFFFFFFFFu) << i;
    // Word 1 is 0, so layer 1 ignores layer 0. The filled word 31 has its top bit set, so layer 31
    // still collides with itself.
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(1, 0));
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(31, 31));

    // Reset keeps stored words and sets the scene values back.
    ASSERT_TRUE(ReadPlain(*m_Manager, ReadHexFixture("Fixtures/PhysicsManagerV2LE.hex")));
    m_Manager->Reset();
    EXPECT_EQ(m_Manager->GetSettings().m_LayerCollisionMatrix[3], 0xFFFFFFDFu);
    EXPECT_EQ(m_Manager->GetSettings().m_Gravity, Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(m_Manager->GetSettings().m_BounceThreshold, 2.0f);
    EXPECT_EQ(m_Manager->GetSettings().m_SolverIterationCount, 6);
    EXPECT_EQ(m_Manager->GetSettings().m_SleepThreshold, 0.25f) << "not reset";
}

// Iterations are clamped into 1 to 100 without a message: 0 gives 1 and 250 gives 100. A contact
// offset that is not above zero is refused with one message and the default 0.01 stays. NaN has
// its own case because it compares false with everything, so a plain "offset <= 0" check would let
// it through.
TEST_F(PhysicsManagerTest, ReadingRulesClampIterationsAndRefuseBadContactOffsets)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/PhysicsManagerV2LE.hex");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int iterations;
        float offset;
        int expectedIterations;
        float expectedOffset;
        int expectedMessages;
    };
    const Case cases[] = {
        {0, 0.02f, 1, 0.02f, 0},     {250, 0.02f, 100, 0.02f, 0}, {-7, 0.03f, 1, 0.03f, 0},
        {100, 0.0f, 100, 0.01f, 1},  {1, -1.0f, 1, 0.01f, 1},     {6, nan, 6, 0.01f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.iterations << " " << c.offset);
        std::vector<std::uint8_t> bytes = fixture;
        std::memcpy(&bytes[kIterationsOffset], &c.iterations, 4);
        std::memcpy(&bytes[kContactOffsetOffset], &c.offset, 4);
        // A new manager for each case makes 0.01 the untouched default, not a value left by the
        // case before. The log capture starts after it, so only messages from the read are
        // counted.
        PhysicsManager* manager = NewManager();
        LogCapture log;
        ASSERT_TRUE(ReadPlain(*manager, bytes));
        EXPECT_EQ(manager->GetSolverIterationCount(), c.expectedIterations);
        EXPECT_EQ(manager->GetDefaultContactOffset(), c.expectedOffset);
        EXPECT_EQ(log.Count("The default contact offset must be greater than zero"), c.expectedMessages);
    }
}

// The record holds 12 iterations, sleep 0.25 and contact offset 0.02, yet all three stay at their
// defaults when the library is down, while gravity is taken over. The manager is created after the
// clean-up so that it never sees a running library. A fixed update must then add no simulated
// time.
TEST_F(PhysicsManagerTest, WithoutThePhysicsLibraryStoredSleepAndIterationsAreIgnored)
{
    CleanupPhysics();
    ASSERT_FALSE(IsPhysXLoaded());
    PhysicsManager* manager = NewManager();
    ASSERT_TRUE(ReadPlain(*manager, ReadHexFixture("Fixtures/PhysicsManagerV2LE.hex")));
    EXPECT_EQ(manager->GetSolverIterationCount(), 6);
    EXPECT_EQ(manager->GetSleepThreshold(), 0.005f);
    EXPECT_EQ(manager->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(manager->GetGravity(), Vector3f(1.0f, -20.0f, 0.5f)) << "stored as read";
    manager->FixedUpdate();
    EXPECT_EQ(manager->GetSimulatedTime(), 0.0);
}

// The matrix need not be symmetric: (3, 5) finds bit 5 cleared in word 3, while (5, 3) finds bit 3
// set in word 5. A layer outside 0 to 31, in either position, answers "not ignored" and logs once.
TEST_F(PhysicsManagerTest, LayerTestReadsWordOfTheFirstLayerAndRefusesLayersOutOfRange)
{
    ASSERT_TRUE(ReadPlain(*m_Manager, ReadHexFixture("Fixtures/PhysicsManagerV2LE.hex")));
    struct Case
    {
        int layer1, layer2;
        bool ignored;
        int messages;
    };
    const Case cases[] = {{3, 5, true, 0},  {5, 3, false, 0}, {3, 4, false, 0}, {31, 31, true, 0},
                          {32, 0, false, 1}, {0, 32, false, 1}, {-1, 3, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.layer1 << " " << c.layer2);
        LogCapture log;
        EXPECT_EQ(m_Manager->GetIgnoreLayerCollision(c.layer1, c.layer2), c.ignored);
        EXPECT_EQ(log.Count("layer numbers must be between 0 and 31"), c.messages);
    }
}

// Calls the shader directly, with no constant block, so the layer rows depend on the record read
// first. In the request row 0x21C00 is 0x21C moved up eight bits, and the expected flags are 0x21C
// | 0x401 = 0x61D. The continuous rows show that bit 4 alone adds 0x801 only against a static
// collider, while 12 adds it against a dynamic one too.
TEST_F(PhysicsManagerTest, FilterShaderRows)
{
    ASSERT_TRUE(ReadPlain(*m_Manager, ReadHexFixture("Fixtures/PhysicsManagerV2LE.hex")));
    using physx::PxFilterObjectFlag;
    const physx::PxFilterObjectAttributes dynamic = physx::PxFilterObjectType::eRIGID_DYNAMIC;
    const physx::PxFilterObjectAttributes trigger = dynamic | PxFilterObjectFlag::eTRIGGER;
    struct Row
    {
        const char* what;
        physx::PxFilterObjectAttributes attributes0, attributes1;
        physx::PxFilterData data0, data1;
        physx::PxU16 filterFlags;
        physx::PxU16 pairFlags;
    };
    const Row rows[] = {
        {"two dynamic colliders", dynamic, dynamic, LayerData(0, 2), LayerData(0, 2), 0, 0x401},
        {"one trigger", trigger, dynamic, LayerData(0, 2), LayerData(0, 2), 0, 0x14},
        {"continuous dynamic against dynamic", dynamic, dynamic, LayerData(0, 2 | 12), LayerData(0, 2), 0,
         0x401 | 0x801},
        {"continuous against static", dynamic, 0, LayerData(0, 2 | 4), LayerData(0, 1), 0, 0x401 | 0x801},
        {"continuous against dynamic", dynamic, dynamic, LayerData(0, 2 | 4), LayerData(0, 2), 0, 0x401},
        {"requests ride in word0", dynamic, dynamic, LayerData(0x21C00, 2), LayerData(0, 1), 0, 0x21C | 0x401},
        {"collisions disabled first", dynamic, dynamic, LayerData(0, 2 | 0x10), LayerData(0, 2), 2, 0xBEEF},
        {"collisions disabled second", dynamic, dynamic, LayerData(0, 2), LayerData(0, 1 | 0x10), 2, 0xBEEF},
        {"layers 3 and 5", dynamic, dynamic, LayerData(3, 2), LayerData(5, 2), 2, 0xBEEF},
        {"layers 5 and 3", dynamic, dynamic, LayerData(5, 2), LayerData(3, 2), 0, 0x401},
        {"A lists B", dynamic, dynamic, physx::PxFilterData(0, 1, 2, 0), physx::PxFilterData(0, 2, 2, 0), 2, 0xBEEF},
        {"B does not list A", dynamic, dynamic, physx::PxFilterData(0, 2, 2, 0), physx::PxFilterData(0, 1, 2, 0), 0,
         0x401},
    };
    // Collider 1 ignores collider 2, not the other way round: the shader asks
    // with the pair in its own order.
    PhysicsManager::SetColliderPairIgnoreTest(
        [](const physx::PxFilterData& a, const physx::PxFilterData& b) { return a.word1 == 1 && b.word1 == 2; });
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Starts from a marker value. Rejected pairs must leave it as it is, and accepted pairs
        // must replace it: merging would turn 0x401 into 0xBFEF and fail.
        physx::PxPairFlags pairFlags(static_cast<physx::PxU16>(0xBEEF));
        const physx::PxFilterFlags result = PhysicsFilterShader(row.attributes0, row.data0, row.attributes1,
                                                                row.data1, pairFlags, nullptr, 0);
        EXPECT_EQ(static_cast<physx::PxU16>(result), row.filterFlags);
        EXPECT_EQ(static_cast<physx::PxU16>(pairFlags), row.pairFlags);
    }
    // The ignore test is set through a static function and is not tied to this manager, so it is
    // removed here before another test can run with it.
    PhysicsManager::SetColliderPairIgnoreTest(nullptr);
}

// Looks at the scene itself, since the manager's own getters would return the stored values even
// if nothing had been pushed.
TEST_F(PhysicsManagerTest, AfterLoadPushesGravityAndBounceIntoTheScene)
{
    ASSERT_TRUE(ReadPlain(*m_Manager, ReadHexFixture("Fixtures/PhysicsManagerV2LE.hex")));
    m_Manager->OnAfterLoad(kAfterLoadDefault);
    const physx::PxVec3 gravity = Scene().getGravity();
    EXPECT_EQ(gravity.x, 1.0f);
    EXPECT_EQ(gravity.y, -20.0f);
    EXPECT_EQ(gravity.z, 0.5f);
    EXPECT_EQ(Scene().getBounceThresholdVelocity(), 3.0f);
}

// Compares the switch with the dispatch table for every class in the manager's list, not just with
// the manager's own flag. It ends switched on, the state the rest of the program expects.
TEST_F(PhysicsManagerTest, TransformMessageSwitchClearsAndSetsTheBitOfEveryColliderClass)
{
    const dynamic_array<int>& classes = m_Manager->GetColliderClasses();
    for (int classID : {65, 135, 136})
        EXPECT_NE(std::find(classes.begin(), classes.end(), classID), classes.end()) << classID;
    EXPECT_EQ(std::find(classes.begin(), classes.end(), 56), classes.end()) << "abstract";

    const MessageDispatchTable& table = *GetMessageDispatchTable();
    const int message = kMessageOnTransformChanged.messageIndex;
    m_Manager->SetTransformMessageEnabled(false);
    EXPECT_FALSE(m_Manager->IsTransformMessageEnabled());
    for (int classID : classes)
        EXPECT_FALSE(table.HasMessageCallback(classID, message)) << classID;
    m_Manager->SetTransformMessageEnabled(true);
    for (int classID : classes)
        EXPECT_TRUE(table.HasMessageCallback(classID, message)) << classID;
}

TEST_F(PhysicsManagerTest, AStepAddsItsLengthToTheSimulatedTimeAndLeavesTransformMessagesOn)
{
    m_Manager->StepScene(0.02f);
    m_Manager->StepScene(0.02f);
    // 0.02f is not exactly 0.02, so the expected sum widens the same float first. Comparing with
    // the literal 0.04 would miss by far more than the few units in the last place that this check
    // allows.
    EXPECT_DOUBLE_EQ(m_Manager->GetSimulatedTime(), double(0.02f) * 2.0);
    EXPECT_TRUE(m_Manager->IsTransformMessageEnabled());
}

TEST_F(PhysicsManagerTest, AnEmptySceneIsRecreatedAfterAnUnloadAndAFullOneKept)
{
    ASSERT_TRUE(ReadPlain(*m_Manager, ReadHexFixture("Fixtures/PhysicsManagerV2LE.hex")));
    GetEngineCallbackLists().didUnloadScene.Invoke(1);
    // Fetched only after the unload, because a reference taken earlier would point to the released
    // scene. The adaptive force flag is off by default and on in the record, so finding it set
    // shows that the new scene was built from the settings.
    physx::PxScene& recreated = Scene();
    EXPECT_TRUE(recreated.getFlags().isSet(physx::PxSceneFlag::eADAPTIVE_FORCE)) << "from the settings";
    EXPECT_EQ(recreated.getSimulationEventCallback(), m_Manager);
    EXPECT_EQ(recreated.getGravity().y, -20.0f);
    EXPECT_EQ(recreated.getBounceThresholdVelocity(), 3.0f);

    physx::PxRigidStatic* actor = GetPxPhysics()->createRigidStatic(physx::PxTransform(physx::PxIdentity));
    recreated.addActor(*actor);
    m_Manager->Reset(); // gravity back to the default; a kept scene does not see it
    GetEngineCallbackLists().didUnloadScene.Invoke(1);
    // An equal address alone could come from reused memory. The old gravity of -20 and the
    // remaining actor confirm it is the same scene, as a new one would have taken -9.81 from the
    // reset settings.
    EXPECT_EQ(&Scene(), &recreated);
    EXPECT_EQ(Scene().getGravity().y, -20.0f);
    EXPECT_EQ(Scene().getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC), 1u);
}

// The reset after an unload settles the scene although no step runs then;
// that must not read as a fault in the log, with actors left or not.
TEST_F(PhysicsManagerTest, AnUnloadAfterStepsLogsNothing)
{
    physx::PxRigidDynamic* body = GetPxPhysics()->createRigidDynamic(physx::PxTransform(0.0f, 3.0f, 0.0f));
    Scene().addActor(*body);
    m_Manager->StepScene(0.02f);
    (void)GetClothScene();
    // Capturing starts after the step and the cloth scene, so only what the two unloads write is
    // counted.
    LogCapture log;
    GetEngineCallbackLists().didUnloadScene.Invoke(1);
    EXPECT_EQ(body->getScene(), GetPxScene()) << "a scene with actors is kept";
    // Emptying the scene sends the second unload down the recreating path, after the first one
    // covered the kept scene.
    Scene().removeActor(*body);
    body->release();
    GetEngineCallbackLists().didUnloadScene.Invoke(1);
    // The streamed front() is evaluated only when the check fails, and so only when there is a
    // message to show.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

// PeekClothScene only looks, while GetClothScene creates the scene on first use and then returns
// the same one. An update that finds no cloth releases it, so a pointer must not be held across
// UpdateCloth. The cloth scene takes its gravity from the settings but, unlike the main scene, has
// continuous detection off.
TEST_F(PhysicsManagerTest, ClothSceneIsMadeOnDemandAndReleasedAtTheNextUpdateWithoutCloth)
{
    ASSERT_TRUE(ReadPlain(*m_Manager, ReadHexFixture("Fixtures/PhysicsManagerV2LE.hex")));
    EXPECT_EQ(PeekClothScene(), nullptr);
    physx::PxScene* cloth = GetClothScene();
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(GetClothScene(), cloth);
    EXPECT_NE(cloth, GetPxScene());
    EXPECT_EQ(cloth->getGravity().y, -20.0f);
    EXPECT_FALSE(cloth->getFlags().isSet(physx::PxSceneFlag::eENABLE_CCD));
    m_Manager->UpdateCloth();
    EXPECT_EQ(PeekClothScene(), nullptr);
    EXPECT_NE(GetClothScene(), nullptr) << "the next cloth asks for a new one";
}
