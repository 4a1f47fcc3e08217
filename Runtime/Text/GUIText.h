// GUIText (class 132): a screen-space text placed by its Transform in
// viewport units (0..1). A camera's GUI layer draws it after the scene and
// asks it for its screen rectangle when hit testing. It keeps no mesh: every
// draw and hit test asks the text mesh generator cache, which hands back the
// same laid-out mesh while the settings stay equal. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Camera/GUI/GUIElement.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <string>

namespace Orvix
{
class Material;
}

namespace TextRenderingPrivate
{
class Font;
class TextMeshGenerator;

class GUIText : public GUIElement
{
public:
    static constexpr int kClassID = 132;

    GUIText(MemoryLabel label, ObjectCreationMode mode);
    ~GUIText() override;
    int GetClassID() const override { return kClassID; }
    // Anchor and alignment 0, pixel correction on, line spacing 1, tab size
    // 4, no pixel offset; text, font, material, sizes and colour stay.
    void Reset() override;
    // GUIElement's fields, "m_Text", "m_Anchor", "m_Alignment",
    // "m_PixelOffset", "m_LineSpacing", "m_TabSize", "m_Font", "m_Material",
    // "m_FontSize", "m_FontStyle", "m_Color", "m_PixelCorrect", "m_RichText".
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Draws the text for a camera's pixel rectangle.
    void Render(const Rectf& cameraRect) override;
    // The rectangle the drawn text covers in screen pixels, the alignment
    // shift included; (0, 0, 0, 0) for an empty text or without a font.
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The font and material to draw with; missing ones come from the default
    // font. False, both null, when the default font or its material is
    // needed and missing (reported).
    bool GetFontAndMaterial(Font*& font, Orvix::Material*& material);
    Orvix::Material* GetMaterial();
    // Null clears the reference.
    void SetMaterial(Orvix::Material* material);

    // Fields, as the stored form and the script bindings read them.
    std::string m_Text;
    std::int16_t m_Alignment = 0;
    std::int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset{0.0f, 0.0f};
    std::int32_t m_FontSize = 0;
    std::int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color{255, 255, 255, 255};
    PPtr<Font> m_Font;
    PPtr<Orvix::Material> m_Material;

private:
    // The laid-out text with its anchor offset and alignment shift, in
    // layout pixels; null for an empty text.
    struct Placement
    {
        TextMeshGenerator* generator = nullptr;
        Vector2f anchorOffset;
        float shiftX = 0.0f;
    };
    Placement Place(Font& font);
};
} // namespace TextRenderingPrivate
