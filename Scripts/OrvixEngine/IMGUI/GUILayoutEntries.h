// The automatic layout's tree: entries with size limits, groups that stack
// them, the scroll group of a layout scroll view, the word-wrap and
// button-grid sizers, and the option record. During the layout event every
// control adds an entry to the innermost open group; four passes then
// measure widths, place them, measure heights and place them (heights last,
// so wrapped text takes the height its placed width needs), and later events
// of the frame read the rectangles back in call order. Sizes are GUI points;
// placed positions and sizes round halves to even. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Rect.h"

#include <cstdint>

namespace OrvixEngine
{
struct GUIContent;
struct GUIStyle;
struct RectOffset;

// A kind number and a boxed value: a float for kinds 0 to 5, an int for the
// stretch weights (6, 7) and the spacing (13).
struct LayoutOption : System::Object
{
    enum Kind : std::int32_t
    {
        kFixedWidth = 0,
        kFixedHeight = 1,
        kMinWidth = 2,
        kMaxWidth = 3,
        kMinHeight = 4,
        kMaxHeight = 5,
        kStretchWidth = 6,
        kStretchHeight = 7,
        kAlignStart = 8,
        kAlignMiddle = 9,
        kAlignEnd = 10,
        kAlignJustify = 11,
        kEqualSize = 12,
        kSpacing = 13,
    };

    std::int32_t kind;
    System::Object* value;

    void Ctor(std::int32_t inKind, System::Object* inValue)
    {
        kind = inKind;
        value = inValue;
    }
};

struct LayoutEntry : System::Object
{
    float minWidth;
    float maxWidth;
    float minHeight;
    float maxHeight;
    Rect rect;
    std::int32_t stretchWidth;
    std::int32_t stretchHeight;
    GUIStyle* style;

    static inline Rect dummyRect{0.0f, 0.0f, 1.0f, 1.0f};
    // Only the debug text reads it.
    static inline std::int32_t indent = 0;

    // A null style becomes the empty style.
    void Ctor(GUIStyle* inStyle, float inMinWidth, float inMaxWidth, float inMinHeight,
              float inMaxHeight);
    void Ctor(float inMinWidth, float inMaxWidth, float inMinHeight, float inMaxHeight,
              GUIStyle* inStyle, ScriptArray<LayoutOption*>* options);

    GUIStyle* get_style() { return style; }
    void set_style(GUIStyle* value);

    System::String* ToString_Impl();
    ORVIX_VIRTUAL(get_margin) RectOffset* get_margin_Impl();
    ORVIX_VIRTUAL(MeasureWidth) void MeasureWidth_Impl() {}
    ORVIX_VIRTUAL(MeasureHeight) void MeasureHeight_Impl() {}
    ORVIX_VIRTUAL(PlaceHorizontally) void PlaceHorizontally_Impl(float x, float width);
    ORVIX_VIRTUAL(PlaceVertically) void PlaceVertically_Impl(float y, float height);
    // The stretch weights from the style's fixed sizes and stretch flags.
    ORVIX_VIRTUAL(ApplyStyle) void ApplyStyle_Impl(GUIStyle* inStyle);
    // In list order, a later option over an earlier one; a non-zero maximum
    // below the minimum is raised to it. A value of the wrong box raises
    // InvalidCastException.
    ORVIX_VIRTUAL(ApplyLayoutOptions)
    void ApplyLayoutOptions_Impl(ScriptArray<LayoutOption*>* options);

    // Spaces take no part in margin handling.
    bool IsSpace();
    // The indentation of the debug text.
    static System::String* IndentText();
};

struct LayoutGroup : LayoutEntry
{
    System::Collections::Generic::List<LayoutEntry*>* entries;
    bool vertical;
    bool localCoordinates;
    float spacing;
    std::int32_t windowID;
    std::int32_t readIndex;
    std::int32_t totalStretchX;
    std::int32_t totalStretchY;
    bool heightLimitGiven;
    bool widthLimitGiven;
    float childMinWidth;
    float childMaxWidth;
    float childMinHeight;
    float childMaxHeight;
    RectOffset* outerMargin;
    // A window's top group that would be placed at the window's rect;
    // nothing sets it, so window groups take the free-group path.
    bool isWindow;

    void Ctor();

    // The margin shown to the parent.
    RectOffset* get_margin_Impl() { return outerMargin; }
    void ApplyStyle_Impl(GUIStyle* inStyle);
    void ApplyLayoutOptions_Impl(ScriptArray<LayoutOption*>* options);
    void MeasureWidth_Impl();
    void MeasureHeight_Impl();
    void PlaceHorizontally_Impl(float x, float width);
    void PlaceVertically_Impl(float y, float height);
    System::String* ToString_Impl();

    void Add(LayoutEntry* entry);
    // The next child in call order; past the last one ArgumentException.
    LayoutEntry* NextEntry();
    // The rect of the child handed out last; an error and dummyRect when
    // there is none.
    Rect LastEntryRect();
    void ResetCursor() { readIndex = 0; }
};

// The content of a layout scroll view: measured at its natural size, shown
// in what its parent gives it, with a bar where the content does not fit.
struct LayoutScrollGroup : LayoutGroup
{
    float naturalMinWidth;
    float naturalMaxWidth;
    float naturalMinHeight;
    float naturalMaxHeight;
    float clientWidth;
    float clientHeight;
    bool scrollHorizontally;
    bool scrollVertically;
    bool horizontalBarShown;
    bool verticalBarShown;
    GUIStyle* horizontalBarStyle;
    GUIStyle* verticalBarStyle;

    void Ctor();

    void MeasureWidth_Impl();
    void MeasureHeight_Impl();
    void PlaceHorizontally_Impl(float x, float width);
    void PlaceVertically_Impl(float y, float height);

    // The height the horizontal bar takes.
    float HorizontalBarHeight();
};

// Text whose height depends on its placed width.
struct WordWrapSizer : LayoutEntry
{
    GUIContent* content;
    float forcedMinHeight;
    float forcedMaxHeight;

    void Ctor(GUIStyle* inStyle, GUIContent* inContent, ScriptArray<LayoutOption*>* options);

    void MeasureWidth_Impl();
    void MeasureHeight_Impl();
};

// A grid of buttons, sized once at construction.
struct ButtonGridSizer : LayoutEntry
{
    std::int32_t count;
    std::int32_t columns;
    float minButtonWidth;
    float maxButtonWidth;
    float minButtonHeight;
    float maxButtonHeight;

    void Ctor(ScriptArray<GUIContent*>* contents, std::int32_t inColumns, GUIStyle* buttonStyle,
              ScriptArray<LayoutOption*>* options);

    std::int32_t get_rows();
};
} // namespace OrvixEngine
