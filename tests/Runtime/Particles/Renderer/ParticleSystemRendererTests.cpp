// The renderer component: its stored form against byte fixtures in every
// transfer kind, its repairs, the child-system walk, the bounds the frame
// update hands it, its scene membership and the culling its visibility
// drives.
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Particles/Renderer/ParticleRendererTestWorld.h"

#include <string>
#include <vector>

namespace
{
using Orvix::GameObject;

// Records the instance IDs in the order the transfer visits them and returns them unchanged, so
// the object is not altered by the walk.
class RendererIDFunctor : public GenerateIDFunctor
{
public:
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID;
    }
    std::vector<std::int32_t> seen;
};

class ParticleRendererComponentTest : public ParticleRendererWorld
{
protected:
    ParticleSystemRenderer& NewRenderer(InstanceID instanceID)
    {
        auto& made = *static_cast<ParticleSystemRenderer*>(Object::CreateByClassID(
            ParticleSystemRenderer::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        // Reset fills in the default values, which the tests on defaults and on missing fields
        // build on.
        made.Reset();
        return made;
    }
    // Creates the game object with ID 18, which the fixtures name as the renderer's owner. It has
    // to exist before a read so that the owner reference can resolve, and a second call does
    // nothing.
    void MakeOwner()
    {
        if (m_Owner != nullptr)
            return;
        m_Owner = static_cast<GameObject*>(
            Object::CreateByClassID(GameObject::kClassID, 18, kMemBaseObject, kCreateObjectDefault));
        m_Owner->Reset();
    }
    static void ExpectStored(const ParticleSystemRenderer& renderer)
    {
        EXPECT_EQ(renderer.GetMaterialID(0), 40);
        EXPECT_EQ(renderer.GetRenderMode(), kParticleRenderStretched);
        EXPECT_EQ(renderer.GetSortMode(), kParticleSortOldestOnTop);
        EXPECT_EQ(renderer.GetMaxParticleSize(), 0.5f);
        EXPECT_EQ(renderer.GetCameraVelocityScale(), 0.25f);
        EXPECT_EQ(renderer.GetVelocityScale(), 0.75f);
        EXPECT_EQ(renderer.GetLengthScale(), 3.0f);
        EXPECT_EQ(renderer.GetSortingFudge(), -1.0f);
        EXPECT_EQ(renderer.GetNormalDirection(), 0.5f);
        // The mesh slots alternate between filled and empty, so a slot read from the wrong
        // position shows up.
        EXPECT_EQ(renderer.GetMeshReference(0), 43);
        EXPECT_EQ(renderer.GetMeshReference(1), kInstanceIDNone);
        EXPECT_EQ(renderer.GetMeshReference(2), 45);
        EXPECT_EQ(renderer.GetMeshReference(3), kInstanceIDNone);
    }
    // Reads the bytes by the layout in the tree rather than by the class's current one. That lets
    // a test pass a tree with a field removed. The byte array has to outlive the cache that reads
    // from it.
    static void ReadConverting(Object& object, const TypeTree& tree, const std::vector<std::uint8_t>& stored)
    {
        const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
        MemoryCacheReader cache(bytes);
        ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
        reader.BeginReading(cache, tree.Root(), 0, bytes.size());
        TransferObjectConverting(object, reader);
        reader.EndReading();
    }
    // Hands the system's bounds on as the end of its frame update does.
    static void FinishFrame(ParticleSystem& system)
    {
        system.UpdateBounds();
        system.FinishUpdate();
    }

    GameObject* m_Owner = nullptr;
};

TEST_F(ParticleRendererComponentTest, DefaultsAreTheDocumentedOnes)
{
    ParticleSystemRenderer& renderer = NewRenderer(kInstanceIDNone);
    EXPECT_EQ(renderer.GetRenderMode(), kParticleRenderCameraFacing);
    EXPECT_EQ(renderer.GetSortMode(), kParticleSortNone);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.5f);
    EXPECT_EQ(renderer.GetCameraVelocityScale(), 0.0f);
    EXPECT_EQ(renderer.GetVelocityScale(), 0.0f);
    EXPECT_EQ(renderer.GetLengthScale(), 2.0f);
    EXPECT_EQ(renderer.GetSortingFudge(), 0.0f);
    EXPECT_EQ(renderer.GetNormalDirection(), 1.0f);
    EXPECT_EQ(renderer.GetLocalAABB(), kZeroAABB);
    EXPECT_EQ(renderer.GetRendererType(), kRendererParticleSystem);
    // The object's address must be a multiple of 16, so a remainder of 0 is expected.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&renderer) % 16, 0u);
}

TEST_F(ParticleRendererComponentTest, MatchesItsFixturesInEveryKind)
{
    MakeOwner();
    const std::vector<std::uint8_t> little = LoadHexFixture("particlesystemrenderer_le.hex");
    const std::vector<std::uint8_t> big = LoadHexFixture("particlesystemrenderer_be.hex");
    ParticleSystemRenderer& read = NewRenderer(26);
    // The return value is the number of bytes consumed. Matching it with the fixture's size proves
    // that no bytes are left over, and the ASSERT stops before stale values are compared.
    ASSERT_EQ(ReadObject<BinaryReader>(read, little), little.size());
    EXPECT_EQ(read.GetGameObjectPtr(), m_Owner);
    ExpectStored(read);
    EXPECT_EQ(WriteObject(read), little);

    ParticleSystemRenderer& swapped = NewRenderer(28);
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    ExpectStored(swapped);
    // The object read from big-endian bytes is written back in little-endian order, so the output
    // must equal the other fixture. Byte order must leave no trace in the object.
    EXPECT_EQ(WriteObject(swapped), little);

    ParticleSystemRenderer& converted = NewRenderer(30);
    TypeTree tree;
    // The tree comes from the current class, so its layout equals the fixture's and the converting
    // reader has to give the same result as the binary one.
    GenerateTypeTree(converted, tree, kTransferNoFlags);
    ReadConverting(converted, tree, little);
    ExpectStored(converted);

    RendererIDFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    read.Transfer(remapper);
    // The owner comes first, then the material, two empty references from the base renderer, and
    // the four mesh slots. Empty references are reported too, as 0.
    EXPECT_EQ(functor.seen, (std::vector<std::int32_t>{18, 40, 0, 0, 43, 0, 45, 0}));

    // The type tree: the class's fields after the renderer's, in file order,
    // none aligned, no version of its own.
    EXPECT_STREQ(tree.Root().Type(), "ParticleSystemRenderer");
    // The names and types below are parallel arrays of 13 entries. The first, m_SortingOrder,
    // belongs to the base renderer and marks where this class's own fields begin.
    const char* const order[] = {"m_SortingOrder", "m_RenderMode", "m_MaxParticleSize", "m_CameraVelocityScale",
                                 "m_VelocityScale", "m_LengthScale", "m_SortingFudge", "m_NormalDirection",
                                 "m_SortMode", "m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
    const char* const types[] = {"SInt16", "int", "float", "float", "float", "float", "float", "float",
                                 "int", "PPtr<Mesh>", "PPtr<Mesh>", "PPtr<Mesh>", "PPtr<Mesh>"};
    const TypeTreeCursor root = tree.Root();
    TypeTreeCursor field = root.Children();
    // Skips the base fields. If the name is missing the cursor runs out, and the ASSERT in the
    // loop below fails at the first entry.
    while (field && std::string(field.Name()) != order[0])
        field = field.Next();
    for (int i = 0; i < 13; ++i, field = field.Next())
    {
        ASSERT_TRUE(field) << order[i];
        EXPECT_STREQ(field.Name(), order[i]);
        EXPECT_STREQ(field.Type(), types[i]) << order[i];
        // m_SortingOrder is left out of the check because it is a base field and not one of this
        // class's own.
        if (i > 0)
        {
            EXPECT_EQ(field.GetNode().m_MetaFlag & 0x4000u, 0u) << order[i] << " is not aligned";
        }
    }
    EXPECT_FALSE(field) << "nothing follows m_Mesh3";
    // A stored reference is a 4-byte file ID and an 8-byte path ID, 12 bytes together. The next
    // test relies on that size to find the sort mode.
    EXPECT_STREQ(root.FindChildByPath("m_Mesh.m_FileID").Type(), "int");
    EXPECT_STREQ(root.FindChildByPath("m_Mesh.m_PathID").Type(), "SInt64");
    EXPECT_EQ(root.GetNode().m_Version, 1);
}

TEST_F(ParticleRendererComponentTest, ConvertingReadKeepsAMissingSortMode)
{
    MakeOwner();
    ParticleSystemRenderer& renderer = NewRenderer(32);
    TypeTree tree;
    GenerateTypeTree(renderer, tree, kTransferNoFlags);
    const TypeTreeCursor sortMode = tree.Root().FindChildByPath("m_SortMode");
    ASSERT_TRUE(sortMode);
    // The sort mode is a single int without children, so removing one node takes the whole field
    // out of the tree. The cursor's index is read before the erase and the cursor is not used
    // afterwards.
    tree.Nodes().erase(tree.Nodes().begin() + sortMode.GetIndex());
    std::vector<std::uint8_t> stored = LoadHexFixture("particlesystemrenderer_le.hex");
    // The record of an older writer: no sort mode after the direction.
    const std::size_t sortModeAt = stored.size() - 4 * 12 - 4;
    stored.erase(stored.begin() + std::ptrdiff_t(sortModeAt), stored.begin() + std::ptrdiff_t(sortModeAt + 4));
    // Differs from both the default (none) and the value in the fixture (oldest on top), so the
    // check below passes only if the read left the field alone.
    renderer.SetSortMode(kParticleSortYoungestOnTop);
    ReadConverting(renderer, tree, stored);
    EXPECT_EQ(renderer.GetSortMode(), kParticleSortYoungestOnTop);
    // One field before the gap and one after it, showing that the reader stayed in step across the
    // removed field.
    EXPECT_EQ(renderer.GetNormalDirection(), 0.5f);
    EXPECT_EQ(renderer.GetMeshReference(2), 45);
}

TEST_F(ParticleRendererComponentTest, ConsistencyRepairsSizeAndNormalDirection)
{
    const struct
    {
        float maxSize, direction;
        float expectedMaxSize, expectedDirection;
    } cases[] = {{-1.0f, 1.5f, 0.0f, 1.0f}, {0.25f, -0.5f, 0.25f, 0.0f}, {0.0f, 0.3f, 0.0f, 0.3f},
                 {std::nanf(""), std::nanf(""), 0.0f, 1.0f}};
    for (const auto& c : cases)
    {
        ParticleSystemRenderer& renderer = NewRenderer(kInstanceIDNone);
        renderer.SetMaxParticleSize(c.maxSize);
        renderer.SetNormalDirection(c.direction);
        renderer.CheckConsistency();
        EXPECT_EQ(renderer.GetMaxParticleSize(), c.expectedMaxSize);
        EXPECT_EQ(renderer.GetNormalDirection(), c.expectedDirection);
    }
}

// Checks which systems a renderer draws for. Children without a renderer are gathered by their
// parent, a child with its own renderer is skipped together with what lies below it, and a child
// without a particle system stops the walk.
TEST_F(ParticleRendererComponentTest, ChildSystemsWithoutRenderersDrawWithTheirParent)
{
    DrawnSystem parent = MakeDrawnSystem("Parent");
    Transform* parentTransform = parent.system->GetGameObjectPtr()->GetTransform();
    DrawnSystem bare = MakeDrawnSystem("Bare", false, parentTransform);
    DrawnSystem own = MakeDrawnSystem("Own", true, parentTransform);
    DrawnSystem below = MakeDrawnSystem("BelowOwn", false, own.system->GetGameObjectPtr()->GetTransform());
    // A child without a particle system ends its branch.
    Orvix::GameObject& plain = MakeGameObject("Plain", {"Transform"});
    plain.GetTransform()->SetParent(parentTransform);
    // Sits below a plain object, so no renderer reaches it. Its particle at x = 6 must appear in
    // neither the counts nor the draws.
    DrawnSystem hidden = MakeDrawnSystem("Hidden", false, plain.GetTransform());

    SetParticles(*parent.system, {Particle(Vector3f(1, 0, -5), 1.0f)});
    SetParticles(*bare.system, {Particle(Vector3f(2, 0, -5), 1.0f), Particle(Vector3f(3, 0, -5), 1.0f)});
    SetParticles(*own.system, {Particle(Vector3f(4, 0, -5), 1.0f)});
    SetParticles(*below.system, {Particle(Vector3f(5, 0, -5), 1.0f)});
    SetParticles(*hidden.system, {Particle(Vector3f(6, 0, -5), 1.0f)});

    std::size_t count = 0;
    // The count is added to, not set, which is why it is zeroed before each call. The parent gives
    // 1 and Bare gives 2, making 3. Own gives 1 and BelowOwn gives 1, making 2.
    ParticleSystemRenderer::CountRenderedParticles(count, *parent.system, true);
    EXPECT_EQ(count, 3u);
    count = 0;
    ParticleSystemRenderer::CountRenderedParticles(count, *own.system, true);
    EXPECT_EQ(count, 2u);

    const struct
    {
        ParticleSystemRenderer* renderer;
        std::vector<float> xs;
    } cases[] = {{parent.renderer, {1, 2, 3}}, {own.renderer, {4, 5}}};
    for (const auto& c : cases)
    {
        ParticleDevice().ResetParticles();
        Draw(*c.renderer);
        const std::vector<ParticleQuadVertex> q = Quads();
        ASSERT_EQ(q.size(), 4 * c.xs.size());
        // Each particle has four vertices, and vertices 0 and 2 are opposite corners, so their
        // midpoint is the particle's centre whatever its size.
        for (std::size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_NEAR((q[4 * i].position.x + q[4 * i + 2].position.x) * 0.5f, c.xs[i], 1e-5f) << i;
    }
}

TEST_F(ParticleRendererComponentTest, GatheredLocalChildrenComeIntoWorldSpace)
{
    DrawnSystem parent = MakeDrawnSystem("Parent");
    DrawnSystem child = MakeDrawnSystem("Child", false, parent.system->GetGameObjectPtr()->GetTransform());
    child.system->GetMainState().moveWithTransform = true;
    child.system->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 10, 0));
    // Runs after the child has moved, so the system takes up its new transform. The zero time step
    // keeps the update from advancing time.
    child.system->PrepareUpdate(false, 0.0f);
    SetParticles(*parent.system, {Particle(Vector3f(1, 0, -5), 1.0f)});
    SetParticles(*child.system, {Particle(Vector3f(1, 0, -5), 1.0f)});
    Draw(*parent.renderer);
    const std::vector<ParticleQuadVertex> q = Quads();
    ASSERT_EQ(q.size(), 8u);
    // Vertices 4 to 7 are the child's quad. Its particle has local y = 0 and the child stands at y
    // = 10, so the drawn centre must be at 10, while the parent's world-space particle needs no
    // such step.
    EXPECT_NEAR((q[4].position.y + q[6].position.y) * 0.5f, 10.0f, 1e-5f);
}

TEST_F(ParticleRendererComponentTest, FinishedUpdatesHandBoundsAndTheRendererJoinsTheScene)
{
    DrawnSystem drawn = MakeDrawnSystem("Bounded");
    drawn.system->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    drawn.system->GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    SetParticles(*drawn.system, {Particle(Vector3f(9, 0, 0), 1.0f), Particle(Vector3f(13, 2, 0), 1.0f)});
    FinishFrame(*drawn.system);
    // World-space particles in the renderer's space, grown by the size margin.
    const float margin = drawn.system->GetState().boundsMax.x - 13.0f;
    const AABB& local = drawn.renderer->GetLocalAABB();
    // The particles span x from 9 to 13, so the world centre is 11. Relative to the object at x =
    // 10 that is 1, and the half width is 2 plus the margin. The scale of 2 is not divided out.
    EXPECT_NEAR(local.m_Center.x, 1.0f, 1e-5f);
    EXPECT_NEAR(local.m_Center.y, 1.0f, 1e-5f);
    EXPECT_NEAR(local.m_Extent.x, 2.0f + margin, 1e-5f);
    EXPECT_TRUE(drawn.renderer->IsInUpdateList());
    // The world box takes position and rotation, not scale.
    const AABB world = drawn.renderer->GetWorldAABB();
    // The local centre 1 plus the position 10 gives 11. Applying the scale would have given 12 and
    // a doubled extent.
    EXPECT_NEAR(world.m_Center.x, 11.0f, 1e-5f);
    EXPECT_NEAR(world.m_Extent.x, 2.0f + margin, 1e-5f);

    // Being in the update list is not enough: the renderer enters the scene when the dirty
    // renderers are refreshed, and its transform info must then carry the same local box.
    RefreshDirtyRenderers();
    EXPECT_TRUE(drawn.renderer->IsInScene());
    EXPECT_EQ(drawn.renderer->GetTransformInfo().localAABB, local);
}

TEST_F(ParticleRendererComponentTest, RendererWithoutASystemStaysOutOfTheScene)
{
    Orvix::GameObject& gameObject = MakeGameObject("Lonely", {"Transform", "ParticleSystemRenderer"});
    auto& renderer = ComponentOf<ParticleSystemRenderer>(gameObject);
    // Put into the update list by hand, so that staying out of the scene comes from the missing
    // system and not from a missing update.
    renderer.SetInUpdateList(true);
    RefreshDirtyRenderers();
    EXPECT_FALSE(renderer.IsInScene());
    // Nothing to draw, nothing drawn.
    Draw(renderer);
    // Two entries take the batched path, which has to cope with renderers without a system just as
    // the single draw does.
    DrawBatch({&renderer, &renderer});
    EXPECT_TRUE(Chunks().empty());
}

// Runs the same scenario for both kinds. The camera-facing case shows that the conditions for
// culling are met, so the stretched case stays unculled because of its render mode alone.
TEST_F(ParticleRendererComponentTest, StretchedSystemsAreNeverCulledAndBoundTheirTails)
{
    for (const bool stretched : {false, true})
    {
        SCOPED_TRACE(stretched);
        DrawnSystem drawn = MakeDrawnSystem("Culled");
        drawn.system->GetMainState().moveWithTransform = true;
        drawn.system->GetMainState().looping = true;
        if (stretched)
        {
            drawn.renderer->SetRenderMode(kParticleRenderStretched);
            drawn.renderer->SetLengthScale(4.0f);
        }
        drawn.system->GetState().supportsProcedural = true;
        drawn.system->GetState().proceduralInvalid = false;
        drawn.system->Play(true);
        ParticleRecord moving = Particle(Vector3f(0, 0, 0), 1.0f);
        moving.velocity = Vector3f(1, 0, 0);
        // Marks the procedural state invalid while a particle set by hand goes through the update.
        // The flag is lowered again before the visibility changes, as culling is expected in the
        // camera-facing case.
        drawn.system->GetState().proceduralInvalid = true;
        SetParticles(*drawn.system, {moving});
        drawn.system->PrepareUpdate(false, 0.02f);
        FinishFrame(*drawn.system);
        if (stretched)
        {
            // The particle is at the origin, has size 1 and moves along +x. With a length scale of
            // 4 its tail reaches 4 units back, so the box must extend to x = -4 or beyond.
            EXPECT_LE(drawn.system->GetState().boundsMin.x, -4.0f) << "the tail is inside the bounds";
        }
        drawn.system->GetState().proceduralInvalid = false;
        RefreshDirtyRenderers();
        ASSERT_TRUE(drawn.renderer->IsInScene());

        drawn.renderer->BecameInvisible();
        // Losing visibility culls the camera-facing system and drops its particle, while the
        // stretched one keeps both its state and its particle. Becoming visible again must leave
        // neither culled.
        EXPECT_EQ(drawn.system->GetState().culled, !stretched);
        EXPECT_EQ(drawn.system->GetParticles().GetCount(), stretched ? 1u : 0u);
        drawn.renderer->BecameVisible();
        EXPECT_FALSE(drawn.system->GetState().culled);
    }
}

// Mesh particles turn about their own axes, so the arrays must carry that channel. The renderer's
// mode has to be set before PrepareUpdate, which passes the need on to the particles.
TEST_F(ParticleRendererComponentTest, MeshModeKeepsRotationAxesThroughTheFrameUpdate)
{
    DrawnSystem drawn = MakeDrawnSystem("Axes");
    DrawnSystem child = MakeDrawnSystem("AxesChild", false, drawn.system->GetGameObjectPtr()->GetTransform());
    drawn.renderer->SetRenderMode(kParticleRenderMeshes);
    drawn.system->PrepareUpdate(false, 0.02f);
    EXPECT_TRUE(drawn.system->GetParticles().usesAxisOfRotation);
    // The staging array needs the same channels as the main one, or particles passing between them
    // would lose their axes.
    EXPECT_TRUE(drawn.system->GetStagingParticles().usesAxisOfRotation);
    // The child has no renderer and is drawn by its parent's, so it needs the axes as well.
    // PrepareUpdate was called on the parent alone, which shows that the setting reaches the
    // children.
    EXPECT_TRUE(child.system->GetParticles().usesAxisOfRotation);
}
} // namespace
