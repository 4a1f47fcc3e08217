// Tree billboards and tree wind driven directly, as a tree renderer would:
// batches by image count, the camera values, dead entries, the data hash
// against zlib, the vertex expansion through the device's dynamic batching,
// and the wind's zones, transitions, curves, gusts and rest values.
#include "Runtime/Base/Containers/MemoryPool.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/Trees/BillboardBatchManager.h"
#include "Runtime/Camera/Trees/TreeWind.h"
#include "Runtime/Camera/Wind/WindSources.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DynamicBatching.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/BatchingGfxDevice.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Feeds made-up billboard data to a batch manager to see which batch each tree lands in, and steps
// winds through explicit times with seeded random numbers so that results repeat. The data built
// here differs from image to image: image i has i as the first rectangle value and i & 1 as its
// flag, which lets the hash test notice a wrong order. A manager finds a tree's batch through the
// entry handle that AddTree returns, while a wind reads its settings through a pointer, so the
// settings must outlive it and can be changed between steps. Tests that touch process-wide tables,
// such as callback lists or the vertex copier, put them back before they end.
BillboardData Billboard(int images, float size = 1.0f)
{
    BillboardData data;
    data.size[0] = size;
    data.size[1] = 2.0f;
    data.size[2] = 3.0f;
    for (int i = 0; i < images; ++i)
    {
        data.imageTexCoords.push_back(Vector4f(float(i), 0.5f, 0.25f, 0.125f));
        data.imageFlags.push_back(static_cast<std::uint8_t>(i & 1));
    }
    return data;
}

// A camera-to-world matrix whose z axis is the given forward and whose x
// axis is the given right.
Matrix4x4f Looking(const Vector3f& forward, const Vector3f& right)
{
    Matrix4x4f m;
    // The y axis stays (0, 1, 0) even for a forward that points straight up or down, so in those
    // cases the matrix is not a proper rotation.
    m.SetIdentity();
    for (int row = 0; row < 3; ++row)
    {
        // Reads x, y and z as three floats lying next to each other, starting at x.
        m.Get(row, 0) = (&right.x)[row];
        m.Get(row, 2) = (&forward.x)[row];
    }
    return m;
}

// Engine objects run around each test because the manager looks up trees by their id when it
// updates its entries.
class BillboardBatchTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override { StopEngineObjectsForTest(); }
};
} // namespace

// The tangent is forward x up, the normal is up x tangent, and the angle is that of the normal in
// the xz plane, counted from +x towards +z. For forward (0, 0, 1) this gives tangent (-1, 0, 0),
// normal (0, 0, 1) and a quarter turn. For (0, 0, -1) the angle of minus a quarter turn is wrapped
// to 4.712389, which keeps it from being negative.
TEST_F(BillboardBatchTest, WithNoTreesTheCameraHookWritesOnlyTheThreeCameraValues)
{
    BillboardBatchManager manager;
    struct Case
    {
        Vector3f forward, right;
        Vector3f tangent;
        float angle;
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, 1.5707964f},
        {{1, 0, 0}, {0, 0, -1}, {0, 0, 1}, 0.0f},
        {{0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, 4.712389f},
        // Straight down or up: the right axis.
        {{0, -1, 0}, {1, 0, 0}, {1, 0, 0}, 4.712389f},
        {{0, 1, 0}, {0, 0, 1}, {0, 0, 1}, 0.0f},
    };
    // One manager serves all the cases, so each update has to overwrite the three values; adding
    // them again would raise the count above 3.
    for (const Case& c : cases)
    {
        manager.UpdateForCamera(Looking(c.forward, c.right));
        const ShaderPropertyBlock& block = manager.GetCameraProperties();
        EXPECT_EQ(3, block.GetDescCount());
        std::int32_t tangentID = -1, normalID = -1, angleID = -1;
        Glintform::FastPropertyName::Init(&tangentID, "_BillboardTangent");
        Glintform::FastPropertyName::Init(&normalID, "_BillboardNormal");
        Glintform::FastPropertyName::Init(&angleID, "_CameraXZAngle");
        const float* tangent = block.Find(tangentID, 1, 4);
        const float* normal = block.Find(normalID, 1, 4);
        const float* angle = block.Find(angleID, 1, 1);
        // Checked with an assertion because the lines below read through all three pointers.
        ASSERT_TRUE(tangent != nullptr && normal != nullptr && angle != nullptr);
        EXPECT_NEAR(c.tangent.x, tangent[0], 1e-6f);
        EXPECT_NEAR(c.tangent.z, tangent[2], 1e-6f);
        EXPECT_EQ(0.0f, tangent[3]);
        EXPECT_NEAR(c.tangent.z, normal[0], 1e-6f) << "up x tangent";
        EXPECT_NEAR(-c.tangent.x, normal[2], 1e-6f);
        EXPECT_NEAR(c.angle, angle[0], 1e-6f);
        EXPECT_GE(angle[0], 0.0f);
    }
}

TEST_F(BillboardBatchTest, TreesShareBatchesUpToFourTreesAndThirtyTwoImages)
{
    LogTypeCapture log;
    BillboardBatchManager manager;
    const std::uint32_t a = manager.AddTree(101, Billboard(20), 0);
    const std::uint32_t b = manager.AddTree(102, Billboard(20), 0);
    EXPECT_NE(manager.GetEntry(a)->batch, manager.GetEntry(b)->batch) << "40 images are too many for one";
    // 16 images do not fit beside the 20 of either earlier tree, so this tree opens a batch of its
    // own. The next one brings that batch to exactly 32, which is still allowed.
    const std::uint32_t c = manager.AddTree(103, Billboard(16), 0);
    const std::uint32_t d = manager.AddTree(104, Billboard(16), 0);
    EXPECT_EQ(manager.GetEntry(c)->batch, manager.GetEntry(d)->batch);
    EXPECT_EQ(32, manager.GetBatchImageCount(manager.GetEntry(c)->batch));
    // A new manager with one-image trees keeps the image total at 5, so only the limit on trees
    // can separate the fifth from the others.
    BillboardBatchManager fresh;
    std::uint32_t small[5];
    for (int i = 0; i < 5; ++i)
        small[i] = fresh.AddTree(200 + i, Billboard(1), 0);
    EXPECT_EQ(fresh.GetEntry(small[0])->batch, fresh.GetEntry(small[3])->batch);
    EXPECT_NE(fresh.GetEntry(small[0])->batch, fresh.GetEntry(small[4])->batch) << "four trees at most";

    // A tree without images still gets an entry, only no batch, and nothing is logged. The 33
    // images below end the same way, but with one message, since not even an empty batch could
    // hold them.
    const std::uint32_t none = manager.AddTree(105, Billboard(0), 0);
    EXPECT_EQ(-1, manager.GetEntry(none)->batch);
    EXPECT_TRUE(log.Messages().empty());
    const std::uint32_t many = manager.AddTree(106, Billboard(33), 0);
    EXPECT_EQ(-1, manager.GetEntry(many)->batch);
    ASSERT_EQ(1u, log.Messages().size()) << (log.Messages().empty() ? "" : log.Messages().back());
    EXPECT_EQ("Tree has too many billboard images (max 32).", log.Messages()[0]);
}

// Both trees start in one batch with 8 images. Once the first is released and the dead entries are
// removed, its entry is gone, but the batch stays with the 4 images of the other.
TEST_F(BillboardBatchTest, ReleasedAndVanishedTreesLeaveTheirBatches)
{
    BillboardBatchManager manager;
    const std::uint32_t a = manager.AddTree(101, Billboard(4), 0);
    const std::uint32_t b = manager.AddTree(102, Billboard(4), 0);
    const std::int32_t batch = manager.GetEntry(a)->batch;
    manager.ReleaseTree(a);
    manager.RemoveDeadEntries();
    EXPECT_EQ(nullptr, manager.GetEntry(a));
    ASSERT_NE(nullptr, manager.GetBatch(batch));
    EXPECT_EQ(4, manager.GetBatchImageCount(batch));
    // No tree object 102 exists: the update takes it out of its batch, which
    // goes with its last tree.
    manager.UpdateEntries();
    // Only the batch number is reset: the entry of the vanished tree can still be looked up, as it
    // has not been released.
    EXPECT_EQ(-1, manager.GetEntry(b)->batch);
    EXPECT_EQ(nullptr, manager.GetBatch(batch));
}

// The expected input is 11 floats and 2 flag bytes, 46 bytes in a row with no padding or counts
// between the parts. A field added to the hash, or a changed order, gives another value.
TEST(BillboardData, TheHashIsTheCrc32OfTheSizesRectanglesAndImageBytes)
{
    const BillboardData data = Billboard(2, 0.5f);
    // Laid out by hand: three floats, two rectangles of four floats, two bytes.
    const float floats[] = {0.5f, 2.0f, 3.0f, 0.0f, 0.5f, 0.25f, 0.125f, 1.0f, 0.5f, 0.25f, 0.125f};
    std::vector<unsigned char> bytes(sizeof(floats));
    std::memcpy(bytes.data(), floats, sizeof(floats));
    bytes.push_back(0);
    bytes.push_back(1);
    EXPECT_EQ(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())), ComputeBillboardDataHash(data));
}

TEST_F(BillboardBatchTest, AFullCameraListIsReportedAndTheHookNotAdded)
{
    auto& list = GetEngineCallbackLists().cameraRender;
    const EngineCallbackFunction filler = [] {};
    int added = 0;
    // The list may already hold callbacks, so the loop counts how many it adds and the end of the
    // test removes just that many.
    while (list.count < static_cast<std::uint32_t>(kMaxCallback))
    {
        list.Register(filler);
        ++added;
    }
    {
        // The inner scope destroys the manager while the list is still full, so the count checked
        // afterwards covers its destructor too: a hook that was never added must not take another
        // entry out.
        LogTypeCapture log;
        BillboardBatchManager manager;
        ASSERT_FALSE(log.Messages().empty());
        EXPECT_EQ("Callback registration failed. Increase kMaxCallback.", log.Messages()[0]);
    }
    EXPECT_EQ(static_cast<std::uint32_t>(kMaxCallback), list.count) << "the full list is left as it was";
    for (int i = 0; i < added; ++i)
        list.Unregister(filler);
}

TEST(BillboardExpansion, TwoTreesWriteMovedIndicesAndFortyByteVertices)
{
    BatchingDevice device;
    ChannelAssigns channels;
    // The copier is a process-wide setting, so it is set back to null once the batch has been
    // drawn.
    SetBatchVertexGroupCopier(&ExpandBillboardVertexGroups);
    // A two-vertex billboard: index words (0, 1) and (1, 0); corners a, b.
    const std::uint32_t indexWords[2] = {0x00010000u, 0x00000001u};
    const std::uint32_t corners[4] = {0xA0, 0xA1, 0xB0, 0xB1};
    BatchVertexGroup group;
    group.kind = kBatchVertexGroupBillboard;
    group.indexWords = indexWords;
    group.indexWordCount = 2;
    group.vertexWords = corners;
    group.vertexCount = 2;
    // The slot replaces the top byte of each tree's fourth word and keeps the lower 24 bits:
    // 0xFF123456 becomes 0x03123456, and 0x00000007 becomes 0x03000007.
    group.slot = 3;
    group.firstWord = 0;
    group.instanceCount = 2;
    // Copies the bit pattern of the float, as the instance data is passed as plain 32-bit words.
    auto bits = [](float f) {
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    // Each tree takes eight words: three floats, the word that receives the slot, and four values
    // that are passed on unchanged.
    const std::uint32_t words[16] = {bits(1), bits(2), bits(3), 0xFF123456u, 11, 12, 13, 14,
                                     bits(4), bits(5), bits(6), 0x00000007u, 21, 22, 23, 24};
    // Two trees of two vertices and four indices each need 4 vertices and 8 indices. A vertex is
    // ten words, or 40 bytes: the tree's first four words, the two words of its corner, then the
    // tree's last four.
    device.BeginDynamicBatching(channels, 1u << kShaderChannelVertex, 40, nullptr, 4, 8, kPrimitiveTriangles);
    device.DynamicBatchVertexGroups(&group, 1, words, 16, 4, 8);
    device.EndDynamicBatching(0);
    SetBatchVertexGroupCopier(nullptr);

    ASSERT_EQ(1u, device.draws.size());
    const BatchingDevice::Draw& draw = device.draws[0];
    // The second tree's indices moved by its first vertex, 2, in both halves.
    EXPECT_EQ((std::vector<std::uint16_t>{0, 1, 1, 0, 2, 3, 3, 2}), draw.indices);
    // The buffer may be larger than what was written, so only the first 160 bytes are compared.
    ASSERT_GE(draw.vertices.size(), 4u * 40u);
    std::vector<std::uint32_t> laid(40);
    std::memcpy(laid.data(), draw.vertices.data(), 160);
    const std::vector<std::uint32_t> expected = {
        bits(1), bits(2), bits(3), 0x03123456u, 0xA0, 0xA1, 11, 12, 13, 14, //
        bits(1), bits(2), bits(3), 0x03123456u, 0xB0, 0xB1, 11, 12, 13, 14, //
        bits(4), bits(5), bits(6), 0x03000007u, 0xA0, 0xA1, 21, 22, 23, 24, //
        bits(4), bits(5), bits(6), 0x03000007u, 0xB0, 0xB1, 21, 22, 23, 24};
    EXPECT_EQ(expected, laid);
}

namespace
{
// Each strength curve has the value i at sample i, while the oscillator frequencies are flat at 1.
// Gusts are off, so a test that wants them has to switch them on.
TreeWindParameters WindSettings()
{
    TreeWindParameters p;
    p.directionChangeDuration = 4.0f;
    p.strengthChangeDuration = 2.0f;
    p.gusting = false;
    for (int i = 0; i < kWindCurveSamples; ++i)
    {
        for (auto& curve : p.curves)
            curve[i] = float(i);
        for (auto& curve : p.oscillatorFrequency)
            curve[i] = 1.0f;
    }
    return p;
}

class TreeWindTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override
    {
        // The sources are deleted while the engine objects still run, since each of them points to
        // a game object.
        for (WindSource* source : m_Sources)
            delete source;
        StopEngineObjectsForTest();
    }
    // Position, mode, radius and strength are all set before Register, so a source is complete by
    // the time sums can see it. The fixture keeps the pointer and deletes it.
    WindSource& AddSource(int mode, const Vector3f& position, float radius, float main)
    {
        auto* source = new WindSource;
        source->gameObject = CreateGameObjectWithComponents("Wind", {"Transform"});
        source->gameObject->GetTransform()->SetPosition(position);
        source->mode = mode;
        source->radius = radius;
        source->main = main;
        source->Register();
        m_Sources.push_back(source);
        return *source;
    }
    std::vector<WindSource*> m_Sources;
};
} // namespace

TEST_F(TreeWindTest, ZonesAddUpByModeAndASphereReachesOnlyBoxesInsideItsRadius)
{
    // With no source registered the sum is the zero vector.
    EXPECT_EQ(Vector3f(), TreeWindManager::SumWindSources(0, AABB()));
    AddSource(0, Vector3f(50, 0, 0), 0.0f, 2.0f); // blows along +z wherever it stands
    AddSource(1, Vector3f(0, 0, 0), 5.0f, 3.0f);
    const Vector3f directional = TreeWindManager::SumWindSources(0, AABB());
    EXPECT_NEAR(2.0f, directional.z, 1e-6f);
    // A box whose nearest point is exactly the radius away: not reached.
    EXPECT_EQ(Vector3f(), TreeWindManager::SumWindSources(1, AABB(Vector3f(6, 0, 0), Vector3f(1, 1, 1))));
    // Inside: towards the point half the box's height above its centre.
    const Vector3f spherical = TreeWindManager::SumWindSources(1, AABB(Vector3f(4, 0, 0), Vector3f(1, 2, 1)));
    // The target point is (4, 1, 0), half of the box's y extent of 2 above its centre. Scaled to
    // the source's strength of 3 this is about (2.91, 0.73, 0), so the wind does not weaken with
    // distance inside the radius.
    const Vector3f expected = Vector3f(4, 1, 0) / std::sqrt(17.0f) * 3.0f;
    EXPECT_NEAR(expected.x, spherical.x, 1e-5f);
    EXPECT_NEAR(expected.y, spherical.y, 1e-5f);
}

// Without zones the sum is a zero vector, which has no direction to turn to. The wind therefore
// keeps its old target direction and only lets the strength run down to 0.
TEST_F(TreeWindTest, WithoutZonesAFlaggedWindKeepsItsDirectionAtStrengthZero)
{
    TreeWindManager manager(7);
    const TreeWindParameters settings = WindSettings();
    TreeWind wind;
    wind.parameters = &settings;
    wind.SetTarget(Vector3f(0, 0, 1), 0.5f);
    WindRandom random(1);
    wind.Advance(0.0f, random);
    // The second member asks for one advance. Update clears it, so a wind has to be flagged again
    // before it is advanced another time.
    manager.GetSharedWinds().push_back({&wind, true});
    manager.Update(10.0f);
    EXPECT_EQ(Vector3f(0, 0, 1), wind.targetDirection);
    EXPECT_EQ(0.0f, wind.strengthTarget);
    EXPECT_FALSE(manager.GetSharedWinds()[0].advance) << "advanced once";
    // The time is taken over even without an advance, so a wind flagged again later does not see
    // the whole pause as one long step.
    manager.Update(11.0f);
    EXPECT_EQ(11.0f, wind.lastTime) << "an unflagged wind only takes the time";
}

TEST(TreeWind, TransitionsLastBetweenHalfAndAllOfTheirDuration)
{
    const TreeWindParameters settings = WindSettings();
    TreeWind wind;
    wind.parameters = &settings;
    wind.direction = Vector3f(1, 0, 0);
    wind.targetDirection = Vector3f(0, 1, 0);
    wind.lastTime = 10.0f;
    // The new target equals the current direction but not the old target direction. The shortest
    // duration, half of 4 seconds, shows that the change is measured from the current direction.
    wind.SetTarget(Vector3f(1, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(2.0f, wind.directionEnd - wind.directionStart) << "the same direction: half";
    wind.SetTarget(Vector3f(-1, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(4.0f, wind.directionEnd - wind.directionStart) << "the opposite: all";
    // The midpoint between two opposite directions is the zero vector.
    EXPECT_EQ(Vector3f(), wind.midDirection);
    wind.SetTarget(Vector3f(-1, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(2.0f, wind.strengthEnd - wind.strengthStart) << "strength 0 to 1";
    // Halfway through the strength change: smoothstep(0.5) = 0.5.
    WindRandom random(1);
    // The first call falls on the start of the transition, so the second one covers one second out
    // of two.
    wind.Advance(10.0f, random);
    wind.Advance(11.0f, random);
    EXPECT_FLOAT_EQ(0.5f, wind.strength);
}

// The samples span w from 0 to 1, so w is multiplied by 9 to find its place. At 1.5 / 9 that is
// halfway between samples 1 and 4, which gives 2.5. Squares are used because the true square,
// 2.25, would differ from this linear reading.
TEST(TreeWind, CurvesAreReadBetweenSamplesAndClampedAtTheEnds)
{
    float curve[kWindCurveSamples];
    for (int i = 0; i < kWindCurveSamples; ++i)
        curve[i] = float(i * i);
    EXPECT_EQ(81.0f, TreeWind::SampleCurve(curve, 1.0f)) << "sample 9 for w = 1";
    EXPECT_EQ(0.0f, TreeWind::SampleCurve(curve, -0.5f));
    EXPECT_FLOAT_EQ(2.5f, TreeWind::SampleCurve(curve, 1.5f / 9.0f));
    EXPECT_EQ(81.0f, TreeWind::SampleCurve(curve, 2.0f));
}

TEST(TreeWind, ASeededGustRisesHoldsAndFallsTheSameWayEachTime)
{
    TreeWindParameters settings = WindSettings();
    settings.gusting = true;
    settings.gustFrequency = 100.0f; // a gust starts at the first step
    settings.gustStrengthMin = 0.4f;
    settings.gustStrengthMax = 0.6f;
    settings.gustDurationMin = 1.0f;
    settings.gustDurationMax = 2.0f;
    settings.gustRiseScalar = 4.0f;
    std::vector<float> runs[2];
    // Both runs start with a new wind and the same seed, so they draw the same random numbers and
    // have to match exactly.
    for (std::vector<float>& values : runs)
    {
        TreeWind wind;
        wind.parameters = &settings;
        WindRandom random(42);
        wind.Advance(0.0f, random);
        wind.Advance(0.01f, random);
        // The wind reads these settings through its pointer, so the change takes effect at the
        // next step. The end of the loop body sets the frequency back, or the second run would
        // have no gust.
        settings.gustFrequency = 0.0f; // no second gust
        ASSERT_GT(wind.gustTarget, 0.39f);
        ASSERT_LT(wind.gustTarget, 0.61f);
        const float rise = wind.gustRiseEnd - wind.gustStart;
        // The rise lasts between one and two times the scalar multiplied by the gust's strength.
        // With strengths from 0.4 to 0.6 that is from 1.6 to 4.8 seconds.
        const float riseBase = 4.0f * wind.gustTarget;
        EXPECT_GE(rise, riseBase);
        EXPECT_LE(rise, 2.0f * riseBase);
        // The steps go on for half a second after the fall has ended, which also checks that the
        // gust is then back at 0.
        for (float t = 0.02f; t < wind.gustFallEnd + 0.5f; t += 0.05f)
        {
            wind.Advance(t, random);
            float expected = 0.0f;
            if (t < wind.gustRiseEnd)
                expected = wind.gustTarget * TreeWind::Logistic((t - wind.gustStart) / rise);
            else if (t < wind.gustHoldEnd)
                expected = wind.gustTarget;
            else if (t < wind.gustFallEnd)
            {
                const float v = (t - wind.gustHoldEnd) / (wind.gustFallEnd - wind.gustHoldEnd);
                // The fall follows the average of a straight line and the logistic curve, whereas
                // the rise uses the logistic curve alone.
                expected = wind.gustTarget * (1.0f - (v + TreeWind::Logistic(v)) / 2.0f);
            }
            EXPECT_NEAR(expected, wind.gust, 1e-5f) << "t " << t;
            values.push_back(wind.gust);
        }
        settings.gustFrequency = 100.0f;
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(TreeWind, ADisabledWindRestsAndVanishingCurvesGiveZeroReciprocals)
{
    TreeWindParameters settings = WindSettings();
    settings.enabled = false;
    TreeWind wind;
    wind.parameters = &settings;
    WindRandom random(3);
    wind.Advance(1.0f, random);
    int ones = 0;
    for (const Vector4f& output : wind.outputs)
        ones += (output.x == 1.0f) + (output.y == 1.0f) + (output.z == 1.0f) + (output.w == 1.0f);
    // At rest, exactly six components over all the outputs are 1. The count would notice a rest
    // value that was lost or added, though not one that moved to another place.
    EXPECT_EQ(6, ones);

    settings.enabled = true;
    // The reciprocal of 1e-8 would be a hundred million, so a sample this small has to give 0
    // instead. All samples are set alike, which makes the result independent of the wind's
    // strength.
    for (float& sample : settings.curves[kWindCurveBranchWhip])
        sample = 1e-8f;
    for (float& sample : settings.curves[kWindCurveLeafTwitch])
        sample = 0.5f;
    settings.leafTwitchScale = 2.0f;
    wind.Advance(2.0f, random);
    EXPECT_EQ(0.0f, wind.outputs[kWindBranchWhip].y);
    EXPECT_FLOAT_EQ(40.0f, wind.outputs[kWindLeaf1Twitch].y);
}

// Calls the registered functions by hand, in the order of a real run: initialise, one wind update,
// cleanup. The manager and its hook must exist only in between.
TEST_F(TreeWindTest, TheModuleFillsTheWindHookWhileInitialised)
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    // Registration appends to the list, so the old count is the index of the new entry, and only
    // this module is initialised.
    const std::uint32_t initialize = lists.initialize.count;
    RegisterTreeWindModule();
    lists.initialize.entries[initialize]();
    ASSERT_NE(nullptr, GetTreeWindManager());
    ASSERT_NE(nullptr, GetTreeWindPool());
    EXPECT_EQ(1904, GetTreeWindPool()->GetBlockSize());
    ASSERT_NE(nullptr, GetPlayerLoopHooks().slots[kWindUpdateHook]);
    GetPlayerLoopHooks().slots[kWindUpdateHook]();
    lists.cleanup.entries[lists.cleanup.count - 1]();
    EXPECT_EQ(nullptr, GetTreeWindManager());
    // The slot has to be empty after cleanup, or the player loop would call into a manager that no
    // longer exists.
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().slots[kWindUpdateHook]);
    // The module lists are process-wide. Putting the counts back drops the two entries made here,
    // so they do not remain for other tests.
    lists.initialize.count = initialize;
    --lists.cleanup.count;
}
