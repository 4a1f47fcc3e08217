// The managed GUI over the native dispatcher: skins and their style tables,
// style handles, the GUI pass entry and exit, state objects and the basic
// controls, run from real OnGUI passes.
#include "IMGUITestSupport.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using OrvixEngine::AbortGUIException;
using OrvixEngine::Color;
using OrvixEngine::FocusType;
using OrvixEngine::GUI;
using OrvixEngine::GUIContent;
using OrvixEngine::GUISkin;
using OrvixEngine::GUIStyle;
using OrvixEngine::GUIUtility;
using OrvixEngine::Rect;

// Checks with EXPECT because the fatal ASSERT macros need a function that returns void. A caller
// may therefore receive null after the failure is reported.
GUISkin* NewSkin()
{
    GUISkin* skin = OrvixEngine::ScriptableObject::CreateInstance<GUISkin>();
    EXPECT_NE(nullptr, skin);
    return skin;
}

GUIStyle* NamedStyle(const char* name)
{
    auto* style = ScriptNew<GUIStyle>();
    style->set_name(ScriptStringNew(name));
    return style;
}

::GUIStyle& Native(GUIStyle* style)
{
    // The global type is the native style record, unlike the managed class of the same name used
    // elsewhere here. The reference gives access to fields of the record directly and belongs to
    // the managed style, so it must not outlive it.
    return *static_cast<::GUIStyle*>(style->m_Ptr);
}

// A style with a left padding of 7, made in a frame of its own so that no
// stale copy of its address stays in the test's frame: a strong handle to
// its padding, a weak one to the style.
__attribute__((noinline)) void MakePaddingOfADroppedStyle(std::uint32_t& padding,
                                                          std::uint32_t& style)
{
    auto* owner = ScriptNew<GUIStyle>();
    owner->get_padding()->set_left(7);
    padding = ScriptGCHandleNew(owner->get_padding(), kScriptGCHandleNormal);
    // The weak handle does not hold the style, so its target becomes null once the style is
    // collected. The strong handle above holds the padding alone.
    style = ScriptGCHandleNew(owner, kScriptGCHandleWeak);
}

// Kept out of line so that the raw pointer read from the handle lives in this frame and not in the
// test's, where the conservative collector could find it.
__attribute__((noinline)) int PaddingLeft(std::uint32_t padding)
{
    return static_cast<OrvixEngine::RectOffset*>(ScriptGCHandleGetTarget(padding))->get_left();
}

// Out of line for the same reason: asking whether the style is still there must not itself leave a
// pointer that keeps it there.
__attribute__((noinline)) bool HasTarget(std::uint32_t handle)
{
    return ScriptGCHandleGetTarget(handle) != nullptr;
}

// A collection finds the dead objects, but their finalizers may still be pending when it returns.
// The wait makes their effects visible to the next check.
void CollectAndFinalize()
{
    ScriptGCCollect();
    ScriptGCWaitForPendingFinalizers();
}

class ManagedGUI : public IMGUITest
{
};

// A new skin has one style in every slot, named after the slot, and a custom-style array with a
// single null element. Lookups by the slot name and by its upper-case form must give the very
// object held in the slot.
TEST_F(ManagedGUI, AFreshSkinFillsAndNamesItsSlotsAndLooksUpIgnoringCase)
{
    GUISkin* skin = NewSkin();
    ASSERT_NE(nullptr, skin);
    ASSERT_NE(nullptr, skin->get_customStyles());
    EXPECT_EQ(1, skin->get_customStyles()->Length());
    EXPECT_EQ(nullptr, skin->get_customStyles()->At(0));
    for (int i = 0; i < GUISkin::kSlotCount; ++i)
    {
        SCOPED_TRACE(GUISkin::SlotName(i));
        ASSERT_NE(nullptr, skin->Slot(i));
        EXPECT_EQ(GUISkin::SlotName(i), Text(skin->Slot(i)->get_name()));
        EXPECT_EQ(skin->Slot(i), skin->FindStyle(ScriptStringNew(GUISkin::SlotName(i))));
    }
    EXPECT_EQ(skin->get_button(), skin->FindStyle(ScriptStringNew("BUTTON")));
    // The null element of the custom array is not counted among the styles, so the length is
    // exactly the number of slots.
    EXPECT_EQ(GUISkin::kSlotCount, skin->GetStyles()->Length());
}

// Lookups ignore case, so the four elements hold two names: one that hides the button slot and one
// that occurs twice. Of the pair, the element at index 3 replaces the one at index 1.
TEST_F(ManagedGUI, CustomStylesShadowSlotsInLookUpsAndTheLaterOfTwoNamesWins)
{
    GUISkin* skin = NewSkin();
    GUIStyle* builtIn = skin->get_button();
    GUIStyle* shadow = NamedStyle("BUTTON");
    GUIStyle* first = NamedStyle("panel");
    GUIStyle* second = NamedStyle("Panel");
    auto* customs = ScriptArrayNew<GUIStyle*>(4);
    customs->At(0) = shadow;
    customs->At(1) = first;
    // The gap in the middle checks that a null element is passed over and the elements behind it
    // are still taken in.
    customs->At(2) = nullptr;
    customs->At(3) = second;
    skin->set_customStyles(customs);
    EXPECT_EQ(shadow, skin->FindStyle(ScriptStringNew("button")));
    EXPECT_EQ(builtIn, skin->get_button()) << "the slot keeps the built-in style";
    EXPECT_EQ(second, skin->FindStyle(ScriptStringNew("panel")));

    // A skin with no custom-style array says so plainly and still builds.
    ReportCapture log;
    skin->set_customStyles(nullptr);
    EXPECT_EQ(1, log.CountContaining("no custom style array"));
    // With the array gone nothing hides the slot any more, so the same lookup falls back to the
    // built-in style.
    EXPECT_EQ(builtIn, skin->FindStyle(ScriptStringNew("button")));
}

// The two lookups differ in how they fail: FindStyle returns null in silence, while GetStyle logs
// the missing name and returns the shared error style, which is red and stretches in height.
TEST_F(ManagedGUI, AMissingStyleWarnsOnceAndGivesTheErrorStyle)
{
    GUISkin* skin = NewSkin();
    ReportCapture log;
    EXPECT_EQ(nullptr, skin->FindStyle(ScriptStringNew("nowhere")));
    // Checked before GetStyle is called, since that call writes to the same log.
    EXPECT_TRUE(log.Messages().empty());
    GUIStyle* error = skin->GetStyle(ScriptStringNew("nowhere"));
    EXPECT_EQ(1, log.CountContaining("No GUI style named 'nowhere'"));
    EXPECT_EQ(GUISkin::get_error(), error);
    EXPECT_TRUE(error->get_stretchHeight());
    const Color red = error->get_normal()->get_textColor();
    EXPECT_EQ((Color{1.0f, 0.0f, 0.0f, 1.0f}), red);
}

// Setting a font reaches the native default when the skin is the current one. The same call on
// another skin must leave the native value as it was.
TEST_F(ManagedGUI, TheCurrentSkinsFontIsTheNativeDefaultFont)
{
    GUISkin* current = NewSkin();
    GUISkin* other = NewSkin();
    current->MakeCurrent();
    EXPECT_EQ(current, GUISkin::current);
    // Any live engine object serves as a font reference here.
    GUISkin* fontObject = NewSkin();
    // The cast is good for passing a reference along: what the test compares is the object's
    // instance ID, and nothing here uses it as a real font.
    current->set_font(reinterpret_cast<OrvixEngine::Font*>(fontObject));
    EXPECT_EQ(fontObject->GetInstanceID(), IMGUI::GetDefaultGUIFont());
    other->set_font(reinterpret_cast<OrvixEngine::Font*>(NewSkin()));
    EXPECT_EQ(fontObject->GetInstanceID(), IMGUI::GetDefaultGUIFont()) << "not the current skin";
    // Clearing the font resets the native default to no instance, rather than leaving the previous
    // font in place.
    current->set_font(nullptr);
    EXPECT_EQ(kInstanceIDNone, IMGUI::GetDefaultGUIFont());
}

TEST_F(ManagedGUI, FlashSpeedAndTheCursorFlashRule)
{
    auto* settings = ScriptNew<OrvixEngine::GUISettings>();
    EXPECT_EQ(2.0f, settings->get_cursorFlashSpeed()) << "stored -1";
    // Zero is a real setting and comes back unchanged, whereas the stored -1 above is read as the
    // default of 2.
    settings->m_CursorFlashSpeed = 0.0f;
    EXPECT_EQ(0.0f, settings->get_cursorFlashSpeed());
    EXPECT_TRUE(settings->get_doubleClickSelectsWord());
    EXPECT_EQ((Color{0.5f, 0.5f, 1.0f, 1.0f}), settings->get_selectionColor());

    const Color shown{1.0f, 1.0f, 1.0f, 1.0f};
    const Color hidden{0.0f, 0.0f, 0.0f, 0.0f};
    struct Case
    {
        float now;
        float speed;
        bool visible;
    };
    // The flash starts at 10. At speed 0 the cursor stays visible. At speed 1 it is visible in the
    // first half of each second: at 11.6 the elapsed 1.6 leaves 0.6 of a cycle, which is past 0.5
    // and hidden. Exactly 0.5 already counts as hidden, hence the pair 10.499 and 10.5.
    const Case cases[] = {{10.0f, 0.0f, true},   {10.7f, 0.0f, true},   {10.0f, 1.0f, true},
                          {10.499f, 1.0f, true}, {10.5f, 1.0f, false},  {10.9f, 1.0f, false},
                          {11.0f, 1.0f, true},   {11.499f, 1.0f, true}, {11.6f, 1.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.now) + " at speed " + std::to_string(c.speed));
        EXPECT_EQ(c.visible ? shown : hidden,
                  GUIStyle::CursorColorAt(c.now, 10.0f, c.speed, shown));
    }
}

TEST_F(ManagedGUI, StyleHandlesAreCachedCopiedAndKeepTheirOwner)
{
    auto* style = ScriptNew<GUIStyle>();
    // Taken before the assignment below, so that the test can show this same handle sees the
    // values copied in later.
    OrvixEngine::GUIStyleState* normal = style->get_normal();
    EXPECT_EQ(normal, style->get_normal());

    auto* other = ScriptNew<GUIStyle>();
    other->get_normal()->set_textColor(Color{0.25f, 0.5f, 0.75f, 1.0f});
    // Assigning a state copies its values into the style's own record instead of sharing the other
    // style's. The old handle stays valid and reads the new colour, and later changes to the
    // source do not reach it.
    style->set_normal(other->get_normal());
    EXPECT_EQ((Color{0.25f, 0.5f, 0.75f, 1.0f}), normal->get_textColor());
    other->get_normal()->set_textColor(Color{1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ((Color{0.25f, 0.5f, 0.75f, 1.0f}), normal->get_textColor()) << "independent";
    EXPECT_NE(normal->m_Ptr, other->get_normal()->m_Ptr);

    OrvixEngine::RectOffset* padding = style->get_padding();
    EXPECT_EQ(padding, style->get_padding());
    EXPECT_EQ(style, padding->m_SourceStyle) << "the offset keeps its style alive";
    padding->set_left(7);
    // The managed offset writes straight into the native style's padding; there is no separate
    // copy to bring up to date.
    EXPECT_EQ(7, Native(style).m_Padding.m_Left);

    // heightDependsOnWidth: word wrap, no fixed height, not image-only.
    style->set_wordWrap(true);
    EXPECT_TRUE(style->get_heightDependsOnWidth());
    Native(style).m_FixedHeight = 20.0f;
    EXPECT_FALSE(style->get_heightDependsOnWidth());
    // The fixed height goes back to 0 first, so that the image position alone can turn the result
    // to false.
    Native(style).m_FixedHeight = 0.0f;
    Native(style).m_ImagePosition = 2;
    EXPECT_FALSE(style->get_heightDependsOnWidth());
}

// The style caches its padding and the padding refers back to its style, so the two form a cycle.
// One strong handle on the padding must keep both alive, and freeing it must let both go.
TEST_F(ManagedGUI, AnOffsetKeepsItsDroppedStyleAliveAndBothAreCollectedTogether)
{
    std::uint32_t padding = 0;
    std::uint32_t style = 0;
    MakePaddingOfADroppedStyle(padding, style);
    // Several rounds give a style that nothing holds more than one chance to disappear before the
    // check.
    for (int i = 0; i < 3; ++i)
        CollectAndFinalize();
    ASSERT_TRUE(HasTarget(style)) << "the offset keeps its style alive";
    EXPECT_EQ(7, PaddingLeft(padding)) << "and the style's record with it";

    // This was the one strong handle of the pair. From here on the padding must not be read
    // through it.
    ScriptGCHandleFree(padding);
    // The collector is conservative: a stale word may hold the pair a while.
    for (int attempt = 0; attempt < 5 && HasTarget(style); ++attempt)
        CollectAndFinalize();
    // Under AddressSanitizer a second free of the record fails here.
    EXPECT_FALSE(HasTarget(style));
    CollectAndFinalize();
}

// The calls are made from the test body, where no GUI pass is running, so each must raise before
// it does any work.
TEST_F(ManagedGUI, GuardedCallsOutsideOnGUIRaiseTheArgumentException)
{
    const Rect rect{0.0f, 0.0f, 10.0f, 10.0f};
    EXPECT_EQ("System.ArgumentException", RaisedClass([] { GUI::get_skin(); }));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { GUI::Label(rect, GUIContent::none, GUIStyle::get_none()); }));
    EXPECT_EQ("System.ArgumentException", RaisedClass([] { GUI::EndGroup(); }));
    // The refused EndGroup and Label leave the clip stack as empty as it was, so the next pass
    // does not start out unbalanced.
    EXPECT_TRUE(GetGUIState().clip.stack.empty());
}

// The abort signal is recognised both directly and as the inner exception of another one. An
// unrelated exception and null both give false.
TEST_F(ManagedGUI, EndGUIFromExceptionKnowsTheAbortSignal)
{
    auto* abort = ScriptNew<AbortGUIException>();
    auto* wrapped = ScriptNew<System::Exception>(ScriptStringNew("outer"), abort);
    auto* other = ScriptNew<System::InvalidOperationException>();
    EXPECT_TRUE(GUIUtility::EndGUIFromException(abort));
    EXPECT_TRUE(GUIUtility::EndGUIFromException(wrapped));
    EXPECT_FALSE(GUIUtility::EndGUIFromException(other));
    EXPECT_FALSE(GUIUtility::EndGUIFromException(nullptr));
}

// One ID is used throughout, so the requested type is the only thing that changes. The cache keeps
// a single object per ID: asking for another type replaces it, and asking for the first type again
// makes a new object instead of bringing back the old one.
TEST_F(ManagedGUI, StateObjectsAreKeptByTypeAndReplacedByAnotherType)
{
    System::Type* styleType = ScriptTypeObjectOf<GUIStyle>();
    System::Type* contentType = ScriptTypeObjectOf<GUIContent>();
    // Read before the first request, so that the last check can show the table was not made anew
    // along the way.
    OrvixEngine::GUIControlStateCache::Table* table =
        OrvixEngine::GUIControlStateCache::s_StateCache;
    System::Object* first = GUIUtility::StateObjectFor(styleType, 4242);
    ASSERT_NE(nullptr, ScriptAs<GUIStyle>(first));
    EXPECT_EQ(first, GUIUtility::StateObjectFor(styleType, 4242));
    System::Object* replaced = GUIUtility::StateObjectFor(contentType, 4242);
    ASSERT_NE(nullptr, ScriptAs<GUIContent>(replaced));
    System::Object* again = GUIUtility::StateObjectFor(styleType, 4242);
    EXPECT_NE(first, again) << "a fresh object once the kind changed";
    EXPECT_EQ(table, static_cast<OrvixEngine::GUIControlStateCache::Table*>(
                         OrvixEngine::GUIControlStateCache::s_StateCache))
        << "made once";
}

// Automatic layout is off for this behaviour, so each dispatched event runs the body once and the
// two events give exactly two results.
TEST_F(ManagedGUI, ThePassResetsChangedAndBoxUsesNothingOutsideARepaint)
{
    std::vector<bool> changedAtStart;
    std::vector<int> boxIDs;
    AddGUIBehaviour(
        "Panel",
        [&]
        {
            // Has to be read before the body sets the flag. The second pass finds it false again
            // although the first one left it true, which shows the reset on entry.
            changedAtStart.push_back(GUI::get_changed());
            GUI::set_changed(true);
            const std::int32_t before = GUIUtility::GetControlID(1, FocusType::Passive);
            GUI::Box(Rect{0, 0, 50, 50}, GUIContent::none, GUIStyle::get_none());
            const std::int32_t after = GUIUtility::GetControlID(1, FocusType::Passive);
            boxIDs.push_back(after - before);
        },
        false);
    // Dispatch returns the type the event ended up with. It is still a mouse press, so the box
    // drawn under the pointer did not mark the event as used.
    EXPECT_EQ(kEventMouseDown, Dispatch(MakeEvent(kEventMouseDown, 10, 10)))
        << "the box uses no event";
    Dispatch(MakeEvent(kEventMouseDown, 10, 10));
    EXPECT_EQ((std::vector<bool>{false, false}), changedAtStart);
    ASSERT_EQ(2u, boxIDs.size());
    EXPECT_NE(0, boxIDs[0]) << "the box took a control ID between the two";
}

TEST_F(ManagedGUI, ARepeatButtonReleasedOutsideOrPressedElsewhereNeverFires)
{
    // Covers x from 10 to 50 and y from 10 to 30. The points (20, 20) and (25, 25) are inside and
    // (200, 200) is outside.
    const Rect button{10, 10, 40, 20};
    std::vector<bool> results;
    AddGUIBehaviour(
        "Repeater",
        [&]
        {
            results.push_back(GUI::DoRepeatButton(button, GUIContent::none, GUIStyle::get_none(),
                                                  FocusType::Passive));
        },
        false);
    Dispatch(MakeEvent(kEventMouseDown, 20, 20));
    // The press makes the button the hot control, although the call itself returned false for it.
    EXPECT_NE(0, GUIUtility::Internal_GetHotControl());
    Dispatch(MakeEvent(kEventMouseUp, 200, 200));
    // A release outside still gives up the hot control. Without that, the button would go on
    // holding the mouse after the drag has ended.
    EXPECT_EQ(0, GUIUtility::Internal_GetHotControl());
    EXPECT_EQ((std::vector<bool>{false, false}), results);

    // Another control is hot: a release over the button is not a click.
    results.clear();
    // Stands for some other control that holds the mouse. The release and the repaint over the
    // button must then both give false.
    GetGUIState().controls->hotControl = 99999;
    Dispatch(MakeEvent(kEventMouseUp, 20, 20));
    Dispatch(MakeEvent(kEventRepaint, 20, 20));
    EXPECT_EQ((std::vector<bool>{false, false}), results);
    // Put back by hand, because the button did not own this value and the last part needs to start
    // with no hot control.
    GetGUIState().controls->hotControl = 0;

    // Pressed and released inside: true on the release.
    results.clear();
    // The release is at a different point from the press but still inside the button, so a small
    // movement does not cancel the click.
    Dispatch(MakeEvent(kEventMouseDown, 20, 20));
    Dispatch(MakeEvent(kEventMouseUp, 25, 25));
    EXPECT_EQ((std::vector<bool>{false, true}), results);
}

TEST_F(ManagedGUI, AnEmptyGroupOnlyPushesTheClip)
{
    std::size_t depth = 0;
    AddGUIBehaviour(
        "Group",
        [&]
        {
            GUI::BeginGroup(Rect{5, 5, 20, 20}, GUIContent::none, GUIStyle::get_none());
            // Measured between begin and end, since EndGroup takes the group's clip off the stack
            // again.
            depth = GetGUIState().clip.stack.size();
            GUI::EndGroup();
        },
        false);
    Dispatch(MakeEvent(kEventMouseDown, 10, 10));
    // The press at (10, 10) lies inside the group, yet a group with neither content nor a visible
    // style does not claim the mouse.
    EXPECT_FALSE(GUIUtility::get_mouseUsed());
    EXPECT_GE(depth, 2u) << "the group's clip over the pass's own";
}

TEST_F(ManagedGUI, AModalWindowRunsItsFunctionAndGivesItsRect)
{
    std::vector<std::int32_t> ran;
    Rect shown{};
    auto* function =
        ScriptLambda<GUI::WindowFunction>([&ran](std::int32_t id) { ran.push_back(id); });
    // Roots the delegate for the whole test; the body below holds no more than a native reference
    // to it.
    ScriptStrongHandle keep(function);
    AddGUIBehaviour("Modal",
                    [&]
                    {
                        // Overwritten by every run of the body, so the checks see the rectangle of
                        // the last one.
                        shown = GUI::ModalWindow(6, Rect{10, 10, 100, 50}, function,
                                                 ScriptStringNew("Title"), GUIStyle::get_none());
                    });
    Dispatch(MakeEvent(kEventKeyDown));
    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_EQ(10.0f, shown.x);
    EXPECT_EQ(100.0f, shown.width);
    // Fatal on failure because front() of an empty vector is undefined. The number of runs is left
    // open, and just the first recorded ID is checked.
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(6, ran.front());
}
} // namespace

namespace
{
// The recorder is registered as a bare function pointer and has no context of its own, so what it
// records needs a place reachable without one.
std::vector<OrvixEngine::InternalDrawTextureArguments>& DrawnTextures()
{
    static std::vector<OrvixEngine::InternalDrawTextureArguments> s_Drawn;
    return s_Drawn;
}

void RecordDrawTexture(OrvixEngine::InternalDrawTextureArguments* arguments)
{
    // Stores a copy, because the record belongs to the caller and need not outlive the call.
    DrawnTextures().push_back(*arguments);
}

// The GUI materials need a graphics device, which this program has none of.
ScriptingObjectPtr NoMaterial()
{
    return nullptr;
}

TEST_F(ManagedGUI, DrawTextureFillsTheRecordByScaleMode)
{
    // Ahead of the engine's own body: this program draws no texture
    // otherwise, so the slot resolves to the recorder.
    AddInternalCall("OrvixEngine.Graphics::DrawTexture(OrvixEngine.InternalDrawTextureArguments&)",
                    reinterpret_cast<const void*>(&RecordDrawTexture));
    AddInternalCall("OrvixEngine.GUI::get_blendMaterial()",
                    reinterpret_cast<const void*>(&NoMaterial));
    DrawnTextures().clear();
    // A live engine object serves as the image; with an explicit aspect its
    // size is never asked.
    auto* image = reinterpret_cast<OrvixEngine::Texture*>(NewSkin());
    const Rect wide{0, 0, 200, 100};
    // The body captures the mode and the image by reference. Changing them between dispatches is
    // enough to drive every case with a single behaviour.
    int mode = 0;
    AddGUIBehaviour(
        "Drawer",
        [&]
        { GUI::DrawTexture(wide, image, static_cast<OrvixEngine::ScaleMode>(mode), true, 1.0f); },
        false);
    struct Case
    {
        int mode;
        Rect screen;
        Rect source;
    };
    // The target is 200 x 100 and the image aspect is 1. Mode 0 stretches the whole image over the
    // target. Mode 1 fills the target and crops: with a target aspect of 2, half the image height
    // is shown, starting at (1 - 0.5) / 2 = 0.25. Mode 2 fits the image: the width is 100 x 1 =
    // 100, centred at (200 - 100) / 2 = 50.
    const Case cases[] = {{0, {0, 0, 200, 100}, {0, 0, 1, 1}},
                          {1, {0, 0, 200, 100}, {0, 0.25f, 1, 0.5f}},
                          {2, {50, 0, 100, 100}, {0, 0, 1, 1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        mode = c.mode;
        // Emptied for each case, so the single record expected after the repaint can come from
        // this case alone.
        DrawnTextures().clear();
        Dispatch(MakeEvent(kEventMouseDown, 1, 1));
        EXPECT_TRUE(DrawnTextures().empty()) << "repaint only";
        Dispatch(MakeEvent(kEventRepaint, 1, 1));
        // Fatal on failure, since the lines below read the first element.
        ASSERT_EQ(1u, DrawnTextures().size());
        const auto& drawn = DrawnTextures()[0];
        EXPECT_EQ(c.screen.x, drawn.screenRect.x);
        EXPECT_EQ(c.screen.width, drawn.screenRect.width);
        EXPECT_EQ(c.screen.height, drawn.screenRect.height);
        EXPECT_EQ(c.source.y, drawn.sourceRect.y);
        EXPECT_EQ(c.source.height, drawn.sourceRect.height);
        EXPECT_EQ(c.source.width, drawn.sourceRect.width);
        EXPECT_EQ(image, drawn.texture);
        EXPECT_EQ(255, drawn.color.a);
    }

    // A missing image warns and draws nothing.
    image = nullptr;
    DrawnTextures().clear();
    ReportCapture log;
    Dispatch(MakeEvent(kEventRepaint, 1, 1));
    EXPECT_TRUE(DrawnTextures().empty());
    EXPECT_EQ(1, log.CountContaining("GUI.DrawTexture was given no texture"));
}
} // namespace

namespace
{
// The replaced native call receives just the style's pointer, so the height it should report is
// passed through this variable.
float s_NativeLineHeight = 0.0f;

float NativeLineHeight(void*)
{
    return s_NativeLineHeight;
}

TEST_F(ManagedGUI, LineHeightRoundsHalvesToEven)
{
    // The native line height comes from the style's font; a fixed one here.
    AddInternalCall("OrvixEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)",
                    reinterpret_cast<const void*>(&NativeLineHeight));
    auto* style = ScriptNew<GUIStyle>();
    // Halves go to the even neighbour: 12.5 gives 12 while 13.5 gives 14, and -2.5 gives -2.
    // Rounding halves up would give 13 for the first. The value 12.6 is no half and goes to the
    // nearest whole number, 13.
    const std::pair<float, float> cases[] = {
        {12.5f, 12.0f}, {13.5f, 14.0f}, {2.5f, 2.0f}, {-2.5f, -2.0f}, {12.6f, 13.0f}};
    for (const auto& [native, rounded] : cases)
    {
        // Set before the getter is called, because the getter fetches the native height at that
        // moment.
        s_NativeLineHeight = native;
        EXPECT_EQ(rounded, style->get_lineHeight()) << native;
    }
}
} // namespace

namespace
{
// Counts cursor draws for the registered callback, which ignores all its arguments. Both recorders
// have static storage, so the test has to reset them before use.
int s_CursorDraws = 0;
std::vector<std::int32_t> s_FocusSeen;

void CountCursor(void*, const Rectf*, ScriptingObjectPtr, std::int32_t, const ColorRGBAf*)
{
    ++s_CursorDraws;
}

// The selection record as the engine reads it: the focus flag at byte 76.
void RecordSelection(ScriptingObjectPtr, const std::uint8_t* record)
{
    std::int32_t focus = 0;
    // Copying the bytes avoids reading an integer through a byte pointer of unknown alignment. The
    // record must reach at least to byte 80.
    std::memcpy(&focus, record + 76, sizeof(focus));
    s_FocusSeen.push_back(focus);
}

// The body runs for one mouse press and two repaints. The cursor is to be drawn in a repaint
// alone, whereas the selection call records its focus flag in all three events, giving 1, 1 and 0.
TEST_F(ManagedGUI, TheCursorDrawsOnRepaintOnlyAndFocusShowsWhileVisible)
{
    AddInternalCall("OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor(System.IntPtr,"
                    "OrvixEngine.Rect&,OrvixEngine.GUIContent,System.Int32,OrvixEngine.Color&)",
                    reinterpret_cast<const void*>(&CountCursor));
    AddInternalCall("OrvixEngine.GUIStyle::Internal_DrawWithTextSelection(OrvixEngine.GUIContent,"
                    "OrvixEngine.Internal_DrawWithTextSelectionArguments&)",
                    reinterpret_cast<const void*>(&RecordSelection));
    s_CursorDraws = 0;
    s_FocusSeen.clear();
    GUISkin* skin = NewSkin();
    AddGUIBehaviour(
        "Editor",
        [skin]
        {
            GUI::set_skin(skin);
            GUIStyle* style = skin->get_textField();
            const Rect field{0, 0, 100, 20};
            style->DrawCursor(field, GUIContent::none, 5, 0);
            // Matches the control ID passed to the next call, which is what makes that call report
            // focus while focus is visible.
            GUIUtility::set_keyboardControl(5);
            style->DrawWithTextSelection(field, GUIContent::none, 5, 0, 0);
        },
        false);
    Dispatch(MakeEvent(kEventMouseDown, 200, 200));
    EXPECT_EQ(0, s_CursorDraws) << "not a repaint";
    Dispatch(MakeEvent(kEventRepaint, 200, 200));
    // Checked before the second repaint, which could draw the cursor again and change the count.
    EXPECT_EQ(1, s_CursorDraws);
    GUIStyle::keyboardFocusVisible = false;
    Dispatch(MakeEvent(kEventRepaint, 200, 200));
    // The flag is static and shared by all styles, so it is switched back straight after the one
    // event that needs it off.
    GUIStyle::keyboardFocusVisible = true;
    EXPECT_EQ((std::vector<std::int32_t>{1, 1, 0}), s_FocusSeen);
}
} // namespace
