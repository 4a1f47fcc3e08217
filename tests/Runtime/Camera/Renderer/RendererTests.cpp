// The Renderer component over the real scene graph and renderer scene: update
// list registration, visibility messages, bounds, sorting, lightmaps,
// materials and subsets, and its serialized form against byte fixtures.
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Materials/Material/Material.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// Class MeshRenderer (23) in these tests: a unit box around its transform, and
// an optional step run after each registration update.
class TestRenderer : public Renderer
{
public:
    static constexpr int kClassID = 23;
    TestRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    int GetClassID() const override { return kClassID; }
    void Render(int, const ChannelAssigns&) override {}
    // The box is given as centre and half extents, so halfSize 2 spans -2 to 2 along x. The
    // counter lets a test tell a recomputation from a reused result.
    void UpdateLocalAABB() override
    {
        ++localBoundsUpdates;
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(halfSize, 1, 1));
    }
    // The base update runs first, so afterUpdate sees a renderer whose registration is already
    // done, while the flush that called it is still running.
    void UpdateSceneRegistration() override
    {
        Renderer::UpdateSceneRegistration();
        ++registrationUpdates;
        if (afterUpdate)
            afterUpdate(*this);
    }

    float halfSize = 1.0f;
    int localBoundsUpdates = 0;
    int registrationUpdates = 0;
    std::function<void(TestRenderer&)> afterUpdate;
};

// Adds entries such as "OnBecameVisible:Hero" to the shared event list. The receiver must be a
// component attached to a GameObject, as its owner's name is read without a null check.
void RecordVisibility(Object* receiver, int messageIndex, MessageData&)
{
    const Component& component = *static_cast<Component*>(receiver);
    Events().push_back(std::string(GetMessageDispatchTable()->GetMessageName(messageIndex)) + ":" +
                       component.GetGameObjectPtr()->GetName());
}

void RegisterTestRenderer()
{
    // The parent class must be registered before the next call names it as the base of the test
    // class.
    EnsureClassRegistered(Renderer::kClassID);
    RegisterClassInfo(TestRenderer::kClassID, Renderer::kClassID, "MeshRenderer", sizeof(TestRenderer),
                      [](MemoryLabel label, ObjectCreationMode mode) -> Object* {
                          return NewObjectOfClass<TestRenderer>(label, mode);
                      },
                      false);
}

void PostInitTestRenderer()
{
    // The handlers go on TestComponent, not on the renderer: the messages are sent to the
    // GameObject, and the recorder beside the renderer picks them up.
    for (const EngineMessageInfo* message : {&kMessageOnBecameVisible, &kMessageOnBecameInvisible})
        MessageDispatchTable::RegisterNativeHandler(TestComponent::kClassID, *message, &RecordVisibility, 0);
}

// Constructed during static initialization, which hands over both functions before a test body
// runs.
const EngineClassRegistration s_TestRenderer(TestRenderer::kClassID, &RegisterTestRenderer, &PostInitTestRenderer,
                                             nullptr, nullptr);

// userData is the vector given to AddEvent, so that vector must stay alive until the matching
// RemoveEvent.
void RecordObjectEvent(void* userData, Object*, int type)
{
    static_cast<std::vector<int>*>(userData)->push_back(type);
}

class RendererTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Works off renderers still pending after the base set-up, so that the list counts in a
        // test come from its own renderers.
        RefreshDirtyRenderers();
    }

    // A GameObject with a TestComponent (the message recorder) and a renderer.
    TestRenderer& MakeRenderer(const char* name, bool active = true)
    {
        GameObject& gameObject = MakeGameObject(name, nullptr, active);
        // Without this component the visibility messages would leave no trace in Events(), since
        // the handlers are registered for its class.
        AddComponent<TestComponent>(gameObject);
        return AddComponent<TestRenderer>(gameObject);
    }
    RendererScene& Scene() { return GetSceneRendererRegistry(); }
    // One camera saw these renderers.
    void See(std::vector<const Renderer*> renderers)
    {
        std::vector<int> handles;
        // MarkVisibleNodes is given indices that start after the static nodes, while a scene
        // handle counts from the first node. With 4 static nodes, handle 6 is passed as 2. The
        // renderers must already be in the scene to have a usable handle.
        for (const Renderer* renderer : renderers)
            handles.push_back(renderer->GetSceneHandle() - Scene().GetStaticCount());
        Scene().MarkVisibleNodes(nullptr, 0, handles.data(), static_cast<int>(handles.size()));
    }
};

TEST_F(RendererTest, JoiningWaitsForTheFlushAndLeavingIsImmediate)
{
    TestRenderer& renderer = MakeRenderer("Hero");
    EXPECT_FALSE(renderer.IsInScene());
    // Adding the component merely links it into the update list; the scene node is made by the
    // flush below.
    EXPECT_TRUE(renderer.IsInUpdateList());
    FlushRendererUpdateList(false);
    ASSERT_TRUE(renderer.IsInScene());
    // Follows the handle back to the renderer, which proves that it names this node and not just
    // some valid one.
    EXPECT_EQ(Scene().GetNode(renderer.GetSceneHandle()).renderer, &renderer);

    std::vector<int> objectEvents;
    renderer.AddEvent(&RecordObjectEvent, &objectEvents);
    Events().clear();
    See({&renderer});
    EXPECT_EQ(Events(), std::vector<std::string>{"OnBecameVisible:Hero"});
    Events().clear();
    renderer.SetEnabled(false);
    // No flush comes between disabling and these checks: the node and the list link must go at
    // once, and the removal itself reports the renderer as invisible.
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsInUpdateList());
    EXPECT_EQ(Events(), std::vector<std::string>{"OnBecameInvisible:Hero"});
    // Became visible (0), became invisible from the removal (1), then the
    // leave event (1).
    EXPECT_EQ(objectEvents, (std::vector<int>{0, 1, 1}));
    // The callback and its user data identify the entry to remove. It goes before the renderer is
    // enabled again, so objectEvents gets no more entries.
    renderer.RemoveEvent(&RecordObjectEvent, &objectEvents);

    // Enabled, disabled and enabled again before a flush: linked once,
    // registered once.
    renderer.SetEnabled(true);
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    EXPECT_EQ(GetRendererUpdateListCount(), 1);
    const int nodesBefore = Scene().GetNodeCount();
    FlushRendererUpdateList(false);
    EXPECT_TRUE(renderer.IsInScene());
    // One node more, although the renderer was enabled twice, and the flush leaves the update list
    // empty.
    EXPECT_EQ(Scene().GetNodeCount(), nodesBefore + 1);
    EXPECT_EQ(GetRendererUpdateListCount(), 0);
}

TEST_F(RendererTest, RenderersOutsideAnActiveHierarchyStayOut)
{
    TestRenderer& inactive = MakeRenderer("Asleep", false);
    // Created directly rather than through AddComponent, so it has no GameObject and the test has
    // to make the after-load call itself.
    TestRenderer& unattached = *static_cast<TestRenderer*>(
        Object::CreateByClassID(TestRenderer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    unattached.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    RefreshDirtyRenderers();
    EXPECT_FALSE(inactive.IsInScene());
    EXPECT_FALSE(unattached.IsInScene());
    EXPECT_FALSE(unattached.ShouldBeInScene());

    // Activation only makes the renderer eligible, and it joins at the next refresh. Deactivation
    // takes it out without one.
    inactive.GetGameObjectPtr()->Activate();
    RefreshDirtyRenderers();
    EXPECT_TRUE(inactive.IsInScene());
    inactive.GetGameObjectPtr()->Deactivate(0);
    EXPECT_FALSE(inactive.IsInScene());
    // No GameObject owns this renderer, so destroying one would not take it along.
    DestroyObjectNow(&unattached);
}

TEST_F(RendererTest, RelinkingDuringAFlushWaitsForTheDeferredList)
{
    TestRenderer& trail = MakeRenderer("Trail");
    // Relinks the renderer from inside the flush that is updating it. If it went back on the list
    // being worked through, that flush would never end.
    trail.afterUpdate = [](TestRenderer& self) { self.SetInUpdateList(true); };
    FlushRendererUpdateList(false);
    EXPECT_EQ(trail.registrationUpdates, 1);
    EXPECT_EQ(GetRendererDeferredListCount(), 1);
    // Passing false leaves the deferred list alone, so the count of updates stays at 1. Passing
    // true below works it off once, raising the count to 2, and the hook then links the renderer
    // again for a later flush.
    FlushRendererUpdateList(false);
    EXPECT_EQ(trail.registrationUpdates, 1);
    FlushRendererUpdateList(true);
    EXPECT_EQ(trail.registrationUpdates, 2);
    EXPECT_EQ(GetRendererDeferredListCount(), 1);
    // The hook must go first, or the refresh would update the renderer and find it linked again.
    trail.afterUpdate = nullptr;
    RefreshDirtyRenderers();
    EXPECT_EQ(GetRendererDeferredListCount(), 0);
}

TEST_F(RendererTest, DestroyedWhileVisibleHearsBecameInvisible)
{
    TestRenderer& renderer = MakeRenderer("Ghost");
    RefreshDirtyRenderers();
    See({&renderer});
    Events().clear();
    const int nodes = Scene().GetNodeCount();
    // Only the renderer is destroyed. Its GameObject and the recorder on it remain, so the
    // farewell message still has a receiver.
    DestroyObjectChecked(&renderer);
    // Filtered by prefix, so other events recorded during the destruction do not matter.
    EXPECT_EQ(EventsStartingWith("OnBecame"), std::vector<std::string>{"OnBecameInvisible:Ghost"});
    EXPECT_EQ(Scene().GetNodeCount(), nodes - 1);
}

TEST_F(RendererTest, BoundsFollowTransformAndLayerMessages)
{
    TestRenderer& renderer = MakeRenderer("Mover");
    RefreshDirtyRenderers();
    // The handle is kept for the whole test, which works because no node is added or removed after
    // this point.
    const SceneHandle handle = renderer.GetSceneHandle();
    EXPECT_EQ(Scene().GetBounds(handle), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));

    TransformOf(*renderer.GetGameObjectPtr()).SetLocalPosition(Vector3f(5, 0, 0));
    renderer.halfSize = 2.0f;
    // halfSize is a plain field, so changing it notifies nobody and the bounds must be marked by
    // hand. Marking twice still leaves one entry in the dirty list.
    renderer.MarkBoundsDirty();
    renderer.MarkBoundsDirty();
    EXPECT_EQ(Scene().GetDirtyCount(), 1);
    // The scene keeps the old bounds until this call. The local box with half extents (2, 1, 1) is
    // then moved by the transform to the centre (5, 0, 0).
    Scene().ApplyDirtyList();
    EXPECT_EQ(Scene().GetBounds(handle), AABB(Vector3f(5, 0, 0), Vector3f(2, 1, 1)));
    // Bounds are recomputed only when a flag is set.
    const int updates = renderer.localBoundsUpdates;
    AABB again;
    renderer.GetWorldAABB(again);
    EXPECT_EQ(renderer.localBoundsUpdates, updates);

    // The layer reaches the node straight away, without a flush or a pass over the dirty list.
    renderer.GetGameObjectPtr()->SetLayer(9);
    EXPECT_EQ(Scene().GetNode(handle).layer, 9);
}

TEST_F(RendererTest, SortKeysAndLightmapIndices)
{
    TestRenderer& renderer = MakeRenderer("Sorted");
    EXPECT_EQ(renderer.GetSortKey(), 0x80008000u);
    // The low 16 bits are the order plus 0x8000, which turns signed order into unsigned order:
    // -32768 gives 0x0000, -2 gives 0x7FFE and 32767 gives 0xFFFF. The high half stays 0x8000
    // throughout.
    const std::pair<std::int16_t, std::uint32_t> keys[] = {{-32768, 0x80000000u}, {32767, 0x8000FFFFu}, {-2, 0x80007FFEu}};
    for (const auto& [order, key] : keys)
    {
        renderer.SetSortingOrder(order);
        EXPECT_EQ(renderer.GetSortKey(), key) << order;
    }

    struct Case
    {
        int value;
        int read;
        bool reported;
    };
    // The index is stored in 16 bits, with 65535 meaning none and read back as -1. Both 65535 and
    // -1 are therefore accepted silently. 65536 and -65536 would be cut to 0, a valid index, so
    // they must be reported and stored as none instead.
    const Case cases[] = {{0, 0, false},   {65534, 65534, false}, {65535, -1, false}, {65536, -1, true},
                          {-1, -1, false}, {-2, -1, true},        {-65536, -1, true}};
    for (const Case& c : cases)
    {
        // Cleared for each case, so a rejected value counts exactly two messages, one for each of
        // the two lightmap slots.
        m_Log.Clear();
        renderer.SetLightmapIndex(c.value, 0);
        renderer.SetLightmapIndex(c.value, 1);
        EXPECT_EQ(renderer.GetLightmapIndex(0), c.read) << c.value;
        EXPECT_EQ(renderer.GetLightmapIndex(1), c.read) << c.value;
        EXPECT_EQ(m_Log.CountContaining("Lightmap index must be less than 65535"), c.reported ? 2 : 0) << c.value;
    }
}

TEST_F(RendererTest, SubsetTableFollowsTheMaterialCount)
{
    TestRenderer& renderer = MakeRenderer("Batched");
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetRenderingTransform(), renderer.GetTransformPtr());
    renderer.SetMaterialCount(3);
    // Without a table each material draws the submesh of its own index, so slot 2 gives 2.
    EXPECT_EQ(renderer.GetSubsetIndexCount(), 0);
    EXPECT_EQ(renderer.GetSubMeshIndex(2), 2);

    // The first write creates the table with each slot holding its own index, then changes slot 1:
    // {0, 7, 2}. Growing to five materials keeps these entries and appends 3 and 4.
    renderer.SetSubsetIndex(1, 7);
    renderer.SetSubsetIndex(9, 8); // outside the table: nothing
    renderer.SetMaterialCount(5);
    const std::vector<int> expected = {0, 7, 2, 3, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(renderer.GetSubMeshIndex(i), expected[static_cast<std::size_t>(i)]);
    // Statically batched without a root: the fallback identity transform.
    ASSERT_NE(GetRendererFallbackTransform(), nullptr);
    EXPECT_EQ(renderer.GetRenderingTransform(), GetRendererFallbackTransform());
    EXPECT_EQ(GetRendererFallbackTransform()->GetGameObjectPtr()->GetHideFlags(), 61);
    // Dropping the table ends the batched state, so the renderer goes back to its own transform.
    renderer.ClearSubsetIndices();
    EXPECT_EQ(renderer.GetRenderingTransform(), renderer.GetTransformPtr());
}

TEST_F(RendererTest, InstanceMaterialsBelongToTheirRenderer)
{
    TestRenderer& renderer = MakeRenderer("Painted");
    renderer.SetMaterialCount(0);
    // No slot yet: one slot with an instance of the default material.
    Orvix::Material* first = renderer.GetOrCreateInstanceMaterial(0, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetMaterial(0), first->GetInstanceID());
    EXPECT_EQ(first->GetOwnerRendererID(), renderer.GetInstanceID());
    // The slot now holds a material owned by this renderer, so a second request returns it rather
    // than copying it again.
    EXPECT_EQ(renderer.GetOrCreateInstanceMaterial(0, false), first);

    // A shared material in slot 1 becomes "<name> (Instance)" once.
    Orvix::Material* shared = Orvix::Material::NewMaterial(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    ASSERT_NE(shared, nullptr);
    shared->SetName("Red");
    renderer.SetMaterialCount(2);
    // The slot takes an instance ID, and the shared material has no owning renderer yet, which is
    // what makes the next call copy it.
    renderer.SetMaterialAt(shared->GetInstanceID(), 1);
    Orvix::Material* instance = renderer.GetOrCreateInstanceMaterial(1, false);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Red (Instance)");
    EXPECT_EQ(renderer.GetMaterial(1), instance->GetInstanceID());
    // Asking again must not produce "Red (Instance) (Instance)" or add a slot.
    EXPECT_EQ(renderer.GetOrCreateInstanceMaterial(1, false), instance);
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
}

TEST_F(RendererTest, PropertyBlockIsMadeOnFirstUse)
{
    TestRenderer& renderer = MakeRenderer("Tinted");
    EXPECT_EQ(renderer.GetCustomPropertyBlock(), nullptr);
    ShaderPropertyBlock& block = renderer.GetOrCreatePropertyBlock();
    // Compares addresses: the second call must hand out the existing block, since a new one would
    // lose values already set. Clearing the block ends the life of this reference.
    EXPECT_EQ(&renderer.GetOrCreatePropertyBlock(), &block);
    EXPECT_TRUE(block.IsEmpty());
    renderer.ClearPropertyBlock();
    EXPECT_EQ(renderer.GetCustomPropertyBlock(), nullptr);
}

class RendererSerializationTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // The fixtures name their owner by ID 18, so the object must exist under that ID before a
        // read can resolve it.
        gameObject = static_cast<GameObject*>(
            Object::CreateByClassID(GameObject::kClassID, 18, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName("Stored");
        renderer = static_cast<TestRenderer*>(
            Object::CreateByClassID(TestRenderer::kClassID, 26, kMemBaseObject, kCreateObjectDefault));
        renderer->Reset();
        AttachComponent(*gameObject, *renderer);
    }

    // Leaves the renderer unattached. A read fills in the owner from the data, while a renderer
    // built by setters needs AttachComponent.
    TestRenderer& NewRenderer(InstanceID instanceID)
    {
        auto& made = *static_cast<TestRenderer*>(
            Object::CreateByClassID(TestRenderer::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        made.Reset();
        return made;
    }

    static void ExpectFixtureValues(const TestRenderer& read, const GameObject* owner)
    {
        EXPECT_EQ(read.GetGameObjectPtr(), owner);
        EXPECT_TRUE(read.GetEnabled());
        EXPECT_EQ(read.GetCastShadows(), 2);
        EXPECT_FALSE(read.GetReceiveShadows());
        EXPECT_EQ(read.GetLightmapIndex(0), 3);
        // No lightmap is stored as 65535 in the 16-bit field and comes back as -1.
        EXPECT_EQ(read.GetLightmapIndex(1), -1);
        EXPECT_EQ(read.GetLightmapScaleOffset(0), Vector4f(0.5f, 0.25f, 0.125f, 1.0f));
        ASSERT_EQ(read.GetMaterialCount(), 3);
        EXPECT_EQ(read.GetMaterialID(2), 44);
        // The stored subset table is {1, 0, 2}: the first two slots are swapped and the third
        // keeps its own index.
        EXPECT_EQ(read.GetSubMeshIndex(0), 1);
        EXPECT_EQ(read.GetSubMeshIndex(2), 2);
        EXPECT_EQ(read.GetLightProbeUsage(), 1);
        EXPECT_EQ(read.GetReflectionProbeUsage(), 2);
        // Compared as an ID, so no transform with ID 20 has to exist in the test.
        EXPECT_EQ(read.GetProbeAnchor(), 20);
        EXPECT_EQ(read.GetSortingLayerID(), 7);
        EXPECT_EQ(read.GetSortingOrder(), -2);
    }

    GameObject* gameObject = nullptr;
    TestRenderer* renderer = nullptr;
};

TEST_F(RendererSerializationTest, MatchesItsFixtureInBothByteOrdersAndRoundTrips)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("renderer_le.hex");
    // The byte count must match the whole fixture, so a field that is skipped or read too wide
    // fails here before the values are compared.
    ASSERT_EQ(ReadObject<BinaryReader>(*renderer, little), little.size());
    ExpectFixtureValues(*renderer, gameObject);
    EXPECT_EQ(WriteObject(*renderer), little);

    TestRenderer& swapped = NewRenderer(28);
    const std::vector<std::uint8_t> big = LoadHexFixture("renderer_be.hex");
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(swapped, big), big.size());
    ExpectFixtureValues(swapped, gameObject);

    // Built through the setters instead, the same bytes; only the reflection
    // probe usage (at byte 128) keeps its default 1, as no setter changes it.
    TestRenderer& built = NewRenderer(30);
    // The owner is part of the written bytes, and nothing is read into this renderer, so it must
    // be attached.
    AttachComponent(*gameObject, built);
    built.SetCastShadows(2);
    built.SetReceiveShadows(false);
    built.SetLightmapIndex(3, 0);
    built.SetLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.125f, 1.0f), 0);
    built.SetMaterialCount(3);
    // Fills the slots with the IDs 40, 42 and 44, as in the fixture.
    for (int i = 0; i < 3; ++i)
        built.SetMaterialAt(40 + 2 * i, i);
    // Swaps the first two slots; slot 2 gets its own index when the table is created, giving {1,
    // 0, 2}.
    built.SetSubsetIndex(0, 1);
    built.SetSubsetIndex(1, 0);
    built.SetProbeAnchor(20);
    built.SetSortingLayerID(7);
    built.SetSortingOrder(-2);
    std::vector<std::uint8_t> expected = little;
    expected[128] = 1;
    EXPECT_EQ(WriteObject(built), expected);
}

// Records the references a remapping pass is shown and maps 42 to 46.
class RecordingIDFunctor : public GenerateIDFunctor
{
public:
    // The ID is logged before it is mapped, so seen lists what the object held before the pass
    // changed it.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID == 42 ? 46 : instanceID;
    }
    std::vector<std::int32_t> seen;
};

TEST_F(RendererSerializationTest, ConvertingReadAndRemappingReachEveryField)
{
    const std::vector<std::uint8_t> little = LoadHexFixture("renderer_le.hex");
    TypeTree tree;
    // The tree comes from the same class as the target, so this covers the field-by-field matching
    // of the converting reader without an actual change of layout.
    GenerateTypeTree(*renderer, tree, kTransferNoFlags);
    TestRenderer& converted = NewRenderer(32);
    const dynamic_array<std::uint8_t> bytes = ToByteArray(little);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
    reader.BeginReading(cache, tree.Root(), 0, bytes.size());
    TransferObjectConverting(converted, reader);
    reader.EndReading();
    // Has to come before the remapping pass, which rewrites references in this same object.
    ExpectFixtureValues(converted, gameObject);

    RecordingIDFunctor functor;
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    converted.Transfer(remapper);
    // Follows the field order: owner, three materials, the empty static batch root as 0, then the
    // probe anchor. Null references are shown to the functor as well.
    EXPECT_EQ(functor.seen, (std::vector<std::int32_t>{18, 40, 42, 44, 0, 20}));
    EXPECT_EQ(converted.GetMaterialID(1), 46);
}

TEST_F(RendererSerializationTest, TypeTreeNamesTypesAndFlags)
{
    TypeTree tree;
    GenerateTypeTree(*renderer, tree, kTransferNoFlags);
    // One expected top-level field; its place in the array below is its expected place in the
    // tree.
    struct Field
    {
        const char* name;
        const char* type;
        std::uint32_t flags; // without the align bits
    };
    const Field fields[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x10041},
        {"m_Enabled", "bool", 1},
        {"m_CastShadows", "UInt8", 0},
        {"m_ReceiveShadows", "bool", 0},
        {"m_LightmapIndex", "UInt16", 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 0x800001},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 0x800001},
        {"m_Materials", "vector", 0},
        {"m_SubsetIndices", "vector", 1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 1},
        {"m_UseLightProbes", "bool", 0},
        {"m_ReflectionProbeUsage", "int", 0},
        {"m_ProbeAnchor", "PPtr<Transform>", 0},
        {"m_SortingLayerID", "int", 1},
        {"m_SortingOrder", "SInt16", 1},
    };
    std::vector<std::string> names;
    for (TypeTreeCursor child = tree.Root().Children(); child; child = child.Next())
        names.push_back(child.Name());
    // The sizes must agree before the loop, which uses one index for both lists and would
    // otherwise run past the end of fields.
    ASSERT_EQ(names.size(), std::size(fields));
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(fields[i].name);
        EXPECT_EQ(names[i], fields[i].name);
        EXPECT_STREQ(node.Type(), fields[i].type) << fields[i].name;
        // Bits 14 and 15 are masked off on the tree's side, so the expected flags can be written
        // without them.
        EXPECT_EQ(node.GetNode().m_MetaFlag & ~0xC000u, fields[i].flags) << fields[i].name;
    }
    // Goes down through the vector's Array node to its element, since the field's own type reads
    // just "vector" and does not tell what it holds.
    EXPECT_STREQ(tree.Root().FindChildByPath("m_Materials.Array.data").Type(), "PPtr<Material>");
}
} // namespace
