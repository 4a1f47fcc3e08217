// The render loop's context: made with the camera, prepared per run, its
// temporary-texture slots; and the opaque and transparent lists it builds
// from a cull's visible renderers.
#include "Runtime/Lighting/Rendering/RenderLoop.h"

#include "RenderLoopTestSupport.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <gtest/gtest.h>

namespace
{
// Tests the context a camera owns for its render loop, and the opaque and transparent lists built
// into it. A test places entries in m_Output through AddVisible, then BuildLists prepares the
// loop, fills both lists and drops the cull pointer, and the checks read the lists off the loop.
// BuildLists returns the camera's one loop by reference, so a second call replaces what an earlier
// reference showed. Entries stay in m_Output from one build to the next until a test clears them.
// MaterialIndices reduces a list to its material slots, in list order.
std::vector<int> MaterialIndices(const dynamic_array<QueuedRenderObject>& objects)
{
    std::vector<int> indices;
    for (const QueuedRenderObject& object : objects)
        indices.push_back(object.materialIndex);
    return indices;
}
} // namespace

TEST_F(RenderLoopTest, EveryCameraOwnsALoopOfItsOwn)
{
    RenderLoop* loop = m_Camera->GetRenderLoop();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->camera, m_Camera);
    EXPECT_EQ(loop->cullingOutput, nullptr);
    for (RenderTexture* texture : loop->temporaryTextures)
        EXPECT_EQ(texture, nullptr);
    // Destroying a null loop has to do nothing; with no assertion here, a crash is how this would
    // fail.
    RenderLoop::Destroy(nullptr);
}

TEST_F(RenderLoopTest, PrepareTakesTheCameraViewAndSortMode)
{
    struct Case
    {
        int sortMode;
        bool orthographic;
        bool sortOrthographic;
    };
    // Mode 0 follows the camera's own projection, so it needs both projections; mode 1 sorts by
    // distance even for an orthographic camera, and mode 2 sorts along the view axis even for a
    // perspective one.
    const Case cases[] = {{0, false, false}, {0, true, true}, {1, true, false}, {2, false, true}};
    m_Camera->GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    RenderLoop& loop = *m_Camera->GetRenderLoop();
    for (const Case& c : cases)
    {
        m_Camera->SetTransparencySortMode(c.sortMode);
        m_Camera->SetOrthographic(c.orthographic);
        // Both flags are passed as true, the opposite of what BuildLists passes by default, and
        // are read back after the loop.
        RenderLoop::Prepare(loop, true, true);
        EXPECT_EQ(loop.sortOrthographic, c.sortOrthographic) << c.sortMode << " " << c.orthographic;
    }
    EXPECT_EQ(loop.cameraPosition, Vector3f(1.0f, 2.0f, 3.0f));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(loop.worldToCamera[i], m_Camera->GetWorldToCameraMatrix()[i]);
    const GfxRectInt pixels = m_Camera->GetPixelRect();
    EXPECT_EQ(loop.renderRect.width, static_cast<float>(pixels.width));
    EXPECT_EQ(loop.renderRect.height, static_cast<float>(pixels.height));
    EXPECT_TRUE(loop.skipRenderables);
    EXPECT_TRUE(loop.hasReplacementShader);
}

TEST_F(RenderLoopTest, PrepareEmptiesListsAndSlotsButKeepsListStorage)
{
    Orvix::Material* material = MakeMaterial(TaggedShader("Obj/Plain", "\"Queue\"=\"Geometry\""));
    // Three slots give three entries, which take the capacity through 1, 2 and 4. Size 3 and
    // capacity 4 differ, so the checks after the second Prepare can tell an emptied list from a
    // freed one.
    AddVisible({material, material, material});
    RenderLoop& loop = BuildLists();
    ASSERT_EQ(loop.opaqueObjects.size(), 3u);
    EXPECT_EQ(loop.opaqueObjects.capacity(), 4u) << "doubles from 1";
    RenderTexture* texture = GetTempRenderTexturePool()->Acquire(
        8, 8, kDepthFormatNone, kRTFormatDefault, 0, kRTReadWriteDefault, 1);
    RenderLoop::SetTemporaryTexture(loop, 7, texture);

    RenderLoop::Prepare(loop, false, false);
    EXPECT_EQ(loop.opaqueObjects.size(), 0u);
    EXPECT_EQ(loop.opaqueObjects.capacity(), 4u);
    EXPECT_EQ(RenderLoop::GetTemporaryTexture(loop, 7), nullptr);
    // Slot 7 no longer refers to the texture, so it goes back to the pool through the test's own
    // pointer.
    GetTempRenderTexturePool()->Release(texture);
}

TEST_F(RenderLoopTest, SlotsHoldTexturesUntilReleasedToThePoolAndSlotOneReadsTheActiveTexture)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* gBuffer =
        pool.Acquire(8, 8, kDepthFormatNone, kRTFormatDefault, 0, kRTReadWriteDefault, 1);
    RenderTexture* light =
        pool.Acquire(8, 8, kDepthFormatNone, kRTFormatDefault, 0, kRTReadWriteDefault, 1);
    RenderTexture* active =
        pool.Acquire(16, 16, kDepthFormatNone, kRTFormatDefault, 0, kRTReadWriteDefault, 1);
    // Counted after all three textures are taken, so the later check is relative and does not
    // depend on what else the pool holds.
    const std::size_t inUse = pool.GetInUseCount();
    RenderLoop& loop = *m_Camera->GetRenderLoop();

    RenderLoop::SetTemporaryTexture(loop, 10, gBuffer);
    RenderLoop::SetTemporaryTexture(loop, 8, light);
    // Slot 1 gets a texture that differs from the active one, so a read that returned the stored
    // pointer would show up below.
    RenderLoop::SetTemporaryTexture(loop, 1, gBuffer);
    GetGfxDevice().SetActiveRenderTexture(0, active);
    EXPECT_EQ(RenderLoop::GetTemporaryTexture(loop, 10), gBuffer);
    EXPECT_EQ(RenderLoop::GetTemporaryTexture(loop, 8), light);
    EXPECT_EQ(RenderLoop::GetTemporaryTexture(loop, 1), active);
    GetGfxDevice().SetActiveRenderTexture(0, nullptr);
    // The slot still stores gBuffer here, yet reads as null: there is no fallback from the active
    // texture to the stored one.
    EXPECT_EQ(RenderLoop::GetTemporaryTexture(loop, 1), nullptr);

    // Slot 1 was stored as well; it goes back with the others, once.
    loop.temporaryTextures[1] = nullptr;
    // With slot 1 emptied, gBuffer is held by slot 10 alone and light by slot 8, so two textures
    // return to the pool. The active one was never in a slot and stays in use.
    RenderLoop::ReleaseTemporaryTextures(loop);
    EXPECT_EQ(pool.GetInUseCount(), inUse - 2);
    for (RenderTexture* texture : loop.temporaryTextures)
        EXPECT_EQ(texture, nullptr);
    pool.Release(active);
}

TEST_F(RenderLoopTest, QueuesUpTo2500AreOpaqueAndEveryHigherOneTransparent)
{
    struct Case
    {
        int customQueue;
        bool opaque;
    };
    // -1 means no custom queue, so the shader's Geometry queue of 2000 applies, while 0 is a real
    // custom queue and is kept as 0. 2500 and 2501 sit on either side of the split, and 6000 shows
    // that a queue above 5000 is still listed.
    const Case cases[] = {{-1, true},    {2500, true},  {2501, false},
                          {5000, false}, {6000, false}, {0, true}};
    Shader* shader = TaggedShader("Obj/Geometry", "\"Queue\"=\"Geometry\"");
    for (const Case& c : cases)
    {
        Orvix::Material* material = MakeMaterial(shader);
        material->SetRenderQueue(c.customQueue);
        // Drops the previous case's entry so that the list sizes speak for this material alone.
        // The earlier renderers themselves live on until TearDown.
        m_Output.visibleRenderers.entries.clear();
        AddVisible({material});
        RenderLoop& loop = BuildLists();
        const dynamic_array<QueuedRenderObject>& list =
            c.opaque ? loop.opaqueObjects : loop.transparentObjects;
        ASSERT_EQ(list.size(), 1u) << c.customQueue;
        // The other list has to be empty, which rules out an object being queued twice.
        EXPECT_EQ((c.opaque ? loop.transparentObjects : loop.opaqueObjects).size(), 0u)
            << c.customQueue;
        EXPECT_EQ(list[0].queue, c.customQueue >= 0 ? c.customQueue : 2000) << c.customQueue;
    }
}

TEST_F(RenderLoopTest, ShadowsOnlyRenderersAddNothing)
{
    Orvix::Material* material =
        MakeMaterial(TaggedShader("Obj/Geometry", "\"Queue\"=\"Geometry\""));
    // Of the three values, 3 is the one that keeps a renderer out of the lists. It comes first so
    // that the remaining entries have shifted indices.
    AddVisible({material}).SetCastShadows(3);
    AddVisible({material}).SetCastShadows(1);
    AddVisible({material}).SetCastShadows(2);
    RenderLoop& loop = BuildLists();
    ASSERT_EQ(loop.opaqueObjects.size(), 2u);
    // A queued object points at the cull's own entry by address, so the visible list must not move
    // or shrink while the built lists are in use.
    EXPECT_EQ(loop.opaqueObjects[0].node, &m_Output.visibleRenderers[1]);
    EXPECT_EQ(loop.opaqueObjects[1].node, &m_Output.visibleRenderers[2]);
}

TEST_F(RenderLoopTest, EachMaterialSlotIsOneEntryInSlotOrderWithItsSubMesh)
{
    Orvix::Material* opaque = MakeMaterial(TaggedShader("Obj/Geometry", "\"Queue\"=\"Geometry\""));
    Orvix::Material* transparent =
        MakeMaterial(TaggedShader("Obj/Transparent", "\"Queue\"=\"Transparent\""));
    MeshRenderer& renderer = AddVisible({opaque, transparent, opaque});
    // Statically batched: the slots draw sub-meshes 5, 3 and 4 of the
    // combined mesh.
    renderer.SetSubsetIndex(0, 5);
    renderer.SetSubsetIndex(1, 3);
    renderer.SetSubsetIndex(2, 4);
    RenderLoop& loop = BuildLists();
    // Splitting by queue keeps the slot order within each list: slots 0 and 2 stay in that order,
    // and slot 1 goes to the other list.
    ASSERT_EQ(MaterialIndices(loop.opaqueObjects), (std::vector<int>{0, 2}));
    ASSERT_EQ(MaterialIndices(loop.transparentObjects), (std::vector<int>{1}));
    EXPECT_EQ(loop.opaqueObjects[0].subMeshIndex, 5);
    EXPECT_EQ(loop.transparentObjects[0].subMeshIndex, 3);
    EXPECT_EQ(loop.opaqueObjects[1].subMeshIndex, 4);
    const QueuedRenderObject& first = loop.opaqueObjects[0];
    EXPECT_EQ(first.material, opaque);
    EXPECT_EQ(first.shader, opaque->GetShader());
    // With no replacement shader the build leaves the subshader open, marked by
    // kQueuedNoSubShader.
    EXPECT_EQ(first.subShader, kQueuedNoSubShader);
    EXPECT_EQ(first.lightmapIndex, 0xFFFFFFFFu) << "neither a baked nor a real-time lightmap";
    EXPECT_EQ(first.sortingValue, renderer.GetSortKey());
    EXPECT_EQ(loop.transparentObjects[0].queue, 3000);
}

TEST_F(RenderLoopTest, MissingMaterialsDrawWithTheDefaultMaterial)
{
    // AddVisible turns the null into an instance ID that finds no object, so the slot exists but
    // its material does not.
    AddVisible({nullptr});
    RenderLoop& loop = BuildLists();
    // Without this guard the last comparison could pass with null on both sides.
    ASSERT_NE(Orvix::Material::GetDefaultMaterial(), nullptr);
    ASSERT_EQ(loop.opaqueObjects.size(), 1u);
    EXPECT_EQ(loop.opaqueObjects[0].material, Orvix::Material::GetDefaultMaterial());
}

TEST_F(RenderLoopTest, SortDistancesAndViewDepthsFollowTheSortMode)
{
    Orvix::Material* material =
        MakeMaterial(TaggedShader("Obj/Geometry", "\"Queue\"=\"Geometry\""));
    // The camera at the origin looks along +z, which is -z in view space: a
    // point 2 ahead has view-space depth -2, one 4 behind +4.
    AddVisible({material}, Vector3f(3.0f, 0.0f, -4.0f));
    AddVisible({material}, Vector3f(0.0f, 0.0f, 2.0f));
    RenderLoop& perspective = BuildLists();
    ASSERT_EQ(perspective.opaqueObjects.size(), 2u);
    // In perspective the value is the negated squared distance to the camera: -(3*3 + 4*4) = -25
    // and -(2*2) = -4. The nearer object therefore has the greater value.
    EXPECT_FLOAT_EQ(perspective.opaqueObjects[0].sortDistance, -25.0f);
    EXPECT_FLOAT_EQ(perspective.opaqueObjects[1].sortDistance, -4.0f);
    // viewDepth has the opposite sign to view-space z: positive ahead of the camera and negative
    // behind it.
    EXPECT_FLOAT_EQ(perspective.opaqueObjects[0].viewDepth, -4.0f);
    EXPECT_FLOAT_EQ(perspective.opaqueObjects[1].viewDepth, 2.0f);

    m_Camera->SetTransparencySortMode(2);
    // This is the same loop as perspective, rebuilt from the same two entries, so the perspective
    // values had to be checked before this call.
    RenderLoop& orthographic = BuildLists();
    // Orthographic sorting takes view-space z as it is, so the sideways offset of 3 no longer
    // counts.
    EXPECT_FLOAT_EQ(orthographic.opaqueObjects[0].sortDistance, 4.0f);
    EXPECT_FLOAT_EQ(orthographic.opaqueObjects[1].sortDistance, -2.0f);
}

TEST_F(RenderLoopTest, ReplacementSubShaderComesFromTheMaterialOverrideOrItsShadersTag)
{
    const int renderType = ShaderTagRegistry::GetOrCreate("RenderType");
    // Subshader 0 for "Opaque", 1 for "Special" with its own queue.
    m_Output.replacementShader =
        MakeShader("Shader \"Hidden/Replace\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } " +
                   TestPass("") +
                   " } SubShader { Tags { \"RenderType\"=\"Special\" \"Queue\"=\"Transparent\" } " +
                   TestPass("") + " } }");
    m_Output.replacementTag = renderType;
    Orvix::Material* plain = MakeMaterial(TaggedShader("Obj/Opaque", "\"RenderType\"=\"Opaque\""));
    Orvix::Material* overridden =
        MakeMaterial(TaggedShader("Obj/Opaque2", "\"RenderType\"=\"Opaque\""));
    // The material's own tag beats the \"Opaque\" of its shader. Key and value are both registry
    // ids, not strings.
    overridden->GetStringTagMap()[renderType] = ShaderTagRegistry::GetOrCreate("Special");
    Orvix::Material* untagged =
        MakeMaterial(TaggedShader("Obj/Untagged", "\"Queue\"=\"Geometry\""));
    Orvix::Material* unmatched =
        MakeMaterial(TaggedShader("Obj/Other", "\"RenderType\"=\"Cutout\""));
    // All four materials sit on one renderer, so the material index names the case: 0 plain, 1
    // overridden, 2 untagged, 3 unmatched.
    AddVisible({plain, overridden, untagged, unmatched});

    RenderLoop& loop = BuildLists();
    // Slots 2 and 3 are in neither list: one has no RenderType at all, and the other's \"Cutout\"
    // matches no replacement subshader.
    ASSERT_EQ(MaterialIndices(loop.opaqueObjects), (std::vector<int>{0}));
    ASSERT_EQ(MaterialIndices(loop.transparentObjects), (std::vector<int>{1}));
    EXPECT_EQ(loop.opaqueObjects[0].subShader, 0);
    EXPECT_EQ(loop.opaqueObjects[0].shader, m_Output.replacementShader);
    EXPECT_EQ(loop.transparentObjects[0].subShader, 1);
    EXPECT_EQ(loop.transparentObjects[0].queue, 3000) << "the replacement subshader's queue";

    // Without a tag every slot takes subshader 0; a custom queue still wins.
    m_Output.replacementTag = -1;
    untagged->SetRenderQueue(2600);
    RenderLoop& untaggedLoop = BuildLists();
    // Slot 1 turns opaque because subshader 0 has no Queue tag to send it to 3000. Slot 2 leaves
    // for the transparent list through its custom queue, as 2600 is above 2500.
    EXPECT_EQ(MaterialIndices(untaggedLoop.opaqueObjects), (std::vector<int>{0, 1, 3}));
    ASSERT_EQ(MaterialIndices(untaggedLoop.transparentObjects), (std::vector<int>{2}));
    EXPECT_EQ(untaggedLoop.transparentObjects[0].subShader, 0);
}
