// The canvas bindings called by name with managed wrappers: receivers, the
// canvas settings and their walks up the nesting, the renderer's setters and
// refusals, the canvas group, the rect-transform utilities, and the vertex
// stream conversions over script lists.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/UIVertex.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"
#include "tests/artifacts/generated/common/runtime/CanvasBindingsSupport.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace
{
using OrvixEngine::UIVertex;
// The tests read this list's m_Items, m_Size and m_Version fields directly, so they depend on its
// layout as well as on its methods.
template <class T> using ScriptList = System::Collections::Generic::List<T>;

using ObjectIntBody = std::int32_t (*)(ScriptingObjectPtr);
using ObjectSetIntBody = void (*)(ScriptingObjectPtr, std::int32_t);
using ObjectFloatBody = float (*)(ScriptingObjectPtr);
using ObjectSetFloatBody = void (*)(ScriptingObjectPtr, float);
using ObjectObjectBody = ScriptingObjectPtr (*)(ScriptingObjectPtr);
using ObjectVoidBody = void (*)(ScriptingObjectPtr);
using ObjectSetObjectBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr);
using SetMaterialBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, std::int32_t);
using SetColorBody = void (*)(ScriptingObjectPtr, const ColorRGBAf*);
using GetColorBody = ColorRGBAf (*)(ScriptingObjectPtr);
using SetRectBody = void (*)(ScriptingObjectPtr, const Rectf*);
using SplitBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr,
                           ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr);
using IndicesBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr);
using JoinBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr,
                          ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr);
using ContainsBody = ScriptingBool (*)(ScriptingObjectPtr, const Vector2f*, ScriptingObjectPtr);
using AdjustPointBody = void (*)(const Vector2f*, ScriptingObjectPtr, ScriptingObjectPtr, Vector2f*);
using AdjustRectBody = Rectf (*)(ScriptingObjectPtr, ScriptingObjectPtr);

// Names are spelled "Namespace.Class::Method" and must match the registration exactly. Some
// entries, such as SetTexture and GetDefaultCanvasMaterial, are resolved in the first test but not
// called by the tests below.
const char* const kCanvasBindingNames[] = {
    "OrvixEngine.Canvas::get_renderMode",
    "OrvixEngine.Canvas::set_renderMode",
    "OrvixEngine.Canvas::get_isRootCanvas",
    "OrvixEngine.Canvas::get_worldCamera",
    "OrvixEngine.Canvas::get_scaleFactor",
    "OrvixEngine.Canvas::set_scaleFactor",
    "OrvixEngine.Canvas::get_referencePixelsPerUnit",
    "OrvixEngine.Canvas::set_referencePixelsPerUnit",
    "OrvixEngine.Canvas::get_pixelPerfect",
    "OrvixEngine.Canvas::get_renderOrder",
    "OrvixEngine.Canvas::get_overrideSorting",
    "OrvixEngine.Canvas::set_overrideSorting",
    "OrvixEngine.Canvas::get_sortingOrder",
    "OrvixEngine.Canvas::set_sortingOrder",
    "OrvixEngine.Canvas::get_sortingLayerID",
    "OrvixEngine.Canvas::set_sortingLayerID",
    "OrvixEngine.Canvas::GetDefaultCanvasMaterial",
    "OrvixEngine.CanvasGroup::get_alpha",
    "OrvixEngine.CanvasGroup::set_alpha",
    "OrvixEngine.CanvasGroup::get_interactable",
    "OrvixEngine.CanvasGroup::get_blocksRaycasts",
    "OrvixEngine.CanvasGroup::get_ignoreParentGroups",
    "OrvixEngine.CanvasRenderer::INTERNAL_CALL_SetColor",
    "OrvixEngine.CanvasRenderer::GetColor",
    "OrvixEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping",
    "OrvixEngine.CanvasRenderer::DisableRectClipping",
    "OrvixEngine.CanvasRenderer::set_hasPopInstruction",
    "OrvixEngine.CanvasRenderer::get_materialCount",
    "OrvixEngine.CanvasRenderer::set_materialCount",
    "OrvixEngine.CanvasRenderer::SetMaterial",
    "OrvixEngine.CanvasRenderer::set_popMaterialCount",
    "OrvixEngine.CanvasRenderer::SetPopMaterial",
    "OrvixEngine.CanvasRenderer::SetTexture",
    "OrvixEngine.CanvasRenderer::SetMesh",
    "OrvixEngine.CanvasRenderer::Clear",
    "OrvixEngine.CanvasRenderer::SplitUIVertexStreamsInternal",
    "OrvixEngine.CanvasRenderer::SplitIndiciesStreamsInternal",
    "OrvixEngine.CanvasRenderer::CreateUIVertexStreamInternal",
    "OrvixEngine.CanvasRenderer::get_cull",
    "OrvixEngine.CanvasRenderer::set_cull",
    "OrvixEngine.CanvasRenderer::get_absoluteDepth",
    "OrvixEngine.CanvasRenderer::get_hasMoved",
    "OrvixEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
    "OrvixEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
    "OrvixEngine.RectTransformUtility::PixelAdjustRect",
};

// Takes the text RaisedBy returns. That text can go on after the class name, for example with the
// name of a vertex attribute, so the start is compared and not the whole string.
bool IsException(const std::string& raised, const char* fullName)
{
    // rfind with position 0 can match at the very start and nowhere else, which makes it a prefix
    // test. The empty string that stands for "nothing raised" gives false.
    return raised.rfind(fullName, 0) == 0;
}

// --- script lists ------------------------------------------------------------------

template <class T> ScriptList<T>* NewList(std::int32_t capacity, std::initializer_list<T> items = {})
{
    // The capacity sizes the first array and is no limit: Add grows the list, so a capacity of 0
    // with three items is fine. Tests that care whether a binding reuses the array pass a capacity
    // on purpose.
    auto* list = ScriptNew<ScriptList<T>>(capacity);
    for (const T& item : items)
        list->Add(item);
    return list;
}

// A list as the stream bindings leave it: its array, size, version and bytes.
struct ListState
{
    // Kept as an address to compare, not to read through: a list given a new array with equal
    // contents still counts as changed.
    const void* items = nullptr;
    // The length of the backing array, which can be larger than the number of entries in use
    // (size).
    std::int32_t length = 0;
    std::int32_t size = 0;
    std::int32_t version = 0;
    std::vector<std::uint8_t> bytes;

    // Compares all five members, so a moved version or a replaced array makes two states unequal
    // even when the entries are the same.
    bool operator==(const ListState&) const = default;
};

// Takes a snapshot to compare before and after a call. The bytes are copied, so the snapshot stays
// as it was when the binding writes into the same array. The list and its array must not be null.
template <class T> ListState StateOf(ScriptList<T>* list)
{
    ListState state;
    state.items = list->m_Items;
    state.length = list->m_Items->Length();
    state.size = list->m_Size;
    state.version = list->m_Version;
    const auto* data = reinterpret_cast<const std::uint8_t*>(list->m_Items->Data());
    // Covers the whole array and not just the first m_Size entries, so a write into the unused
    // tail shows up too. An array of length 0 gives no bytes.
    state.bytes.assign(data, data + sizeof(T) * std::size_t(state.length));
    return state;
}

// Six vertices with a different value in every channel of every vertex.
std::vector<UIVertex> DistinctVertices(int count)
{
    std::vector<UIVertex> vertices;
    for (int i = 0; i < count; ++i)
    {
        // Vertex 2, for instance, gets position (2, 2.1, 2.2), color (12, 22, 32, 42) and uv0
        // (2.5, 2.6). A channel copied to the wrong list, or from the wrong vertex, therefore
        // cannot compare equal.
        const float f = float(i);
        UIVertex v;
        v.position = {f, f + 0.1f, f + 0.2f};
        // For vertex 0 the x value is -0.0. It equals 0.0 as a float but has different bytes, so
        // the memcmp checks also notice a lost sign.
        v.normal = {-f, -f - 0.1f, -f - 0.2f};
        // The casts keep the low 8 bits: the alpha values stay distinct up to i = 215 (40 + 215 =
        // 255) and wrap to 0 at 216. The tests use six vertices at most.
        v.color = {std::uint8_t(10 + i), std::uint8_t(20 + i), std::uint8_t(30 + i), std::uint8_t(40 + i)};
        v.uv0 = {f + 0.5f, f + 0.6f};
        v.uv1 = {f + 0.7f, f + 0.8f};
        v.tangent = {f + 1.1f, f + 1.2f, f + 1.3f, f + 1.4f};
        vertices.push_back(v);
    }
    return vertices;
}

// One list per vertex attribute, in the order the split and join bindings take them. Each
// ChannelLists starts with fresh empty lists. The helpers take it by const reference, yet the
// lists it points to are still written.
struct ChannelLists
{
    ScriptList<OrvixEngine::Vector3>* positions = NewList<OrvixEngine::Vector3>(0);
    ScriptList<OrvixEngine::Color32>* colors = NewList<OrvixEngine::Color32>(0);
    ScriptList<OrvixEngine::Vector2>* uv0s = NewList<OrvixEngine::Vector2>(0);
    ScriptList<OrvixEngine::Vector2>* uv1s = NewList<OrvixEngine::Vector2>(0);
    ScriptList<OrvixEngine::Vector3>* normals = NewList<OrvixEngine::Vector3>(0);
    ScriptList<OrvixEngine::Vector4>* tangents = NewList<OrvixEngine::Vector4>(0);
};

// Fills the six channel lists from the vertices. Every parameter of the body is a plain object
// pointer, so the compiler cannot notice two swapped lists; the order here has to match the
// binding, with normals after both uv lists.
void Split(ScriptList<UIVertex>* vertices, const ChannelLists& c)
{
    CanvasBody<SplitBody>("OrvixEngine.CanvasRenderer::SplitUIVertexStreamsInternal")(
        vertices, c.positions, c.colors, c.uv0s, c.uv1s, c.normals, c.tangents);
}

// The reverse of Split: here the vertex list is the output although it is still the first
// argument, and the channels are the input. Each index picks one entry from all six channels, and
// the output gets one vertex per index.
void Join(ScriptList<UIVertex>* vertices, const ChannelLists& c, ScriptList<std::int32_t>* indices)
{
    CanvasBody<JoinBody>("OrvixEngine.CanvasRenderer::CreateUIVertexStreamInternal")(
        vertices, c.positions, c.colors, c.uv0s, c.uv1s, c.normals, c.tangents, indices);
}

// Writes 0, 1, 2 and so on into the index list, one per vertex. Passing the result to Join
// rebuilds the vertices in their old order.
void Indices(ScriptList<UIVertex>* vertices, ScriptList<std::int32_t>* indices)
{
    CanvasBody<IndicesBody>("OrvixEngine.CanvasRenderer::SplitIndiciesStreamsInternal")(vertices, indices);
}

// With the default capacity of 0 the array grows as vertices are added; a larger capacity leaves
// spare room behind the last vertex.
ScriptList<UIVertex>* VertexList(const std::vector<UIVertex>& vertices, std::int32_t capacity = 0)
{
    auto* list = NewList<UIVertex>(capacity);
    for (const UIVertex& v : vertices)
        list->Add(v);
    return list;
}

// --- names and receivers ---------------------------------------------------------

TEST_F(CanvasBindingTest, AllFortyFiveNamesResolve)
{
    // Ties the table to the number in the test's name: adding or removing a name stops the build
    // until the number is changed as well.
    static_assert(sizeof(kCanvasBindingNames) / sizeof(kCanvasBindingNames[0]) == 45);
    for (const char* name : kCanvasBindingNames)
        EXPECT_NE(ResolveInternalCall(name), nullptr) << name;
}

// Every row goes through four receivers in turn: null, a wrapper of another type, a live object,
// and the same wrapper once its object is destroyed. Only the live one may pass without an
// exception.
TEST_F(CanvasBindingTest, NullAndDeadReceiversRaiseNullReference)
{
    struct Receiver
    {
        const char* what;
        // Takes the fixture so that the game object is made through its helpers and TearDown
        // destroys it, even when an assertion ends the test early.
        std::function<Object&(CanvasBindingTest&)> make;
        std::function<void(ScriptingObjectPtr)> call;
    };
    // One row's lambda captures this color by reference and hands its address to the binding, so
    // it has to outlive the loop over the rows.
    const ColorRGBAf red(1, 0, 0, 1);
    const Receiver receivers[] = {
        {"canvas", [](CanvasBindingTest& t) -> Object& { return t.RootCanvas("c", UI::kCanvasWorldSpace); },
         [](ScriptingObjectPtr w) { CanvasBody<ObjectSetFloatBody>("OrvixEngine.Canvas::set_scaleFactor")(w, 3.0f); }},
        {"canvas getter", [](CanvasBindingTest& t) -> Object& { return t.RootCanvas("c", UI::kCanvasWorldSpace); },
         [](ScriptingObjectPtr w) { CanvasBody<ObjectIntBody>("OrvixEngine.Canvas::get_sortingOrder")(w); }},
        {"group",
         [](CanvasBindingTest& t) -> Object& { return CanvasScene::Add<UI::CanvasGroup>(t.Root("g")); },
         [](ScriptingObjectPtr w) { CanvasBody<ObjectSetFloatBody>("OrvixEngine.CanvasGroup::set_alpha")(w, 0.5f); }},
        {"renderer",
         [](CanvasBindingTest& t) -> Object& { return CanvasScene::Add<UI::CanvasRenderer>(t.Root("r")); },
         [&red](ScriptingObjectPtr w)
         { CanvasBody<SetColorBody>("OrvixEngine.CanvasRenderer::INTERNAL_CALL_SetColor")(w, &red); }},
        {"renderer count",
         [](CanvasBindingTest& t) -> Object& { return CanvasScene::Add<UI::CanvasRenderer>(t.Root("r")); },
         [](ScriptingObjectPtr w)
         { CanvasBody<ObjectSetIntBody>("OrvixEngine.CanvasRenderer::set_materialCount")(w, 3); }},
    };
    for (const Receiver& receiver : receivers)
    {
        // EXPECT and not ASSERT, so one failing row does not hide the results of the others; the
        // streamed name tells which row it was.
        EXPECT_TRUE(IsException(RaisedBy([&] { receiver.call(nullptr); }), "System.NullReferenceException"))
            << receiver.what;
        // A wrapper of the wrong kind of object holds no receiver either.
        Orvix::GameObject& other = Root("other");
        EXPECT_TRUE(IsException(RaisedBy([&] { receiver.call(Wrap(other)); }), "System.NullReferenceException"))
            << receiver.what;
        Object& native = receiver.make(*this);
        // The wrapper has to be made while the object is alive, since Wrap needs the native
        // object. After the destruction below, `native` dangles and the wrapper alone may be used.
        ScriptingObjectPtr wrapper = Wrap(native);
        ASSERT_NE(wrapper, nullptr) << receiver.what;
        // The call succeeds on the live object, which shows that the exceptions around it come
        // from the receiver and not from the arguments.
        EXPECT_EQ(RaisedBy([&] { receiver.call(wrapper); }), "") << receiver.what;
        // Destroys the component but not its game object. That one is still recorded in m_Made and
        // goes in TearDown.
        DestroyObjectNow(&native);
        EXPECT_TRUE(IsException(RaisedBy([&] { receiver.call(wrapper); }), "System.NullReferenceException"))
            << receiver.what;
    }
}

// --- canvas ------------------------------------------------------------------------

TEST_F(CanvasBindingTest, ScaleFactorAndPixelsPerUnitClampAndTellTheHierarchyOnlyOfChanges)
{
    // Builds root canvas, child with a canvas group, nested canvas. The group sits between the two
    // canvases, so a change that travels down from the root is delivered to it and can be counted.
    UI::Canvas& root = RootCanvas("root", UI::kCanvasWorldSpace);
    Orvix::GameObject& child = CanvasScene::MakeGameObject("child", root.GetGameObjectPtr());
    CanvasScene::Add<UI::CanvasGroup>(child);
    UI::Canvas& nested = CanvasScene::MakeCanvas("nested", UI::kCanvasWorldSpace, &child);
    // The parent canvas is found across the plain game object in between. The checks below mean
    // nothing without this link, hence the ASSERT.
    ASSERT_EQ(nested.GetParentCanvas(), &root);

    struct Setting
    {
        const char* setter;
        const char* getter;
    };
    for (const Setting& setting : {Setting{"OrvixEngine.Canvas::set_scaleFactor", "OrvixEngine.Canvas::get_scaleFactor"},
                                   Setting{"OrvixEngine.Canvas::set_referencePixelsPerUnit",
                                           "OrvixEngine.Canvas::get_referencePixelsPerUnit"}})
    {
        const auto set = CanvasBody<ObjectSetFloatBody>(setting.setter);
        const auto get = CanvasBody<ObjectFloatBody>(setting.getter);
        // The counter runs for the whole process and is not reset, so each setting is measured
        // against its value at this point.
        const int before = CanvasGroupDimensionsChangeCount();
        set(Wrap(nested), 0.0f); // reaches the root
        // Zero is raised to the minimum of 0.0001. The write went through the nested canvas, yet
        // both canvases read the same value because the root holds it.
        EXPECT_EQ(get(Wrap(root)), 0.0001f) << setting.setter;
        EXPECT_EQ(get(Wrap(nested)), 0.0001f) << setting.setter;
        EXPECT_EQ(CanvasGroupDimensionsChangeCount(), before + 1) << setting.setter;
        set(Wrap(root), 0.0001f);
        set(Wrap(root), -5.0f);
        // Neither write counts as a change: 0.0001 is already stored, and -5 is clamped to 0.0001
        // before it is compared. Comparing the raw -5 with the stored value would have sent one
        // more message.
        EXPECT_EQ(CanvasGroupDimensionsChangeCount(), before + 1) << setting.setter;
        set(Wrap(root), 2.0f);
        EXPECT_EQ(get(Wrap(nested)), 2.0f) << setting.setter;
        // The second delivery for this setting: one for the drop to 0.0001 and one for the rise to
        // 2.
        EXPECT_EQ(CanvasGroupDimensionsChangeCount(), before + 2) << setting.setter;
    }
}

TEST_F(CanvasBindingTest, SortingComesFromTheNearestSortingCanvas)
{
    UI::Canvas& root = RootCanvas("root", UI::kCanvasScreenSpaceOverlay);
    UI::Canvas& nested = CanvasScene::MakeCanvas("nested", UI::kCanvasScreenSpaceOverlay, root.GetGameObjectPtr());
    const auto getOrder = CanvasBody<ObjectIntBody>("OrvixEngine.Canvas::get_sortingOrder");
    const auto setOrder = CanvasBody<ObjectSetIntBody>("OrvixEngine.Canvas::set_sortingOrder");
    const auto getOverride = CanvasBody<ObjectIntBody>("OrvixEngine.Canvas::get_overrideSorting");
    const auto setOverride = CanvasBody<ObjectSetIntBody>("OrvixEngine.Canvas::set_overrideSorting");
    const auto isRoot = CanvasBody<ObjectIntBody>("OrvixEngine.Canvas::get_isRootCanvas");
    const auto renderOrder = CanvasBody<ObjectIntBody>("OrvixEngine.Canvas::get_renderOrder");

    EXPECT_EQ(isRoot(Wrap(root)), 1);
    EXPECT_EQ(isRoot(Wrap(nested)), 0);
    setOrder(Wrap(root), 70000); // the low 16 bits
    // 70000 - 65536 = 4464. The nested canvas reads the same number because it does not override
    // sorting, so its getter walks up to the root.
    EXPECT_EQ(getOrder(Wrap(root)), 4464);
    EXPECT_EQ(getOrder(Wrap(nested)), 4464);
    // Unlike the scale factor, an order set on a nested canvas is not passed to the root. Without
    // an override it does not show on the nested canvas either, so both go on reading 4464.
    setOrder(Wrap(nested), 5);
    EXPECT_EQ(getOrder(Wrap(nested)), 4464);
    EXPECT_EQ(getOrder(Wrap(root)), 4464);
    setOrder(Wrap(root), 0x18000); // -32768 as a signed 16-bit value
    EXPECT_EQ(getOrder(Wrap(root)), -32768);

    setOverride(Wrap(root), 1); // a root has nothing to override
    EXPECT_EQ(getOverride(Wrap(root)), 0);
    // The manager is shared by the process and may list canvases besides this root, so the length
    // is read and not written as a number.
    const int listed = int(CanvasScene::Manager().GetRootCanvases().size());
    EXPECT_EQ(renderOrder(Wrap(nested)), listed); // not listed: the list's length
    // Any non-zero value turns the override on, and it reads back as 1. From here on the nested
    // canvas sorts by itself and has a place of its own in the manager's list.
    setOverride(Wrap(nested), 7);
    EXPECT_EQ(getOverride(Wrap(nested)), 1);
    // The length is read again because turning the override on can make the list longer. An index
    // below the length means the canvas was found.
    EXPECT_LT(renderOrder(Wrap(nested)), int(CanvasScene::Manager().GetRootCanvases().size()));
    setOrder(Wrap(nested), 5);
    // The same write that had no visible effect earlier now shows on the nested canvas, while the
    // root keeps its -32768.
    EXPECT_EQ(getOrder(Wrap(nested)), 5);
    EXPECT_EQ(getOrder(Wrap(root)), -32768);

    // Overlays keep layer 0; an unknown layer in the world is layer 0.
    const auto getLayer = CanvasBody<ObjectIntBody>("OrvixEngine.Canvas::get_sortingLayerID");
    const auto setLayer = CanvasBody<ObjectSetIntBody>("OrvixEngine.Canvas::set_sortingLayerID");
    CanvasLogCapture quiet; // no tag manager here: every layer is unknown
    setLayer(Wrap(root), 12345);
    EXPECT_EQ(getLayer(Wrap(root)), 0);
    // The overlay's 0 says nothing about unknown layers, because an overlay stays on layer 0
    // whatever is set. A world-space canvas is needed to test the lookup itself.
    UI::Canvas& world = RootCanvas("world", UI::kCanvasWorldSpace);
    setLayer(Wrap(world), 12345);
    EXPECT_EQ(getLayer(Wrap(world)), 0);
}

TEST_F(CanvasBindingTest, ModeCameraAndPixelPerfectAreTheRootsThroughAnyCanvas)
{
    UI::Canvas& root = RootCanvas("root", UI::kCanvasWorldSpace);
    UI::Canvas& nested = CanvasScene::MakeCanvas("nested", UI::kCanvasWorldSpace, root.GetGameObjectPtr());
    const auto getMode = CanvasBody<ObjectIntBody>("OrvixEngine.Canvas::get_renderMode");
    const auto setMode = CanvasBody<ObjectSetIntBody>("OrvixEngine.Canvas::set_renderMode");
    const auto camera = CanvasBody<ObjectObjectBody>("OrvixEngine.Canvas::get_worldCamera");

    // Set through the nested canvas, stored on the root. The stored mode and the mode the getter
    // reports are two things: without a camera, a camera-space canvas reports itself as an
    // overlay.
    setMode(Wrap(nested), UI::kCanvasScreenSpaceCamera);
    EXPECT_EQ(root.GetStoredRenderMode(), UI::kCanvasScreenSpaceCamera);
    EXPECT_EQ(getMode(Wrap(nested)), UI::kCanvasScreenSpaceOverlay); // no camera yet
    // A missing camera comes back as a null wrapper and raises nothing.
    EXPECT_EQ(camera(Wrap(nested)), nullptr);

    Orvix::GameObject& holder = Root("camera", false);
    Camera& cam = CanvasScene::Add<Camera>(holder);
    // Set natively, since the table above has no binding for it. The reported mode then becomes
    // camera space without another set_renderMode, which shows that the getter works it out on
    // each call.
    root.SetCamera(&cam);
    EXPECT_EQ(getMode(Wrap(nested)), UI::kCanvasScreenSpaceCamera);
    ScriptingObjectPtr wrapper = camera(Wrap(nested));
    ASSERT_NE(wrapper, nullptr);
    // The same pointer both times: an object has one managed wrapper, and the getter hands out
    // that one.
    EXPECT_EQ(wrapper, GetOrCreateManagedWrapper(&cam));

    const auto pixelPerfect = CanvasBody<ObjectIntBody>("OrvixEngine.Canvas::get_pixelPerfect");
    root.SetPixelPerfect(true);
    EXPECT_EQ(pixelPerfect(Wrap(nested)), 1);
    // Once it overrides, the nested canvas uses its own pixel-perfect flag, which is off, in place
    // of the root's.
    nested.SetOverridePixelPerfect(true);
    EXPECT_EQ(pixelPerfect(Wrap(nested)), 0);
}

// --- canvas group ------------------------------------------------------------------

TEST_F(CanvasBindingTest, CanvasGroupValuesReadAndAlphaWrites)
{
    UI::CanvasGroup& group = CanvasScene::Add<UI::CanvasGroup>(Root("group"));
    ScriptingObjectPtr w = Wrap(group);
    CanvasBody<ObjectSetFloatBody>("OrvixEngine.CanvasGroup::set_alpha")(w, 0.25f);
    // Read natively first and through the binding next, so a setter and a getter that were wrong
    // in the same way could not cancel out. 0.25 is exact in binary, so plain equality is enough.
    EXPECT_EQ(group.GetAlpha(), 0.25f);
    EXPECT_EQ(CanvasBody<ObjectFloatBody>("OrvixEngine.CanvasGroup::get_alpha")(w), 0.25f);
    // Nothing has set these three, so the checks pin the values of a new group: interactable and
    // blocking raycasts, but not ignoring its parents.
    EXPECT_EQ(CanvasBody<ObjectIntBody>("OrvixEngine.CanvasGroup::get_interactable")(w), 1);
    EXPECT_EQ(CanvasBody<ObjectIntBody>("OrvixEngine.CanvasGroup::get_blocksRaycasts")(w), 1);
    EXPECT_EQ(CanvasBody<ObjectIntBody>("OrvixEngine.CanvasGroup::get_ignoreParentGroups")(w), 0);
}

// --- canvas renderer ---------------------------------------------------------------

TEST_F(CanvasBindingTest, RendererSettersStoreAndMark)
{
    UI::Canvas& canvas = RootCanvas("canvas", UI::kCanvasScreenSpaceOverlay);
    Orvix::GameObject& holder = CanvasScene::MakeGameObject("renderer", canvas.GetGameObjectPtr());
    UI::CanvasRenderer& renderer = CanvasScene::Add<UI::CanvasRenderer>(holder);
    ScriptingObjectPtr w = Wrap(renderer);
    CanvasScene::Update();

    const ColorRGBAf tint(0.25f, 0.5f, 0.75f, 1.0f);
    CanvasBody<SetColorBody>("OrvixEngine.CanvasRenderer::INTERNAL_CALL_SetColor")(w, &tint);
    const ColorRGBAf got = CanvasBody<GetColorBody>("OrvixEngine.CanvasRenderer::GetColor")(w);
    // Compares all four channels at once. The values differ from each other, so a swapped channel
    // would fail.
    EXPECT_EQ(got, tint);
    EXPECT_NE(renderer.GetDirtyMask() & UI::kRendererDirtyColor, 0);

    const Rectf clip(1, 2, 3, 4);
    CanvasBody<SetRectBody>("OrvixEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping")(w, &clip);
    EXPECT_TRUE(renderer.GetRectClipping());
    CanvasBody<ObjectVoidBody>("OrvixEngine.CanvasRenderer::DisableRectClipping")(w);
    EXPECT_FALSE(renderer.GetRectClipping());

    const auto getCull = CanvasBody<ObjectIntBody>("OrvixEngine.CanvasRenderer::get_cull");
    CanvasBody<ObjectSetIntBody>("OrvixEngine.CanvasRenderer::set_cull")(w, 9); // any non-zero is true
    EXPECT_EQ(getCull(w), 1);

    const auto count = CanvasBody<ObjectIntBody>("OrvixEngine.CanvasRenderer::get_materialCount");
    CanvasBody<ObjectSetIntBody>("OrvixEngine.CanvasRenderer::set_materialCount")(w, 3);
    EXPECT_EQ(count(w), 3);
    CanvasBody<ObjectSetIntBody>("OrvixEngine.CanvasRenderer::set_popMaterialCount")(w, 2);
    // Read from the native renderer because the table has a setter for the pop material count but
    // no getter.
    EXPECT_EQ(renderer.GetPopMaterialCount(), 2);

    // The pop request changes what the canvas registers: its order is dirty.
    CanvasScene::Update();
    // The check after the setter proves something only if the flag is clear before it, so a flag
    // still set here ends the test.
    ASSERT_EQ(canvas.GetRenderData().dirty & kCanvasOrderDirty, 0);
    CanvasBody<ObjectSetIntBody>("OrvixEngine.CanvasRenderer::set_hasPopInstruction")(w, 1);
    EXPECT_TRUE(renderer.GetHasPopInstruction());
    EXPECT_NE(canvas.GetRenderData().dirty & kCanvasOrderDirty, 0);

    // Here the binding just has to agree with the native value, whichever it is. After SetMesh
    // below, the answer has to be 1.
    EXPECT_EQ(CanvasBody<ObjectIntBody>("OrvixEngine.CanvasRenderer::get_hasMoved")(w),
              renderer.GetHasMoved() ? 1 : 0);
    // The mesh is an asset and belongs to no game object, so it is handed to Keep for TearDown to
    // destroy.
    Mesh* mesh = Keep(CanvasScene::MakeQuadMesh(0, 0, 4, 4));
    CanvasBody<ObjectSetObjectBody>("OrvixEngine.CanvasRenderer::SetMesh")(w, Wrap(*mesh));
    EXPECT_EQ(CanvasBody<ObjectIntBody>("OrvixEngine.CanvasRenderer::get_hasMoved")(w), 1);

    CanvasBody<ObjectVoidBody>("OrvixEngine.CanvasRenderer::Clear")(w);
    // The tint from above is back to opaque white, and the material count falls from 3 to 0.
    EXPECT_EQ(renderer.GetColor(), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(count(w), 0);

    // Outside any canvas a renderer has no depth.
    UI::CanvasRenderer& loose = CanvasScene::Add<UI::CanvasRenderer>(Root("loose"));
    EXPECT_EQ(CanvasBody<ObjectIntBody>("OrvixEngine.CanvasRenderer::get_absoluteDepth")(Wrap(loose)), -1);
}

TEST_F(CanvasBindingTest, MaterialIndicesOutsideTheSlotsAreReportedAndChangeNothing)
{
    UI::CanvasRenderer& renderer = CanvasScene::Add<UI::CanvasRenderer>(Root("renderer"));
    Orvix::Material* kept = Keep(CanvasScene::MakeMaterial());
    Orvix::Material* other = Keep(CanvasScene::MakeMaterial());
    // Two slots of each kind, so indices 0 and 1 are valid. `kept` goes into the last one, where
    // an index clamped to the range would overwrite it.
    renderer.SetMaterialCount(2);
    renderer.SetPopMaterialCount(2);
    renderer.SetMaterial(kept, 1);
    renderer.SetPopMaterial(kept, 1);
    ScriptingObjectPtr w = Wrap(renderer);

    for (const char* name : {"OrvixEngine.CanvasRenderer::SetMaterial", "OrvixEngine.CanvasRenderer::SetPopMaterial"})
    {
        // The first index past the end, a negative one, and one far outside.
        for (int index : {2, -1, 1000})
        {
            // A new capture for each call, so the count below covers that call alone and has to be
            // exactly one message.
            CanvasLogCapture log;
            const std::uint16_t dirty = renderer.GetDirtyMask();
            CanvasBody<SetMaterialBody>(name)(w, Wrap(*other), index);
            EXPECT_EQ(log.Count("Failed setting material. Index is out of bounds."), 1) << name << " " << index;
            // A refused index must not make the slot arrays grow to fit it, and the dirty mask
            // must stay as it was, so that a refused call causes no new work.
            EXPECT_EQ(renderer.GetMaterialCount(), 2);
            EXPECT_EQ(renderer.GetPopMaterialCount(), 2);
            EXPECT_EQ(renderer.GetMaterialID(1), kept->GetInstanceID());
            EXPECT_EQ(renderer.GetDirtyMask(), dirty);
        }
    }
    // In range: the material's ID, and a null wrapper empties the slot.
    const auto setMaterial = CanvasBody<SetMaterialBody>("OrvixEngine.CanvasRenderer::SetMaterial");
    setMaterial(w, Wrap(*other), 0);
    // A slot holds the material's instance ID and not a pointer, which is why the tests compare
    // IDs.
    EXPECT_EQ(renderer.GetMaterialID(0), other->GetInstanceID());
    setMaterial(w, nullptr, 1);
    EXPECT_EQ(renderer.GetMaterialID(1), kInstanceIDNone);
}

// --- rect-transform utilities ------------------------------------------------------

TEST_F(CanvasBindingTest, RectTransformUtilityBodiesTakeWrappersAndMissingArguments)
{
    Orvix::GameObject& square = Root("square");
    // The square is 20 wide and centered on (32, 32), so it covers 22 to 42 on both axes. The
    // point (40, 42) lies on the top edge and (42, 30) on the right edge, and both count as
    // inside; x = 43 is outside. With a null camera the screen point is used as it is.
    RectTransform& rect = *AsRectTransform(square.GetTransform());
    rect.SetSizeDelta(Vector2f(20, 20));
    rect.SetLocalPosition(Vector3f(32, 32, 0));
    const auto contains =
        CanvasBody<ContainsBody>("OrvixEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint");
    const Vector2f inside(40, 42);
    const Vector2f edge(42, 30);
    const Vector2f outside(43, 30);
    EXPECT_EQ(contains(Wrap(rect), &inside, nullptr), 1);
    EXPECT_EQ(contains(Wrap(rect), &edge, nullptr), 1);
    EXPECT_EQ(contains(Wrap(rect), &outside, nullptr), 0);
    // A null rectangle gives false and no exception: these bodies belong to static methods, and
    // the wrapper is an argument, not a receiver.
    EXPECT_EQ(contains(nullptr, &inside, nullptr), 0);

    UI::Canvas& canvas = RootCanvas("canvas", UI::kCanvasScreenSpaceOverlay);
    // At scale factor 2 a pixel is half a unit, so snapped coordinates are multiples of 0.5. With
    // a factor of 1, pixels and units would be the same and a forgotten scale would not show.
    canvas.SetScaleFactor(2.0f);
    Orvix::GameObject& element = CanvasScene::MakeGameObject("element", canvas.GetGameObjectPtr());
    const auto adjustPoint = CanvasBody<AdjustPointBody>("OrvixEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint");
    const Vector2f point(1.3f, 0.2f);
    // Starts at -1 so that an output the binding left alone cannot pass for the expected 0.
    Vector2f result(-1, -1);
    adjustPoint(&point, Wrap(*element.GetTransform()), Wrap(canvas), &result);
    // 1.3 * 2 = 2.6 rounds to 3 pixels, or 1.5 units; 0.2 * 2 = 0.4 rounds to 0.
    EXPECT_FLOAT_EQ(result.x, 1.5f);
    EXPECT_FLOAT_EQ(result.y, 0.0f);
    // Without a canvas there is no pixel grid, so the point is copied through unchanged, over the
    // (1.5, 0) left by the call before.
    adjustPoint(&point, Wrap(*element.GetTransform()), nullptr, &result);
    EXPECT_EQ(result, point);

    const auto adjustRect = CanvasBody<AdjustRectBody>("OrvixEngine.RectTransformUtility::PixelAdjustRect");
    RectTransform& elementRect = *AsRectTransform(element.GetTransform());
    elementRect.SetSizeDelta(Vector2f(10.3f, 6.0f));
    const Rectf snapped = adjustRect(Wrap(elementRect), Wrap(canvas));
    // The edges are snapped, not the width. The left edge -5.15 is -10.3 pixels, which rounds to
    // -10, or -5 units; the right edge becomes 5 in the same way, so the width is 10. Rounding the
    // width itself would give 20.6 to 21 pixels, or 10.5 units.
    EXPECT_FLOAT_EQ(snapped.x, -5.0f);
    EXPECT_FLOAT_EQ(snapped.width, 10.0f);
    EXPECT_EQ(adjustRect(nullptr, Wrap(canvas)), Rectf());
}

// --- vertex streams ----------------------------------------------------------------

TEST_F(CanvasBindingTest, SplittingGivesEveryChannelInVertexOrderAndJoiningRestoresTheVertices)
{
    const std::vector<UIVertex> six = DistinctVertices(6);
    ScriptList<UIVertex>* vertices = VertexList(six);
    ChannelLists channels;
    Split(vertices, channels);
    // An ASSERT, because the loop reads the arrays by index and a shorter list would be read past
    // its end.
    ASSERT_EQ(channels.positions->get_Count(), 6);
    for (int i = 0; i < 6; ++i)
    {
        const UIVertex& v = six[std::size_t(i)];
        // Bytes are compared, so values must be copied exactly and not merely come out close. The
        // sizes are those of three floats, four color bytes, two floats for each uv and four
        // floats for the tangent.
        EXPECT_EQ(std::memcmp(&channels.positions->m_Items->At(i), &v.position, 12), 0) << i;
        EXPECT_EQ(std::memcmp(&channels.normals->m_Items->At(i), &v.normal, 12), 0) << i;
        EXPECT_EQ(std::memcmp(&channels.colors->m_Items->At(i), &v.color, 4), 0) << i;
        EXPECT_EQ(std::memcmp(&channels.uv0s->m_Items->At(i), &v.uv0, 8), 0) << i;
        EXPECT_EQ(std::memcmp(&channels.uv1s->m_Items->At(i), &v.uv1, 8), 0) << i;
        EXPECT_EQ(std::memcmp(&channels.tangents->m_Items->At(i), &v.tangent, 16), 0) << i;
    }

    ScriptList<std::int32_t>* indices = NewList<std::int32_t>(0);
    Indices(vertices, indices);
    ASSERT_EQ(indices->get_Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices->get_Item(i), i);

    ScriptList<UIVertex>* joined = NewList<UIVertex>(0);
    Join(joined, channels, indices);
    ASSERT_EQ(joined->get_Count(), 6);
    // One comparison over all six vertices. It relies on the script array holding them one after
    // another, as the vector does.
    EXPECT_EQ(std::memcmp(joined->m_Items->Data(), six.data(), 6 * sizeof(UIVertex)), 0);

    // Indices pick entries: reversed and repeated.
    ScriptList<std::int32_t>* picks = NewList<std::int32_t>(0, {5, 0, 5});
    Join(joined, channels, picks);
    // `joined` still held six vertices from the call before. A count of 3 shows that the output is
    // replaced, not appended to.
    ASSERT_EQ(joined->get_Count(), 3);
    EXPECT_EQ(std::memcmp(&joined->m_Items->Data()[0], &six[5], sizeof(UIVertex)), 0);
    EXPECT_EQ(std::memcmp(&joined->m_Items->Data()[1], &six[0], sizeof(UIVertex)), 0);
    EXPECT_EQ(std::memcmp(&joined->m_Items->Data()[2], &six[5], sizeof(UIVertex)), 0);
}

TEST_F(CanvasBindingTest, OutputListsKeepALongEnoughArrayAndMoveTheirVersionOnce)
{
    ScriptList<UIVertex>* vertices = VertexList(DistinctVertices(6));
    // Long enough: the same array, the entries past the count untouched.
    ScriptList<std::int32_t>* roomy = NewList<std::int32_t>(10, {9, 9, 9, 9, 9, 9, 9, 9, 9});
    const ListState before = StateOf(roomy);
    Indices(vertices, roomy);
    const ListState after = StateOf(roomy);
    // Six indices fit into the array of ten, so it is written in place.
    EXPECT_EQ(after.items, before.items);
    EXPECT_EQ(after.size, 6);
    // The version moves by one for the whole write, not once for each of the six entries.
    EXPECT_EQ(after.version, before.version + 1);
    // Entries 6 to 8 now lie past the size of 6 but keep their old 9s: the binding does not clear
    // the tail.
    EXPECT_EQ(roomy->m_Items->At(6), 9);
    EXPECT_EQ(roomy->m_Items->At(8), 9);
    // Too short: a new array of exactly the count.
    ScriptList<std::int32_t>* tight = NewList<std::int32_t>(2, {7});
    const ListState small = StateOf(tight);
    Indices(vertices, tight);
    EXPECT_NE(static_cast<const void*>(tight->m_Items), small.items);
    // Exactly 6. Growth by doubling from 2 would have given 4 and then 8.
    EXPECT_EQ(tight->m_Items->Length(), 6);
    EXPECT_EQ(tight->m_Size, 6);
    EXPECT_EQ(tight->m_Version, small.version + 1);
    // No vertices: an empty list, still a new version.
    ScriptList<UIVertex>* none = NewList<UIVertex>(0);
    Indices(none, tight);
    EXPECT_EQ(tight->m_Size, 0);
    // Counted from the snapshot taken before both calls: one step for the six indices and one for
    // the empty result.
    EXPECT_EQ(tight->m_Version, small.version + 2);
}

TEST_F(CanvasBindingTest, AnIndexOutsideAnAttributeListRaisesBeforeAnyListIsWritten)
{
    const std::vector<UIVertex> six = DistinctVertices(6);
    ChannelLists channels;
    Split(VertexList(six), channels);
    // The tangents now hold entries 0 to 4 while the other channels still hold 0 to 5, so index 5
    // is valid for every list but this one.
    channels.tangents->RemoveAt(5); // one list shorter than the rest

    struct Case
    {
        // Refers to an array that lives as long as `cases` does; a Case copied out of this scope
        // would be left pointing at a dead array.
        std::initializer_list<std::int32_t> indices;
        // The attribute whose name has to appear in the exception's message.
        const char* names;
    };
    // Index 5 is missing from the tangents alone, so they are named. Indices 6 and -1 are outside
    // every list, and the position is the one reported. In the first two cases valid indices come
    // first, so writing while checking would already have changed the target.
    const Case cases[] = {{{0, 1, 5}, "tangent"}, {{0, 6}, "position"}, {{-1}, "position"}};
    for (const Case& c : cases)
    {
        // Room for four vertices with two in use. Even the three picks of the first case would fit
        // in place, so an early write would show in the compared bytes.
        ScriptList<UIVertex>* target = VertexList(DistinctVertices(2), 4);
        const ListState targetBefore = StateOf(target);
        const ListState tangentsBefore = StateOf(channels.tangents);
        const std::string raised = RaisedBy([&] { Join(target, channels, NewList<std::int32_t>(0, c.indices)); });
        EXPECT_TRUE(IsException(raised, "System.ArgumentException")) << raised;
        EXPECT_NE(raised.find(c.names), std::string::npos) << raised;
        // Covers the array, size, version and contents, so a raised call must not have touched the
        // list at all.
        EXPECT_TRUE(StateOf(target) == targetBefore);
        EXPECT_TRUE(StateOf(channels.tangents) == tangentsBefore);
    }
}

TEST_F(CanvasBindingTest, ListsOfTheWrongKindOrNullRaiseBeforeWriting)
{
    ScriptList<UIVertex>* vertices = VertexList(DistinctVertices(3));
    ChannelLists channels;
    auto* floats = NewList<float>(0, {1.0f}); // 4-byte elements where Vector3s belong
    // The cast merely gets the float list past the C++ types. The binding receives an object
    // pointer and has to notice the wrong element type itself.
    channels.normals = reinterpret_cast<ScriptList<OrvixEngine::Vector3>*>(floats);
    // Positions come before normals in the argument order. If they are unchanged after the
    // exception, the later lists were checked before the first was written.
    const ListState positionsBefore = StateOf(channels.positions);
    EXPECT_TRUE(IsException(RaisedBy([&] { Split(vertices, channels); }), "System.ArgumentException"));
    EXPECT_TRUE(StateOf(channels.positions) == positionsBefore);

    // A null list raises a different exception from a list of the wrong kind, whether it is the
    // output, as here, or the input, as in the next check.
    EXPECT_TRUE(IsException(RaisedBy([&] { Indices(vertices, nullptr); }), "System.NullReferenceException"));
    EXPECT_TRUE(IsException(RaisedBy([&] { Indices(nullptr, NewList<std::int32_t>(0)); }),
                            "System.NullReferenceException"));
}
} // namespace
