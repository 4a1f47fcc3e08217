// GUIText: font and material resolution, placement, drawing through the
// material's passes and the hit-test rectangle.
#include "Runtime/Text/GUIText.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Strings/UTF16String.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <cmath>

namespace TextRenderingPrivate
{
namespace
{
// Position, colour and first texture coordinate.
constexpr std::uint32_t kGUITextChannels = 13;

// Halves go up on both sides of zero, because floor runs after the half is added: 2.5 gives 3 and
// -2.5 gives -2. Text sliding across the origin therefore snaps in one direction throughout.
float RoundToPixel(float value)
{
    return std::floor(value + 0.5f);
}
} // namespace

GUIText::GUIText(MemoryLabel label, ObjectCreationMode mode) : GUIElement(label, mode)
{
}

GUIText::~GUIText() = default;

void GUIText::Reset()
{
    GUIElement::Reset();
    m_Anchor = 0;
    m_Alignment = 0;
    m_PixelCorrect = true;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

// The two 16-bit fields sit side by side, and the closing Align pads after the two bools.
// Reordering the calls changes the stored layout.
template <class TransferFunction> void GUIText::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Text, "m_Text", kMetaFlagScriptField);
    transfer.Transfer(m_Anchor, "m_Anchor", kMetaFlagScriptField);
    transfer.Transfer(m_Alignment, "m_Alignment", kMetaFlagScriptField);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset", kMetaFlagCompactValue);
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(GUIText, GUIElement)

bool GUIText::GetFontAndMaterial(Font*& font, Orvix::Material*& material)
{
    font = m_Font.Get();
    material = m_Material.Get();
    // The font's own material comes before the default font's, so a component with only a font set
    // never touches the default font as long as that font has a material.
    if (font != nullptr && material == nullptr)
        material = font->m_DefaultMaterial.Get();
    if (font != nullptr && material != nullptr)
        return true;

    Font* defaultFont = GetDefaultFont();
    if (defaultFont == nullptr)
    {
        ReportLogMessage("Couldn't load default font!", 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        font = nullptr;
        material = nullptr;
        return false;
    }
    Orvix::Material* defaultMaterial = defaultFont->m_DefaultMaterial.Get();
    if (defaultMaterial == nullptr)
    {
        ReportLogMessage("Couldn't load default font material!", 0, __FILE__, __LINE__, kLogModeLog,
                         GetInstanceID());
        font = nullptr;
        material = nullptr;
        return false;
    }
    // Each missing half is filled in separately: a font without a material keeps its glyphs and
    // borrows the default material, while a material without a font gets the default font.
    if (font == nullptr)
        font = defaultFont;
    if (material == nullptr)
        material = defaultMaterial;
    return true;
}

// Gives the material that drawing would use, not the stored reference, so the result can belong to
// the font or the default font. It is null when the lookup fails, and the lookup may then log.
Orvix::Material* GUIText::GetMaterial()
{
    Font* font = nullptr;
    Orvix::Material* material = nullptr;
    GetFontAndMaterial(font, material);
    return material;
}

void GUIText::SetMaterial(Orvix::Material* material)
{
    m_Material = PPtr<Orvix::Material>(material);
}

// Render and GetScreenRect both take their layout from here, which keeps the hit-test rectangle on
// the drawn glyphs. Empty text returns a null generator, which callers must rule out before using
// it.
GUIText::Placement GUIText::Place(Font& font)
{
    Placement placement;
    if (m_Text.empty())
        return placement;
    const UTF16String text(m_Text.c_str());
    placement.generator =
        TextMeshGenerator::Get(text, &font, m_Anchor, m_Alignment, m_RichText, m_PixelCorrect, m_Color, m_FontSize,
                               0.0f, m_TabSize, m_LineSpacing, 1.0f, m_FontStyle);
    const Rectf& bounds = placement.generator->GetBounds();
    placement.anchorOffset = TextMeshGenerator::GetAnchorOffset(
        *placement.generator, Rectf(0.0f, 0.0f, -bounds.width, 2.0f * bounds.height));
    // The alignment the layout used (alignment 3 resolves to the anchor's
    // column): centred and right-aligned lines sit left of x 0.
    const int alignment = placement.generator->GetAlignment();
    // With an anchor offset of -50 and a width of 101, alignment 1 gives -50 + 51 = 1 when pixel
    // correct and 0.5 otherwise; alignment 2 gives 51.
    placement.shiftX = placement.anchorOffset.x;
    if (alignment == 1)
    {
        // Half of an odd width ends in .5, which would put the glyphs between pixels, so it is
        // rounded in pixel-correct mode.
        const float half = bounds.width * 0.5f;
        placement.shiftX += m_PixelCorrect ? RoundToPixel(half) : half;
    }
    else if (alignment == 2)
    {
        placement.shiftX += bounds.width;
    }
    return placement;
}

void GUIText::Render(const Rectf& cameraRect)
{
    // Leaving before the font lookup means an empty text never reports a missing default font.
    if (m_Text.empty())
        return;
    Font* font = nullptr;
    Orvix::Material* material = nullptr;
    if (!GetFontAndMaterial(font, material))
        return;
    const Placement placement = Place(*font);
    Mesh* mesh = placement.generator != nullptr ? placement.generator->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetVertexCount() == 0)
        return;

    const float width = cameraRect.width;
    const float height = cameraRect.height;
    Vector3f position(0.0f, 0.0f, 0.0f);
    Vector3f lossyScale(1.0f, 1.0f, 1.0f);
    if (const Transform* transform = GetTransformPtr())
    {
        position = transform->GetPosition();
        lossyScale = transform->GetWorldScaleLossy();
    }

    GfxDevice& device = GetGfxDevice();
    // Must be created before the first matrix change below, and stays in scope until after the
    // draw.
    SavedDeviceMatrices saved(device);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        LoadPixelMatrix(Rectf(0.0f, 0.0f, width, height), device, true, false);
        // Viewport position becomes pixels and is rounded together with the offset: 0.5 of an 800
        // wide camera plus 10.3 is 410.3, so 410. The Transform's scale has no part in this mode.
        view.SetTranslate(Vector3f(RoundToPixel(position.x * width + m_PixelOffset.x),
                                   RoundToPixel(position.y * height + m_PixelOffset.y), 0.0f));
        view.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        // This shift is applied inside the flipped space, hence the minus: the text moves by
        // +anchorOffset.y on screen, the same sign GetScreenRect uses.
        view.Translate(Vector3f(placement.shiftX, -placement.anchorOffset.y, 0.0f));
    }
    else
    {
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        // Turns layout units into viewport units, so the text grows with the camera rectangle. A
        // pixel scale of 0.1 gives k = 0.005, and 20 layout units then span 0.1 of the viewport,
        // or 80 pixels of 800. The pixel offset is not used in this mode.
        const float k = font->m_PixelScale * 0.05f;
        view.SetTranslate(Vector3f(position.x + placement.shiftX * lossyScale.x * k,
                                   position.y + placement.anchorOffset.y * lossyScale.y * k, 0.0f));
        view.Scale(Vector3f(lossyScale.x * k, -lossyScale.y * k, 1.0f));
    }
    device.SetViewMatrix(view);
    // The view matrix already carries the whole placement, so the world matrix must add nothing.
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);

    DrawTextMeshWithMaterial(*mesh, *material);
}

void DrawTextMeshWithMaterial(Mesh& mesh, Orvix::Material& material)
{
    Shader* shader = material.GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const int passes = material.GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        // The pass has to be set before its draw, since it supplies the channels the mesh is drawn
        // with. A pass that returns none is skipped and the later ones still run.
        const ChannelAssigns* channels = material.SetPass(pass, GetGlobalShaderState(), subShader);
        if (channels != nullptr)
            DrawMeshNowCopied(*channels, mesh, kGUITextChannels);
    }
}

// Repeats Render's placement arithmetic without touching the device. A change to the position,
// shift or scale in one has to be made in the other, or clicks will miss the text.
Rectf GUIText::GetScreenRect(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Font* font = nullptr;
    Orvix::Material* material = nullptr;
    if (!GetFontAndMaterial(font, material))
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    // The empty-text return above must stay ahead of this, because the generator is dereferenced
    // on the next line.
    const Placement placement = Place(*font);
    const Rectf& bounds = placement.generator->GetBounds();

    // Where drawing puts the glyphs: the alignment shift moves the laid-out
    // lines, which start at the bounds' x. The camera rectangle is the
    // screen the text is drawn on.
    const float width = cameraRect.width;
    const float height = cameraRect.height;
    Vector3f position(0.0f, 0.0f, 0.0f);
    Vector3f lossyScale(1.0f, 1.0f, 1.0f);
    if (const Transform* transform = GetTransformPtr())
    {
        position = transform->GetPosition();
        lossyScale = transform->GetWorldScaleLossy();
    }
    Rectf rect;
    if (m_PixelCorrect)
    {
        // Only the viewport position and offset are rounded; the shift is added afterwards, just
        // as Render applies it in a separate translation.
        rect.x = RoundToPixel(m_PixelOffset.x + width * position.x) + placement.shiftX + bounds.x;
        rect.y = RoundToPixel(height * position.y + m_PixelOffset.y) + placement.anchorOffset.y;
        rect.width = bounds.width;
        rect.height = -bounds.height;
    }
    else
    {
        const float k = font->m_PixelScale * 0.05f;
        const float fx = lossyScale.x * k;
        // Negative for the same flip as in Render, so subtracting anchorOffset.y * fy below moves
        // the text up. With k = 0.005, scale 1 and a height of 600, an anchor offset of 20 adds 60
        // pixels.
        const float fy = -lossyScale.y * k;
        rect.x = (position.x + (placement.shiftX + bounds.x) * fx) * width;
        rect.y = (position.y - placement.anchorOffset.y * fy) * height;
        rect.width = bounds.width * fx * width;
        rect.height = bounds.height * fy * height;
    }
    // Moves the origin to the lower edge so the height is not negative: y 320 with height -40
    // becomes y 280 with height 40.
    if (rect.height < 0.0f)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}
} // namespace TextRenderingPrivate
