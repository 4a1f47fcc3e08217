// TextMesh (class 102): a text shown as a mesh in the 3-D scene. It owns a
// hidden Mesh, fills it from the cached text mesh generator scaled into
// world units with y up, and hands it to its GameObject's MeshRenderer,
// which draws it with the font's material. The text is laid out again after
// load, on a changed text or colour, and for every TextMesh after a dynamic
// font's glyph texture was rebuilt. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/GameObject/Component.h"

#include <cstdint>
#include <string>

class Mesh;

namespace TextRenderingPrivate
{
class Font;

class TextMesh : public Orvix::Component
{
public:
    static constexpr int kClassID = 102;

    TextMesh(MemoryLabel label, ObjectCreationMode mode);
    ~TextMesh() override;

    // Destroys the owned mesh.
    void PrepareForDelete() override;
    // With an active GameObject: hooks up the renderer and lays the text out.
    void OnAfterLoad(int mode) override;
    // Offset 0, character size 1, anchor and alignment 0, line spacing 1,
    // tab size 4; text, font, sizes, style, colour and rich text stay.
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    // Component's fields, "m_Text", "m_OffsetZ", "m_CharacterSize",
    // "m_LineSpacing", "m_Anchor", "m_Alignment", "m_TabSize", "m_FontSize",
    // "m_FontStyle", "m_RichText" (aligned), "m_Font", "m_Color".
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The owned mesh, made on first use (hidden, hide flags 61).
    Mesh* GetMesh();
    // m_Font, else the built-in default font; null when neither resolves.
    Font* GetFont() const;
    // Both do nothing without a graphics device (the data tools).
    // Only with an active GameObject holding a MeshRenderer: the renderer
    // draws the owned mesh, and an empty first material slot gets the font's
    // material.
    void ApplyToMeshRenderer();
    // Lays the text out into the owned mesh: the anchor point at the origin,
    // one font pixel m_CharacterSize x the font's m_PixelScale world units.
    // Without any font it reports and leaves the mesh empty.
    void ApplyText();

    // Each lays the text out again only when the value changed.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_Text; }
    void SetColor(ColorRGBA32 color);
    ColorRGBA32 GetColor() const { return m_Color; }

    // Fields, as the stored form and the script bindings read them.
    std::string m_Text;
    PPtr<Font> m_Font;
    float m_OffsetZ = 0.0f;
    std::int16_t m_Alignment = 0;
    std::int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    std::int32_t m_FontSize = 0;
    std::int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color{255, 255, 255, 255};
    bool m_RichText = true;

private:
    InstanceID m_Mesh = kInstanceIDNone;
};

// Lays every TextMesh out again (after the generator cache was flushed): a
// rebuilt glyph texture moved their glyphs.
void ApplyAllTextMeshes();
} // namespace TextRenderingPrivate
