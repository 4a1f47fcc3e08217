// OrvixEngine.GUILayout: the controls, groups, areas and scroll views of
// the automatic layout, the option makers, and registration.
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/RectOffset.h"

#include <algorithm>

namespace OrvixEngine
{
namespace
{
// Offers GUI controls that need no rectangle from the caller. A control wraps its text or image in
// a content, asks GUILayoutUtility for a rectangle that fits content, style and options, and hands
// all of it to the GUI class, which draws and handles events. Groups, areas and scroll views open
// a layout group that the following controls fall into, and each Begin call needs its matching
// End. The option makers build the objects that steer those sizes. Text and image overloads rely
// on the shared temporary contents, which must stay untouched until the control is finished.
LayoutOption* MakeFloatOption(std::int32_t kind, float value)
{
    return ScriptNew<LayoutOption>(kind, ScriptBoxValue(value));
}

// Boxes an integer instead of a float; the expand options use it, the size options use the float
// maker.
LayoutOption* MakeIntOption(std::int32_t kind, std::int32_t value)
{
    return ScriptNew<LayoutOption>(kind, ScriptBoxValue(value));
}

using Options = GUILayout::Options;

// Raises NullReferenceException when there is no skin, before any layout space is requested.
GUISkin* Skin()
{
    return ScriptNullCheck(GUI::get_skin());
}

// Wraps a single option in an array, the form in which GetRect takes its options.
Options One(LayoutOption* option)
{
    auto* options = ScriptArrayNew<LayoutOption*>(1);
    options->AtUnchecked(0) = option;
    return options;
}

// The innermost open group, whose direction decides how Space and FlexibleSpace extend.
LayoutGroup* CurrentLayoutGroup()
{
    LayoutCache* current = GUILayoutUtility::current;
    return ScriptNullCheck(current->currentGroup);
}

// Areas and scroll views use this to tell the Layout event, in which they set up their group, from
// the other events.
EventType LayoutEventType()
{
    return ScriptNullCheck(Event::get_current())->get_type();
}

// What the horizontal slider measures for its height and natural width.
System::String* SliderSampleText()
{
    return ORVIX_STR("mmmm");
}

// The toolbar's button styles, as the button grid names them.
System::String* ToolbarFirstSuffix()
{
    return ORVIX_STR("left");
}
System::String* ToolbarMidSuffix()
{
    return ORVIX_STR("mid");
}
System::String* ToolbarLastSuffix()
{
    return ORVIX_STR("right");
}

// Opens the layout group first, because the background box is drawn in the group's rectangle.
void DoBeginGroup(GUIContent* content, GUIStyle* style, Options options, bool vertical)
{
    LayoutGroup* group =
        GUILayoutUtility::BeginLayoutGroup(style, options, ScriptTypeObjectOf<LayoutGroup>());
    // Set on every event, not just on Layout, since Space and FlexibleSpace read it whenever they
    // run.
    group->vertical = vertical;
    // A vertical group draws its background only for a style of its own.
    const bool drawBox =
        style != GUIStyle::get_none() || (!vertical && content != GUIContent::none);
    // The tests compare identity: a horizontal group with GUIContent::none and the none style
    // draws nothing, while any other content object gets a box even if its text is empty.
    if (drawBox)
        GUI::Box(group->rect, content, style);
}
} // namespace

// The skin supplies the label style; the overload below takes the caller's.
void GUILayout::Label(System::String* text, Options options)
{
    DoLabel(GUIContent::Temp(text), Skin()->get_label(), options);
}

void GUILayout::Label(System::String* text, GUIStyle* style, Options options)
{
    DoLabel(GUIContent::Temp(text), style, options);
}

// The same content and style serve for measuring and drawing, so the rectangle fits what appears
// in it.
void GUILayout::DoLabel(GUIContent* content, GUIStyle* style, Options options)
{
    GUI::Label(GUILayoutUtility::GetRect(content, style, options), content, style);
}

// Uses the image temporary, so a text temporary in use elsewhere is not disturbed.
void GUILayout::Box(Texture* image, Options options)
{
    DoBox(GUIContent::Temp(image), Skin()->get_box(), options);
}

void GUILayout::Box(System::String* text, GUIStyle* style, Options options)
{
    DoBox(GUIContent::Temp(text), style, options);
}

void GUILayout::DoBox(GUIContent* content, GUIStyle* style, Options options)
{
    GUI::Box(GUILayoutUtility::GetRect(content, style, options), content, style);
}

bool GUILayout::Button(System::String* text, Options options)
{
    return DoButton(GUIContent::Temp(text), Skin()->get_button(), options);
}

bool GUILayout::Button(System::String* text, GUIStyle* style, Options options)
{
    return DoButton(GUIContent::Temp(text), style, options);
}

// The rectangle is requested on every call, whatever the event, and the result is whatever
// GUI::Button reports for it.
bool GUILayout::DoButton(GUIContent* content, GUIStyle* style, Options options)
{
    return GUI::Button(GUILayoutUtility::GetRect(content, style, options), content, style);
}

bool GUILayout::Toggle(bool value, System::String* text, Options options)
{
    return DoToggle(value, GUIContent::Temp(text), Skin()->get_toggle(), options);
}

// Returns the new state from GUI::Toggle; the caller has to store it and pass it in again.
bool GUILayout::DoToggle(bool value, GUIContent* content, GUIStyle* style, Options options)
{
    return GUI::Toggle(GUILayoutUtility::GetRect(content, style, options), value, content, style);
}

System::String* GUILayout::TextField(System::String* text, Options options)
{
    // Passes -1 as the maximum length, where the next overload hands on the caller's limit.
    return DoTextField(text, -1, false, Skin()->get_textField(), options);
}

System::String* GUILayout::TextField(System::String* text, std::int32_t maxLength, Options options)
{
    return DoTextField(text, maxLength, false, Skin()->get_textField(), options);
}

System::String* GUILayout::TextField(System::String* text, GUIStyle* style, Options options)
{
    return DoTextField(text, -1, false, style, options);
}

// Differs from the styled TextField only in asking for multiline.
System::String* GUILayout::TextArea(System::String* text, GUIStyle* style, Options options)
{
    return DoTextField(text, -1, true, style, options);
}

// Measures the field, lets GUI::DoTextField edit the content, and returns the text found in it
// afterwards.
System::String* GUILayout::DoTextField(System::String* text, std::int32_t maxLength, bool multiline,
                                       GUIStyle* style, Options options)
{
    // The id is needed before the rectangle, because the size depends on whether this field has
    // the keyboard.
    const std::int32_t id = GUIUtility::GetControlID(FocusType::Keyboard);
    const bool focused = GUIUtility::get_keyboardControl() == id;
    // A focused field is measured with the input still being composed: text "ab" with composition
    // "c" reserves room for "abc".
    GUIContent* content = GUIContent::Temp(
        focused ? System::String::Concat(text, Input::get_compositionString()) : text);
    const Rect rect = GUILayoutUtility::GetRect(content, style, options);
    // Puts the plain text back before editing, so that the composition does not become part of the
    // value. Temp refills the same shared object that was measured.
    if (focused)
        content = GUIContent::Temp(text);
    GUI::DoTextField(rect, id, content, multiline, maxLength, style);
    // Read back from the content, so a change made to its text during the call reaches the caller.
    return content->get_text();
}

// Turns the texts into new contents; style may be null here, as the overload below resolves it.
std::int32_t GUILayout::Toolbar(std::int32_t selected, ScriptArray<System::String*>* texts,
                                GUIStyle* style, Options options)
{
    return Toolbar(selected, GUIContent::Temp(texts), style, options);
}

// Measures all buttons to find the natural size of the bar, then reserves that space and lets
// GUI::Toolbar draw and handle it. An empty array reserves a rectangle too and returns selected
// unchanged.
std::int32_t GUILayout::Toolbar(std::int32_t selected, ScriptArray<GUIContent*>* contents,
                                GUIStyle* style, Options options)
{
    const std::int32_t count = ScriptNullCheck(contents)->Length();
    GUIStyle* first = nullptr;
    GUIStyle* mid = nullptr;
    GUIStyle* last = nullptr;
    // Replaces a null style with the skin's button style, so GetRect and GUI::Toolbar below both
    // get the resolved one.
    GUI::FindStyles(style, first, mid, last, ToolbarFirstSuffix(), ToolbarMidSuffix(),
                    ToolbarLastSuffix());
    // A single button has no neighbours and is drawn in the plain style, so it is measured in that
    // style as well.
    if (count < 2)
        first = mid = last = style;
    GUIStyle* currentStyle = first;
    GUIStyle* nextStyle = mid;
    // Starts with the outer left margin; the loop adds the gaps and finally the outer right
    // margin.
    float total = static_cast<float>(ScriptNullCheck(currentStyle)->get_margin()->get_left());
    float widest = 0.0f;
    float tallest = 0.0f;
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (i == count - 2)
        {
            currentStyle = nextStyle;
            nextStyle = last;
        }
        if (i == count - 1)
            currentStyle = last;
        const Vector2 size = ScriptNullCheck(currentStyle)->CalcSize(contents->AtUnchecked(i));
        // Only the maxima are kept, because the buttons will share one width and one height.
        widest = std::max(widest, size.x);
        tallest = std::max(tallest, size.y);
        const std::int32_t right = currentStyle->get_margin()->get_right();
        // A gap counts once, as the larger of the two margins that meet: right 4 against left 6
        // adds 6. After the last button only its right margin is added.
        total += static_cast<float>(
            i == count - 1 ? right
                           : std::max(right, ScriptNullCheck(nextStyle)->get_margin()->get_left()));
    }
    // The widest button sets the width of all: widths of 30, 50 and 40 ask for 3 * 50 plus the
    // margins, so no text is cut when the bar is split evenly.
    const Rect rect = GUILayoutUtility::GetRect(total + static_cast<float>(count) * widest, tallest,
                                                style, options);
    return GUI::Toolbar(rect, selected, contents, style);
}

// Passes the skin's button style explicitly, so that measuring and drawing use the same one.
std::int32_t GUILayout::SelectionGrid(std::int32_t selected, ScriptArray<System::String*>* texts,
                                      std::int32_t xCount, Options options)
{
    return SelectionGrid(selected, GUIContent::Temp(texts), xCount, Skin()->get_button(), options);
}

// GetGridRect and GUI::SelectionGrid must receive the same xCount and style, or the reserved space
// would not match the grid drawn in it.
std::int32_t GUILayout::SelectionGrid(std::int32_t selected, ScriptArray<GUIContent*>* contents,
                                      std::int32_t xCount, GUIStyle* style, Options options)
{
    const Rect rect = GUILayoutUtility::GetGridRect(contents, xCount, style, options);
    return GUI::SelectionGrid(rect, selected, contents, xCount, style);
}

// Fetches the skin once and takes both the track and the thumb style from it.
float GUILayout::HorizontalSlider(float value, float leftValue, float rightValue, Options options)
{
    GUISkin* skin = Skin();
    return HorizontalSlider(value, leftValue, rightValue, skin->get_horizontalSlider(),
                            skin->get_horizontalSliderThumb(), options);
}

float GUILayout::HorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider,
                                  GUIStyle* thumb, Options options)
{
    // A slider shows no text, so a fixed sample stands in to give it a size that follows the
    // slider style's font and padding.
    const Rect rect =
        GUILayoutUtility::GetRect(GUIContent::Temp(SliderSampleText()), slider, options);
    return GUI::HorizontalSlider(rect, value, leftValue, rightValue, slider, thumb);
}

// Reserves an empty rectangle along the direction of the current group, so the same call moves
// down in a vertical group and right in a horizontal one.
void GUILayout::Space(float pixels)
{
    GUIUtility::RequireOnGUI();
    // The size is given twice, as the requested extent and as a fixed size option. Space(10) in a
    // vertical group asks for 0 by 10 with Height(10).
    if (CurrentLayoutGroup()->vertical)
        GUILayoutUtility::GetRect(0.0f, pixels, GUILayoutUtility::get_spaceStyle(),
                                  One(Height(pixels)));
    else
        GUILayoutUtility::GetRect(pixels, 0.0f, GUILayoutUtility::get_spaceStyle(),
                                  One(Width(pixels)));
}

// Reserves a rectangle of zero size whose only claim to room is its stretch option, in the
// direction of the current group.
void GUILayout::FlexibleSpace()
{
    GUIUtility::RequireOnGUI();
    LayoutOption* option = CurrentLayoutGroup()->vertical ? ExpandHeight(true) : ExpandWidth(true);
    // Overwrites the 1 that the expand option was made with, giving this space a far larger
    // stretch value than an ordinary ExpandWidth(true) or ExpandHeight(true). The option was just
    // created, so no other holder sees the change.
    option->value = ScriptBoxValue(std::int32_t{10000});
    GUILayoutUtility::GetRect(0.0f, 0.0f, GUILayoutUtility::get_spaceStyle(), One(option));
}

void GUILayout::BeginHorizontal(Options options)
{
    // With these two values DoBeginGroup skips the box, so the group only arranges its children.
    BeginHorizontal(GUIContent::none, GUIStyle::get_none(), options);
}

void GUILayout::BeginHorizontal(GUIContent* content, GUIStyle* style, Options options)
{
    DoBeginGroup(content, style, options, false);
}

// Closes the innermost group without checking its direction, so calls must be nested correctly by
// the caller.
void GUILayout::EndHorizontal()
{
    GUILayoutUtility::EndLayoutGroup();
}

void GUILayout::BeginVertical(Options options)
{
    BeginVertical(GUIContent::none, GUIStyle::get_none(), options);
}

void GUILayout::BeginVertical(GUIContent* content, GUIStyle* style, Options options)
{
    DoBeginGroup(content, style, options, true);
}

void GUILayout::EndVertical()
{
    GUILayoutUtility::EndLayoutGroup();
}

void GUILayout::BeginArea(Rect screenRect)
{
    BeginArea(screenRect, GUIContent::none, GUIStyle::get_none());
}

void GUILayout::BeginArea(Rect screenRect, System::String* text, GUIStyle* style)
{
    // The text temporary has to keep this text until GUI::BeginGroup has received it at the end of
    // the overload below.
    BeginArea(screenRect, GUIContent::Temp(text), style);
}

// Opens a layout area and a GUI group on the same rectangle, so that controls inside are both
// placed and drawn relative to it. EndArea closes the two.
void GUILayout::BeginArea(Rect screenRect, GUIContent* content, GUIStyle* style)
{
    GUIUtility::RequireOnGUI();
    LayoutGroup* area = GUILayoutUtility::BeginLayoutArea(style, ScriptTypeObjectOf<LayoutGroup>());
    // The size is set only during Layout; on other events the rectangle already stored in the area
    // is used.
    if (LayoutEventType() == EventType::Layout)
    {
        area->localCoordinates = true;
        // Equal minimum and maximum leave the layout no freedom: an area 200 wide stays 200,
        // whatever it contains.
        area->minWidth = area->maxWidth = screenRect.width;
        area->minHeight = area->maxHeight = screenRect.height;
        // Only the near corner is taken from screenRect here; the far edges come from the area's
        // own rectangle.
        area->rect = Rect::MinMaxRect(screenRect.x, screenRect.y, area->rect.x + area->rect.width,
                                      area->rect.y + area->rect.height);
    }
    GUI::BeginGroup(area->rect, content, style);
}

// Undoes BeginArea in reverse order, the layout group first and the GUI group after it.
void GUILayout::EndArea()
{
    GUIUtility::RequireOnGUI();
    // On a used event neither of the two groups is ended here.
    if (LayoutEventType() == EventType::Used)
        return;
    GUILayoutUtility::EndLayoutGroup();
    GUI::EndGroup();
}

// Both scroll bars are left to appear on demand, in the skin's styles.
Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition, Options options)
{
    GUISkin* skin = Skin();
    return BeginScrollView(scrollPosition, false, false, skin->get_horizontalScrollbar(),
                           skin->get_verticalScrollbar(), skin->get_scrollView(), options);
}

// Opens a scroll group in the layout, then a GUI scroll view over its rectangle. The returned
// position is the one to pass in on the next call, since nothing is stored here.
Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal,
                                   bool alwaysShowVertical, GUIStyle* horizontalScrollbar,
                                   GUIStyle* verticalScrollbar, GUIStyle* background,
                                   Options options)
{
    GUIUtility::RequireOnGUI();
    // Options are withheld from this call and applied below. The cast relies on the type object
    // passed, which asks for a LayoutScrollGroup.
    auto* scroll = ScriptCast<LayoutScrollGroup>(GUILayoutUtility::BeginLayoutGroup(
        background, nullptr, ScriptTypeObjectOf<LayoutScrollGroup>()));
    if (LayoutEventType() == EventType::Layout)
    {
        // Children are placed from the group's own origin, which matches the content rectangle
        // starting at 0, 0 below.
        scroll->localCoordinates = true;
        scroll->vertical = true;
        // By default the view stretches in both directions.
        scroll->stretchWidth = 1;
        scroll->stretchHeight = 1;
        scroll->verticalBarStyle = verticalScrollbar;
        scroll->horizontalBarStyle = horizontalScrollbar;
        // Starts from the caller's wishes for each bar.
        scroll->verticalBarShown = alwaysShowVertical;
        scroll->horizontalBarShown = alwaysShowHorizontal;
        // Comes last so that an option for the same fields overrides the defaults set above.
        scroll->ApplyLayoutOptions(options);
    }
    // The first rectangle is the visible frame, the second the full content; content of 300 in a
    // frame of 200 leaves 100 to scroll, before bars are counted.
    return GUI::BeginScrollView(scroll->rect, scrollPosition,
                                Rect{0.0f, 0.0f, scroll->clientWidth, scroll->clientHeight},
                                alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar,
                                verticalScrollbar, background);
}

void GUILayout::EndScrollView()
{
    // Wheel handling is on unless the caller turns it off through the other overload.
    EndScrollView(true);
}

void GUILayout::EndScrollView(bool handleScrollWheel)
{
    // Ended before the GUI scroll view, the reverse of the order in which they were opened.
    GUILayoutUtility::EndLayoutGroup();
    GUI::EndScrollView(handleScrollWheel);
}

// Each call allocates an option object and a boxed value.
LayoutOption* GUILayout::Width(float width)
{
    return MakeFloatOption(LayoutOption::kFixedWidth, width);
}

LayoutOption* GUILayout::Height(float height)
{
    return MakeFloatOption(LayoutOption::kFixedHeight, height);
}

LayoutOption* GUILayout::MinWidth(float minWidth)
{
    return MakeFloatOption(LayoutOption::kMinWidth, minWidth);
}

LayoutOption* GUILayout::MaxWidth(float maxWidth)
{
    return MakeFloatOption(LayoutOption::kMaxWidth, maxWidth);
}

LayoutOption* GUILayout::MinHeight(float minHeight)
{
    return MakeFloatOption(LayoutOption::kMinHeight, minHeight);
}

// The flag becomes the integer 1 or 0, so ExpandWidth(false) is an explicit request not to
// stretch, different from giving no option.
LayoutOption* GUILayout::ExpandWidth(bool expand)
{
    return MakeIntOption(LayoutOption::kStretchWidth, expand ? 1 : 0);
}

LayoutOption* GUILayout::ExpandHeight(bool expand)
{
    return MakeIntOption(LayoutOption::kStretchHeight, expand ? 1 : 0);
}
} // namespace OrvixEngine

namespace
{
// Makes the methods reachable for scripts by name. Overloaded names need a cast to one exact
// signature, because the bare name would be ambiguous; the others can be listed together. A
// changed signature has to be changed in its cast as well.
ORVIX_SCRIPT_CLASS(OrvixEngine::GUILayout, "OrvixEngine.dll", "OrvixEngine")
{
    using C = OrvixEngine::GUILayout;
    using OrvixEngine::GUIContent;
    using OrvixEngine::GUIStyle;
    using OrvixEngine::Rect;
    using OrvixEngine::Vector2;
    using Options = C::Options;
    using String = System::String;
    using Strings = ScriptArray<String*>*;
    using Contents = ScriptArray<GUIContent*>*;
    builder.Flags(kScriptTypeAttrPublic);
    builder.Method<static_cast<void (*)(String*, Options)>(&C::Label)>("Label");
    builder.Method<static_cast<void (*)(String*, GUIStyle*, Options)>(&C::Label)>("Label");
    ORVIX_METHODS(DoLabel);
    builder.Method<static_cast<void (*)(OrvixEngine::Texture*, Options)>(&C::Box)>("Box");
    builder.Method<static_cast<void (*)(String*, GUIStyle*, Options)>(&C::Box)>("Box");
    ORVIX_METHODS(DoBox);
    builder.Method<static_cast<bool (*)(String*, Options)>(&C::Button)>("Button");
    builder.Method<static_cast<bool (*)(String*, GUIStyle*, Options)>(&C::Button)>("Button");
    ORVIX_METHODS(DoButton, Toggle, DoToggle);
    builder.Method<static_cast<String* (*)(String*, Options)>(&C::TextField)>("TextField");
    builder.Method<static_cast<String* (*)(String*, std::int32_t, Options)>(&C::TextField)>(
        "TextField");
    builder.Method<static_cast<String* (*)(String*, GUIStyle*, Options)>(&C::TextField)>(
        "TextField");
    ORVIX_METHODS(TextArea, DoTextField);
    builder.Method<static_cast<std::int32_t (*)(std::int32_t, Strings, GUIStyle*, Options)>(
        &C::Toolbar)>("Toolbar");
    builder.Method<static_cast<std::int32_t (*)(std::int32_t, Contents, GUIStyle*, Options)>(
        &C::Toolbar)>("Toolbar");
    // The two SelectionGrid overloads differ in the array type and in the style parameter, which
    // only the contents version takes.
    builder.Method<static_cast<std::int32_t (*)(std::int32_t, Strings, std::int32_t, Options)>(
        &C::SelectionGrid)>("SelectionGrid");
    builder.Method<static_cast<std::int32_t (*)(std::int32_t, Contents, std::int32_t, GUIStyle*,
                                                Options)>(&C::SelectionGrid)>("SelectionGrid");
    builder.Method<static_cast<float (*)(float, float, float, Options)>(&C::HorizontalSlider)>(
        "HorizontalSlider");
    builder.Method<static_cast<float (*)(float, float, float, GUIStyle*, GUIStyle*, Options)>(
        &C::HorizontalSlider)>("HorizontalSlider");
    ORVIX_METHODS(Space, FlexibleSpace);
    builder.Method<static_cast<void (*)(Options)>(&C::BeginHorizontal)>("BeginHorizontal");
    builder.Method<static_cast<void (*)(GUIContent*, GUIStyle*, Options)>(&C::BeginHorizontal)>(
        "BeginHorizontal");
    ORVIX_METHODS(EndHorizontal);
    builder.Method<static_cast<void (*)(Options)>(&C::BeginVertical)>("BeginVertical");
    builder.Method<static_cast<void (*)(GUIContent*, GUIStyle*, Options)>(&C::BeginVertical)>(
        "BeginVertical");
    ORVIX_METHODS(EndVertical);
    builder.Method<static_cast<void (*)(Rect)>(&C::BeginArea)>("BeginArea");
    builder.Method<static_cast<void (*)(Rect, String*, GUIStyle*)>(&C::BeginArea)>("BeginArea");
    builder.Method<static_cast<void (*)(Rect, GUIContent*, GUIStyle*)>(&C::BeginArea)>("BeginArea");
    ORVIX_METHODS(EndArea);
    builder.Method<static_cast<Vector2 (*)(Vector2, Options)>(&C::BeginScrollView)>(
        "BeginScrollView");
    builder.Method<static_cast<Vector2 (*)(Vector2, bool, bool, GUIStyle*, GUIStyle*, GUIStyle*,
                                           Options)>(&C::BeginScrollView)>("BeginScrollView");
    // Both forms must be registered, as scripts see two separate methods and not a default
    // argument.
    builder.Method<static_cast<void (*)()>(&C::EndScrollView)>("EndScrollView");
    builder.Method<static_cast<void (*)(bool)>(&C::EndScrollView)>("EndScrollView");
    ORVIX_METHODS(Width, Height, MinWidth, MaxWidth, MinHeight, ExpandWidth, ExpandHeight);
}
} // namespace
