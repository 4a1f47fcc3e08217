// UI graphics and the physics raycasters inside the whole player on the UI
// sample: its raw images drawn tinted, clipped by a rect mask and masked by
// a stencil mask, stencil masks the tests add, touches through the shell
// reaching the graphic under them through the canvas's graphic raycaster,
// graphics added to the overlay canvas hit-tested deepest first at distance
// 0, a world canvas blocked by real colliders, and the physics raycasters
// over real colliders.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasRenderer.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/GraphicRaycaster.h"
#include "Scripts/OrvixEngine.UI/Graphics/Masking.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine.UI/Graphics/RectClipping.h"
#include "Scripts/OrvixEngine.UI/Graphics/StencilMaterialCache.h"
#include "Scripts/OrvixEngine.UI/Raycasters/Physics2DRaycaster.h"
#include "Scripts/OrvixEngine.UI/Raycasters/PhysicsRaycaster.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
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

using UIPlayerSupport::AttachScript;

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

    // An overlay canvas never asks the physics: a 2D box over the world
    // origin, where the camera-less empty ray starts, would block it.
    Orvix::GameObject* flat = CreateGameObjectWithComponents("Flat", {"Transform"});
    ASSERT_NE(nullptr, flat);
    std::string error;
    ASSERT_NE(nullptr, AddComponentByName(*flat, "BoxCollider2D", &error)) << error;
    PlayerRunFrame();
    raycaster->set_blockingObjects(GraphicRaycaster::BlockingObjects::All);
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

    // The sample's own mask holds variants from its first frame on.
    PlayerRunFrame();
    const std::int32_t before = StencilMaterialCache::s_Entries->get_Count();
    // The test of a graphic under two masks.
    Material* masked = StencilMaterialCache::Add(base, 3, 0, 3, 15, 3, 0);
    ASSERT_NE(base, masked);
    EXPECT_EQ(masked, StencilMaterialCache::Add(base, 3, 0, 3, 15, 3, 0));
    ASSERT_EQ(before + 1, StencilMaterialCache::s_Entries->get_Count());
    EXPECT_EQ(2, StencilMaterialCache::s_Entries->get_Item(before)->count);
    const auto value = [&](const char* name) { return masked->GetFloat(ScriptStringNew(name)); };
    EXPECT_EQ(3.0f, value("_StencilRef"));
    EXPECT_EQ(0.0f, value("_StencilOperation"));
    EXPECT_EQ(3.0f, value("_StencilCompare"));
    EXPECT_EQ(3.0f, value("_StencilReadBits"));
    EXPECT_EQ(0.0f, value("_StencilWriteBits"));
    EXPECT_EQ(15.0f, value("_ColourWriteMask"));
    EXPECT_EQ(0.0f, value("_AlphaClip")) << "a keep operation";

    // The writing pass of the outer mask clips by alpha.
    const std::int32_t beforeWriting = StencilMaterialCache::s_Entries->get_Count();
    Material* writing = StencilMaterialCache::Add(base, 1, 2, 8, 15);
    const std::int32_t added = StencilMaterialCache::s_Entries->get_Count() - beforeWriting;
    EXPECT_EQ(1.0f, writing->GetFloat(ScriptStringNew("_AlphaClip")));
    EXPECT_EQ(255.0f, writing->GetFloat(ScriptStringNew("_StencilWriteBits")));

    StencilMaterialCache::Remove(masked);
    PlayerRunFrame();
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(masked)) << "one user left";
    StencilMaterialCache::Remove(masked);
    PlayerRunFrame();
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(masked)) << "destroyed with its last user";
    EXPECT_EQ(before + added, StencilMaterialCache::s_Entries->get_Count());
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
    EXPECT_EQ((std::vector<int>{1, 1, 8, 255, 255, 0}), StencilOf(outerMask->m_UnmaskMaterial))
        << "the outer mask clears its bit after its children";
    // A graphic carrying a mask takes no stencil test of its own: the mask's
    // writing material is made from the plain canvas material.
    EXPECT_EQ(nullptr, outer->m_MaskedMaterial);
    EXPECT_EQ(nullptr, inner->m_MaskedMaterial);
    EXPECT_NE(nullptr, leaf->m_MaskedMaterial);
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

    // Touching the outer mask's edge only: an empty intersection.
    NativeRect(inner).SetAnchoredPosition(Vector2f(40.0f, 0.0f));
    PlayerRunFrame();
    EXPECT_FALSE(inner->m_LastValid) << "edge to edge";
    EXPECT_TRUE(nested->get_canvasRenderer()->get_cull());

    // Moved clear of the outer mask: nothing is left to draw.
    NativeRect(inner).SetAnchoredPosition(Vector2f(50.0f, 0.0f));
    PlayerRunFrame();
    EXPECT_FALSE(inner->m_LastValid);
    EXPECT_TRUE(nested->get_canvasRenderer()->get_cull());
    EXPECT_FALSE(clipped->get_canvasRenderer()->get_cull());

    // Moved back over the outer mask, the inner one sends its new rectangle
    // at the next update, and once only: clipping switched off on the
    // target's renderer after that update stays off through the next.
    NativeRect(inner).SetAnchoredPosition(Vector2f(30.0f, 0.0f));
    PlayerRunFrame();
    expectRect(Rect{10, -20, 10, 40}, inner->m_LastClipRect, "moved back");
    auto& nestedRenderer = *static_cast<UI::CanvasRenderer*>(
        static_cast<Object*>(nested->get_canvasRenderer()->GetCachedPtr()));
    ASSERT_TRUE(nestedRenderer.GetRectClipping());
    nested->get_canvasRenderer()->DisableRectClipping();
    // Nor does the validity alone: the same rectangle, last sent as invalid,
    // now valid again, stays unsent and the flag keeps its value.
    inner->m_LastValid = false;
    PlayerRunFrame();
    EXPECT_FALSE(nestedRenderer.GetRectClipping()) << "an unchanged rectangle is not sent again";
    EXPECT_FALSE(inner->m_LastValid);
    inner->m_LastValid = true;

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

    // Without a texture: the material's main texture, else the white one,
    // whose size the native size then takes.
    OrvixEngine::Texture* white = OrvixEngine::Texture2D::get_whiteTexture();
    EXPECT_EQ(white, image->get_mainTexture());
    image->MatchNativeSize();
    EXPECT_EQ(
        Vector2f(static_cast<float>(white->get_width()), static_cast<float>(white->get_height())),
        static_cast<RectTransform&>(*owner->GetTransform()).GetSizeDelta());
    auto* material =
        ScriptNew<OrvixEngine::Material>(OrvixEngine::UI::Graphic::get_defaultUIMaterial());
    auto* painted = ScriptNew<OrvixEngine::Texture2D>(8, 8);
    material->set_mainTexture(painted);
    image->set_material(material);
    EXPECT_EQ(painted, image->get_mainTexture());
    image->set_material(nullptr);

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

namespace UIPlayerTests
{
// A raw image of that colour and size under the parent at (x, y).
OrvixEngine::UI::RawImage* AddRawImage(RectTransform& parent, const char* name, float size, float x,
                                       float y, OrvixEngine::Color colour)
{
    Orvix::GameObject* owner = AddChild(parent, name, size);
    if (owner == nullptr)
        return nullptr;
    static_cast<RectTransform&>(*owner->GetTransform()).SetAnchoredPosition(Vector2f(x, y));
    auto* image = AttachScript<OrvixEngine::UI::RawImage>(*owner);
    if (image != nullptr)
        image->set_color(colour);
    return image;
}

// A white raw image at (x, y) masking what lies below it, its own graphic
// hidden.
OrvixEngine::UI::RawImage* AddHiddenMask(RectTransform& parent, const char* name, float size,
                                         float x, float y)
{
    OrvixEngine::UI::RawImage* image =
        AddRawImage(parent, name, size, x, y, OrvixEngine::Color{1, 1, 1, 1});
    if (image == nullptr)
        return nullptr;
    auto* mask = AttachScript<OrvixEngine::UI::Mask>(*NativeRect(image).GetGameObjectPtr());
    if (mask == nullptr)
        return nullptr;
    mask->set_showGraphic(false);
    return image;
}
} // namespace UIPlayerTests

TEST(UISampleInThePlayer, RawImagesDrawTintedClippedByTheRectMaskAndInsideTheStencilMask)
{
    using namespace UIPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    StepFrame();
    const Rgba background = SampleBackground();
    const auto expectAt =
        [](const ScreenPixels& pixels, int x, int y, Rgba expected, const char* what)
    {
        EXPECT_TRUE(Near(pixels.At(x, y), expected))
            << what << " at (" << x << ", " << y << "): " << Describe(pixels.At(x, y)) << " for "
            << Describe(expected);
    };
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        // The white texture tinted green, over (20, 180) to (60, 220).
        for (const auto& [x, y] : {std::pair{40, 200}, {21, 181}, {58, 218}})
            expectAt(pixels, x, y, Rgba{0, 255, 0, 255}, "green image");
        expectAt(pixels, 18, 200, background, "left of the green image");
        // Red over (100, 180) to (140, 220), its rect mask over its left half.
        for (const auto& [x, y] : {std::pair{101, 200}, {110, 181}, {118, 218}})
            expectAt(pixels, x, y, Rgba{255, 0, 0, 255}, "the red image's left half");
        for (const auto& [x, y] : {std::pair{121, 200}, {130, 200}, {138, 218}})
            expectAt(pixels, x, y, background, "the red image's right half");

        // The folder, 48 x 48 texels over (56, 36) to (104, 84), shows only
        // inside its mask's graphic over (68, 48) to (92, 72).
        auto* folderScript = InProcessPlayer::FindComponentOn<MonoBehaviour>("Folder");
        ASSERT_NE(nullptr, folderScript);
        auto* folder = reinterpret_cast<OrvixEngine::UI::RawImage*>(folderScript->GetInstance());
        ASSERT_NE(nullptr, folder->get_texture()) << "the texture stored with the sample";
        auto* texture =
            dynamic_cast<Texture2D*>(static_cast<Object*>(folder->get_texture()->GetCachedPtr()));
        ASSERT_NE(nullptr, texture);
        ASSERT_EQ(48, texture->GetDataWidth());
        // Rows clear of the folder's dark top edge, where a half texel
        // already changes the colour.
        for (int y = 49; y < 66; y += 5)
        {
            for (int x = 69; x < 92; x += 5)
            {
                const ColorRGBAf texel = texture->GetPixel(0, x - 56, y - 36);
                ASSERT_EQ(1.0f, texel.a) << "the folder is opaque there";
                const Rgba expected{int(texel.r * 255.0f + 0.5f), int(texel.g * 255.0f + 0.5f),
                                    int(texel.b * 255.0f + 0.5f), 255};
                expectAt(pixels, x, y, expected, "folder inside the mask");
            }
        }
        for (const auto& [x, y] : {std::pair{60, 60}, {100, 60}, {80, 42}, {80, 76}, {66, 46}})
        {
            ASSERT_EQ(1.0f, texture->GetPixel(0, x - 56, y - 36).a);
            expectAt(pixels, x, y, background, "opaque folder outside the mask");
        }
    }

    // One mask: over (20, 50) to (40, 70), a blue square over (10, 40) to
    // (50, 80) below it.
    auto* canvasRect = InProcessPlayer::FindComponentOn<RectTransform>("Canvas");
    ASSERT_NE(nullptr, canvasRect);
    const OrvixEngine::Color blue{0, 0, 1, 1};
    OrvixEngine::UI::RawImage* single = AddHiddenMask(*canvasRect, "SingleMask", 20, -50, -60);
    ASSERT_NE(nullptr, single);
    ASSERT_NE(nullptr, AddRawImage(NativeRect(single), "SingleMasked", 40, 0, 0, blue));
    // Two masks: (120, 45) to (150, 75) and (130, 45) to (160, 75), a blue
    // square over (125, 40) to (165, 80) below both.
    OrvixEngine::UI::RawImage* outer = AddHiddenMask(*canvasRect, "OuterMask", 30, 55, -60);
    ASSERT_NE(nullptr, outer);
    OrvixEngine::UI::RawImage* inner = AddHiddenMask(NativeRect(outer), "InnerMask", 30, 10, 0);
    ASSERT_NE(nullptr, inner);
    ASSERT_NE(nullptr, AddRawImage(NativeRect(inner), "DoublyMasked", 40, 0, 0, blue));
    StepFrame();
    const ScreenPixels pixels;
    ASSERT_TRUE(pixels.IsValid());
    for (const auto& [x, y] : {std::pair{30, 60}, {21, 51}, {39, 69}})
        expectAt(pixels, x, y, Rgba{0, 0, 255, 255}, "inside one mask");
    for (const auto& [x, y] : {std::pair{15, 60}, {45, 60}, {30, 45}, {30, 75}})
        expectAt(pixels, x, y, background, "outside one mask");
    for (const auto& [x, y] : {std::pair{140, 60}, {131, 46}, {149, 74}})
        expectAt(pixels, x, y, Rgba{0, 0, 255, 255}, "inside both masks");
    for (const auto& [x, y] : {std::pair{125, 60}, {155, 60}, {140, 42}, {140, 78}})
        expectAt(pixels, x, y, background, "outside one of the two masks");
    InProcessPlayer::Forget();
}

TEST(UISampleInThePlayer, AShellTouchClicksTheRawImageUnderItAndNotItsClippedPart)
{
    using namespace UIPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* name : {"GreenImage", "RedImage"})
    {
        auto* rect = InProcessPlayer::FindComponentOn<RectTransform>(name);
        ASSERT_NE(nullptr, rect) << name;
        ASSERT_NE(nullptr, AttachScript<PointerProbe>(*rect->GetGameObjectPtr()));
    }
    StepFrame();

    // Down, a frame held, up; the events it gave, with the frame it began.
    const auto tap = [](float x, float y, int& downFrame)
    {
        ProbeEvents().clear();
        TouchDown(x, y);
        StepFrame();
        downFrame = FrameCount();
        StepFrame();
        TouchUp(x, y);
        StepFrame();
        StepFrame();
        return ProbeEvents();
    };
    const auto clicked = [](const char* name, int downFrame)
    {
        const std::string object = std::string(" ") + name + " ";
        return std::vector<std::string>{std::to_string(downFrame) + object + "PointerPressed",
                                        std::to_string(downFrame + 2) + object + "PointerReleased",
                                        std::to_string(downFrame + 2) + object + "PointerClicked"};
    };
    int down = 0;
    const std::vector<std::string> green = tap(40, 200, down);
    EXPECT_EQ(clicked("GreenImage", down), green);
    EXPECT_EQ(std::vector<std::string>{}, tap(80, 200, down)) << "between the images";
    EXPECT_EQ(std::vector<std::string>{}, tap(130, 200, down)) << "the red image's clipped half";
    const std::vector<std::string> red = tap(110, 200, down);
    EXPECT_EQ(clicked("RedImage", down), red) << "the red image's shown half";
    InProcessPlayer::Forget();
}

TEST(GraphicRaycasterInThePlayer, AWorldCanvasIsBlockedByPhysicsObjectsAndSkipsReversedGraphics)
{
    using namespace UIPlayerTests;
    using namespace UIPlayerSupport;
    using OrvixEngine::UI::GraphicRaycaster;
    using Blocking = GraphicRaycaster::BlockingObjects;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    dynamic_array<Object*> cameras(kMemTempAlloc);
    ListObjectsOfClass(::Camera::kClassID, cameras, false);
    ASSERT_EQ(1u, cameras.size());
    auto& camera = *static_cast<::Camera*>(cameras[0]);

    // A world canvas ahead of the camera at (0, 0, -10), facing the same
    // way; its graphic, placed before it was parented, stands at z = 0 and
    // covers the whole view.
    Orvix::GameObject* canvasOwner =
        CreateGameObjectWithComponents("WorldCanvas", {"RectTransform", "Canvas"});
    ASSERT_NE(nullptr, canvasOwner);
    auto* canvas = canvasOwner->QueryComponent<UI::Canvas>();
    ASSERT_NE(nullptr, canvas);
    canvas->SetRenderMode(UI::kCanvasWorldSpace);
    canvas->SetCamera(&camera);
    auto& canvasRect = static_cast<RectTransform&>(*canvasOwner->GetTransform());
    canvasRect.SetPosition(Vector3f(0, 0, 10));
    canvasRect.SetSizeDelta(Vector2f(40, 40));
    PlayerQuadGraphic* graphic = AddSquare(canvasRect, "WorldGraphic", 40.0f);
    auto* raycaster = AttachScript<GraphicRaycaster>(*canvasOwner);
    ASSERT_TRUE(graphic != nullptr && raycaster != nullptr);
    StepFrame();
    ASSERT_GE(graphic->get_depth(), 0) << "drawn by the camera";

    // A pointer on the middle row, right of the centre: its ray leans
    // along +x, so the 2D query runs along +x from the ray's origin.
    const Vector2f screenPoint(150.0f, 120.0f);
    const ::Ray ray = camera.ScreenPointToRay(Vector3f(screenPoint.x, screenPoint.y, 0.0f));
    const Vector3f origin = ray.origin;
    const Vector3f direction = Normalize(ray.direction);
    const float limit = camera.GetFar() - camera.GetNear();
    const float graphicDistance = (NativeRect(graphic).GetPosition().z - origin.z) / direction.z;
    ASSERT_LT(std::fabs(direction.y), 1e-4f);

    auto* eventSystem = ScriptNew<OrvixEngine::UI::EventSystem>();
    auto* pointer = ScriptNew<OrvixEngine::UI::PointerEventInfo>(eventSystem);
    pointer->set_position(OrvixEngine::Vector2{screenPoint.x, screenPoint.y});
    auto* results = ScriptNew<OrvixEngine::UI::RaycasterBase::EntryList>();
    // The hit distances, one per entry.
    const auto distances = [&](Blocking blocking)
    {
        raycaster->set_blockingObjects(blocking);
        results->Clear();
        raycaster->Raycast(pointer, results);
        std::vector<float> found;
        for (std::int32_t i = 0; i < results->get_Count(); ++i)
            found.push_back(results->get_Item(i).distance);
        return found;
    };
    const std::vector<float> unblocked = distances(Blocking::None);
    ASSERT_EQ(1u, unblocked.size());
    EXPECT_NEAR(graphicDistance, unblocked[0], 1e-3f) << "the distance along the ray";

    // A box 5 units along the ray (nearer than the graphic), and a 2D box
    // at 0.9 of the query's
    // length along +x; each collider made where its object already stands.
    const auto placeCollider = [](const char* name, const char* collider, Vector3f position)
    {
        Orvix::GameObject* owner = CreateGameObjectWithComponents(name, {"Transform"});
        EXPECT_NE(nullptr, owner);
        if (owner == nullptr)
            return;
        owner->GetTransform()->SetPosition(position);
        std::string error;
        EXPECT_NE(nullptr, AddComponentByName(*owner, collider, &error)) << error;
    };
    placeCollider("Box", "BoxCollider", origin + direction * 5.5f);
    placeCollider("Flat", "BoxCollider2D",
                  Vector3f(origin.x + 0.9f * limit + 0.5f, origin.y, 0.0f));
    ASSERT_FALSE(HasFailure());
    StepFrame();

    EXPECT_EQ(std::vector<float>{}, distances(Blocking::ThreeD)) << "the box is nearer";
    EXPECT_EQ(unblocked, distances(Blocking::TwoD)) << "the 2D box is farther";
    EXPECT_EQ(unblocked, distances(Blocking::All)) << "the 2D distance replaces the nearer 3D one";
    placeCollider("NearFlat", "BoxCollider2D",
                  Vector3f(origin.x + 0.1f * limit + 0.5f, origin.y, 0.0f));
    StepFrame();
    EXPECT_EQ(std::vector<float>{}, distances(Blocking::TwoD)) << "a nearer 2D box";

    // Turned away from the camera the graphic is skipped unless reversed
    // graphics count; turned edge-on it is never hit.
    auto* graphicTransform = NativeRect(graphic).GetGameObjectPtr()->GetTransform();
    graphicTransform->SetLocalEulerAngles(Vector3f(0, 180, 0));
    EXPECT_EQ(std::vector<float>{}, distances(Blocking::None));
    raycaster->set_ignoreReversedGraphics(false);
    EXPECT_EQ(1u, distances(Blocking::None).size());
    graphicTransform->SetLocalEulerAngles(Vector3f(0, 90, 0));
    EXPECT_EQ(std::vector<float>{}, distances(Blocking::None));
    raycaster->set_ignoreReversedGraphics(true);
    EXPECT_EQ(std::vector<float>{}, distances(Blocking::None));
    InProcessPlayer::Forget();
}

// Nine masks nested: the ninth (eight above it) reports that the stencil
// cannot hold it and draws with the base material, yet the graphic below
// still counts all nine; a graphic whose renderer has not moved keeps its
// culled state whatever clip rectangle it is told.
TEST(MasksInThePlayer, TheNinthNestedMaskIsReportedAndUnstencilledWhileGraphicsBelowCountIt)
{
    using namespace UIPlayerTests;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    UIPlayerSupport::StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    auto* canvasRect = InProcessPlayer::FindComponentOn<RectTransform>("Canvas");
    ASSERT_NE(nullptr, canvasRect);
    std::vector<PlayerMaskableQuad*> masks;
    RectTransform* parent = canvasRect;
    for (int level = 0; level < 9; ++level)
    {
        const std::string name = "Level" + std::to_string(level);
        masks.push_back(AddMaskable(*parent, name.c_str(), 40.0f, true));
        ASSERT_NE(nullptr, masks.back());
        parent = &NativeRect(masks.back());
    }
    PlayerMaskableQuad* leaf = AddMaskable(*parent, "Leaf", 20.0f, false);
    ASSERT_NE(nullptr, leaf);
    ReportCapture reports;
    UIPlayerSupport::StepFrame();
    EXPECT_EQ(1, reports.CountContaining("nested 8 or more deep"));
    OrvixEngine::Material* base = OrvixEngine::UI::Graphic::get_defaultUIMaterial();
    EXPECT_EQ(base, masks[8]->get_renderMaterial()) << "the ninth mask writes no bit";
    EXPECT_EQ((std::vector<int>{255, 2, 3, 127, 255, 15}),
              StencilOf(masks[7]->get_renderMaterial()))
        << "the eighth mask writes the last bit";
    EXPECT_EQ((std::vector<int>{511, 0, 3, 511, 0, 15}), StencilOf(leaf->get_renderMaterial()))
        << "the leaf counts all nine";

    // Nothing has moved since the frame: no culling change, no event.
    OrvixEngine::CanvasRenderer* renderer = leaf->get_canvasRenderer();
    ASSERT_FALSE(renderer->get_hasMoved());
    ASSERT_FALSE(renderer->get_cull());
    leaf->UpdateCulling(OrvixEngine::Rect{1000, 1000, 1, 1}, true);
    leaf->UpdateCulling(OrvixEngine::Rect{0, 0, 0, 0}, false);
    EXPECT_FALSE(renderer->get_cull());
    InProcessPlayer::Forget();
}

// The white texture a graphic falls back to is fetched when a graphic is
// first enabled: none before.
TEST(GraphicsInThePlayer, TheWhiteTextureIsNullUntilAGraphicIsFirstEnabled)
{
    using namespace UIPlayerTests;
    using OrvixEngine::UI::Graphic;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    UIPlayerSupport::StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    auto* canvasRect = InProcessPlayer::FindComponentOn<RectTransform>("Canvas");
    ASSERT_NE(nullptr, canvasRect);
    Orvix::GameObject* parent = AddChild(*canvasRect, "Inactive", 10.0f, 0.0f, false);
    ASSERT_NE(nullptr, parent);
    auto* parentObject =
        reinterpret_cast<OrvixEngine::GameObject*>(GetOrCreateManagedWrapper(parent));
    parentObject->SetActive(false);
    Graphic::whiteTextureCache = nullptr;
    PlayerQuadGraphic* graphic =
        AddSquare(static_cast<RectTransform&>(*parent->GetTransform()), "Late", 10.0f);
    ASSERT_NE(nullptr, graphic);
    EXPECT_EQ(nullptr, graphic->get_mainTexture());
    parentObject->SetActive(true);
    ASSERT_NE(nullptr, graphic->get_mainTexture());
    EXPECT_EQ(OrvixEngine::Texture2D::get_whiteTexture(), graphic->get_mainTexture());
    InProcessPlayer::Forget();
}

// The physics raycasters over real colliders in the whole player: boxes on
// the camera's centre line come nearest first, one on a layer the camera
// does not draw is never hit, and a 2D box under the pointer is hit.
TEST(PhysicsRaycastersInThePlayer, RealCollidersAreHitNearestFirstWithinTheCamerasLayers)
{
    using namespace UIPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    dynamic_array<Object*> cameras(kMemTempAlloc);
    ListObjectsOfClass(::Camera::kClassID, cameras, false);
    ASSERT_EQ(1u, cameras.size());
    auto& camera = *static_cast<::Camera*>(cameras[0]);
    camera.SetCullingMask(~(1u << 4));
    Orvix::GameObject& eye = *camera.GetGameObjectPtr();
    auto* raycaster3D = AttachScript<OrvixEngine::UI::PhysicsRaycaster>(eye);
    auto* raycaster2D = AttachScript<OrvixEngine::UI::Physics2DRaycaster>(eye);
    ASSERT_TRUE(raycaster3D != nullptr && raycaster2D != nullptr);

    // The camera stands at (0, 0, -10) looking along +z.
    const auto place = [](const char* name, const char* collider, Vector3f position, int layer)
    {
        Orvix::GameObject* owner = CreateGameObjectWithComponents(name, {"Transform"});
        ASSERT_NE(nullptr, owner);
        owner->SetLayer(layer);
        owner->GetTransform()->SetPosition(position);
        std::string error;
        ASSERT_NE(nullptr, AddComponentByName(*owner, collider, &error)) << error;
    };
    place("Far", "BoxCollider", Vector3f(0, 0, 5), 0);
    place("Near", "BoxCollider", Vector3f(0, 0, 0), 0);
    place("Unseen", "BoxCollider", Vector3f(0, 0, -3), 4);
    place("Flat", "BoxCollider2D", Vector3f(0, 0, 0), 0);
    ASSERT_FALSE(HasFatalFailure());
    StepFrame();

    auto* eventSystem = ScriptNew<OrvixEngine::UI::EventSystem>();
    auto* pointer = ScriptNew<OrvixEngine::UI::PointerEventInfo>(eventSystem);
    pointer->set_position(OrvixEngine::Vector2{80.0f, 120.0f});
    auto* results = ScriptNew<OrvixEngine::UI::RaycasterBase::EntryList>();
    raycaster3D->Raycast(pointer, results);
    ASSERT_EQ(2, results->get_Count());
    EXPECT_EQ("Near", ScriptStringToUTF8(results->get_Item(0).target->get_name()));
    EXPECT_EQ("Far", ScriptStringToUTF8(results->get_Item(1).target->get_name()));
    EXPECT_NEAR(5.0f, results->get_Item(1).distance - results->get_Item(0).distance, 1e-3f);
    EXPECT_EQ(1.0f, results->get_Item(1).index);

    results->Clear();
    raycaster2D->Raycast(pointer, results);
    ASSERT_EQ(1, results->get_Count());
    EXPECT_EQ("Flat", ScriptStringToUTF8(results->get_Item(0).target->get_name()));
    InProcessPlayer::Forget();
}
