/*
 * Makes the shared objects the GUI draws with on first request, hands out the same ones
 * afterwards, and draws text with them. Asking for a material also makes the clip texture, which
 * is set as a global shader texture when it is created. Texture and materials are held as raw
 * pointers, the skin as an instance ID resolved again on each request. A failed creation leaves
 * its slot empty, so the next request tries again. DrawGUIText sets colour and glyphs on the
 * clip-text material and draws the generator's mesh through a translated view matrix.
 */
#include "Runtime/IMGUI/GUIDrawingResources.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <cstdint>

namespace
{
constexpr int kGUIResourceHideFlags = 61;
constexpr int kClipTextureSize = 16;
constexpr int kScriptObjectClassID = 114;

Texture2D* s_ClipTexture = nullptr;
Orvix::Material* s_BlitMaterial = nullptr;
Orvix::Material* s_ClipMaterial = nullptr;
Orvix::Material* s_ClipTextMaterial = nullptr;
InstanceID s_DefaultSkin = kInstanceIDNone;

Texture2D* CreateClipTexture()
{
    Texture2D* texture = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    // A texture without storage or shared data is destroyed at once, because the caller gets null
    // and would have no pointer left to free it by.
    if (!texture->InitTexture(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, 0, 1, -1, 0) ||
        texture->GetSharedData() == nullptr)
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetHideFlags(kGUIResourceHideFlags);
    texture->SetName("OrvixGUIClip");
    texture->SetUsageMode(0);
    // Opaque inside, a transparent one-texel border: clamping carries the
    // border's 0 to everything outside the clip rect.
    std::uint8_t* texel = texture->GetSharedData()->GetLevelData(0, 0);
    for (int y = 0; y < kClipTextureSize; ++y)
    {
        for (int x = 0; x < kClipTextureSize; ++x)
        {
            // With a size of 16, rows and columns 0 and 15 get 0 and the inner 14 x 14 texels get
            // 255.
            const bool border =
                x == 0 || y == 0 || x == kClipTextureSize - 1 || y == kClipTextureSize - 1;
            *texel++ = border ? 0 : 255;
        }
    }
    texture->UploadOnly();
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    return texture;
}

// The slot is a reference to one of the static pointers, so a successful creation is remembered
// there. When the shader is missing the slot stays null and the lookup runs again on the next
// call.
Orvix::Material* GetGUIMaterial(Orvix::Material*& slot, const char* shaderName)
{
    // Runs before the cached return, so a texture that could not be made earlier is tried again
    // even when the material already exists.
    GetGUIClipTexture();
    if (slot != nullptr)
        return slot;
    Shader* shader =
        dynamic_cast<Shader*>(GetBuiltinResources().GetResource(Shader::kClassID, shaderName));
    if (shader == nullptr)
        return nullptr;
    slot = Orvix::Material::CreateMaterial(shader, kGUIResourceHideFlags);
    return slot;
}
} // namespace

Texture2D* GetGUIClipTexture()
{
    if (s_ClipTexture != nullptr)
        return s_ClipTexture;
    s_ClipTexture = CreateClipTexture();
    if (s_ClipTexture == nullptr)
        return nullptr;
    // Reached only on the call that creates the texture; later calls return above and leave the
    // global property alone.
    if (Glintform::PropertySheet* globals = GetGlobalShaderState().GetProperties())
        globals->SetTexture(Glintform::FastPropertyName{GetPropertyNameID("_GUIClipTexture")},
                            s_ClipTexture);
    return s_ClipTexture;
}

Orvix::Material* GetBlitMaterial()
{
    return GetGUIMaterial(s_BlitMaterial, "Internal-GUITextureBlit.shader");
}

Orvix::Material* GetClipMaterial()
{
    return GetGUIMaterial(s_ClipMaterial, "Internal-GUITextureClip.shader");
}

Orvix::Material* GetClipTextMaterial()
{
    return GetGUIMaterial(s_ClipTextMaterial, "Internal-GUITextureClipText.shader");
}

TextRenderingPrivate::Font* GetBuiltinFont()
{
    TextRenderingPrivate::Font* font = TextRenderingPrivate::GetDefaultFont();
    if (font == nullptr)
        ReportLogMessage("Couldn't load default font or font material!", 0, __FILE__, __LINE__,
                         kLogModeLog, 0);
    return font;
}

Object* GetDefaultSkin()
{
    // Going through the instance ID rather than a kept pointer means a destroyed skin is not found
    // here and is loaded again below.
    if (Object* skin = FindObjectInInstanceIDMap(s_DefaultSkin))
        return skin;
    Object* skin =
        GetBuiltinResources().GetResource(kScriptObjectClassID, "GameSkin/GameSkin.guiskin", false);
    s_DefaultSkin = skin != nullptr ? skin->GetInstanceID() : kInstanceIDNone;
    return skin;
}

void DrawGUIText(const TextRenderingPrivate::TextMeshGenerator& generator,
                 TextRenderingPrivate::Font& font, const Vector2f& position,
                 const ColorRGBAf& color)
{
    Orvix::Material* material = GetClipTextMaterial();
    Mesh* mesh = generator.GetMesh();
    if (material == nullptr || mesh == nullptr || mesh->GetVertexCount() == 0 ||
        !IsGfxDevicePresent())
        return;
    material->SetColor(GetPropertyNameID("_Color"), color);
    Texture* glyphs = PPtr<Texture>(font.GetMainTexture()).Get();
    if (glyphs == nullptr)
        return;
    material->SetTexture(GetPropertyNameID("_MainTex"), glyphs);

    GfxDevice& device = GetGfxDevice();
    // Must come before the first matrix change, since it has to capture the caller's matrices.
    SavedDeviceMatrices saved(device);
    Matrix4x4f view;
    // The text position goes into the view matrix and the world matrix stays identity: at position
    // (10, 20) a mesh vertex at (3, 4) lands at (13, 24).
    view.SetTranslate(Vector3f(position.x, position.y, 0.0f));
    device.SetViewMatrix(view);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    TextRenderingPrivate::DrawTextMeshWithMaterial(*mesh, *material);
}
