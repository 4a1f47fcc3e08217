// The immediate-mode GUI's bindings through ScriptBinding slots, as the
// managed GUI classes will call them: every name resolves; the event, style
// and state records behind their handles; the guarded bodies' "GetRef"; the
// static GUI state bodies, the copy buffer and the event queue.
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/NullReferenceMessage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace BindingTests
{
// Handles shaped as the managed Event and GUIStyleState: the record's
// address first.
struct TestEvent : System::Object
{
    // Holds the address of the native event that Init makes and Cleanup frees. Null means no
    // record, which the guarded bodies report and a repeated Cleanup accepts.
    void* m_Ptr;
};
struct TestStyleState : System::Object
{
    // The same rule as for the event: null until Init, null again where nothing is owned.
    void* m_Ptr;
};
// Shaped as the managed GUIContent: text, image, tooltip.
struct TestContent : System::Object
{
    // The order of the three fields is part of the layout that the native side reads, so they must
    // not be rearranged.
    System::String* m_Text;
    System::Object* m_Image;
    System::String* m_Tooltip;
};
} // namespace BindingTests

// Named: the test program is built in unity batches.
namespace IMGUIBindingTests
{
using BindingTests::TestContent;
using BindingTests::TestEvent;
using BindingTests::TestStyleState;
using OrvixEngine::GUIStyle;

ORVIX_SCRIPT_CLASS(TestEvent, "BindingTests.dll", "BindingTests")
{
    // The field is registered under this name, so the name and the struct member have to stay the
    // same.
    ORVIX_FIELDS(m_Ptr);
}
ORVIX_SCRIPT_CLASS(TestStyleState, "BindingTests.dll", "BindingTests")
{
    ORVIX_FIELDS(m_Ptr);
}
ORVIX_SCRIPT_CLASS(TestContent, "BindingTests.dll", "BindingTests")
{
    ORVIX_FIELDS(m_Text, m_Image, m_Tooltip);
}

// The names of the tables this area registers (RectOffset's are elsewhere).
const char* const kNames[] = {"Event::Init",
                              "Event::Cleanup",
                              "Event::InitCopy",
                              "Event::InitPtr",
                              "Event::get_rawType",
                              "Event::get_type",
                              "Event::set_type",
                              "Event::GetTypeForControl",
                              "Event::INTERNAL_CALL_Internal_SetMousePosition",
                              "Event::Internal_GetMousePosition",
                              "Event::INTERNAL_CALL_Internal_SetMouseDelta",
                              "Event::Internal_GetMouseDelta",
                              "Event::get_button",
                              "Event::set_button",
                              "Event::get_modifiers",
                              "Event::set_modifiers",
                              "Event::get_pressure",
                              "Event::set_pressure",
                              "Event::get_clickCount",
                              "Event::set_clickCount",
                              "Event::get_character",
                              "Event::set_character",
                              "Event::get_commandName",
                              "Event::set_commandName",
                              "Event::get_keyCode",
                              "Event::set_keyCode",
                              "Event::Internal_SetNativeEvent",
                              "Event::Use",
                              "Event::PopEvent",
                              "Event::GetEventCount",
                              "GUI::INTERNAL_get_color",
                              "GUI::INTERNAL_set_color",
                              "GUI::get_changed",
                              "GUI::set_changed",
                              "GUI::get_enabled",
                              "GUI::set_enabled",
                              "GUI::Internal_SetTooltip",
                              "GUI::INTERNAL_CALL_DoLabel",
                              "GUI::get_blendMaterial",
                              "GUI::get_blitMaterial",
                              "GUI::INTERNAL_CALL_DoButton",
                              "GUI::INTERNAL_CALL_DoToggle",
                              "GUI::get_usePageScrollbars",
                              "GUI::InternalRepaintEditorWindow",
                              "GUI::INTERNAL_CALL_DoModalWindow",
                              "GUILayoutUtility::Internal_GetWindowRect",
                              "GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
                              "GUISettings::Internal_GetCursorFlashSpeed",
                              "GUIStyleState::Init",
                              "GUIStyleState::Cleanup",
                              "GUIStyleState::SetBackgroundInternal",
                              "GUIStyleState::GetBackgroundInternal",
                              "GUIStyleState::INTERNAL_get_textColor",
                              "GUIStyleState::INTERNAL_set_textColor",
                              "GUIStyle::Init",
                              "GUIStyle::InitCopy",
                              "GUIStyle::Cleanup",
                              "GUIStyle::get_name",
                              "GUIStyle::set_name",
                              "GUIStyle::GetStyleStatePtr",
                              "GUIStyle::AssignStyleState",
                              "GUIStyle::GetRectOffsetPtr",
                              "GUIStyle::AssignRectOffset",
                              "GUIStyle::get_imagePosition",
                              "GUIStyle::set_alignment",
                              "GUIStyle::get_wordWrap",
                              "GUIStyle::set_wordWrap",
                              "GUIStyle::INTERNAL_get_contentOffset",
                              "GUIStyle::INTERNAL_set_contentOffset",
                              "GUIStyle::INTERNAL_set_Internal_clipOffset",
                              "GUIStyle::get_fixedWidth",
                              "GUIStyle::get_fixedHeight",
                              "GUIStyle::get_stretchWidth",
                              "GUIStyle::set_stretchWidth",
                              "GUIStyle::get_stretchHeight",
                              "GUIStyle::set_stretchHeight",
                              "GUIStyle::Internal_GetLineHeight",
                              "GUIStyle::GetFontInternal",
                              "GUIStyle::set_fontSize",
                              "GUIStyle::set_fontStyle",
                              "GUIStyle::Internal_Draw",
                              "GUIStyle::INTERNAL_CALL_Internal_Draw2",
                              "GUIStyle::Internal_GetCursorFlashOffset",
                              "GUIStyle::INTERNAL_CALL_Internal_DrawCursor",
                              "GUIStyle::Internal_DrawWithTextSelection",
                              "GUIStyle::SetDefaultFont",
                              "GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition",
                              "GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex",
                              "GUIStyle::Internal_CalcSize",
                              "GUIStyle::Internal_CalcHeight",
                              "GUIStyle::Internal_CalcMinMaxWidth",
                              "GUIUtility::Internal_GetPixelsPerPoint",
                              "GUIUtility::GetControlID",
                              "GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2",
                              "GUIUtility::Internal_GetHotControl",
                              "GUIUtility::Internal_SetHotControl",
                              "GUIUtility::get_keyboardControl",
                              "GUIUtility::set_keyboardControl",
                              "GUIUtility::get_systemCopyBuffer",
                              "GUIUtility::set_systemCopyBuffer",
                              "GUIUtility::Internal_GetDefaultSkin",
                              "GUIUtility::Internal_ExitGUI",
                              "GUIUtility::Internal_GetGUIDepth",
                              "GUIUtility::get_mouseUsed",
                              "GUIUtility::set_mouseUsed",
                              "GUIUtility::set_textFieldInput",
                              "GUIClip::INTERNAL_CALL_Push",
                              "GUIClip::Pop"};
// Guards the list against a missing comma: the compiler would join two neighbouring literals into
// one string, and the count would drop to 107.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 108);

// For instance methods the handle is the first C++ parameter and is left out of the managed
// parameter list.
ScriptBinding<void(TestEvent*)> s_EventInit("OrvixEngine.Event::Init()");
ScriptBinding<void(TestEvent*)> s_EventCleanup("OrvixEngine.Event::Cleanup()");
// The first handle receives the copy, the second is the source.
ScriptBinding<void(TestEvent*, TestEvent*)>
    s_EventInitCopy("OrvixEngine.Event::InitCopy(OrvixEngine.Event)");
ScriptBinding<std::int32_t(TestEvent*)> s_EventGetRawType("OrvixEngine.Event::get_rawType()");
ScriptBinding<std::int32_t(TestEvent*)> s_EventGetType("OrvixEngine.Event::get_type()");
ScriptBinding<void(TestEvent*)> s_EventUse("OrvixEngine.Event::Use()");
// Takes the address of a native record, not a handle, so the tests pass the m_Ptr of an event
// here.
ScriptBinding<void(void*)>
    s_EventSetNative("OrvixEngine.Event::Internal_SetNativeEvent(System.IntPtr)");
ScriptBinding<System::String*(TestEvent*)>
    s_EventGetCommandName("OrvixEngine.Event::get_commandName()");
ScriptBinding<void(TestEvent*, System::String*)>
    s_EventSetCommandName("OrvixEngine.Event::set_commandName(System.String)");
// The managed Vector2& is written through a native vector pointer, so both must have the same
// two-float layout.
ScriptBinding<void(TestEvent*, Vector2f*)>
    s_EventGetMouse("OrvixEngine.Event::Internal_GetMousePosition(OrvixEngine.Vector2&)");
// The event is filled in place; the returned integer tells whether the queue had one to give.
ScriptBinding<std::int32_t(TestEvent*)>
    s_PopEvent("OrvixEngine.Event::PopEvent(OrvixEngine.Event)");
ScriptBinding<std::int32_t()> s_GetEventCount("OrvixEngine.Event::GetEventCount()");

ScriptBinding<System::String*(GUIStyle*)> s_StyleGetName("OrvixEngine.GUIStyle::get_name()");
ScriptBinding<void(GUIStyle*, System::String*)>
    s_StyleSetName("OrvixEngine.GUIStyle::set_name(System.String)");
ScriptBinding<void(GUIStyle*)> s_StyleCleanup("OrvixEngine.GUIStyle::Cleanup()");
// Returns an address inside the style record. The style goes on owning it, so it must not be
// cleaned up by itself.
ScriptBinding<void*(GUIStyle*, std::int32_t)>
    s_StyleStatePtr("OrvixEngine.GUIStyle::GetStyleStatePtr(System.Int32)");
ScriptBinding<void*(GUIStyle*, std::int32_t)>
    s_StyleOffsetPtr("OrvixEngine.GUIStyle::GetRectOffsetPtr(System.Int32)");
// The managed Boolean arrives as a 32-bit integer.
ScriptBinding<void(GUIStyle*, std::int32_t)>
    s_StyleSetWordWrap("OrvixEngine.GUIStyle::set_wordWrap(System.Boolean)");
ScriptBinding<std::int32_t(GUIStyle*)> s_StyleGetWordWrap("OrvixEngine.GUIStyle::get_wordWrap()");
ScriptBinding<void(TestStyleState*)> s_StateInit("OrvixEngine.GUIStyleState::Init()");
ScriptBinding<void(TestStyleState*, ColorRGBAf*)>
    s_StateSetTextColor("OrvixEngine.GUIStyleState::INTERNAL_set_textColor(OrvixEngine.Color&)");
ScriptBinding<void(TestStyleState*)> s_StateCleanup("OrvixEngine.GUIStyleState::Cleanup()");

ScriptBinding<System::String*()> s_GetCopyBuffer("OrvixEngine.GUIUtility::get_systemCopyBuffer()");
ScriptBinding<void(System::String*)>
    s_SetCopyBuffer("OrvixEngine.GUIUtility::set_systemCopyBuffer(System.String)");
ScriptBinding<std::int32_t()> s_UsePageScrollbars("OrvixEngine.GUI::get_usePageScrollbars()");
ScriptBinding<float()>
    s_CursorFlashSpeed("OrvixEngine.GUISettings::Internal_GetCursorFlashSpeed()");
// The style is a native address here, which is why the label test passes a style record from its
// own stack; the modal window slot below takes a managed style handle instead.
ScriptBinding<void(const Rectf*, TestContent*, void*)>
    s_DoLabel("OrvixEngine.GUI::INTERNAL_CALL_DoLabel(OrvixEngine.Rect&,OrvixEngine.GUIContent,"
              "System.IntPtr)");
ScriptBinding<System::Object*(std::int32_t)>
    s_GetDefaultSkin("OrvixEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)");
// The slash in the name separates a nested class, the window function, from the class around it.
// The resulting rectangle is returned by value.
ScriptBinding<Rectf(std::int32_t, const Rectf*, System::Object*, TestContent*, GUIStyle*,
                    System::Object*)>
    s_DoModalWindow("OrvixEngine.GUI::INTERNAL_CALL_DoModalWindow(System.Int32,OrvixEngine.Rect&,"
                    "OrvixEngine.GUI/WindowFunction,OrvixEngine.GUIContent,OrvixEngine.GUIStyle,"
                    "OrvixEngine.GUISkin)");
ScriptBinding<Rectf(std::int32_t)>
    s_GetWindowRect("OrvixEngine.GUILayoutUtility::Internal_GetWindowRect(System.Int32)");
ScriptBinding<void(std::int32_t, const Rectf*)>
    s_MoveWindow("OrvixEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,"
                 "OrvixEngine.Rect&)");
ScriptBinding<void(std::int32_t)> s_SetEnabled("OrvixEngine.GUI::set_enabled(System.Boolean)");
ScriptBinding<std::int32_t()> s_GetEnabled("OrvixEngine.GUI::get_enabled()");

// Null is shown as a text of its own, so a check against an empty string fails when a binding
// returns null.
std::string Text(System::String* text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : "(null)";
}

constexpr int kGameObjectClassID = 1;
constexpr int kTexture2DClassID = 28;

// A string without a buffer counts as empty. Otherwise the stored length is used, so the result
// does not rest on a terminating zero.
std::u16string Units(const UTF16String& text)
{
    if (text.GetText() == nullptr)
        return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(text.GetText()),
                          std::size_t(text.GetLength()));
}

class IMGUIBindings : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    // The GUI state is built anew for each test, so a flag, a current event or a window left by
    // one test does not reach the next.
    void SetUp() override
    {
        CreateGUIState();
        // The queue lives outside the GUI state and outlasts it; the event counts below are exact
        // only if it starts empty.
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        // Events that a failed test left behind are dropped here.
        GetInputEventQueue().Clear();
        DestroyGUIState();
    }
};

TEST_F(IMGUIBindings, EveryNameOfTheTablesResolves)
{
    for (const char* name : kNames)
    {
        // Empty parentheses are put after every name, also for methods that take parameters, so a
        // name has to resolve by its class and method without the parameter list.
        const std::string full = std::string("OrvixEngine.") + name + "()";
        // An expectation and not an assertion, so that one run names every missing binding.
        EXPECT_NE(nullptr, ScriptResolveBinding(full.c_str())) << full;
    }
}

TEST_F(IMGUIBindings, AnEventReadsItsRecordAndUseMakesItUsedEvenForADisabledGUI)
{
    // Allocation alone gives a handle without a record; Init has to come before any of the reads.
    auto* event = ScriptAllocate<TestEvent>();
    s_EventInit(event);
    ASSERT_NE(nullptr, event->m_Ptr);
    // A new event reads 11 and a used one 12, so the change below is visible.
    EXPECT_EQ(11, s_EventGetRawType(event));
    EXPECT_EQ("", Text(s_EventGetCommandName(event)));
    // The setter takes the text and drops it: the name is still empty afterwards.
    s_EventSetCommandName(event, ScriptingStringNew("Copy"));
    EXPECT_EQ("", Text(s_EventGetCommandName(event))) << "scripts cannot name commands";

    // Makes this handle's own record the current event of the GUI. The GUI then points into memory
    // that the handle owns, so it has to be taken back before Cleanup.
    s_EventSetNative(event->m_Ptr);
    s_EventUse(event);
    EXPECT_EQ(12, s_EventGetRawType(event));
    // The plain type query depends on whether the GUI is enabled, unlike the raw one. A used event
    // must read 12 through it even now.
    s_SetEnabled(0);
    EXPECT_EQ(0, s_GetEnabled());
    EXPECT_EQ(12, s_EventGetType(event));
    s_SetEnabled(1);

    auto* copy = ScriptAllocate<TestEvent>();
    s_EventInitCopy(copy, event);
    // The copy must have a record of its own; with a shared one, the two Cleanup calls below would
    // free the same memory.
    ASSERT_NE(event->m_Ptr, copy->m_Ptr);
    EXPECT_EQ(12, s_EventGetRawType(copy));
    // The current event is withdrawn before its record is freed, so the GUI is not left with a
    // dangling pointer.
    s_EventSetNative(nullptr);
    s_EventCleanup(copy);
    s_EventCleanup(event);
    // The first Cleanup sets the field to null, and so the second finds nothing to free.
    s_EventCleanup(event);
    EXPECT_EQ(nullptr, event->m_Ptr);
}

TEST_F(IMGUIBindings, PopEventTakesTheQueuesOldestEvent)
{
    // The two events differ in x alone, 3 and 7, which tells later which of them came out first.
    for (float x : {3.0f, 7.0f})
    {
        InputEventRecord record;
        record.type = kEventMouseDown;
        record.mousePosition = Vector2f(x, 1.0f);
        GetInputEventQueue().QueueEvent(record);
    }
    auto* event = ScriptAllocate<TestEvent>();
    // PopEvent writes into an existing record, so the handle needs Init first; without it the call
    // raises.
    s_EventInit(event);
    EXPECT_EQ(2, s_GetEventCount());
    EXPECT_EQ(1, s_PopEvent(event));
    Vector2f mouse;
    s_EventGetMouse(event, &mouse);
    // 3 was queued before 7, so the queue gives out events in the order of arrival.
    EXPECT_EQ(Vector2f(3.0f, 1.0f), mouse);
    EXPECT_EQ(1, s_GetEventCount());
    EXPECT_EQ(1, s_PopEvent(event));
    // Nothing is left after the second pop, and the call reports that with 0 and no exception.
    EXPECT_EQ(0, s_PopEvent(event)) << "empty";
    s_EventCleanup(event);
}

TEST_F(IMGUIBindings, StylePointersAreAddressesInsideTheRecordNotCopies)
{
    auto* handle = ScriptNew<GUIStyle>();
    // The leading colons are needed: inside this namespace the plain name means the managed handle
    // class, while the pointer is to the native record.
    auto* style = static_cast<::GUIStyle*>(GetWrappedEngineValue(handle));
    ASSERT_NE(nullptr, style);
    // State index 3 is the focused one.
    auto* focused = static_cast<GUIStyleState*>(s_StyleStatePtr(handle, 3));
    // An assertion, because the next step writes through this pointer.
    ASSERT_EQ(&style->m_Focused, focused);
    // Written through the returned address and read back from the style itself, which a copy would
    // fail.
    focused->m_TextColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(0.5f, style->m_Focused.m_TextColor.g);
    // Offset index 2 is the padding.
    EXPECT_EQ(&style->m_Padding, s_StyleOffsetPtr(handle, 2));
    s_StyleSetWordWrap(handle, 1);
    EXPECT_TRUE(style->m_WordWrap);
    EXPECT_EQ(1, s_StyleGetWordWrap(handle));
    s_StyleSetName(handle, ScriptingStringNew("button"));
    EXPECT_EQ("button", Text(s_StyleGetName(handle)));

    // A state with a record of its own, unlike the one inside the style above, so this one has to
    // be cleaned up.
    auto* state = ScriptAllocate<TestStyleState>();
    s_StateInit(state);
    // The colour is passed by address, so it needs a variable that lives through the call.
    ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    s_StateSetTextColor(state, &red);
    EXPECT_EQ(1.0f, static_cast<GUIStyleState*>(state->m_Ptr)->m_TextColor.r);
    s_StateCleanup(state);
    // Cleanup accepts a null handle, while the guarded bodies raise on one.
    s_StateCleanup(nullptr);
}

TEST_F(IMGUIBindings, GuardedBodiesOnAHandleWithoutItsRecordRaiseGetRefAndChangeNothing)
{
    auto* handle = ScriptNew<GUIStyle>();
    // The handle stays alive while its record is freed, the state a script can reach after
    // finalisation.
    s_StyleCleanup(handle);
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { s_StyleGetName(handle); }));
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { s_StyleSetWordWrap(handle, 1); }));
    // A null handle raises the same message as a handle with an empty field.
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { s_StyleGetName(nullptr); }));
    // Never initialised, so its field is still null.
    auto* event = ScriptAllocate<TestEvent>();
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { s_EventUse(event); }));
    // The queue is empty here too, yet the call raises and does not answer 0: the handle is
    // checked before the queue.
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { s_PopEvent(event); }));
    auto* state = ScriptAllocate<TestStyleState>();
    ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { s_StateSetTextColor(state, &red); }));
    // The setter must not make a record on demand when there is none.
    EXPECT_EQ(nullptr, state->m_Ptr);
}

TEST_F(IMGUIBindings, TheCopyBufferKeepsWhatWasStoredAndTheFixedAnswersHold)
{
    // The two escaped bytes are one accented letter in UTF-8, so the text has to survive the way
    // through UTF-16 and back.
    s_SetCopyBuffer(ScriptingStringNew("copied \xC3\xA9"));
    EXPECT_EQ("copied \xC3\xA9", Text(s_GetCopyBuffer()));
    // Storing null empties the buffer. The getter then returns an empty string, which Text would
    // tell apart from null.
    s_SetCopyBuffer(nullptr);
    EXPECT_EQ("", Text(s_GetCopyBuffer()));
    EXPECT_EQ(1, s_UsePageScrollbars());
    EXPECT_EQ(2.0f, s_CursorFlashSpeed());
    // Only the two answers are compared with each other: the argument makes no difference.
    EXPECT_EQ(s_GetDefaultSkin(0), s_GetDefaultSkin(1));
}

// A label outside a repaint draws nothing but still converts its content
// into the shared native one.
TEST_F(IMGUIBindings, AManagedContentBecomesTheSharedNativeContentWithAnImageOnlyWhileItResolves)
{
    ::GUIStyle style;
    const Rectf rect(0, 0, 10, 10);
    // By class ID: this program's unity batch cannot include the texture
    // headers.
    Object* texture = Object::CreateByClassID(kTexture2DClassID, kInstanceIDNone, kMemBaseObject,
                                              kCreateObjectDefault);
    // A live object of another class, to show that being alive is not enough for the image to be
    // taken.
    Object* notATexture = Object::CreateByClassID(kGameObjectClassID, kInstanceIDNone,
                                                  kMemBaseObject, kCreateObjectDefault);
    ASSERT_TRUE(texture != nullptr && notATexture != nullptr);
    // The fields are filled by hand, since the conversion only reads them.
    auto* content = ScriptAllocate<TestContent>();
    content->m_Text = ScriptingStringNew("label \xC3\xA9");
    content->m_Tooltip = ScriptingStringNew("tip");
    content->m_Image = GetOrCreateManagedWrapper(texture);
    ASSERT_NE(nullptr, content->m_Image);
    s_DoLabel(&rect, content, &style);
    // A reference to the one shared object, so the checks further down see what the latest label
    // call left in it.
    const GUIContent& shared = GetSharedGUIContent();
    EXPECT_EQ(u"label \u00E9", Units(shared.text));
    EXPECT_EQ(u"tip", Units(shared.tooltip));
    // The native content keeps the instance ID of the image and not its address.
    EXPECT_EQ(texture->GetInstanceID(), shared.image);

    content->m_Image = GetOrCreateManagedWrapper(notATexture);
    s_DoLabel(&rect, content, &style);
    // The ID from the first call must be replaced, not left standing when the new image is
    // refused.
    EXPECT_EQ(kInstanceIDNone, shared.image) << "not a texture";
    DestroyObjectNow(notATexture);
    // The wrapper has to be fetched while the texture is alive. It then outlives the native object
    // and stays in the content as an image that no longer resolves.
    content->m_Image = GetOrCreateManagedWrapper(texture);
    DestroyObjectNow(texture);
    s_DoLabel(&rect, content, &style);
    EXPECT_EQ(kInstanceIDNone, shared.image) << "the image is gone";

    // The capture starts here so that only the report for the null content is counted.
    ReportCapture reports;
    s_DoLabel(&rect, nullptr, &style);
    EXPECT_EQ(1, reports.CountContaining("GUIContent is null. Use GUIContent.none."));
    // The null content also wipes the shared one; otherwise the text of the previous label would
    // show up again.
    EXPECT_EQ(u"", Units(shared.text));
    EXPECT_EQ(u"", Units(shared.tooltip));
    EXPECT_EQ(kInstanceIDNone, shared.image);
}
// The modal window bindings over the window registry: a show registers the
// window with its title, a move is kept by the next show, and an id without
// a window reads an empty rect.
TEST_F(IMGUIBindings, TheModalWindowBindingsShowMoveAndReadTheOneWindow)
{
    auto* style = ScriptNew<GUIStyle>();
    // Only the text is set; image and tooltip stay null, which the conversion has to accept.
    auto* title = ScriptAllocate<TestContent>();
    title->m_Text = ScriptingStringNew("Title");
    const Rectf rect(10, 20, 100, 50);
    // The window function and the skin are null: showing the window registers it without calling a
    // script. The first show returns the rectangle it was given.
    EXPECT_EQ(rect, s_DoModalWindow(3, &rect, nullptr, title, style, nullptr));
    // The registry and then its modal window are asserted in this order, because the title check
    // follows both pointers.
    ASSERT_NE(nullptr, GetGUIState().windows);
    ASSERT_NE(nullptr, GetGUIState().windows->modal);
    EXPECT_EQ(u"Title", Units(GetGUIState().windows->modal->title.text));
    EXPECT_EQ(rect, s_GetWindowRect(3));
    // No window has the ID 4, and asking for it neither fails nor creates one.
    EXPECT_EQ(Rectf(0, 0, 0, 0), s_GetWindowRect(4));
    // Same size, other corner, so it can be told from the rectangle that the next shows pass in.
    const Rectf moved(30, 40, 100, 50);
    s_MoveWindow(3, &moved);
    EXPECT_EQ(moved, s_GetWindowRect(3));
    // This show still passes 10, 20 but gets 30, 40 back, because the pending move wins over the
    // argument.
    EXPECT_EQ(moved, s_DoModalWindow(3, &rect, nullptr, title, style, nullptr));
    // The move counts for one show only: the same call now returns 10, 20 again.
    EXPECT_EQ(rect, s_DoModalWindow(3, &rect, nullptr, title, style, nullptr));
    // Done while the GUI state still exists, before TearDown destroys it.
    ReleaseWindowHandles();
}
} // namespace IMGUIBindingTests
