// The legacy particle renderer (class 26): its stored form in both versions
// and byte orders, the sheet frames its particles' energy picks, the sort of
// mode 2, its bounds, and the quads it writes for an emitter made here (the
// system has no emitter class of its own).
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/Renderer/ParticleRenderer.h"
#include "tests/Runtime/Particles/Renderer/ParticleRendererTestWorld.h"

#include <string>
#include <vector>

namespace
{
using Orvix::GameObject;

// The stored layout of older data: the sheet was one column count.
class OldParticleRendererLayout : public Renderer
{
public:
    OldParticleRendererLayout(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererParticle, label, mode) {}
    int GetClassID() const override { return ParticleRenderer::kClassID; }
    void UpdateTransformInfo() override {}
    void Render(int, const ChannelAssigns&) override {}
    ORVIX_DECLARE_OBJECT_TRANSFER

    float cameraVelocityScale = 0.5f;
    // Stretch 1, length scale 4 and texture count 6 differ from what the current renderer holds
    // before the read, so a value lost on the way from the old layout shows up in the test.
    std::int32_t stretch = 1;
    float lengthScale = 4.0f;
    float velocityScale = 0.0f;
    float maxSize = 0.25f;
    std::int32_t animatedTextureCount = 6;
};

template <class TransferFunction> void OldParticleRendererLayout::TransferFields(TransferFunction& transfer)
{
    // The generated type tree carries this number, against 2 for the current class, and so marks
    // the data as the older form.
    transfer.SetVersion(1);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(stretch, "m_StretchParticles");
        transfer.Transfer(lengthScale, "m_LengthScale");
        transfer.Transfer(velocityScale, "m_VelocityScale");
        transfer.Transfer(maxSize, "m_MaxParticleSize");
        // This name exists in the old layout and not in the current one, which stores a "UV
        // Animation" group in its place. The reader has to carry the value over to the x tiles.
        transfer.Transfer(animatedTextureCount, "m_AnimatedTextureCount");
    }
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(OldParticleRendererLayout, Renderer)

class TestEmitter : public LegacyParticleEmitter
{
public:
    GameObject* gameObject = nullptr;
    GameObject* GetGameObject() const override { return gameObject; }
    LegacyParticleAnimator* GetAnimator() override { return nullptr; }
    LegacyWorldParticleCollider* GetWorldCollider() override { return nullptr; }
    void FillNewParticles(std::size_t, const Vector3f&, const Vector3f&, float) override {}
};

// Not owned: it points at an emitter that is a local of the running test. Null means that no game
// object has one.
TestEmitter* s_TestEmitter = nullptr;

// The lookup installed in SetUp. It matches on the game object's address, so a renderer on another
// object gets null, just as it does after a test has cleared s_TestEmitter.
LegacyParticleEmitter* FindTestEmitter(const GameObject& gameObject)
{
    return s_TestEmitter != nullptr && s_TestEmitter->gameObject == &gameObject ? s_TestEmitter : nullptr;
}

LegacyParticle LegacyAt(const Vector3f& position, float size, float energy = 1.0f)
{
    LegacyParticle p{};
    p.position = position;
    p.size = size;
    p.energy = energy;
    p.startEnergy = 1.0f;
    p.color = ColorRGBA32(10, 20, 30, 40);
    return p;
}

class LegacyParticleRendererTest : public ParticleRendererWorld
{
protected:
    void SetUp() override
    {
        ParticleRendererWorld::SetUp();
        SetLegacyEmitterFinder(&FindTestEmitter);
    }
    void TearDown() override
    {
        // A test's emitter is a local and is already gone when this runs, so the lookup and the
        // pointer are dropped before the base class takes the world down.
        SetLegacyEmitterFinder(nullptr);
        s_TestEmitter = nullptr;
        ParticleRendererWorld::TearDown();
    }

    static ParticleRenderer& NewRenderer(InstanceID instanceID)
    {
        auto& made = *static_cast<ParticleRenderer*>(
            Object::CreateByClassID(ParticleRenderer::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        made.Reset();
        return made;
    }
    // Reads the bytes by the layout that the tree describes rather than by the current class's
    // own, which is what lets old data in. The tree has to describe exactly these bytes, and
    // big-endian input also needs kTransferSwapEndianness in the flags.
    static void ReadConverting(Object& object, const TypeTree& tree, const std::vector<std::uint8_t>& stored,
                               TransferFlags flags = kTransferNoFlags)
    {
        const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
        MemoryCacheReader cache(bytes);
        ConvertingReader reader(flags, kMemBaseObject);
        reader.BeginReading(cache, tree.Root(), 0, bytes.size());
        TransferObjectConverting(object, reader);
        reader.EndReading();
    }
    // The values held by both version 2 fixtures. Apart from the maximum size of 0.25, the
    // renderer's own numbers differ from its defaults, so a field skipped by a reader fails here.
    static void ExpectStored(const ParticleRenderer& renderer)
    {
        EXPECT_EQ(renderer.GetMaterialID(0), 40);
        EXPECT_EQ(renderer.GetCameraVelocityScale(), 0.5f);
        EXPECT_EQ(renderer.GetStretchParticles(), 3);
        EXPECT_EQ(renderer.GetLengthScale(), 3.0f);
        EXPECT_EQ(renderer.GetVelocityScale(), 0.25f);
        EXPECT_EQ(renderer.GetMaxParticleSize(), 0.25f);
        EXPECT_EQ(renderer.GetXTile(), 4);
        EXPECT_EQ(renderer.GetYTile(), 2);
        EXPECT_EQ(renderer.GetCycles(), 2.0f);
    }
    // A renderer on its own game object, drawing the test emitter there.
    ParticleRenderer& MakeDrawnLegacy(TestEmitter& emitter, int mode)
    {
        GameObject& gameObject = MakeGameObject("Legacy", {"Transform", "ParticleRenderer"});
        ParticleRenderer& renderer = ComponentOf<ParticleRenderer>(gameObject);
        renderer.SetStretchParticles(mode);
        // Both links are needed, as FindTestEmitter checks the pointer and then the emitter's game
        // object. The emitter must outlive the Render calls, and a second call here replaces the
        // first emitter.
        emitter.gameObject = &gameObject;
        s_TestEmitter = &emitter;
        return renderer;
    }
    // Copies the first chunk's raw bytes into typed vertices, four for each particle drawn. at(0)
    // throws when nothing was captured, so a test that expects a chunk fails there instead of
    // reading past the end.
    static std::vector<LegacyParticleVertex> LegacyQuads()
    {
        const ParticleCapturingVBO::Chunk& chunk = Chunks().at(0);
        std::vector<LegacyParticleVertex> quads(chunk.vertices.size() / sizeof(LegacyParticleVertex));
        std::memcpy(quads.data(), chunk.vertices.data(), quads.size() * sizeof(LegacyParticleVertex));
        return quads;
    }
};
} // namespace

TEST_F(LegacyParticleRendererTest, DefaultsAndRegistrationAreTheDocumentedOnes)
{
    ParticleRenderer& renderer = NewRenderer(kInstanceIDNone);
    EXPECT_EQ(renderer.GetStretchParticles(), 0);
    EXPECT_EQ(renderer.GetLengthScale(), 2.0f);
    EXPECT_EQ(renderer.GetVelocityScale(), 0.0f);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.25f);
    EXPECT_EQ(renderer.GetXTile(), 1);
    EXPECT_EQ(renderer.GetYTile(), 1);
    EXPECT_EQ(renderer.GetCycles(), 1.0f);
    EXPECT_EQ(renderer.GetCameraVelocityScale(), 0.0f);
    EXPECT_EQ(renderer.GetRendererType(), kRendererParticle);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&renderer) % 16, 0u);

    // Repairs: tiles at least 1, sizes and cycles not above 0 become 0.
    renderer.SetTiles(-3, 1);
    renderer.SetCycles(-1.0f);
    renderer.SetMaxParticleSize(-2.0f);
    // The repairs are checked after this explicit call. The frame table test leaves the call out
    // and still expects tile counts below 1 to act as 1.
    renderer.CheckConsistency();
    EXPECT_EQ(renderer.GetXTile(), 1);
    EXPECT_EQ(renderer.GetCycles(), 0.0f);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.0f);
}

TEST_F(LegacyParticleRendererTest, VersionTwoMatchesItsFixturesInEveryKind)
{
    GameObject& owner = *static_cast<GameObject*>(
        Object::CreateByClassID(GameObject::kClassID, 18, kMemBaseObject, kCreateObjectDefault));
    owner.Reset();
    const std::vector<std::uint8_t> little = LoadHexFixture("particlerenderer_v2_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("particlerenderer_v2_be.hex");
    ParticleRenderer& read = NewRenderer(26);
    ASSERT_EQ(ReadObject<BinaryReader>(read, little), little.size());
    ExpectStored(read);
    EXPECT_EQ(WriteObject(read), little);

    ParticleRenderer& swapped = NewRenderer(28);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big, kTransferSwapEndianness), big.size());
    ExpectStored(swapped);
    // The byte order belongs to the stored data and not to the object: what came from the
    // big-endian fixture is written out as the little-endian one.
    EXPECT_EQ(WriteObject(swapped), little);

    ParticleRenderer& converted = NewRenderer(30);
    TypeTree tree;
    GenerateTypeTree(converted, tree, kTransferNoFlags);
    // Swapping depends on the width of each value, which SwappedCopy takes from the tree. A match
    // with the big-endian fixture thus checks the tree's layout before the converting read relies
    // on it.
    EXPECT_EQ(SwappedCopy(tree, little), big);
    ReadConverting(converted, tree, big, kTransferSwapEndianness);
    ExpectStored(converted);

    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.Type(), "ParticleRenderer");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    TypeTreeCursor field = root.Children();
    // Skips the fields stored ahead of the renderer's own. If the name is missing, the cursor runs
    // out and the first ASSERT_TRUE below fails with that name.
    while (field && std::string(field.Name()) != "m_CameraVelocityScale")
        field = field.Next();
    const struct
    {
        const char* name;
        const char* type;
        std::uint32_t flags;
    } expected[] = {{"m_CameraVelocityScale", "float", 0},  {"m_StretchParticles", "int", 0x800},
                    {"m_LengthScale", "float", 0x800},      {"m_VelocityScale", "float", 0},
                    {"m_MaxParticleSize", "float", 0},      {"UV Animation", "UVAnimation", 0}};
    for (const auto& e : expected)
    {
        ASSERT_TRUE(field) << e.name;
        EXPECT_STREQ(field.Name(), e.name);
        EXPECT_STREQ(field.Type(), e.type) << e.name;
        EXPECT_EQ(field.GetNode().m_MetaFlag & 0x800u, e.flags) << e.name;
        field = field.Next();
    }
    EXPECT_FALSE(field) << "nothing follows the sheet";
    for (const char* child : {"UV Animation.x Tile", "UV Animation.y Tile", "UV Animation.cycles"})
        EXPECT_EQ(root.FindChildByPath(child).GetNode().m_MetaFlag & 0x800u, 0x800u) << child;
}

TEST_F(LegacyParticleRendererTest, OlderDataReadsItsTextureCountIntoTheColumns)
{
    OldParticleRendererLayout old(kMemBaseObject, kCreateObjectDefault);
    TypeTree tree;
    GenerateTypeTree(old, tree, kTransferNoFlags);
    const std::vector<std::uint8_t> little = WriteObject(old);
    for (const bool swap : {false, true})
    {
        ParticleRenderer& converted = NewRenderer(kInstanceIDNone);
        // The old data has no rows or cycles. Presetting 3 and 5, neither of them a default, shows
        // that the conversion leaves both as they were, while the preset column count of 1 must
        // become 6.
        converted.SetTiles(1, 3);
        converted.SetCycles(5.0f);
        if (swap)
            ReadConverting(converted, tree, SwappedCopy(tree, little), kTransferSwapEndianness);
        else
            ReadConverting(converted, tree, little);
        EXPECT_EQ(converted.GetXTile(), 6) << swap;
        EXPECT_EQ(converted.GetYTile(), 3) << swap;
        EXPECT_EQ(converted.GetCycles(), 5.0f) << swap;
        EXPECT_EQ(converted.GetLengthScale(), 4.0f) << swap;
        EXPECT_EQ(converted.GetStretchParticles(), 1) << swap;
    }
}

TEST_F(LegacyParticleRendererTest, EnergyPicksTheSheetFrame)
{
    struct Case
    {
        int x, y;
        float cycles, energy;
        float u, v, width, height;
    };
    // Energy counts down, so 30 left of 100 means 0.7 of the life is over: 0.7 x 8 frames = 5.6,
    // frame 5. With 4 columns that is column 1 of the lower row, so u is 0.25 and, as v grows
    // upwards, v is 0. Two cycles give 11.2, which wraps past 8 to frame 3, the last column of the
    // upper row.
    const Case cases[] = {
        {4, 2, 1.0f, 30.0f, 0.25f, 0.0f, 0.25f, 0.5f},  // t 0.3: 5.6 of 8 frames, frame 5
        {4, 2, 1.0f, 100.0f, 0.0f, 0.5f, 0.25f, 0.5f},  // at birth the top left frame
        {4, 2, 2.0f, 30.0f, 0.75f, 0.5f, 0.25f, 0.5f},  // twice over the life: 11.2 -> frame 3
        {1, 1, 1.0f, 30.0f, 0.0f, 0.0f, 1.0f, 1.0f},    // no table: the whole texture
        {0, -2, 1.0f, 30.0f, 0.0f, 0.0f, 1.0f, 1.0f},   // tiles below 1 count as 1
    };
    for (const Case& c : cases)
    {
        ParticleRenderer& renderer = NewRenderer(kInstanceIDNone);
        renderer.SetTiles(c.x, c.y);
        renderer.SetCycles(c.cycles);
        renderer.BuildFrameTable();
        float uv[4][2];
        renderer.GetSheetCoordinates(c.energy, 100.0f, uv);
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y << " cycles " << c.cycles);
        // Corner 3 is the frame's lower left and corner 1 its upper right, so these two give the
        // whole rectangle.
        EXPECT_FLOAT_EQ(uv[3][0], c.u);
        EXPECT_FLOAT_EQ(uv[3][1], c.v);
        EXPECT_FLOAT_EQ(uv[1][0], c.u + c.width);
        EXPECT_FLOAT_EQ(uv[1][1], c.v + c.height);
        EXPECT_FLOAT_EQ(uv[0][0], c.u);
        EXPECT_FLOAT_EQ(uv[2][1], c.v);
    }
}

TEST_F(LegacyParticleRendererTest, GnomeSortOrdersKeysAndRecordsAscending)
{
    const std::vector<std::vector<float>> cases = {{-5, -1, -3}, {3, 2, 1}, {1, 2, 3}, {2, 2, 1, 0, 5}, {7}};
    // Taken by copy, since the sort reorders the array in place.
    for (std::vector<float> keys : cases)
    {
        std::vector<LegacyParticle> particles;
        // Each particle carries its key as position x, which shows below whether the records moved
        // together with their keys.
        for (float key : keys)
            particles.push_back(LegacyAt(Vector3f(key, 0, 0), 1.0f));
        GnomeSortLegacyParticles(keys.data(), particles.data(), keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
        {
            EXPECT_EQ(keys[i], particles[i].position.x);
            if (i > 0)
            {
                EXPECT_LE(keys[i - 1], keys[i]);
            }
        }
    }
}

TEST_F(LegacyParticleRendererTest, CameraFacingQuadsAreWrittenInCameraSpaceUnderAnIdentityView)
{
    TestEmitter emitter;
    ParticleRenderer& renderer = MakeDrawnLegacy(emitter, 0);
    emitter.particles.push_back(LegacyAt(Vector3f(1, 2, -5), 1.0f));
    // A view moved 1 along x: the corners come out moved back by it.
    Matrix4x4f view;
    view.SetIdentity();
    // Element 12 is the x translation. The particle at x 1 comes to x 0 in camera space, and with
    // size 1 its corners lie at -0.5 and 0.5.
    view[12] = -1.0f;
    ParticleDevice().SetViewMatrix(view);
    renderer.Render(0, AllChannels());

    ASSERT_EQ(Chunks().size(), 1u);
    EXPECT_EQ(Chunks()[0].stride, 36u);
    EXPECT_EQ(Chunks()[0].topology, kPrimitiveQuads);
    const std::vector<LegacyParticleVertex> q = LegacyQuads();
    ASSERT_EQ(q.size(), 4u);
    const Vector3f corners[4] = {Vector3f(-0.5f, 2.5f, -5), Vector3f(0.5f, 2.5f, -5), Vector3f(0.5f, 1.5f, -5),
                                 Vector3f(-0.5f, 1.5f, -5)};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(corners[i].x, q[i].position.x, 1e-5f) << i;
        EXPECT_NEAR(corners[i].y, q[i].position.y, 1e-5f) << i;
        EXPECT_NEAR(corners[i].z, q[i].position.z, 1e-5f) << i;
        EXPECT_EQ(Vector3f(0, 0, 1), q[i].normal);
        EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), q[i].color);
        EXPECT_EQ(uv[i][0], q[i].u);
        EXPECT_EQ(uv[i][1], q[i].v);
    }
    // Drawn once, and the view is back afterwards.
    EXPECT_EQ(ParticleDevice().draws.size(), 1u);
    // The corners are already in camera space, so the view must not be applied to them again while
    // drawing. Later drawing still needs it, hence the exact comparison.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view[i], ParticleDevice().GetViewMatrix()[i]) << i;
}

TEST_F(LegacyParticleRendererTest, SortedModeDrawsFarthestFirstAndKeepsTheOrder)
{
    TestEmitter emitter;
    ParticleRenderer& renderer = MakeDrawnLegacy(emitter, 2);
    // Camera space looks down -z, so the farthest particle has the smallest z and an ascending
    // sort draws it first. The order given here is not sorted yet.
    for (float z : {-5.0f, -1.0f, -3.0f})
        emitter.particles.push_back(LegacyAt(Vector3f(0, 0, z), 0.1f));
    renderer.Render(0, AllChannels());
    const std::vector<LegacyParticleVertex> q = LegacyQuads();
    ASSERT_EQ(q.size(), 12u);
    const float drawn[3] = {-5.0f, -3.0f, -1.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(drawn[i], q[4 * i].position.z) << i;
        // The emitter's own array is left in the sorted order, not just a copy made for drawing.
        EXPECT_FLOAT_EQ(drawn[i], emitter.particles[i].position.z) << i;
    }
}

TEST_F(LegacyParticleRendererTest, NothingIsDrawnWithoutEmitterParticlesOrForUnknownModes)
{
    TestEmitter emitter;
    ParticleRenderer& renderer = MakeDrawnLegacy(emitter, 0);
    renderer.Render(0, AllChannels());
    EXPECT_TRUE(Chunks().empty());
    emitter.particles.push_back(LegacyAt(Vector3f(0, 0, -5), 1.0f));
    // A mode above 5 has no corners: no chunk, no draw (not a quad of
    // whatever the chunk held).
    renderer.SetStretchParticles(6);
    renderer.Render(0, AllChannels());
    EXPECT_TRUE(Chunks().empty());
    EXPECT_TRUE(ParticleDevice().draws.empty());
    // The particle is still present and the mode goes back to a known one, so the missing emitter
    // is the one reason left for drawing nothing.
    s_TestEmitter = nullptr;
    renderer.SetStretchParticles(0);
    renderer.Render(0, AllChannels());
    EXPECT_TRUE(Chunks().empty());
}

TEST_F(LegacyParticleRendererTest, BoundsComeFromTheEmitterGrownByTheParticleSize)
{
    TestEmitter emitter;
    ParticleRenderer& renderer = MakeDrawnLegacy(emitter, 0);
    emitter.particles.push_back(LegacyAt(Vector3f(1, 2, 3), 1.0f));
    emitter.work.boundsMin = Vector3f(0, 0, 0);
    emitter.work.boundsMax = Vector3f(2, 4, 6);
    // The box from 0 to (2, 4, 6) has centre (1, 2, 3) and half sizes (1, 2, 3). The margin is
    // 0.7071 x 2 = 1.414, so x reaches 2.414 and z 4.414. 0.7071 is half the diagonal of a unit
    // square, the farthest a turned quad's corner gets from its centre. The size used is the
    // emitter's 2, not the particle's own 1.
    emitter.work.grownParticleSize = 2.0f;
    // The emitter's values were changed behind the renderer's back, so its bounds are marked dirty
    // before they are asked for.
    renderer.MarkBoundsDirty();
    AABB world;
    renderer.GetWorldAABB(world);
    const float margin = 0.70710677f * 2.0f;
    EXPECT_EQ(Vector3f(1, 2, 3), world.m_Center);
    EXPECT_NEAR(1.0f + margin, world.m_Extent.x, 1e-5f);
    EXPECT_NEAR(3.0f + margin, world.m_Extent.z, 1e-5f);

    s_TestEmitter = nullptr;
    renderer.MarkBoundsDirty();
    renderer.GetWorldAABB(world);
    EXPECT_EQ(kZeroAABB, world);
}
