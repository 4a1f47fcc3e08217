// The legacy animation tests' world: the scene fixture's registry with the
// Animation class, a mesh renderer (class 23) whose visibility and materials
// the tests set, a skinned renderer component holding real
// skinning state with blend-shape channels, two behaviours of different
// layouts that share a base class, and clips built in code.
#pragma once

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/CurveBindings.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Class MeshRenderer (23): draws nothing.
class TestMeshRenderer : public Renderer
{
public:
    static constexpr int kClassID = 23;
    TestMeshRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    int GetClassID() const override { return kClassID; }
    void Render(int, const ChannelAssigns&) override {}
};

// A component that owns skinning state, as a skinned renderer does; class
// CanvasRenderer (222) here, since test classes must take a row of the
// engine's class table, which has none for skinned renderers.
class TestSkinnedRenderer : public Orvix::Component
{
public:
    static constexpr int kClassID = 222;
    TestSkinnedRenderer(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode) {}
    int GetClassID() const override { return kClassID; }

    std::unique_ptr<SkinnedMeshRenderer> skin;
};

// Two behaviours (classes GUILayer, 92, and CanvasGroup, 225, in these
// tests) with a float "m_Speed" at different offsets; the first also has
// boolean and plain bytes and a float array.
class TestSwing : public Behaviour
{
public:
    static constexpr int kClassID = 92;
    TestSwing(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), values(label) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void OnAfterLoad(int mode) override
    {
        Behaviour::OnAfterLoad(mode);
        ++afterLoads;
    }
    ORVIX_DECLARE_OBJECT_TRANSFER

    float speed = 0.0f;
    std::uint8_t flag = 0;
    std::uint8_t count = 0;
    bool on = false;
    dynamic_array<float> values;
    int afterLoads = 0;
};

class TestPaddedSwing : public Behaviour
{
public:
    static constexpr int kClassID = 225;
    TestPaddedSwing(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    ORVIX_DECLARE_OBJECT_TRANSFER

    float padding[8] = {};
    float speed = 0.0f;
};

// Linear keys through (time, value) pairs.
AnimationCurve MakeLinearCurve(std::vector<std::pair<float, float>> keys);
Vector3Curve MakeLinearXCurve(std::vector<std::pair<float, float>> keys);

class LegacyAnimationTest : public SceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A legacy clip (unless legacy is false), loaded so that its range is known.
    AnimationClip& MakeClip(const char* name, bool legacy = true);
    // Adds a position curve moving x linearly through the pairs.
    void AddPositionX(AnimationClip& clip, const char* path, std::vector<std::pair<float, float>> keys);
    void AddFloat(AnimationClip& clip, const char* path, int classID, const char* attribute,
                  std::vector<std::pair<float, float>> keys);
    // Reloads the clip so that its range follows its curves.
    void Reload(AnimationClip& clip) { clip.OnAfterLoad(kAfterLoadDefault); }
    Animation& AddAnimation(GameObject& gameObject, std::vector<AnimationClip*> clips);
    TestSkinnedRenderer& AddSkinnedRenderer(GameObject& gameObject, std::vector<const char*> channels);
    // Errors and warnings logged so far that contain the text.
    int Logged(const std::string& part) const { return m_Log.CountContaining(part); }

    std::vector<Mesh*> m_Meshes;
};
