// The graphic raycaster inside the whole player: graphics added to the UI
// sample's overlay canvas are batched by the first frame and then hit-tested
// deepest first, one entry each, at distance 0.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/GraphicRaycaster.h"
#include "Scripts/OrvixEngine.UI/Graphics/Masking.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine.UI/Graphics/RectClipping.h"
#include "Scripts/OrvixEngine.UI/Graphics/StencilMaterialCache.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace UIPlayerTests
{
// The default quad through the vertex helper.
struct PlayerQuadGraphic : OrvixEngine::UI::Graphic
{
    void Ctor()
    {
        Graphic::Ctor();
        m_LegacyMeshFill = false;
    }
};

ORVIX_SCRIPT_CLASS_NAMED(UIPlayerTests::PlayerQuadGraphic, "UIPlayerTests.dll", "UIPlayerTests",
                         "PlayerQuadGraphic")
{
    builder.Parent<OrvixEngine::UI::Graphic>();
    ORVIX_CONSTRUCTOR();
}

// The default quad, maskable.
struct PlayerMaskableQuad : OrvixEngine::UI::ClippableGraphic
{
    void Ctor()
    {
        ClippableGraphic::Ctor();
        m_LegacyMeshFill = false;
    }
};

ORVIX_SCRIPT_CLASS_NAMED(UIPlayerTests::PlayerMaskableQuad, "UIPlayerTests.dll", "UIPlayerTests",
                         "PlayerMaskableQuad")
{
    builder.Parent<OrvixEngine::UI::ClippableGraphic>();
    ORVIX_CONSTRUCTOR();
}

template <class T> T* AttachScript(Orvix::GameObject& owner)
{
    std::string error;
    auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        owner, MonoBehaviour::kClassID, ScriptClassOf<T>(), &error));
    EXPECT_NE(nullptr, script) << error;
    return script != nullptr ? reinterpret_cast<T*>(script->GetInstance()) : nullptr;
}

// A square child of the parent, offset along x, with a canvas renderer when
// it draws; null (and a failure) when it could not be made.
Orvix::GameObject* AddChild(RectTransform& parent, const char* name, float size, float x = 0.0f,
                            bool draws = true)
{
    Orvix::GameObject* owner =
        draws ? CreateGameObjectWithComponents(name, {"RectTransform", "CanvasRenderer"})
              : CreateGameObjectWithComponents(name, {"RectTransform"});
    EXPECT_NE(nullptr, owner);
    if (owner == nullptr)
        return nullptr;
    auto& rect = static_cast<RectTransform&>(*owner->GetTransform());
    rect.SetParent(&parent);
    rect.SetSizeDelta(Vector2f(size, size));
    rect.SetAnchoredPosition(Vector2f(x, 0.0f));
    return owner;
}

// A square graphic centred on the canvas.
PlayerQuadGraphic* AddSquare(RectTransform& canvas, const char* name, float size)
{
    Orvix::GameObject* owner = AddChild(canvas, name, size);
    return owner != nullptr ? AttachScript<PlayerQuadGraphic>(*owner) : nullptr;
}
} // namespace UIPlayerTests

TEST(GraphicRaycasterInThePlayer, OverlappingGraphicsComeDeepestFirstAtDistanceZero)
{
    using namespace UIPlayerTests;
    using OrvixEngine::UI::Graphic;
    using OrvixEngine::UI::GraphicRaycaster;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, 160, 240);
    ASSERT_FALSE(HasFatalFailure());
    auto* canvasRect = InProcessPlayer::FindComponentOn<RectTransform>("Canvas");
    ASSERT_NE(nullptr, canvasRect);
    PlayerQuadGraphic* under = AddSquare(*canvasRect, "Under", 40.0f);
    PlayerQuadGraphic* over = AddSquare(*canvasRect, "Over", 20.0f);
    auto* raycaster = AttachScript<GraphicRaycaster>(*canvasRect->GetGameObjectPtr());
    ASSERT_TRUE(under != nullptr && over != nullptr && raycaster != nullptr);
    PlayerRunFrame();
    ASSERT_GT(over->get_depth(), under->get_depth()) << "both batched, the later one on top";
    ASSERT_GE(under->get_depth(), 0);

    auto* eventSystem = ScriptNew<OrvixEngine::UI::EventSystem>();
    auto* pointer = ScriptNew<OrvixEngine::UI::PointerEventInfo>(eventSystem);
    auto* results = ScriptNew<OrvixEngine::UI::RaycasterBase::EntryList>();
    const auto hitsAt = [&](float x, float y)
    {
        results->Clear();
        pointer->set_position(OrvixEngine::Vector2{x, y});
        raycaster->Raycast(pointer, results);
        std::string names;
        for (std::int32_t i = 0; i < results->get_Count(); ++i)
        {
            const OrvixEngine::UI::RaycastEntry entry = results->get_Item(i);
            EXPECT_EQ(static_cast<float>(i), entry.index);
            EXPECT_EQ(0.0f, entry.distance) << "an overlay canvas";
            names += ScriptStringToUTF8(entry.target->get_name()) + " ";
        }
        return names;
    };
    EXPECT_EQ("Over Under ", hitsAt(80.0f, 120.0f));
    EXPECT_EQ("Under ", hitsAt(95.0f, 120.0f)) << "outside the smaller square";
    EXPECT_EQ("", hitsAt(130.0f, 120.0f));
    EXPECT_EQ("", hitsAt(-1.0f, 120.0f)) << "outside the screen";
    over->set_raycastTarget(false);
    EXPECT_EQ("Under ", hitsAt(80.0f, 120.0f));
    InProcessPlayer::Forget();
}

TEST(StencilMaterialsInThePlayer,
     VariantsOfTheCanvasMaterialAreSharedCountedAndDestroyedByTheLastRemove)
{
    using OrvixEngine::Material;
    using OrvixEngine::UI::StencilMaterialCache;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, 160, 240);
    ASSERT_FALSE(HasFatalFailure());
    Material* base = OrvixEngine::UI::Graphic::get_defaultUIMaterial();
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(base));

    EXPECT_EQ(base, StencilMaterialCache::Add(base, 0, 0, 8, 15)) << "no stencil, every channel";

    // The test of a graphic under two masks.
    Material* masked = StencilMaterialCache::Add(base, 3, 0, 3, 15, 3, 0);
    ASSERT_NE(base, masked);
    EXPECT_EQ(masked, StencilMaterialCache::Add(base, 3, 0, 3, 15, 3, 0));
    EXPECT_EQ(1, StencilMaterialCache::s_Entries->get_Count());
    EXPECT_EQ(2, StencilMaterialCache::s_Entries->get_Item(0)->count);
    const auto value = [&](const char* name) { return masked->GetFloat(ScriptStringNew(name)); };
    EXPECT_EQ(3.0f, value("_StencilRef"));
    EXPECT_EQ(0.0f, value("_StencilOperation"));
    EXPECT_EQ(3.0f, value("_StencilCompare"));
    EXPECT_EQ(3.0f, value("_StencilReadBits"));
    EXPECT_EQ(0.0f, value("_StencilWriteBits"));
    EXPECT_EQ(15.0f, value("_ColourWriteMask"));
    EXPECT_EQ(0.0f, value("_AlphaClip")) << "a keep operation";

    // The writing pass of the outer mask clips by alpha.
    Material* writing = StencilMaterialCache::Add(base, 1, 2, 8, 15);
    EXPECT_EQ(1.0f, writing->GetFloat(ScriptStringNew("_AlphaClip")));
    EXPECT_EQ(255.0f, writing->GetFloat(ScriptStringNew("_StencilWriteBits")));

    StencilMaterialCache::Remove(masked);
    PlayerRunFrame();
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(masked)) << "one user left";
    StencilMaterialCache::Remove(masked);
    PlayerRunFrame();
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(masked)) << "destroyed with its last user";
    EXPECT_EQ(1, StencilMaterialCache::s_Entries->get_Count());
    StencilMaterialCache::ClearAll();
    PlayerRunFrame();
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(writing));
    EXPECT_EQ(0, StencilMaterialCache::s_Entries->get_Count());
    InProcessPlayer::Forget();
}

namespace UIPlayerTests
{
// A maskable square of that size under the parent, optionally a mask.
PlayerMaskableQuad* AddMaskable(RectTransform& parent, const char* name, float size, bool mask)
{
    Orvix::GameObject* owner = AddChild(parent, name, size);
    if (owner == nullptr)
        return nullptr;
    auto* graphic = AttachScript<PlayerMaskableQuad>(*owner);
    if (mask)
        AttachScript<OrvixEngine::UI::Mask>(*owner);
    return graphic;
}

// Reference, operation, comparison, read mask, write mask, colour mask.
std::vector<int> StencilOf(OrvixEngine::Material* material)
{
    std::vector<int> values;
    for (const char* name : {"_StencilRef", "_StencilOperation", "_StencilCompare",
                             "_StencilReadBits", "_StencilWriteBits", "_ColourWriteMask"})
        values.push_back(static_cast<int>(material->GetFloat(ScriptStringNew(name))));
    return values;
}
} // namespace UIPlayerTests

TEST(MasksInThePlayer, NestedMasksWriteAndTestOneStencilBitPerLevel)
{
    using namespace UIPlayerTests;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, 160, 240);
    ASSERT_FALSE(HasFatalFailure());
    auto* canvasRect = InProcessPlayer::FindComponentOn<RectTransform>("Canvas");
    ASSERT_NE(nullptr, canvasRect);
    PlayerMaskableQuad* outer = AddMaskable(*canvasRect, "Outer", 60.0f, true);
    ASSERT_NE(nullptr, outer);
    auto& outerRect = static_cast<RectTransform&>(
        *static_cast<::Transform*>(outer->get_rectTransform()->GetCachedPtr()));
    PlayerMaskableQuad* inner = AddMaskable(outerRect, "Inner", 40.0f, true);
    PlayerMaskableQuad* beside = AddMaskable(outerRect, "Beside", 10.0f, false);
    ASSERT_TRUE(inner != nullptr && beside != nullptr);
    auto& innerRect = static_cast<RectTransform&>(
        *static_cast<::Transform*>(inner->get_rectTransform()->GetCachedPtr()));
    PlayerMaskableQuad* leaf = AddMaskable(innerRect, "Leaf", 20.0f, false);
    ASSERT_NE(nullptr, leaf);
    PlayerRunFrame();

    EXPECT_EQ((std::vector<int>{1, 0, 3, 1, 0, 15}), StencilOf(beside->get_renderMaterial()))
        << "one mask";
    EXPECT_EQ((std::vector<int>{3, 0, 3, 3, 0, 15}), StencilOf(leaf->get_renderMaterial()))
        << "two masks";
    EXPECT_EQ((std::vector<int>{1, 2, 8, 255, 255, 15}), StencilOf(outer->get_renderMaterial()))
        << "the outer mask writes bit 1 everywhere it draws";
    auto* innerMask = inner->GetComponent<OrvixEngine::UI::Mask>();
    EXPECT_EQ((std::vector<int>{3, 2, 3, 1, 3, 15}), StencilOf(inner->get_renderMaterial()))
        << "the inner mask adds bit 2 where bit 1 is set";
    EXPECT_EQ((std::vector<int>{1, 2, 3, 1, 3, 0}), StencilOf(innerMask->m_UnmaskMaterial))
        << "and takes it away after its children";

    auto* outerMask = outer->GetComponent<OrvixEngine::UI::Mask>();
    outerMask->set_showGraphic(false);
    EXPECT_EQ((std::vector<int>{1, 2, 8, 255, 255, 0}), StencilOf(outer->get_renderMaterial()))
        << "a hidden mask graphic still writes the stencil";

    // Disabled, the outer mask no longer counts below it, yet its own
    // graphic still gets its writing material through the modifier chain.
    outerMask->set_enabled(false);
    EXPECT_EQ((std::vector<int>{1, 0, 3, 1, 0, 15}), StencilOf(leaf->get_renderMaterial()));
    EXPECT_EQ((std::vector<int>{1, 2, 8, 255, 255, 0}), StencilOf(outer->get_renderMaterial()));

    leaf->set_maskable(false);
    EXPECT_EQ(OrvixEngine::UI::Graphic::get_defaultUIMaterial(), leaf->get_renderMaterial());
    InProcessPlayer::Forget();
}

namespace UIPlayerTests
{
// A rect of that size and offset under the parent carrying a rect mask.
OrvixEngine::UI::RectMask2D* AddRectMask(RectTransform& parent, const char* name, float size,
                                         float x)
{
    Orvix::GameObject* owner = AddChild(parent, name, size, x, false);
    return owner != nullptr ? AttachScript<OrvixEngine::UI::RectMask2D>(*owner) : nullptr;
}

RectTransform& NativeRect(OrvixEngine::Component* component)
{
    return *static_cast<RectTransform*>(
        static_cast<::Transform*>(component->get_transform()->GetCachedPtr()));
}
} // namespace UIPlayerTests

TEST(RectMasksInThePlayer, NestedRectMasksClipToTheirIntersectionAndDisjointOnesCullEverything)
{
    using namespace UIPlayerTests;
    using OrvixEngine::Rect;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, 160, 240);
    ASSERT_FALSE(HasFatalFailure());
    auto* canvasRect = InProcessPlayer::FindComponentOn<RectTransform>("Canvas");
    ASSERT_NE(nullptr, canvasRect);
    auto* outer = AddRectMask(*canvasRect, "OuterClip", 40.0f, 0.0f);
    ASSERT_NE(nullptr, outer);
    auto* inner = AddRectMask(NativeRect(outer), "InnerClip", 40.0f, 30.0f);
    ASSERT_NE(nullptr, inner);
    PlayerMaskableQuad* clipped = AddMaskable(NativeRect(outer), "Clipped", 80.0f, false);
    PlayerMaskableQuad* nested = AddMaskable(NativeRect(inner), "Nested", 80.0f, false);
    ASSERT_TRUE(clipped != nullptr && nested != nullptr);
    PlayerRunFrame();

    const auto expectRect = [](Rect expected, Rect actual, const char* what)
    {
        EXPECT_TRUE(Rect::Equality(expected, actual))
            << what << ": " << actual.x << " " << actual.y << " " << actual.width << " "
            << actual.height;
    };
    ASSERT_EQ(1, outer->m_ClipTargets->get_Count());
    EXPECT_TRUE(outer->m_LastValid);
    expectRect(Rect{-20, -20, 40, 40}, outer->m_LastClipRect, "the outer mask alone");
    ASSERT_EQ(1, inner->m_ClipTargets->get_Count());
    EXPECT_TRUE(inner->m_LastValid);
    expectRect(Rect{10, -20, 10, 40}, inner->m_LastClipRect, "the intersection of both");
    EXPECT_FALSE(nested->get_canvasRenderer()->get_cull());

    // Moved clear of the outer mask: nothing is left to draw.
    NativeRect(inner).SetAnchoredPosition(Vector2f(50.0f, 0.0f));
    PlayerRunFrame();
    EXPECT_FALSE(inner->m_LastValid);
    EXPECT_TRUE(nested->get_canvasRenderer()->get_cull());
    EXPECT_FALSE(clipped->get_canvasRenderer()->get_cull());

    // A disabled mask lets its targets go.
    inner->set_enabled(false);
    EXPECT_EQ(0, inner->m_ClipTargets->get_Count());
    EXPECT_EQ(outer, nested->m_ParentRectMask) << "the next rect mask up takes it";
    InProcessPlayer::Forget();
}

TEST(RawImagesInThePlayer, TextureUvRectAndNativeSize)
{
    using namespace UIPlayerTests;
    using OrvixEngine::Rect;
    using OrvixEngine::UI::RawImage;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, 160, 240);
    ASSERT_FALSE(HasFatalFailure());
    auto* canvasRect = InProcessPlayer::FindComponentOn<RectTransform>("Canvas");
    ASSERT_NE(nullptr, canvasRect);
    Orvix::GameObject* owner = AddChild(*canvasRect, "Raw", 100.0f);
    ASSERT_NE(nullptr, owner);
    RawImage* image = AttachScript<RawImage>(*owner);
    ASSERT_NE(nullptr, image);
    PlayerRunFrame();
    const auto queued = [&]
    {
        return OrvixEngine::UI::CanvasRebuildRegistry::get_instance()->graphicQueue->Contains(
            ScriptAs<OrvixEngine::UI::IRebuildElement>(image));
    };

    auto* texture = ScriptNew<OrvixEngine::Texture2D>(256, 128);
    image->set_texture(texture);
    EXPECT_TRUE(queued());
    PlayerRunFrame();
    image->set_texture(texture);
    image->set_uvRect(Rect{0, 0, 1, 1});
    EXPECT_FALSE(queued()) << "the same texture and rect mark nothing";
    EXPECT_EQ(texture, image->get_mainTexture());

    image->set_uvRect(Rect{0.25f, 0, 0.5f, 1});
    image->MatchNativeSize();
    const Vector2f size = static_cast<RectTransform&>(*owner->GetTransform()).GetSizeDelta();
    EXPECT_EQ(Vector2f(128, 128), size);

    // Uvs outside 0..1 go to the vertices as they are.
    image->set_uvRect(Rect{-1, 0.5f, 3, 2});
    auto* helper = ScriptNew<OrvixEngine::UI::VertexHelper>();
    image->OnPopulateMesh(helper);
    ASSERT_EQ(4, helper->get_vertexCount());
    EXPECT_EQ(-1.0f, helper->m_Uv0S->get_Item(0).x);
    EXPECT_EQ(2.5f, helper->m_Uv0S->get_Item(2).y);
    EXPECT_EQ(2.0f, helper->m_Uv0S->get_Item(2).x);
    helper->Dispose();
    InProcessPlayer::Forget();
}
