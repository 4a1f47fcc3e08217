// TextMesh: the owned mesh, the renderer hook-up, the layout into world
// units and the stored form.
#include "Runtime/Text/TextMesh.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Strings/UTF16String.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace TextRenderingPrivate
{
namespace
{
// Hidden, not saved and not unloaded.
constexpr int kOwnedTextMeshHideFlags = 61;
} // namespace

TextMesh::TextMesh(MemoryLabel label, ObjectCreationMode mode) : Orvix::Component(label, mode)
{
}

TextMesh::~TextMesh() = default;

void TextMesh::PrepareForDelete()
{
    Orvix::Component::PrepareForDelete();
    if (Object* mesh = FindObjectInInstanceIDMap(m_Mesh))
        DestroyObjectNow(mesh);
    m_Mesh = kInstanceIDNone;
}

void TextMesh::Reset()
{
    Orvix::Component::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
}

void TextMesh::OnAfterLoad(int mode)
{
    Orvix::Component::OnAfterLoad(mode);
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        ApplyToMeshRenderer();
        ApplyText();
    }
}

template <class TransferFunction> void TextMesh::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(TextMesh, Orvix::Component)

Mesh* TextMesh::GetMesh()
{
    if (Mesh* mesh = dynamic_cast<Mesh*>(FindObjectInInstanceIDMap(m_Mesh)))
        return mesh;
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemFont, kCreateObjectDefault);
    if (mesh == nullptr)
        return nullptr;
    mesh->AllocateInstanceID();
    mesh->Reset();
    mesh->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    mesh->SetHideFlags(kOwnedTextMeshHideFlags);
    m_Mesh = mesh->GetInstanceID();
    return mesh;
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font.Get())
        return font;
    return GetDefaultFont();
}

void TextMesh::ApplyToMeshRenderer()
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || !IsGfxDevicePresent())
        return;
    auto* renderer = static_cast<MeshRenderer*>(gameObject->QueryComponentExactClassID(MeshRenderer::kClassID));
    if (renderer == nullptr)
        return;
    // The renderer draws its own mesh; streams of another mesh only join a
    // mesh it already has, so the text mesh is handed over as its mesh.
    Mesh* mesh = GetMesh();
    renderer->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
    if (renderer->GetMaterialCount() > 0 && PPtr<Orvix::Material>(renderer->GetMaterial(0)).Get() == nullptr)
    {
        if (const Font* font = GetFont())
            renderer->SetMaterialAt(font->m_DefaultMaterial.GetInstanceID(), 0);
    }
}

void TextMesh::ApplyText()
{
    // Meshes and glyphs live on a device: without one (the data tools)
    // there is nothing to lay out into.
    if (!IsGfxDevicePresent())
        return;
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    Font* font = GetFont();
    if (font == nullptr)
    {
        ReportLogMessage("TextMesh has no font to lay its text out with, and the default font is missing.", 0,
                         __FILE__, __LINE__, kLogModeError, GetInstanceID());
        mesh->Clear(false);
        mesh->SetLocalAABB(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));
        mesh->NotifyBoundsChanged();
        return;
    }
    const UTF16String text(m_Text.c_str());
    TextMeshGenerator* generator =
        TextMeshGenerator::Get(text, font, m_Anchor, m_Alignment, m_RichText, false, m_Color, m_FontSize, 0.0f,
                               m_TabSize, m_LineSpacing, 1.0f, m_FontStyle);
    const Rectf& bounds = generator->GetBounds();
    const Vector2f offset =
        TextMeshGenerator::GetAnchorOffset(*generator, Rectf(0.0f, 0.0f, -bounds.width, 2.0f * bounds.height));
    // The alignment the layout used (alignment 3 resolves to the anchor's
    // column): centred and right-aligned lines sit left of x 0.
    float x0 = offset.x;
    if (generator->GetAlignment() == 1)
        x0 += 0.5f * bounds.width;
    else if (generator->GetAlignment() == 2)
        x0 += bounds.width;

    const float scale = m_CharacterSize * font->m_PixelScale;
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x0 * scale, offset.y * scale, m_OffsetZ));
    // Layout y grows downward; the world's grows upward.
    matrix.Scale(Vector3f(scale, -scale, scale));

    const Mesh* laidOut = generator->GetMesh();
    if (laidOut != nullptr)
    {
        Mesh::CopyTransformed(*mesh, *laidOut, matrix);
        mesh->SetLocalAABB(TransformAABB(laidOut->GetLocalAABB(), matrix));
    }
    else
    {
        mesh->Clear(false);
    }
    mesh->NotifyBoundsChanged();
    // Hand the mesh over again so the renderer picks the change up.
    if (const Orvix::GameObject* gameObject = GetGameObjectPtr())
    {
        if (auto* renderer = static_cast<MeshRenderer*>(gameObject->QueryComponentExactClassID(MeshRenderer::kClassID)))
            renderer->SetSharedMesh(mesh->GetInstanceID());
    }
}

void TextMesh::SetText(const std::string& text)
{
    if (text == m_Text)
        return;
    m_Text = text;
    ApplyText();
}

void TextMesh::SetColor(ColorRGBA32 color)
{
    if (color == m_Color)
        return;
    m_Color = color;
    ApplyText();
}

void ApplyAllTextMeshes()
{
    // The cache may still hold meshes laid out with the old glyphs.
    TextMeshGenerator::Flush();
    dynamic_array<Object*> textMeshes(kMemTempAlloc);
    ListObjectsOfClass(TextMesh::kClassID, textMeshes, false);
    for (Object* object : textMeshes)
        static_cast<TextMesh*>(object)->ApplyText();
}
} // namespace TextRenderingPrivate
