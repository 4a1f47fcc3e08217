// The managed rect transform and canvas API over the real bodies: layout
// arithmetic done in script code, the reapply event the engine raises by
// name, the canvas notifications, the renderer's material shortcut, and the
// screen-point and layout-flip geometry of RectTransformUtility.
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/Canvas/CanvasRenderer.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/TextGenerator.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/artifacts/generated/common/runtime/CanvasBindingsSupport.h"

#include <cstdint>
#include <vector>

namespace
{
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using ScriptRect = OrvixEngine::RectTransform;

// Fixture whose helpers hand out script-side wrappers over native objects. A test drives the
// managed setters and then reads back either through the same wrapper or straight from the native
// object behind it.
class ScriptCanvasApi : public CanvasBindingTest
{
public:
    // A root rect transform of the size, pivot at its centre.
    ScriptRect* RootRect(const char* name, Vector2 size)
    {
        // The size is set through the managed setter, so a break in set_sizeDelta shows up in
        // every test that starts from a root rect.
        ScriptRect* rect = Managed<ScriptRect>(*Root(name).GetTransform());
        rect->set_sizeDelta(size);
        return rect;
    }
    // Creates the child under the parent's native game object, so the child's anchors are measured
    // against the parent's rectangle. The parent wrapper must still have a live native object,
    // because its cached pointer is dereferenced here.
    ScriptRect* ChildRect(const char* name, ScriptRect* parent)
    {
        // The cached pointer is read as Object first and downcast to RectTransform afterwards, so
        // the compiler applies any base-class offset instead of reinterpreting the address.
        auto* parentObject = static_cast<Object*>(parent->m_CachedPtr);
        Orvix::GameObject& child =
            CanvasScene::MakeGameObject(name, static_cast<RectTransform*>(parentObject)->GetGameObjectPtr());
        return Managed<ScriptRect>(*child.GetTransform());
    }
    // The cast is unchecked: W must be the script class that matches the native object's type, or
    // later member access reads the wrong layout.
    template <class W> static W* Managed(Object& native) { return reinterpret_cast<W*>(Wrap(native)); }
};

// Compares with an absolute tolerance of 1e-4 per component, since the layout arithmetic goes
// through fractions such as 0.1 that floats can't hold exactly. The label tells apart the many
// calls within one test.
void ExpectVector(Vector2 expected, Vector2 actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
}

void ExpectVector(Vector3 expected, Vector3 actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

// Every binding the rect transform, resources, text asset and canvas classes
// call, by the full name they resolve, has a registered body.
TEST_F(ScriptCanvasApi, EveryBindingTheClassesNameHasABody)
{
    // The strings are lookup keys, so class, method and parameter types must be spelled exactly as
    // registered. Value-type arguments of the INTERNAL_ forms carry an ampersand because they are
    // passed by reference.
    const char* const names[] = {
        "OrvixEngine.Canvas::get_renderMode()",
        "OrvixEngine.Canvas::set_renderMode(OrvixEngine.RenderMode)",
        "OrvixEngine.Canvas::get_isRootCanvas()",
        "OrvixEngine.Canvas::get_worldCamera()",
        "OrvixEngine.Canvas::get_scaleFactor()",
        "OrvixEngine.Canvas::set_scaleFactor(System.Single)",
        "OrvixEngine.Canvas::get_referencePixelsPerUnit()",
        "OrvixEngine.Canvas::set_referencePixelsPerUnit(System.Single)",
        "OrvixEngine.Canvas::get_pixelPerfect()",
        "OrvixEngine.Canvas::get_renderOrder()",
        "OrvixEngine.Canvas::get_overrideSorting()",
        "OrvixEngine.Canvas::set_overrideSorting(System.Boolean)",
        "OrvixEngine.Canvas::get_sortingOrder()",
        "OrvixEngine.Canvas::set_sortingOrder(System.Int32)",
        "OrvixEngine.Canvas::get_sortingLayerID()",
        "OrvixEngine.Canvas::set_sortingLayerID(System.Int32)",
        "OrvixEngine.Canvas::GetDefaultCanvasMaterial()",
        "OrvixEngine.CanvasGroup::get_alpha()",
        "OrvixEngine.CanvasGroup::set_alpha(System.Single)",
        "OrvixEngine.CanvasGroup::get_interactable()",
        "OrvixEngine.CanvasGroup::get_blocksRaycasts()",
        "OrvixEngine.CanvasGroup::get_ignoreParentGroups()",
        "OrvixEngine.CanvasRenderer::INTERNAL_CALL_SetColor(OrvixEngine.CanvasRenderer,OrvixEngine.Color&)",
        "OrvixEngine.CanvasRenderer::GetColor()",
        "OrvixEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping(OrvixEngine.CanvasRenderer,OrvixEngine.Rect&)",
        "OrvixEngine.CanvasRenderer::DisableRectClipping()",
        "OrvixEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)",
        "OrvixEngine.CanvasRenderer::get_materialCount()",
        "OrvixEngine.CanvasRenderer::set_materialCount(System.Int32)",
        "OrvixEngine.CanvasRenderer::SetMaterial(OrvixEngine.Material,System.Int32)",
        "OrvixEngine.CanvasRenderer::set_popMaterialCount(System.Int32)",
        "OrvixEngine.CanvasRenderer::SetPopMaterial(OrvixEngine.Material,System.Int32)",
        "OrvixEngine.CanvasRenderer::SetTexture(OrvixEngine.Texture)",
        "OrvixEngine.CanvasRenderer::SetMesh(OrvixEngine.Mesh)",
        "OrvixEngine.CanvasRenderer::Clear()",
        "OrvixEngine.CanvasRenderer::get_cull()",
        "OrvixEngine.CanvasRenderer::set_cull(System.Boolean)",
        "OrvixEngine.CanvasRenderer::get_absoluteDepth()",
        "OrvixEngine.CanvasRenderer::get_hasMoved()",
        "OrvixEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)",
        "OrvixEngine.CanvasRenderer::SplitIndiciesStreamsInternal(System.Object,System.Object)",
        "OrvixEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)",
        "OrvixEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(OrvixEngine.RectTransform,OrvixEngine.Vector2&,OrvixEngine.Camera)",
        "OrvixEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(OrvixEngine.Vector2&,OrvixEngine.Transform,OrvixEngine.Canvas,OrvixEngine.Vector2&)",
        "OrvixEngine.RectTransformUtility::PixelAdjustRect(OrvixEngine.RectTransform,OrvixEngine.Canvas)",
        "OrvixEngine.RectTransform::INTERNAL_get_rect(OrvixEngine.Rect&)",
        "OrvixEngine.RectTransform::INTERNAL_get_anchorMin(OrvixEngine.Vector2&)",
        "OrvixEngine.RectTransform::INTERNAL_set_anchorMin(OrvixEngine.Vector2&)",
        "OrvixEngine.RectTransform::INTERNAL_get_anchorMax(OrvixEngine.Vector2&)",
        "OrvixEngine.RectTransform::INTERNAL_set_anchorMax(OrvixEngine.Vector2&)",
        "OrvixEngine.RectTransform::INTERNAL_get_anchoredPosition(OrvixEngine.Vector2&)",
        "OrvixEngine.RectTransform::INTERNAL_set_anchoredPosition(OrvixEngine.Vector2&)",
        "OrvixEngine.RectTransform::INTERNAL_get_sizeDelta(OrvixEngine.Vector2&)",
        "OrvixEngine.RectTransform::INTERNAL_set_sizeDelta(OrvixEngine.Vector2&)",
        "OrvixEngine.RectTransform::INTERNAL_get_pivot(OrvixEngine.Vector2&)",
        "OrvixEngine.RectTransform::INTERNAL_set_pivot(OrvixEngine.Vector2&)",
        "OrvixEngine.Resources::Load(System.String,System.Type)",
        "OrvixEngine.Resources::FindObjectsOfTypeAll(System.Type)",
        "OrvixEngine.Resources::GetBuiltinResource(System.Type,System.String)",
        "OrvixEngine.Resources::UnloadAsset(OrvixEngine.Object)",
        "OrvixEngine.Resources::UnloadUnusedAssets()",
        "OrvixEngine.TextAsset::get_text()",
        "OrvixEngine.TextAsset::get_bytes()",
    };
    // A non-fatal check with the name attached lets one run list every unresolved binding instead
    // of stopping at the first.
    for (const char* name : names)
        EXPECT_NE(nullptr, ResolveInternalCall(name)) << name;
}

// The common-class rows these classes answer are found when the scripting
// manager loads (the "ResourceRequest" row names ResourceLoadRequest).
TEST_F(ScriptCanvasApi, TheCommonClassRowsOfTheseClassesResolve)
{
    // Fatal on null because the table is read through this pointer right below.
    const ScriptingManager* manager = GetScriptingManagerPtr();
    ASSERT_NE(nullptr, manager);
    const CommonClassTable& table = manager->GetCommonClasses();
    // Compares the table's entry with the class the script type itself reports, so a row that
    // resolved to some other class fails as well as one that stayed empty.
    EXPECT_EQ(ScriptClassOf<OrvixEngine::ResourceLoadRequest>(), table.m_ResourceRequest);
    EXPECT_EQ(ScriptClassOf<OrvixEngine::TextGenerator>(), table.m_TextGenerator);
    EXPECT_EQ(ScriptClassOf<OrvixEngine::CharacterInfo>(), table.m_CharacterInfo);
    EXPECT_EQ(ScriptClassOf<OrvixEngine::UIVertex>(), table.m_UIVertex);
    EXPECT_EQ(ScriptClassOf<OrvixEngine::UICharInfo>(), table.m_UICharInfo);
    EXPECT_EQ(ScriptClassOf<OrvixEngine::UILineInfo>(), table.m_UILineInfo);
    // This entry is checked for presence only, unlike the rows above, which are compared with a
    // known class.
    EXPECT_FALSE(table.m_FontInvokeTextureRebuilt.IsNull());
}

// --- RectTransform ---------------------------------------------------------------------

TEST_F(ScriptCanvasApi, LayoutSettersIgnoreChangesInsideTheToleranceAndRelayoutOtherwise)
{
    // Stretch anchors from 0 to 1 with a zero sizeDelta make the child exactly as wide as its
    // parent, 200, so a later change in anchorMin.x shows directly in the width.
    ScriptRect* parent = RootRect("parent", {200, 100});
    ScriptRect* child = ChildRect("child", parent);
    child->set_anchorMin({0, 0});
    child->set_anchorMax({1, 1});
    child->set_sizeDelta({0, 0});
    // The starting width is a fatal check, since the cases below only mean something if the layout
    // begins at 200.
    ASSERT_FLOAT_EQ(200.0f, child->get_rect().width);

    // Each case moves anchorMin.x by a step and gives the value then stored and the width laid
    // out. A step of 0.001 takes 0.001 * 200 = 0.2 off the left side, leaving 199.8.
    const struct
    {
        float step;
        float storedX;
        float width;
    } cases[] = {
        {0.00001f, 0.0f, 200.0f}, // inside 0.00008: nothing stored, nothing laid out
        {0.001f, 0.001f, 199.8f}, // stored, and the rectangle follows
    };
    for (const auto& c : cases)
    {
        // Back to zero first, so that the step is measured from the same stored value in each
        // case.
        child->set_anchorMin({0, 0});
        child->set_anchorMin({c.step, 0});
        EXPECT_FLOAT_EQ(c.storedX, child->get_anchorMin().x) << c.step;
        EXPECT_NEAR(c.width, child->get_rect().width, 1e-3f) << c.step;
    }
}

// Walks one child through the setters in sequence. The first part builds on its own earlier
// results, so reordering those calls changes the expected numbers, while the edge cases restore
// their start values each time.
TEST_F(ScriptCanvasApi, OffsetsInsetsAndSizesFollowTheLayoutArithmetic)
{
    ScriptRect* parent = RootRect("parent", {500, 300});
    ScriptRect* child = ChildRect("child", parent);
    child->set_pivot({0.5f, 0.5f});
    child->set_anchoredPosition({0, 0});
    child->set_sizeDelta({100, 50});
    // With the pivot in the middle the old lower-left offset is (-50, -25). Moving it to -60 in x
    // grows the width by 10 to 110 and shifts the position by -10 * (1 - 0.5) = -5, which leaves
    // the opposite corner where it was.
    child->set_offsetMin({-60, -25});
    ExpectVector(Vector2{110, 50}, child->get_sizeDelta(), "offsetMin size");
    ExpectVector(Vector2{-5, 0}, child->get_anchoredPosition(), "offsetMin position");
    // The upper-right offset is now (50, 25), so the change is (15, 15). The size grows by that to
    // (125, 65), and the position moves by change * pivot = 7.5 on both axes, from (-5, 0) to
    // (2.5, 7.5).
    child->set_offsetMax({65, 40});
    ExpectVector(Vector2{125, 65}, child->get_sizeDelta(), "offsetMax size");
    ExpectVector(Vector2{2.5f, 7.5f}, child->get_anchoredPosition(), "offsetMax position");

    // Expected state after an inset of 10 and a size of 100 from each edge. Only the axis of the
    // edge changes: edges 2 and 3 set y and keep the x anchor 0.5, width 125 and position 2.5,
    // while the others set x and keep the y values.
    const struct
    {
        std::int32_t edge;
        Vector2 anchor;
        Vector2 sizeDelta;
        Vector2 anchoredPosition;
    } edges[] = {
        {0, {0, 0.5f}, {100, 65}, {60, 7.5f}},  // left: pivot * size + inset
        {1, {1, 0.5f}, {100, 65}, {-60, 7.5f}}, // right: -inset - (1 - pivot) * size
        {2, {0.5f, 1}, {125, 100}, {2.5f, -60}},
        {3, {0.5f, 0}, {125, 100}, {2.5f, 60}},
        {7, {0, 0.5f}, {100, 65}, {60, 7.5f}}, // unknown edges act as the left one
    };
    for (const auto& e : edges)
    {
        // The call under test overwrites anchors, size and position along one axis, so all four
        // are restored. Otherwise a case would inherit the previous edge's values on the axis it
        // leaves alone.
        child->set_anchorMin({0.5f, 0.5f});
        child->set_anchorMax({0.5f, 0.5f});
        child->set_sizeDelta({125, 65});
        child->set_anchoredPosition({2.5f, 7.5f});
        child->SetInsetAndSizeFromParentEdge(e.edge, 10, 100);
        ExpectVector(e.anchor, child->get_anchorMin(), "anchorMin");
        ExpectVector(e.anchor, child->get_anchorMax(), "anchorMax");
        ExpectVector(e.sizeDelta, child->get_sizeDelta(), "sizeDelta");
        ExpectVector(e.anchoredPosition, child->get_anchoredPosition(), "anchoredPosition");
    }

    // Anchors now span the parent's full width and none of its height, which gives the two axes
    // different results for the same call.
    child->set_anchorMin({0, 0});
    child->set_anchorMax({1, 0});
    // sizeDelta is the wanted size less the part of the parent the anchors span: 200 - 500 * (1 -
    // 0) = -300 in x, and 40 - 300 * 0 = 40 in y.
    child->SetSizeWithCurrentAnchors(0, 200);
    EXPECT_FLOAT_EQ(-300.0f, child->get_sizeDelta().x) << "the anchors span the 500-wide parent";
    child->SetSizeWithCurrentAnchors(1, 40);
    EXPECT_FLOAT_EQ(40.0f, child->get_sizeDelta().y) << "the anchors span no height";
    // A root has no parent rectangle to subtract, so its anchors don't matter here.
    parent->SetSizeWithCurrentAnchors(0, 200);
    EXPECT_FLOAT_EQ(200.0f, parent->get_sizeDelta().x) << "no parent: the size itself";
    // Axis 2 is outside the two components of a Vector2. The comparison takes the first 31
    // characters, the length of the exception's type name, so the message text may vary.
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { child->SetSizeWithCurrentAnchors(2, 1); })
                                                     .substr(0, 31));

    // The x and y parts go through the anchored position and z goes to the local position, hence
    // the separate check on localPosition below.
    child->set_anchoredPosition3D({4, 5, 6});
    ExpectVector(Vector3{4, 5, 6}, child->get_anchoredPosition3D(), "anchoredPosition3D");
    EXPECT_FLOAT_EQ(6.0f, child->get_localPosition().z);
}

// Bad arrays are reported and left alone rather than raising, so the test counts messages before
// it looks at coordinates.
TEST_F(ScriptCanvasApi, CornersNeedFourElementsAndWorldCornersFollowTheTransform)
{
    ScriptRect* rect = RootRect("rect", {100, 50});
    // The three coordinates differ, so a mixed-up axis in the world corners can't pass unnoticed.
    rect->set_position({10, 20, 30});

    ReportCapture reports;
    ScriptArray<Vector3>* three = ScriptArrayNew<Vector3>(3);
    // A marker value that shows whether the call wrote anything before it rejected the array.
    three->At(0) = Vector3{7, 7, 7};
    rect->GetLocalCorners(three);
    rect->GetWorldCorners(three);
    rect->GetLocalCorners(nullptr);
    // One message for each rejected call: two with an array of three, one with null.
    EXPECT_EQ(3, static_cast<int>(reports.Messages().size()));
    ExpectVector(Vector3{7, 7, 7}, three->At(0), "short array untouched");

    ScriptArray<Vector3>* corners = ScriptArrayNew<Vector3>(4);
    rect->GetLocalCorners(corners);
    // The order is part of the contract: lower left, upper left, upper right, lower right. With a
    // central pivot on a 100 by 50 rectangle, the coordinates are plus and minus 50 and 25.
    const Vector3 local[] = {{-50, -25, 0}, {-50, 25, 0}, {50, 25, 0}, {50, -25, 0}};
    for (int i = 0; i < 4; ++i)
        ExpectVector(local[i], corners->At(i), "local corner");
    rect->GetWorldCorners(corners);
    // No rotation or scale is set, so a world corner is the local one plus the position. The first
    // becomes (-50 + 10, -25 + 20, 30) = (-40, -5, 30).
    for (int i = 0; i < 4; ++i)
        ExpectVector(Vector3{local[i].x + 10, local[i].y + 20, 30}, corners->At(i), "world corner");
}

// Static storage lets lambdas without captures record into it. It outlives a single test, so a
// user has to clear it first.
struct ReapplyRecorder
{
    static inline std::vector<ScriptRect*> s_Seen;
    static void Record(ScriptRect* driven) { s_Seen.push_back(driven); }
};

// Subscribes two handlers, triggers the event from the native side through Deactivate, then
// unsubscribes and sends it again from the managed side.
TEST_F(ScriptCanvasApi, TheEngineReachesReapplySubscribersByNameOnDeactivation)
{
    using Reapply = ScriptRect::ReapplyDrivenProperties;
    ScriptRect* rect = RootRect("driven", {10, 10});
    ReapplyRecorder::s_Seen.clear();
    auto* first = ScriptLambda<Reapply>([](ScriptRect* driven) { ReapplyRecorder::Record(driven); });
    // Records null instead of its argument so that the two subscribers leave different marks and
    // their order can be read from the vector.
    auto* second = ScriptLambda<Reapply>([](ScriptRect* driven) { ReapplyRecorder::Record(nullptr); });
    ScriptRect::add_reapplyDrivenProperties(first);
    ScriptRect::add_reapplyDrivenProperties(second);

    // The event isn't sent by hand here: deactivating the native transform has to find the managed
    // method and pass it the wrapper of that same transform.
    static_cast<RectTransform*>(static_cast<Object*>(rect->m_CachedPtr))->Deactivate(0);
    EXPECT_EQ(std::vector<ScriptRect*>({rect, nullptr}), ReapplyRecorder::s_Seen) << "subscribers in order";

    // The subscriber list is static, so handlers left in it would also run for rect transforms in
    // later tests.
    ScriptRect::remove_reapplyDrivenProperties(first);
    ScriptRect::remove_reapplyDrivenProperties(second);
    ReapplyRecorder::s_Seen.clear();
    ScriptRect::SendReapplyDrivenProperties(rect);
    EXPECT_TRUE(ReapplyRecorder::s_Seen.empty()) << "no subscriber: nothing runs";
}

// The managed wrapper outlives the native object. Once that is destroyed, both a getter and a
// setter must raise through the stale wrapper instead of touching freed memory.
TEST_F(ScriptCanvasApi, ADestroyedRectTransformRaisesBeforeAnythingChanges)
{
    ScriptRect* rect = RootRect("gone", {10, 10});
    DestroyObjectNow(static_cast<Object*>(rect->m_CachedPtr));
    // The first 29 characters are the exception's type name, so the rest of the text isn't
    // compared.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { rect->get_rect(); }).substr(0, 29));
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { rect->set_pivot({0, 0}); }).substr(0, 29));
}

// --- Canvas, CanvasGroup, CanvasRenderer -----------------------------------------------

TEST_F(ScriptCanvasApi, WillRenderRunsSubscribersInOrderAndNothingWithoutThem)
{
    using OrvixEngine::Canvas;
    // Static so that the lambdas can append without capturing, and cleared because it keeps its
    // contents if the test is repeated in one process.
    static std::vector<int> calls;
    calls.clear();
    // Sending with an empty subscriber list must be harmless, both directly and through the forced
    // update.
    Canvas::SendWillRenderCanvases();
    Canvas::ForceUpdateCanvases();
    EXPECT_TRUE(calls.empty());

    auto* first = ScriptLambda<Canvas::WillRenderCanvases>([] { calls.push_back(1); });
    auto* second = ScriptLambda<Canvas::WillRenderCanvases>([] { calls.push_back(2); });
    Canvas::add_willRenderCanvases(first);
    Canvas::add_willRenderCanvases(second);
    // With both subscribed, the forced update and the engine's callback each add 1, 2. After the
    // first is removed, the last send adds only 2, giving 1, 2, 1, 2, 2.
    Canvas::ForceUpdateCanvases();
    CanvasWillRenderCallback(); // the engine's call by class and method name
    Canvas::remove_willRenderCanvases(first);
    Canvas::SendWillRenderCanvases();
    Canvas::remove_willRenderCanvases(second);
    EXPECT_EQ(std::vector<int>({1, 2, 1, 2, 2}), calls);
    // Removing the last subscriber leaves null rather than an empty delegate, the same state the
    // test began from.
    EXPECT_EQ(nullptr, Canvas::willRenderCanvases);
}

// The point and the camera play no part in the answer: a far-off point passes while the group
// blocks raycasts, and the same point fails once it doesn't.
TEST_F(ScriptCanvasApi, ARaycastLocationIsValidExactlyWhenTheGroupBlocksRaycasts)
{
    UI::CanvasGroup& group = CanvasScene::Add<UI::CanvasGroup>(Root("group"));
    auto* managed = Managed<OrvixEngine::CanvasGroup>(group);
    EXPECT_TRUE(managed->IsRaycastLocationValid({-1e6f, 3}, nullptr));

    // m_BlocksRaycasts is the third byte from the end of the stored form.
    std::vector<std::uint8_t> bytes = WriteObject(group);
    // Clears the flag by editing the serialized bytes and reading them back. The offset depends on
    // the field order of the stored form, so adding or moving fields near the end shifts it.
    bytes[bytes.size() - 3] = 0;
    ASSERT_EQ(ReadObject<BinaryReader>(group, bytes), bytes.size());
    // Confirms that the edited byte really was the raycast flag. If the stored layout changes, the
    // test stops here instead of blaming the managed method.
    ASSERT_FALSE(group.GetBlocksRaycasts());
    for (Vector2 point : {Vector2{0, 0}, Vector2{10, 10}, Vector2{-1e6f, 3}})
        EXPECT_FALSE(managed->IsRaycastLocationValid(point, nullptr));
}

// Covers the overload taking a material and a texture, which touches slot 0 and the texture but
// must not shrink a renderer that already has several slots.
TEST_F(ScriptCanvasApi, SetMaterialWithATextureKeepsTheSlotCountAndReplacesTheFirst)
{
    UI::CanvasRenderer& renderer = CanvasScene::Add<UI::CanvasRenderer>(Root("renderer"));
    auto* managed = Managed<OrvixEngine::CanvasRenderer>(renderer);
    Orvix::Material* kept = Keep(CanvasScene::MakeMaterial());
    Orvix::Material* replacement = Keep(CanvasScene::MakeMaterial());
    auto* scriptMaterial = Managed<OrvixEngine::Material>(*replacement);
    // Textures need a graphics device; the texture is passed on as it is.
    OrvixEngine::Texture* scriptTexture = nullptr;

    managed->SetMaterial(scriptMaterial, scriptTexture);
    // The count is read from the native renderer, which shows that the managed call reached it.
    EXPECT_EQ(1, renderer.GetMaterialCount()) << "no slot yet: one is made";

    // Three slots with a known material in the first and the last. After the shortcut the count
    // must still be 3, slot 0 must hold the replacement and slot 2 the kept material.
    renderer.SetMaterialCount(3);
    renderer.SetMaterial(kept, 0);
    renderer.SetMaterial(kept, 2);
    managed->SetMaterial(scriptMaterial, scriptTexture);
    EXPECT_EQ(3, managed->get_materialCount());
    // Materials are compared by instance ID, because that is what the renderer gives back for a
    // slot.
    EXPECT_EQ(replacement->GetInstanceID(), renderer.GetMaterialID(0));
    EXPECT_EQ(kept->GetInstanceID(), renderer.GetMaterialID(2));
    // A null texture comes back as the "none" ID.
    EXPECT_EQ(kInstanceIDNone, renderer.GetTextureID());
}

template <class T> using ScriptList = System::Collections::Generic::List<T>;

// Sends three vertices out into separate channel lists and back again, using positions that differ
// per vertex to follow the order through each step.
TEST_F(ScriptCanvasApi, TheSimpleVertexSplitsIntoChannelsAndJoinsBackThroughIndices)
{
    using OrvixEngine::Color32;
    using OrvixEngine::UIVertex;
    using OrvixEngine::Vector4;
    using Renderer = OrvixEngine::CanvasRenderer;
    UIVertex simple = UIVertex::simpleVert;
    ExpectVector(Vector3{0, 0, -1}, simple.normal, "simple normal");
    // Adding 0 promotes the byte-sized channel to int, so a failure prints a number rather than a
    // character.
    EXPECT_EQ(255, simple.color.r + 0);
    EXPECT_EQ(255, simple.color.a + 0);
    EXPECT_EQ(-1.0f, simple.tangent.w);
    EXPECT_EQ(1.0f, simple.tangent.x);

    auto* vertices = ScriptNew<ScriptList<UIVertex>>();
    for (int i = 0; i < 3; ++i)
    {
        UIVertex v = simple;
        // Gives the positions (0, 0, 0), (1, 2, 0) and (2, 4, 0), so a position alone tells which
        // vertex it came from.
        v.position = Vector3{float(i), float(2 * i), 0};
        vertices->Add(v);
    }
    auto* positions = ScriptNew<ScriptList<Vector3>>();
    auto* colors = ScriptNew<ScriptList<Color32>>();
    auto* uv0s = ScriptNew<ScriptList<Vector2>>();
    auto* uv1s = ScriptNew<ScriptList<Vector2>>();
    auto* normals = ScriptNew<ScriptList<Vector3>>();
    auto* tangents = ScriptNew<ScriptList<Vector4>>();
    auto* indices = ScriptNew<ScriptList<std::int32_t>>();
    // Fills one entry per vertex in the channel lists and numbers the vertices in order, so the
    // indices come out as 0, 1, 2.
    Renderer::SplitUIVertexStreams(vertices, positions, colors, uv0s, uv1s, normals, tangents, indices);
    ASSERT_EQ(3, positions->get_Count());
    ASSERT_EQ(3, indices->get_Count());
    ExpectVector(Vector3{2, 4, 0}, positions->get_Item(2), "split position");
    EXPECT_EQ(2, indices->get_Item(2));

    // Reversed indices give the vertices back to front.
    indices->Reverse();
    auto* joined = ScriptNew<ScriptList<UIVertex>>();
    // The join looks up the channels through the index list. With 2, 1, 0 the first vertex is
    // built from entry 2, hence position (2, 4, 0).
    Renderer::CreateUIVertexStream(joined, positions, colors, uv0s, uv1s, normals, tangents, indices);
    ASSERT_EQ(3, joined->get_Count());
    ExpectVector(Vector3{2, 4, 0}, joined->get_Item(0).position, "joined first");
    ExpectVector(Vector3{0, 0, -1}, joined->get_Item(0).normal, "joined normal");

    auto* again = ScriptNew<ScriptList<Vector3>>();
    // Takes no index list, so the order of the joined vertices carries over. Their last entry came
    // from the original first vertex, which puts (0, 0, 0) at place 2.
    Renderer::AddUIVertexStream(joined, again, colors, uv0s, uv1s, normals, tangents);
    ExpectVector(Vector3{0, 0, 0}, again->get_Item(2), "added position");
}

// --- RectTransformUtility --------------------------------------------------------------

TEST_F(ScriptCanvasApi, ScreenPointsWithoutACameraRunAlongZIntoTheRectanglesPlane)
{
    using Utility = OrvixEngine::RectTransformUtility;
    // Without a camera the screen point is used directly as x and y. The ray starts 100 units back
    // on z and looks along positive z.
    OrvixEngine::Ray ray = Utility::ScreenPointToRay(nullptr, {10, 20});
    ExpectVector(Vector3{10, 20, -100}, ray.get_origin(), "origin");
    ExpectVector(Vector3{0, 0, 1}, ray.get_direction(), "direction");

    ScriptRect* rect = RootRect("plane", {100, 100});
    rect->set_position({1, 2, 5});
    // The outputs start with values other than the expected ones, so a call that returns true
    // without writing them fails.
    Vector3 world{9, 9, 9};
    Vector2 local{9, 9};
    // The ray from z = -100 meets the plane at z = 5, and x and y stay as given because it runs
    // straight along z.
    EXPECT_TRUE(Utility::ScreenPointToWorldPointInRectangle(rect, {10, 20}, nullptr, world));
    ExpectVector(Vector3{10, 20, 5}, world, "hit");
    EXPECT_TRUE(Utility::ScreenPointToLocalPointInRectangle(rect, {10, 20}, nullptr, local));
    // The local point is the hit less the rectangle's position: (10 - 1, 20 - 2) = (9, 18).
    ExpectVector(Vector2{9, 18}, local, "local hit");

    // A third of a turn about (1, 1, 1) takes the plane's normal exactly to
    // -x: the plane runs along the ray, so no hit and zeros.
    rect->set_rotation(OrvixEngine::Quaternion{0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_FALSE(Utility::ScreenPointToLocalPointInRectangle(rect, {10, 20}, nullptr, local));
    // The previous call left (9, 18) in this variable, so zeros here show that a miss overwrites
    // the output.
    ExpectVector(Vector2{0, 0}, local, "parallel");
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([&] { Utility::ScreenPointToWorldPointInRectangle(nullptr, {0, 0}, nullptr, world); })
                  .substr(0, 29));
}

// The flips are applied one after another to the same pair of rects, so each block starts from the
// state the previous one left.
TEST_F(ScriptCanvasApi, LayoutFlipsMirrorOrTransposeAndReachChildrenWithTheirPositions)
{
    using Utility = OrvixEngine::RectTransformUtility;
    ScriptRect* root = RootRect("root", {300, 200});
    ScriptRect* child = ChildRect("child", root);
    // Pivots, anchors, positions and sizes differ between x and y, so a mirror on the wrong axis
    // or a missed swap gives a different number.
    root->set_pivot({0.25f, 0.75f});
    root->set_anchoredPosition({30, 40});
    child->set_pivot({0.1f, 0.2f});
    child->set_anchorMin({0.1f, 0.2f});
    child->set_anchorMax({0.3f, 0.6f});
    child->set_anchoredPosition({5, 7});
    child->set_sizeDelta({11, 13});

    // The third argument keeps the rect's own position and the fourth extends the flip to
    // children. Here only the root's pivot is mirrored, 1 - 0.25 = 0.75, and a second flip undoes
    // it.
    Utility::FlipLayoutOnAxis(root, 0, true, false);
    ExpectVector(Vector2{0.75f, 0.75f}, root->get_pivot(), "pivot flipped");
    ExpectVector(Vector2{30, 40}, root->get_anchoredPosition(), "kept position");
    Utility::FlipLayoutOnAxis(root, 0, true, false);
    ExpectVector(Vector2{0.25f, 0.75f}, root->get_pivot(), "flipped back");

    // Children are flipped without keeping their position, so y goes from 7 to -7. The mirrored
    // anchors also trade places to keep min below max: the new min is 1 - 0.6 = 0.4 and the new
    // max is 1 - 0.2 = 0.8.
    Utility::FlipLayoutOnAxis(root, 1, true, true);
    ExpectVector(Vector2{0.1f, 0.8f}, child->get_pivot(), "child pivot");
    ExpectVector(Vector2{5, -7}, child->get_anchoredPosition(), "child position");
    ExpectVector(Vector2{0.1f, 0.4f}, child->get_anchorMin(), "child anchorMin");
    ExpectVector(Vector2{0.3f, 0.8f}, child->get_anchorMax(), "child anchorMax");

    // Swaps x and y in place of mirroring. The vertical flip above had already brought the root's
    // pivot to (0.25, 0.25), which a swap leaves unchanged, so the child's values are what show
    // the swap.
    Utility::FlipLayoutAxes(root, true, true);
    ExpectVector(Vector2{0.25f, 0.25f}, root->get_pivot(), "root pivot transposed");
    ExpectVector(Vector2{30, 40}, root->get_anchoredPosition(), "root position kept");
    // The child starts from (5, -7), the result of the vertical flip, and the swap gives (-7, 5).
    // Its position moves while the root's is kept, as before.
    ExpectVector(Vector2{-7, 5}, child->get_anchoredPosition(), "child position transposed");
    ExpectVector(Vector2{13, 11}, child->get_sizeDelta(), "child size transposed");
    ExpectVector(Vector2{0.4f, 0.1f}, child->get_anchorMin(), "child anchorMin transposed");

    // A null rect is accepted and ignored by both flips, unlike the screen-point call, which
    // raises for it.
    Utility::FlipLayoutOnAxis(nullptr, 0, false, true);
    Utility::FlipLayoutAxes(nullptr, false, true);
    // The axis indexes a two-component vector, so 2 raises, as it does in
    // SetSizeWithCurrentAnchors.
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { Utility::FlipLayoutOnAxis(root, 2, true, false); })
                                                     .substr(0, 31));
}
} // namespace
