// The native records behind the scripting API's GUIStyle, GUIStyleState and
// RectOffset: what script fields of those types serialize, and what the
// immediate-mode GUI draws and measures with (it builds on these records).
// Plain values: the managed handles own them (created by their Init
// bindings, freed by Cleanup from the finaliser thread). Any one thread at a
// time.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <string>

// An object reference held as an instance ID and typed in type trees by the
// referenced engine class ("PPtr<Texture2D>"): these records sit below the
// classes they reference.
template <int ClassID> struct ClassIDReference
{
    InstanceID instanceID = kInstanceIDNone;

    static const char* GetTypeString();
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

inline constexpr int kTexture2DClassID = 28;
inline constexpr int kFontClassID = 128;

// The look of one visual state of a control.
struct GUIStyleState
{
    ClassIDReference<kTexture2DClassID> m_Background;
    ColorRGBAf m_TextColor{0.0f, 0.0f, 0.0f, 1.0f};

    static const char* GetTypeString() { return "GUIStyleState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Edges around a rectangle, in pixels.
struct RectOffset
{
    std::int32_t m_Left = 0;
    std::int32_t m_Right = 0;
    std::int32_t m_Top = 0;
    std::int32_t m_Bottom = 0;

    std::int32_t GetHorizontal() const { return m_Left + m_Right; }
    std::int32_t GetVertical() const { return m_Top + m_Bottom; }
    // The rectangle grown by the four edges (y grows downward: top comes
    // off y), and shrunk by them.
    Rectf Add(const Rectf& rect) const
    {
        return Rectf(rect.x - float(m_Left), rect.y - float(m_Top),
                     rect.width + float(GetHorizontal()), rect.height + float(GetVertical()));
    }
    Rectf Remove(const Rectf& rect) const
    {
        return Rectf(rect.x + float(m_Left), rect.y + float(m_Top),
                     rect.width - float(GetHorizontal()), rect.height - float(GetVertical()));
    }

    static const char* GetTypeString() { return "RectOffset"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// How a control looks. Members in the record's order; the serialized order
// differs (font size and style come before the alignment there) and leaves
// the clip offset out.
struct GUIStyle
{
    std::string m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    // 0: the default font.
    ClassIDReference<kFontClassID> m_Font;
    // Row x 3 + column: rows upper, middle, lower; columns left, centre, right.
    std::int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    // Non-zero clips content that does not fit.
    std::int32_t m_TextClipping = 0;
    // 0 image left of the text, 1 above it, 2 image only, 3 text only.
    std::int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset;
    // The scroll of text inside a field; not serialized.
    Vector2f m_ClipOffset;
    // 0: not fixed.
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    // 0: the font's own size.
    std::int32_t m_FontSize = 0;
    std::int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    static const char* GetTypeString() { return "GUIStyle"; }
    // Instantiated for the six transfer kinds.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
