// How a GUIStyle draws and measures: the state a control shows, its
// background, the placement of image and text inside it, the text cursor,
// selection and composition underline, cursor and index queries and the
// sizes automatic layout asks for; and the native label, button and toggle.
// Text goes through the text module (GetITextRendering); without one there
// is no text and no layout. Quads go through DrawGUITexture with the clip
// material. Called from the bindings inside OnGUI. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>

struct GUIContent;
struct GUIStyle;
namespace TextRenderingPrivate
{
class Font;
}

namespace IMGUI
{
inline constexpr std::int32_t kButtonHint = 2001146706;
inline constexpr float kCursorFlashSpeed = 2.0f;

// Where image and text go inside a rect.
struct ContentPlacement
{
    Rectf imageRect;
    Rectf textRect;
    Vector2f size;
};
// imagePosition 0 image left of the text, 1 above, 2 image only, 3 text
// only (anything else: no rects); alignment row x 3 + column (above 8:
// factor 0). A rect not made has zero size.
ContentPlacement PlaceImageAndText(const Rectf& rect, int imagePosition, int alignment,
                                   const Vector2f& imageSize, const Vector2f& textSize,
                                   const Vector2f& contentOffset);

// The default GUI font (0 = none).
void SetDefaultFont(InstanceID font);
InstanceID GetDefaultGUIFont();
// The style's font, else the default GUI font, else the built-in font.
TextRenderingPrivate::Font* GetStyleFont(const GUIStyle& style);
// 0 without a font.
float GetLineHeight(const GUIStyle& style);

// By control ID: hover, active and keyboard focus come from the GUI state.
void Draw(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
          std::int32_t controlID, bool on);
void Draw(const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool isHover,
          bool isActive, bool on, bool hasKeyboardFocus);
void DrawWithTextSelection(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                           bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
                           bool drawSelectionAsComposition, int firstPos, int lastPos,
                           const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
void DrawCursor(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int position,
                const ColorRGBAf& cursorColor);

Vector2f GetCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                                int index);
int GetCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContent& content,
                         const Vector2f& point);
Vector2f CalcSize(const GUIStyle& style, const GUIContent& content);
float CalcHeight(const GUIStyle& style, const GUIContent& content, float width);
void CalcMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth,
                     float& maxWidth);

void DoLabel(const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool DoButton(const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool DoToggle(const Rectf& rect, std::int32_t controlID, bool value, const GUIContent& content,
              const GUIStyle& style);
} // namespace IMGUI
