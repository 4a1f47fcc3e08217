// GUITexture: the GUI element that draws a texture over its rectangle,
// sliced into nine cells by four pixel borders so the corners keep their
// pixel size. Its rectangle is its Transform's position and scale as
// fractions of the camera rectangle plus a pixel inset. It owns a property
// sheet with "_MainTex" and its UV scale, rebuilt only when the texture, the
// colour or the texture's size or mip limit change. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Camera/GUI/GUIElement.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class Texture;
namespace Glintform
{
class PropertySheet;
}

class GUITexture : public GUIElement
{
public:
    static constexpr int kClassID = 131;

    GUITexture(MemoryLabel label, ObjectCreationMode mode);
    ~GUITexture() override;
    int GetClassID() const override { return kClassID; }
    // Colour 0.5 grey, borders 0, pixel inset 0; the texture stays.
    void Reset() override;
    void OnAfterLoad(int mode) override;
    // Behaviour's fields, "m_Texture", "m_Color", "m_PixelInset", then the
    // left, right, top and bottom borders.
    ORVIX_DECLARE_OBJECT_TRANSFER

    void Render(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // Null clears the reference; either way the sheet is rebuilt.
    void SetTexture(Texture* texture);
    Texture* GetTexture() const;
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    // Read and written directly: no rebuild.
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int left, int right, int top, int bottom);
    int GetLeftBorder() const { return m_LeftBorder; }
    int GetRightBorder() const { return m_RightBorder; }
    int GetTopBorder() const { return m_TopBorder; }
    int GetBottomBorder() const { return m_BottomBorder; }

    // A new sheet when the texture resolves, else the old one stays.
    void UpdatePropertySheet();
    const Glintform::PropertySheet* GetPropertySheet() const { return m_PropertySheet; }
    // The 4 x 4 grid over the pixel-rounded rectangle, drawn with every pass
    // of the GUI texture shader; nothing without a texture or a sheet.
    void DrawSlicedQuad(const Rectf& rect);

private:
    std::int32_t m_LeftBorder = 0;
    std::int32_t m_RightBorder = 0;
    std::int32_t m_TopBorder = 0;
    std::int32_t m_BottomBorder = 0;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset{0.0f, 0.0f, 0.0f, 0.0f};
    // Reference-counted: shared with a threaded device's render thread.
    Glintform::PropertySheet* m_PropertySheet = nullptr;
    // What the sheet was built for.
    std::int32_t m_CachedWidth = 0;
    std::int32_t m_CachedHeight = 0;
    std::int32_t m_CachedMipLimit = 0;
};
