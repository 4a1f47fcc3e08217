// [SECTION] Common pieces: tints, fonts, text layouts
// [SECTION] Placement of image and text
// [SECTION] Drawing
// [SECTION] Selection, cursor and composition underline
// [SECTION] Queries and sizes
// [SECTION] Native controls
#include "Runtime/IMGUI/GUIStyleDrawing.h"

#include "Runtime/Camera/GUI/DrawGUITexture.h"
#include "Runtime/Core/Callbacks/ITextRendering.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDrawingResources.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <cmath>

using TextRenderingPrivate::Font;
using TextRenderingPrivate::TextMeshGenerator;

// Every caller gets the same object, so what one puts in lasts only until the next one writes to
// it.
GUIContent& GetSharedGUIContent()
{
    static GUIContent s_Content;
    return s_Content;
}

namespace IMGUI
{
namespace
{
// Kept as an ID, so a font that has gone away fails to resolve and GetStyleFont moves on to the
// built-in one.
InstanceID s_DefaultGUIFont = kInstanceIDNone;

// [SECTION] Common pieces: tints, fonts, text layouts

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

ColorRGBAf Tint(const ColorRGBAf& color)
{
    const GUIState& state = GetGUIState();
    ColorRGBAf tint = Multiply(state.color, color);
    if (state.enabled == 0)
        tint.a *= 0.5f;
    return tint;
}
ColorRGBAf BackgroundTint()
{
    return Tint(GetGUIState().backgroundColor);
}
ColorRGBAf ContentTint()
{
    return Tint(GetGUIState().contentColor);
}

// A reference that no longer resolves (or is of another class) gives null.
Texture* ResolveTexture(InstanceID id)
{
    return id != kInstanceIDNone ? PPtr<Texture>(id).Get() : nullptr;
}
Font* ResolveFont(InstanceID id)
{
    return id != kInstanceIDNone ? PPtr<Font>(id).Get() : nullptr;
}

Vector2f ImageSize(const GUIStyle& style, const GUIContent& content)
{
    // Image position 3 shows text alone, so the image takes no room even when the content has one.
    if (style.m_ImagePosition == 3)
        return Vector2f(0.0f, 0.0f);
    const Texture* image = ResolveTexture(content.image);
    if (image == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()));
}

bool HasText(const GUIContent& content)
{
    return content.text.GetLength() > 0;
}

// The width a wrapped text may take inside the padded rect; 0 unwrapped.
float WrapWidth(const GUIStyle& style, const Rectf& padded, const GUIContent& content)
{
    if (!style.m_WordWrap)
        return 0.0f;
    float width = padded.width;
    if (style.m_ImagePosition == 0)
    {
        const Vector2f image = ImageSize(style, content);
        if (image.x > 0.0f)
        {
            // Beside the text (position 0) the image is first shrunk to fit, never enlarged, and
            // its rounded width is taken off. In a 200 x 20 rect a 40 x 40 image scales by 0.5 to
            // 20 wide, which leaves 180 for the text.
            const float scale =
                std::clamp(std::min(padded.width / image.x, padded.height / image.y), 0.0f, 1.0f);
            width -= std::floor(image.x * scale + 0.5f);
        }
    }
    return width;
}

// The generator comes from the text module and is not freed here. A null generator with zero size
// means there is no text to draw or measure, so users test it first.
struct TextLayout
{
    TextMeshGenerator* generator = nullptr;
    Font* font = nullptr;
    Vector2f size;
};

// Gives an empty layout when there is no text module, the style shows only an image (position 2),
// or no font can be had. With ownSizeOnly, a style whose own font does not resolve is laid out
// with font size and style 0 instead of its own values.
TextLayout GenerateText(const GUIStyle& style, const GUIContent& content, const ColorRGBAf& color,
                        float wrapWidth, bool ownSizeOnly = false)
{
    TextLayout layout;
    TextRendering::ITextRendering* text = GetITextRendering();
    if (text == nullptr || style.m_ImagePosition == 2)
        return layout;
    layout.font = GetStyleFont(style);
    if (layout.font == nullptr)
        return layout;
    const bool ownFont = ResolveFont(style.m_Font.instanceID) != nullptr;
    const int fontSize =
        ownSizeOnly && !ownFont ? 0 : std::min(style.m_FontSize, Font::kMaxFontSize);
    const int fontStyle = ownSizeOnly && !ownFont ? 0 : style.m_FontStyle;
    // The style's alignment is the anchor (one it does not know anchors
    // upper left, as it places); alignment 3 takes the paragraph's
    // alignment from the anchor's column. Pixel-correct layouts round line
    // heights to whole pixels.
    const int anchor = style.m_Alignment >= 0 && style.m_Alignment <= 8 ? style.m_Alignment : 0;
    layout.generator = text->GetTextMeshGenerator(
        content.text, layout.font, anchor, 3, style.m_RichText, true, ConvertColorToRGBA32(color),
        fontSize, wrapWidth, 16.0f, 1.0f, GetGUIState().pixelsPerPoint, fontStyle);
    if (layout.generator != nullptr)
    {
        const Rectf& bounds = layout.generator->GetBounds();
        layout.size = Vector2f(bounds.width, bounds.height);
    }
    return layout;
}

// The colour measuring lays text out with (layouts are cached by colour).
ColorRGBAf MeasureColor(const GUIStyle& style)
{
    // The same product DrawContent uses for the normal state, so measuring and then drawing such a
    // text can share one cached layout.
    return Multiply(style.m_Normal.m_TextColor, ContentTint());
}

// Rects that do not meet give zero width or height, never a negative one: spans 0 to 10 and 20 to
// 30 give left 20, right 10 and width 0. DrawContent relies on this to detect an empty clip.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    return Rectf(left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f));
}

// Left and top edges belong to the rect, right and bottom do not, so a point on the shared edge of
// two adjoining rects hits just one of them.
bool Contains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

const InputEventRecord& CurrentEvent()
{
    return *GetGUIState().currentEvent;
}
} // namespace

void SetDefaultFont(InstanceID font)
{
    s_DefaultGUIFont = font;
}

InstanceID GetDefaultGUIFont()
{
    return s_DefaultGUIFont;
}

// Tries the style's font, then the default GUI font, then the built-in one. The result can still
// be null, and callers check for that.
Font* GetStyleFont(const GUIStyle& style)
{
    if (Font* font = ResolveFont(style.m_Font.instanceID))
        return font;
    if (Font* font = ResolveFont(s_DefaultGUIFont))
        return font;
    return GetBuiltinFont();
}

float GetLineHeight(const GUIStyle& style)
{
    const Font* font = GetStyleFont(style);
    if (font == nullptr)
        return 0.0f;
    // Scales the font's line spacing by the requested size: spacing 18 at font size 16 becomes 36
    // for a style size of 32. A zero on either side falls through to the unscaled spacing, which
    // also avoids dividing by zero.
    if (style.m_FontSize != 0 && font->m_FontSize != 0)
        return float(std::min(style.m_FontSize, Font::kMaxFontSize)) * font->m_LineSpacing /
               float(font->m_FontSize);
    return font->m_LineSpacing;
}

// [SECTION] Placement of image and text

ContentPlacement PlaceImageAndText(const Rectf& rect, int imagePosition, int alignment,
                                   const Vector2f& imageSize, const Vector2f& textSize,
                                   const Vector2f& contentOffset)
{
    // Indexed by alignment, row by row from 0 (upper left) to 8 (lower right). Each value is the
    // share of free space put before the content: alignment 5 gives 1.0 and 0.5, the middle of the
    // right edge.
    static constexpr float kHorizontal[9] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f};
    static constexpr float kVertical[9] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    ContentPlacement placement;
    const float iw = imageSize.x, ih = imageSize.y, tw = textSize.x, th = textSize.y;
    float siw = iw, sih = ih;
    // Text keeps its size and the image gives way. For position 0 in a 100 x 20 rect, with text 60
    // wide and a 32 x 32 image, the scale is the smaller of 40/32 and 20/32, so 0.625 and a 20 x
    // 20 image. Text wider than the rect clamps the scale to 0 and the image disappears.
    if (iw > 0.0f)
    {
        float scale = 1.0f;
        if (imagePosition == 0)
            scale = std::clamp(std::min((rect.width - tw) / iw, rect.height / ih), 0.0f, 1.0f);
        else if (imagePosition == 1)
            scale = std::clamp(std::min((rect.height - th) / ih, rect.width / iw), 0.0f, 1.0f);
        else if (imagePosition == 2)
            scale = std::min({rect.width / iw, rect.height / ih, 1.0f});
        siw = std::floor(iw * scale + 0.5f);
        sih = std::floor(ih * scale + 0.5f);
    }
    switch (imagePosition)
    {
    case 0:
        placement.size = Vector2f(siw + tw, std::max(th, sih));
        break;
    case 1:
        placement.size = Vector2f(std::max(tw, siw), sih + th);
        break;
    case 2:
        placement.size = Vector2f(siw, sih);
        break;
    case 3:
        placement.size = Vector2f(tw, th);
        break;
    // An unknown image position returns here with no rect filled in, so the default branch of the
    // second switch is reached by position 3 alone.
    default:
        return placement;
    }
    const bool known = alignment >= 0 && alignment <= 8;
    const float hf = known ? kHorizontal[alignment] : 0.0f;
    const float vf = known ? kVertical[alignment] : 0.0f;
    const float totalW = placement.size.x, totalH = placement.size.y;
    // Free space may be negative. Centred content 120 wide in a 100 wide rect starts 10 pixels
    // left of it and sticks out equally on both sides. Rounding puts the origin on a whole pixel.
    const float x = std::floor(contentOffset.x + rect.x + hf * (rect.width - totalW) + 0.5f);
    const float y = std::floor(contentOffset.y + rect.y + vf * (rect.height - totalH) + 0.5f);
    // Centres the narrower of image and text within the block: in a block 80 wide, an item 20 wide
    // starts 30 pixels in.
    const auto centredX = [&](float width)
    { return std::floor(x + (totalW - width) * 0.5f + 0.5f); };
    switch (imagePosition)
    {
    case 0:
        if (siw > 0.0f)
            placement.imageRect = Rectf(x, y + (totalH - sih) * 0.5f, siw, sih);
        // The text starts one pixel after the image, or at the block's left edge when no image is
        // shown.
        if (tw > 0.0f)
            placement.textRect =
                Rectf(siw > 0.0f ? x + siw + 1.0f : x, y + (totalH - th) * 0.5f, tw, th);
        break;
    case 1:
        if (siw > 0.0f)
            placement.imageRect = Rectf(centredX(siw), y, siw, sih);
        if (tw > 0.0f)
            placement.textRect = Rectf(centredX(tw), y + sih, tw, th);
        break;
    case 2:
        if (siw > 0.0f)
            placement.imageRect = Rectf(centredX(siw), y, siw, sih);
        break;
    default:
        if (tw > 0.0f)
            placement.textRect = Rectf(x, y, tw, th);
        break;
    }
    return placement;
}

// [SECTION] Drawing

namespace
{
// A state is usable only if its background texture resolves; a text colour of its own is not
// enough to have it chosen.
bool Counts(const GUIStyleState& state)
{
    return ResolveTexture(state.m_Background.instanceID) != nullptr;
}

// Later tests override earlier ones, so focus beats hover and active beats both. The text colour
// comes with the chosen state, which means a state without a background also loses its text
// colour.
const GUIStyleState& ChooseState(const GUIStyle& style, bool isHover, bool isActive, bool on,
                                 bool hasKeyboardFocus)
{
    const bool enabled = GetGUIState().enabled != 0;
    const GUIStyleState& normal = on ? style.m_OnNormal : style.m_Normal;
    const GUIStyleState& hover = on ? style.m_OnHover : style.m_Hover;
    const GUIStyleState& active = on ? style.m_OnActive : style.m_Active;
    const GUIStyleState& focused = on ? style.m_OnFocused : style.m_Focused;
    const GUIStyleState* chosen = nullptr;
    if (isHover && Counts(hover))
        chosen = &hover;
    if (hasKeyboardFocus)
    {
        if (Counts(focused))
            chosen = &focused;
        else if (Counts(hover))
            chosen = &hover;
    }
    if (isHover && isActive && Counts(active))
        chosen = &active;
    // A disabled GUI shows the normal look whatever the flags say; Tint does the fading.
    if (!enabled || chosen == nullptr || (on && !Counts(*chosen)))
        chosen = &normal;
    // An "on" control whose on-normal state has no background ends up with the plain normal state.
    return Counts(*chosen) ? *chosen : style.m_Normal;
}

void DrawBackground(const GUIStyle& style, const GUIStyleState& state, const Rectf& rect)
{
    const Rectf& visible = GetGUIState().clip.visibleRect;
    // Set before the null test, so the visible rect is in force afterwards even when there is no
    // background to draw.
    GUIClip::SetGUIClipRect(visible);
    Texture* background = ResolveTexture(state.m_Background.instanceID);
    if (background == nullptr)
        return;
    // The overflow enlarges the drawn rect beyond the control's own; layout and hit tests do not
    // see it. Borders are passed in the order left, right, top, bottom.
    DrawGUITexture(style.m_Overflow.Add(rect), background, style.m_Border.m_Left,
                   style.m_Border.m_Right, style.m_Border.m_Top, style.m_Border.m_Bottom,
                   ConvertColorToRGBA32(BackgroundTint()), GetClipMaterial());
}

// Lays out the text, places it together with the image, narrows the clip if needed and draws text
// before image. The layout must come first because the image's scale depends on the text size.
void DrawContent(const GUIStyle& style, const GUIStyleState& state, const Rectf& rect,
                 const GUIContent& content)
{
    const Rectf padded = style.m_Padding.Remove(rect);
    const ColorRGBAf textColor = Multiply(state.m_TextColor, ContentTint());
    TextLayout layout;
    if (HasText(content))
        layout = GenerateText(style, content, textColor, WrapWidth(style, padded, content));
    const ContentPlacement placement =
        PlaceImageAndText(padded, style.m_ImagePosition, style.m_Alignment,
                          ImageSize(style, content), layout.size, style.m_ContentOffset);

    const Rectf& visible = GetGUIState().clip.visibleRect;
    // Content that fits the padded rect needs no clip of its own, even in a clipping style.
    const bool clips = style.m_TextClipping != 0 &&
                       (placement.size.x > padded.width || placement.size.y > padded.height);
    if (clips)
    {
        const Vector2f shift = style.m_ContentOffset + style.m_ClipOffset;
        const Rectf clip = Intersect(
            Rectf(padded.x + shift.x, padded.y + shift.y, padded.width, padded.height), visible);
        // Returns before the clip rect is changed, so there is nothing to put back.
        if (clip.width == 0.0f || clip.height == 0.0f)
            return;
        GUIClip::SetGUIClipRect(clip);
    }
    else
    {
        GUIClip::SetGUIClipRect(visible);
    }
    // The anchor offset turns the text rect into the origin the mesh was laid out around.
    if (layout.generator != nullptr && placement.textRect.width != 0.0f)
        DrawGUIText(*layout.generator, *layout.font,
                    TextMeshGenerator::GetAnchorOffset(*layout.generator, placement.textRect),
                    textColor);
    // The image takes the content tint alone, without the state's text colour.
    if (placement.imageRect.width != 0.0f)
        DrawGUITexture(placement.imageRect, ResolveTexture(content.image),
                       ConvertColorToRGBA32(ContentTint()), GetClipMaterial());
    if (clips)
        GUIClip::SetGUIClipRect(visible);
}
} // namespace

// Works out hover, active and focus from the GUI state for one control, then hands over to the
// overload that takes them as flags.
void Draw(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
          std::int32_t controlID, bool on)
{
    GUIState& state = GetGUIState();
    const bool mouseInRect = Contains(rect, CurrentEvent().mousePosition);
    const std::int32_t hot = state.controls->hotControl;
    bool isHover = false;
    if (mouseInRect && state.clip.mouseInClip != 0)
    {
        // Records that the mouse is over some control even when another one is hot. With 7 hot and
        // the mouse over 8, mouseUsed becomes 1 but 8 does not show hover.
        state.mouseUsed = 1;
        isHover = hot == controlID || hot == 0;
    }
    const bool enabled = state.enabled != 0;
    // Needs the mouse inside, so dragging off a held button drops its pressed look while it stays
    // the hot control.
    const bool isActive = hot == controlID && mouseInRect && enabled;
    const bool hasKeyboardFocus =
        state.keyboardControl == controlID && enabled && state.keyboardFocusInView != 0;
    Draw(style, rect, content, isHover, isActive, on, hasKeyboardFocus);
}

void Draw(const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool isHover,
          bool isActive, bool on, bool hasKeyboardFocus)
{
    const float width = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : rect.width;
    const float height = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : rect.height;
    // Negative, empty and NaN sizes draw nothing.
    if (!(width > 0.0f) || !(height > 0.0f))
        return;
    // Both edges are rounded and the size is their difference, so adjoining rects stay adjoining.
    // An x of 10.4 and width 20.3 give 10 to 31, and a neighbour starting at 30.7 also begins at
    // 31.
    Rectf snapped;
    snapped.x = std::floor(rect.x + 0.5f);
    snapped.y = std::floor(rect.y + 0.5f);
    snapped.width = std::floor(rect.x + width + 0.5f) - snapped.x;
    snapped.height = std::floor(rect.y + height + 0.5f) - snapped.y;
    const GUIState& gui = GetGUIState();
    const Rectf& visible = gui.clip.visibleRect;
    // Skips controls scrolled out above or below before any text is laid out; the horizontal
    // extent is not tested.
    if (snapped.y > visible.y + visible.height || snapped.y + snapped.height < visible.y)
        return;
    const GUIStyleState& state = ChooseState(style, isHover && gui.controls->hoverAllowed != 0,
                                             isActive, on, hasKeyboardFocus);
    DrawBackground(style, state, snapped);
    DrawContent(style, state, snapped, content);
}

// [SECTION] Selection, cursor and composition underline

namespace
{
// The text area the selection is drawn in; it is the GUI clip rect while a
// clipping style draws (Restore puts the visible rect back).
struct TextArea
{
    // Sets the visible rect first, so a style that does not clip still draws its marks under a
    // known clip.
    TextArea(const GUIStyle& style, const Rectf& rect)
    {
        const Rectf& visible = GetGUIState().clip.visibleRect;
        GUIClip::SetGUIClipRect(visible);
        area = style.m_Padding.Remove(rect);
        if (style.m_TextClipping != 0)
        {
            area = Intersect(area, visible);
            area.x += style.m_ContentOffset.x + style.m_ClipOffset.x;
            area.y += style.m_ContentOffset.y + style.m_ClipOffset.y;
            GUIClip::SetGUIClipRect(area);
            clips = true;
        }
    }
    ~TextArea()
    {
        if (clips)
            GUIClip::SetGUIClipRect(GetGUIState().clip.visibleRect);
    }
    // A copy would run the destructor a second time and reset the clip rect while the original is
    // still in use.
    TextArea(const TextArea&) = delete;
    TextArea& operator=(const TextArea&) = delete;

    Rectf area;
    bool clips = false;
};

// Stretching the white texture and tinting it gives a solid rectangle under the same clip material
// as the rest of the GUI.
void Fill(const Rectf& rect, const ColorRGBAf& color)
{
    DrawGUITexture(rect, GetWhiteTexture(), ConvertColorToRGBA32(color), GetClipMaterial());
}

// GetCursorPixelPosition adds both the content and the clip offset. Taking the clip offset off
// again leaves the content offset alone, which is how DrawContent places the text the marks must
// line up with.
Vector2f CursorPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                        int index)
{
    return GetCursorPixelPosition(style, rect, content, index) - style.m_ClipOffset;
}

// Equal positions draw a cursor one pixel wide; otherwise one to three filled strips cover the
// selection. The positions may come in either order, since smaller and larger are sorted out here.
void DrawSelectionOrCursor(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                           int firstPos, int lastPos, const ColorRGBAf& cursorColor,
                           const ColorRGBAf& selectionColor)
{
    const GUIState& gui = GetGUIState();
    if (gui.enabled == 0)
        return;
    // Has to be a named local: its destructor restores the clip rect on every return path below.
    const TextArea text(style, rect);
    const float left = text.area.x;
    const float width = text.area.width;
    const float lineHeight = GetLineHeight(style);
    if (firstPos == lastPos)
    {
        Vector2f p = CursorPosition(style, rect, content, firstPos);
        // A cursor after the last character can land on the right edge, where it would fall
        // outside. With x 10 and width 100, a cursor at 110 is moved to 109.
        if (firstPos == content.text.GetLength() && p.x >= rect.x + rect.width)
            p.x -= 1.0f;
        Fill(Rectf(p.x, p.y, 1.0f, lineHeight), Multiply(cursorColor, gui.color));
        return;
    }
    const ColorRGBAf color = Multiply(selectionColor, gui.color);
    const Vector2f s = CursorPosition(style, rect, content, std::min(firstPos, lastPos));
    const Vector2f e = CursorPosition(style, rect, content, std::max(firstPos, lastPos));
    // Both ends are on one line. The extra pixel makes the strip include the end position's own
    // column.
    if (s.y == e.y)
    {
        Fill(Rectf(s.x, s.y, e.x - s.x + 1.0f, lineHeight), color);
        return;
    }
    // First line from the start to the right edge, then the full lines between, then the last line
    // up to the end. With line height 16, start y 0 and end y 48, the middle block begins at 16
    // and is 32 high; for neighbouring lines its height is 0.
    Fill(Rectf(s.x, s.y, left + width - s.x, lineHeight), color);
    Fill(Rectf(left, s.y + lineHeight, width, e.y - s.y - lineHeight), color);
    // A selection that ends at the very start of a line has nothing to mark there.
    if (e.x != left)
        Fill(Rectf(left, e.y, e.x - left + 1.0f, lineHeight), color);
}

void DrawCompositionUnderline(const GUIStyle& style, const GUIStyleState& state, const Rectf& rect,
                              const GUIContent& content, int firstPos, int lastPos)
{
    if (GetGUIState().enabled == 0)
        return;
    const TextArea text(style, rect);
    const float left = text.area.x;
    const float width = text.area.width;
    const ColorRGBAf color = Multiply(state.m_TextColor, ContentTint());
    const float lineHeight = GetLineHeight(style);
    // Never thinner than one pixel. Line height 20 gives thickness 1 and offset 18; line height 50
    // gives 1.5 and 46.
    const float thickness = std::max(0.03f * lineHeight, 1.0f);
    const float offset = 0.95f * lineHeight - thickness;
    const Vector2f s = CursorPosition(style, rect, content, std::min(firstPos, lastPos));
    const Vector2f e = CursorPosition(style, rect, content, std::max(firstPos, lastPos));
    float x0 = s.x;
    float y = s.y;
    // Draws a full strip for each line before the one that holds the end. The 0.01 absorbs float
    // error, so the end's own line is not drawn twice.
    while (e.y - 0.01f > y)
    {
        Fill(Rectf(x0, y + offset, left + width - x0 + 1.0f, thickness), color);
        // Steps by whole pixels because the layouts round line heights: a height of 18.4 moves 19
        // down, so an end at y 38 takes two full strips and the last one below.
        y += std::ceil(lineHeight);
        x0 = left;
    }
    Fill(Rectf(x0, y + offset, e.x - x0 + 1.0f, thickness), color);
}
} // namespace

// Draws background, then marks, then content, so that the text stays readable on top of the
// selection. Marks appear only with keyboard focus.
void DrawWithTextSelection(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                           bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
                           bool drawSelectionAsComposition, int firstPos, int lastPos,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    const float width = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : rect.width;
    const float height = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : rect.height;
    if (!(width > 0.0f) || !(height > 0.0f))
        return;
    // Position and size are rounded separately here, so the width does not change with the
    // fraction in x: 20.3 is 20 wide wherever it starts.
    const Rectf snapped(std::floor(rect.x + 0.5f), std::floor(rect.y + 0.5f),
                        std::floor(width + 0.5f), std::floor(height + 0.5f));
    const GUIStyleState& state = ChooseState(style, isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(style, state, snapped);
    if (hasKeyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawCompositionUnderline(style, state, snapped, content, firstPos, lastPos);
            // Collapses the range, so the call below draws a cursor at the end of the composition
            // instead of a selection over it.
            firstPos = lastPos;
        }
        DrawSelectionOrCursor(style, snapped, content, firstPos, lastPos, cursorColor,
                              selectionColor);
    }
    DrawContent(style, state, snapped, content);
}

void DrawCursor(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int position,
                const ColorRGBAf& cursorColor)
{
    const GUIState& gui = GetGUIState();
    if (gui.enabled == 0)
        return;
    // No clip rect is set here; the cursor is drawn under the one already in force.
    const Vector2f p = CursorPosition(style, rect, content, position);
    Fill(Rectf(p.x, p.y, 1.0f, GetLineHeight(style)), Multiply(cursorColor, gui.color));
}

// [SECTION] Queries and sizes

Vector2f GetCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                                int index)
{
    const Rectf padded = style.m_Padding.Remove(rect);
    // Must use the same wrap width as DrawContent, or the index would be looked up on different
    // line breaks than those on screen.
    const TextLayout layout =
        GenerateText(style, content, MeasureColor(style), WrapWidth(style, padded, content));
    TextRendering::ITextRendering* text = GetITextRendering();
    if (layout.generator == nullptr || text == nullptr)
        return Vector2f(0.0f, 0.0f);
    return text->GetCursorPosition(*layout.generator, padded, index) + style.m_ContentOffset +
           style.m_ClipOffset;
}

// The inverse of GetCursorPixelPosition: the same layout, with both offsets taken off the point
// first. With offsets 2 and 3, a point at x 25 is looked up at 20. Without a layout the index is
// 0.
int GetCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                         const Vector2f& point)
{
    const Rectf padded = style.m_Padding.Remove(rect);
    const TextLayout layout =
        GenerateText(style, content, MeasureColor(style), WrapWidth(style, padded, content));
    TextRendering::ITextRendering* text = GetITextRendering();
    if (layout.generator == nullptr || text == nullptr)
        return 0;
    return text->GetCursorIndexAtPosition(*layout.generator, padded,
                                          point - (style.m_ContentOffset + style.m_ClipOffset));
}

Vector2f CalcSize(const GUIStyle& style, const GUIContent& content)
{
    // With both sides fixed the answer is known without laying out any text.
    if (style.m_FixedWidth != 0.0f && style.m_FixedHeight != 0.0f)
        return Vector2f(style.m_FixedWidth, style.m_FixedHeight);
    Vector2f text(0.0f, 0.0f);
    // Measured with wrap width 0, so the result is the unwrapped size even for a style with word
    // wrap; CalcHeight deals with wrapping.
    if (HasText(content))
        text = GenerateText(style, content, MeasureColor(style), 0.0f).size;
    const Vector2f image = ImageSize(style, content);
    Vector2f size(0.0f, 0.0f);
    switch (style.m_ImagePosition)
    {
    case 0:
        size = Vector2f(text.x + image.x, std::max(text.y, image.y));
        break;
    case 1:
        size = Vector2f(std::max(text.x, image.x), text.y + image.y);
        break;
    case 2:
        size = image;
        break;
    case 3:
        size = text;
        break;
    default:
        break;
    }
    // Empty content still gets the height of one line, so an empty text control does not collapse
    // to its padding.
    if (style.m_ImagePosition != 2 && ResolveTexture(content.image) == nullptr && !HasText(content))
        size.y = GetLineHeight(style);
    // A fixed side is final and takes no padding: content 40 wide with padding 4 on both sides
    // gives 48, but a fixed width of 60 gives 60.
    return Vector2f(style.m_FixedWidth != 0.0f ? style.m_FixedWidth
                                               : size.x + float(style.m_Padding.GetHorizontal()),
                    style.m_FixedHeight != 0.0f ? style.m_FixedHeight
                                                : size.y + float(style.m_Padding.GetVertical()));
}

float CalcHeight(const GUIStyle& style, const GUIContent& content, float width)
{
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    // The height is not known yet, so a tall 1000 stands in. WrapWidth needs it to scale an image
    // beside the text: a 50 x 50 image in a 200 wide rect without padding keeps scale 1 and leaves
    // 150 for wrapping.
    const Rectf padded = style.m_Padding.Remove(Rectf(0.0f, 0.0f, width, 1000.0f));
    float textHeight = 0.0f;
    if (HasText(content))
        textHeight =
            GenerateText(style, content, MeasureColor(style), WrapWidth(style, padded, content))
                .size.y;
    // The image counts with its full height, without the shrinking that placement may do later.
    const Texture* image = ResolveTexture(content.image);
    const float imageHeight = image != nullptr ? float(image->GetDataHeight()) : 0.0f;
    float height = 0.0f;
    switch (style.m_ImagePosition)
    {
    case 0:
        height = std::max(textHeight, imageHeight);
        break;
    case 1:
        height = textHeight + imageHeight;
        break;
    case 2:
        height = imageHeight;
        break;
    case 3:
        height = textHeight;
        break;
    default:
        break;
    }
    return height + float(style.m_Padding.GetVertical());
}

void CalcMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth,
                     float& maxWidth)
{
    if (style.m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = style.m_FixedWidth;
        return;
    }
    minWidth = maxWidth = 0.0f;
    if (GetITextRendering() != nullptr && HasText(content))
    {
        maxWidth = GenerateText(style, content, MeasureColor(style), 0.0f, true).size.x;
        // Wrapping text may be squeezed down to 32 pixels but not below its own width if that is
        // smaller: a width of 120 gives 32 to 120, a width of 20 gives 20 for both. Without
        // wrapping the two are equal.
        minWidth = style.m_WordWrap ? std::min(maxWidth, 32.0f) : maxWidth;
    }
    if (const Texture* image = ResolveTexture(content.image))
    {
        const float iw = float(image->GetDataWidth());
        if (style.m_ImagePosition == 2)
            minWidth = maxWidth = iw;
        else if (style.m_ImagePosition == 1)
        {
            // Stacked image and text need the wider of the two; side by side, in the branch below,
            // their widths add up.
            minWidth = std::max(minWidth, iw);
            maxWidth = std::max(maxWidth, iw);
        }
        else if (style.m_ImagePosition == 0)
        {
            minWidth += iw;
            maxWidth += iw;
        }
    }
    // Padding comes last and applies to both limits; the fixed width has returned above without
    // it.
    minWidth += float(style.m_Padding.GetHorizontal());
    maxWidth += float(style.m_Padding.GetHorizontal());
}

// [SECTION] Native controls

void DoLabel(const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // Asks as control 0, which cannot be hot because IDs start at 1. A label takes no ID, so it
    // leaves the control list alone, and with all flags false it shows the normal state.
    if (GetTypeForControl(0) == kEventRepaint)
        Draw(style, rect, content, false, false, false, false);
}

namespace
{
// The button's event cases; draws with on. True when clicked.
bool DoButtonCases(const Rectf& rect, std::int32_t id, const GUIContent& content,
                   const GUIStyle& style, bool on)
{
    GUIState& state = GetGUIState();
    InputEventRecord& event = *state.currentEvent;
    const bool mouseInRect = Contains(rect, event.mousePosition);
    bool clicked = false;
    switch (GetTypeForControl(id))
    {
    case kEventMouseDown:
        if (mouseInRect)
        {
            // Becoming hot on the press ties the later drag and release to this button, since
            // GetTypeForControl passes them on even outside the clip.
            state.controls->hotControl = id;
            event.type = kEventUsed;
        }
        break;
    case kEventMouseUp:
        if (state.controls->hotControl == id)
        {
            // Released whether or not the mouse is still inside, so no other control stays locked
            // out; only a release inside counts as a click.
            state.controls->hotControl = 0;
            event.type = kEventUsed;
            clicked = mouseInRect;
        }
        break;
    case kEventMouseDrag:
        // Uses up drags that belong to the held button, so controls that come later do not react
        // to them.
        if (state.controls->hotControl == id)
            event.type = kEventUsed;
        break;
    case kEventKeyDown:
        // Character 32 is the space; it clicks the button that has keyboard focus, without the
        // mouse.
        if (event.character == 32 && state.keyboardControl == id)
        {
            event.type = kEventUsed;
            clicked = true;
        }
        break;
    case kEventRepaint:
        // The overload with the control ID reads hot control, mouse and focus itself, so the look
        // follows the state set in the cases above.
        Draw(style, rect, content, id, on);
        break;
    default:
        break;
    }
    if (clicked)
        state.changed = 1;
    return clicked;
}
} // namespace

bool DoButton(const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // Asked for on each event, which keeps the list's entries in step with the calls. Focus type 0
    // keeps buttons out of Tab navigation.
    const std::int32_t id = GetControlID(kButtonHint, 0, &rect);
    return DoButtonCases(rect, id, content, style, false);
}

bool DoToggle(const Rectf& rect, std::int32_t controlID, bool value, const GUIContent& content,
              const GUIStyle& style)
{
    // The value drives the "on" look, and a click returns it flipped; the caller has to store the
    // result for the next repaint to show it.
    return DoButtonCases(rect, controlID, content, style, value) ? !value : value;
}
} // namespace IMGUI
