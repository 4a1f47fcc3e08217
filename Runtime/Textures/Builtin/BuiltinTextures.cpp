// The built-in textures: their registry, their creation at the graphics
// stage, the getters and the binding to the device's built-in texture
// properties. Main thread.
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Textures/Builtin/Internal/BuiltinPixelRules.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/Textures/Texture3D/Texture3D.h"

#include <algorithm>
#include <cstring>

namespace
{
// Never saved, never shown, not unloaded with unused assets.
constexpr int kBuiltinHideFlags = 61;
// The stored colour space of each texture. Tables and vectors, such as the normal map, attenuation
// and dither masks, are linear because their numbers must be read unchanged; plain colours are
// sRGB.
constexpr int kColorSpaceLinear = 0;
constexpr int kColorSpaceSRGB = 1;

// Textures are kept as instance IDs and looked up on every use, so one that was destroyed
// elsewhere is not reached through a stale pointer. The default texture IDs, in contrast, are
// copied once during initialisation.
struct BuiltinTextureRegistry
{
    InstanceID textures[kBuiltinTextureKindCount] = {};
    // By dimension kind: 0 none, 1 1D, 2 2D, 3 3D, 4 cube, 5 any.
    TextureID defaultTextureIDs[6] = {};
    bool initialized = false;
};

BuiltinTextureRegistry s_Registry;

// The colour sits in the template arguments so that each instantiation has the plain signature of
// a pixel rule and can be passed as a function pointer. The coordinates and sizes are ignored.
template <std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A>
std::uint32_t ConstantPixel(int, int, int, int)
{
    return ColorRGBA32(R, G, B, A).GetWord();
}

// Stores one rule result in the pixel size of the format. Four bytes go through ColorRGBA32 to
// keep its channel order in memory; two bytes take the low 16 bits; any other size writes just the
// low 8 bits. The rule must therefore be scaled for the format, since higher bits are dropped
// without notice.
void WritePixel(std::uint8_t* pixel, int bytesPerPixel, std::uint32_t value)
{
    if (bytesPerPixel == 4)
    {
        const ColorRGBA32 color = ColorRGBA32::FromWord(value);
        std::memcpy(pixel, &color, 4);
    }
    else if (bytesPerPixel == 2)
    {
        const std::uint16_t half = std::uint16_t(value);
        std::memcpy(pixel, &half, 2);
    }
    else
    {
        *pixel = std::uint8_t(value);
    }
}

// A null texture is recorded as kInstanceIDNone, so a failed creation needs no special handling by
// the callers and overwrites whatever ID was there.
void Remember(BuiltinTexture kind, const Object* texture)
{
    s_Registry.textures[kind] = texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
}

void SetWrapClamp(Texture& texture)
{
    // Changing the settings structure alone is not enough here; ApplySettings has to follow the
    // write.
    texture.GetSettings().m_WrapMode = 1;
    texture.ApplySettings();
}

// Creates, optionally clamps and records one texture. The result is recorded even when it is null,
// so a failure leaves this kind empty and the remaining textures are still made.
void CreateNamed2D(BuiltinTexture kind, const char* name, int width, int height,
                   TextureFormat format, BuiltinPixelRule rule, int colorSpace, bool mips,
                   bool wrapClamp)
{
    Texture2D* texture = CreateBuiltinTexture2D(name, width, height, format, rule, colorSpace, mips);
    if (texture != nullptr && wrapClamp)
        SetWrapClamp(*texture);
    Remember(kind, texture);
}

// A 1 x 1 cubemap whose six faces hold one colour.
Cubemap* CreateBuiltinCubemap(const char* name, const ColorRGBA32& color, int colorSpace)
{
    Cubemap* cubemap = NewCubemapObject(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    if (cubemap == nullptr)
        return nullptr;
    cubemap->SetHideFlags(kBuiltinHideFlags);
    // A failed initialisation and missing pixel storage are treated alike: the half-built object
    // is destroyed, and the caller records the null.
    if (!cubemap->InitTexture(1, 1, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1, 0) ||
        cubemap->GetSharedData() == nullptr)
    {
        DestroyObjectNow(cubemap);
        return nullptr;
    }
    cubemap->SetStoredColorSpaceNoApply(colorSpace);
    cubemap->SetName(name);
    SharedTextureData* data = cubemap->GetSharedData();
    // Level 0 of a 1 x 1 RGBA32 face is one pixel, so copying the four bytes of the colour fills
    // the face. All faces are written before the single upload.
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
        std::memcpy(data->GetLevelData(face, 0), &color, sizeof(color));
    cubemap->UploadOnly();
    SetWrapClamp(*cubemap);
    return cubemap;
}

// A hidden volume without mips, its texture settings applied before the
// pixels go in; uploaded by the caller.
Texture3D* CreateBuiltinTexture3D(const char* name, int width, int height, int depth,
                                  TextureFormat format, int colorSpace)
{
    // The caller must fill GetImageData and then call UploadTexture; until then the volume has no
    // defined content from here.
    Texture3D* texture = NewTexture3DObject(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kBuiltinHideFlags);
    if (!texture->InitTexture(width, height, depth, format, false))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetStoredColorSpaceNoApply(colorSpace);
    texture->SetName(name);
    return texture;
}

// Used for the dither masks, whose entries are either 0 or 255. Blending neighbours would give
// values in between and, in the 2D layout, mix the last row of one slice with the first row of the
// next.
void SetPointFilteringWithoutAnisotropy(Texture& texture)
{
    texture.GetSettings().m_FilterMode = 0;
    texture.GetSettings().m_Aniso = 0;
    texture.ApplySettings();
}

void CreateDitherMasks()
{
    // One buffer serves both textures because their layouts match byte for byte: 4 x 64 and 4 x 4
    // x 16 both hold 256 pixels of one byte. Slice 5 starts at byte 5 * 16 = 80, which is row 80 /
    // 4 = 20 in the 2D texture and depth 5 in the volume.
    std::uint8_t masks[kDitherMaskBytes];
    BuildDitherMasks(masks);

    // 2D: slice s in rows 4 s to 4 s + 3.
    Texture2D* mask2D = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    if (mask2D != nullptr)
    {
        mask2D->SetHideFlags(kBuiltinHideFlags);
        if (mask2D->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1, 0) &&
            mask2D->GetSharedData() != nullptr)
        {
            mask2D->SetStoredColorSpaceNoApply(kColorSpaceLinear);
            mask2D->SetName("OrvixDitherMask2D");
            SetPointFilteringWithoutAnisotropy(*mask2D);
            std::memcpy(mask2D->GetSharedData()->GetLevelData(0, 0), masks, sizeof(masks));
        }
        else
        {
            DestroyObjectNow(mask2D);
            // Cleared so that the upload further down is skipped and the registry records no
            // texture instead of a destroyed one.
            mask2D = nullptr;
        }
    }
    // 3D: slice s is depth s.
    Texture3D* mask3D = nullptr;
    // Without 3D texture support mask3D stays null and the 3D kind is recorded as empty, while the
    // 2D mask is made either way.
    if (GetDeviceCaps().has3DTextures)
    {
        mask3D = CreateBuiltinTexture3D("OrvixDitherMask3D", 4, 4, 16, kTexFormatAlpha8,
                                        kColorSpaceLinear);
        if (mask3D != nullptr)
        {
            SetPointFilteringWithoutAnisotropy(*mask3D);
            std::memcpy(mask3D->GetImageData(), masks, sizeof(masks));
            mask3D->UploadTexture(false);
        }
    }
    if (mask2D != nullptr)
        mask2D->RebuildMipsAndUpload();
    Remember(kBuiltinDitherMask2D, mask2D);
    Remember(kBuiltinDitherMask3D, mask3D);
}

// Looks the object up by instance ID at each call. Asking for the base class Texture lets one
// function serve 2D textures, volumes and cubemaps.
template <class T> T* ResolveBuiltin(BuiltinTexture kind)
{
    return PPtr<T>(s_Registry.textures[kind]).Get();
}

// Gives 0 for a kind that was not created or no longer resolves.
TextureID TextureIDOf(BuiltinTexture kind)
{
    const Texture* texture = ResolveBuiltin<Texture>(kind);
    return texture != nullptr ? texture->GetTextureID() : 0;
}

// The built-in texture properties that get a texture at start-up, by name.
struct PropertyBinding
{
    const char* name;
    BuiltinTexture texture;
};
// Several names may share one texture: both spellings of grey are listed, and the lightmap names
// point at black, so sampling them reads zeros while nothing else is bound.
const PropertyBinding kPropertyBindings[] = {
    {"white", kBuiltinWhite},
    {"black", kBuiltinBlack},
    {"red", kBuiltinRed},
    {"gray", kBuiltinGrey},
    {"grey", kBuiltinGrey},
    {"grayscaleRamp", kBuiltinGrayscaleRamp},
    {"greyscaleRamp", kBuiltinGrayscaleRamp},
    {"bump", kBuiltinNormalMap},
    {"blackCube", kBuiltinBlackCube},
    {"lightmap", kBuiltinBlack},
    {"orvix_Lightmap", kBuiltinBlack},
    {"orvix_LightmapInd", kBuiltinBlack},
    {"orvix_DynamicLightmap", kBuiltinBlack},
    {"orvix_DynamicDirectionality", kBuiltinBlack},
    {"orvix_DynamicNormal", kBuiltinBlack},
    {"_DitherMaskLOD", kBuiltinDitherMask3D},
    {"_DitherMaskLOD2D", kBuiltinDitherMask2D},
    {"orvix_RandomRotation16", kBuiltinRandomRotation},
    {"orvix_NHxRoughness", kBuiltinNHxRoughness},
    {"orvix_SpecCube0", kBuiltinBlackCube},
};
} // namespace

// Fills level 0 by calling the rule once per pixel, row by row with x running fastest; a rule that
// carries state, like the random rotation one, depends on that order. Returns null when the object
// or its storage cannot be made. The texture is not entered in the registry; CreateNamed2D does
// that.
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format,
                                  BuiltinPixelRule rule, int colorSpace, bool mips,
                                  InstanceID instanceID)
{
    Texture2D* texture = nullptr;
    if (instanceID == kInstanceIDNone)
    {
        texture = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemBaseObject);
    }
    else
    {
        // With a given ID the object is created under exactly that ID, and Reset and OnAfterLoad
        // are then called explicitly, before any other use of the texture.
        texture = dynamic_cast<Texture2D*>(Object::CreateByClassID(
            Texture2D::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        if (texture != nullptr)
        {
            texture->Reset();
            texture->OnAfterLoad(kAfterLoadCreatedAtRuntime);
        }
    }
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kBuiltinHideFlags);
    if (!texture->InitTexture(width, height, format, mips ? kTextureCreateMipChain : 0, 1, -1, 0) ||
        texture->GetSharedData() == nullptr)
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetStoredColorSpaceNoApply(colorSpace);
    texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    const int bytesPerPixel = GetBytesPerPixel(format);
    // The pointer runs on from one row to the next without a skip, so level 0 is taken to be
    // tightly packed.
    std::uint8_t* pixel = texture->GetSharedData()->GetLevelData(0, 0);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x, pixel += bytesPerPixel)
            WritePixel(pixel, bytesPerPixel, rule(x, y, width, height));
    }
    // Both uploads come after the pixel loop, since the lower mip levels are derived from the
    // finished level 0.
    if (mips)
        texture->RebuildMipsAndUpload();
    else
        texture->UploadOnly();
    return texture;
}

void InitializeBuiltinTextures()
{
    if (s_Registry.initialized)
        return;
    // Set before anything is created, so a second call returns at once even if some textures
    // failed; they are not retried until CleanupBuiltinTextures has cleared the flag.
    s_Registry.initialized = true;
    const DeviceCaps& caps = GetDeviceCaps();
    const bool hasAlpha16 = caps.textureFormatSupported[kTexFormatAlpha16];
    // Format and pixel rule must be switched together, as both depend on hasAlpha16. A curve value
    // of 0.5 is 32768 in the 16-bit rule; written to an 8-bit pixel, its low byte would be 0.
    const TextureFormat tableFormat = hasAlpha16 ? kTexFormatAlpha16 : kTexFormatAlpha8;

    // A flat normal: 127 / 255 * 2 - 1 is about -0.004, so x and y are nearly zero, and 255 gives
    // z = 1. Alpha also holds 127, like the red channel.
    CreateNamed2D(kBuiltinNormalMap, "OrvixNormalMap", 4, 4, kTexFormatRGBA32,
                  &ConstantPixel<127, 127, 255, 127>, kColorSpaceLinear, false, false);
    CreateNamed2D(kBuiltinWhite, "OrvixWhite", 4, 4, kTexFormatRGBA32,
                  &ConstantPixel<255, 255, 255, 255>, kColorSpaceSRGB, false, false);
    CreateNamed2D(kBuiltinBlack, "OrvixBlack", 4, 4, kTexFormatRGBA32, &ConstantPixel<0, 0, 0, 0>,
                  kColorSpaceSRGB, false, false);
    CreateNamed2D(kBuiltinRandomRotation, "OrvixRandomRotation", 16, 16, kTexFormatRGBA32,
                  &RandomRotationPixel, kColorSpaceLinear, false, false);
    // The one CreateNamed2D call here that asks for a mip chain. Its alpha is 0, unlike that of
    // white.
    CreateNamed2D(kBuiltinRed, "OrvixRed", 4, 4, kTexFormatRGBA32, &ConstantPixel<255, 0, 0, 0>,
                  kColorSpaceSRGB, true, false);
    CreateNamed2D(kBuiltinGrey, "OrvixGrey", 4, 4, kTexFormatRGBA32,
                  &ConstantPixel<127, 127, 127, 127>, kColorSpaceSRGB, false, false);
    // The width of 256 gives each byte value its own column, since the rule returns x itself.
    // Clamping keeps the 255 column from blending with the 0 column at the edge.
    CreateNamed2D(kBuiltinGrayscaleRamp, "OrvixGrayscaleRamp", 256, 2, kTexFormatRGBA32,
                  &GrayscaleRampPixel, kColorSpaceLinear, false, true);
    // Column and row 32 give an offset of 0.5 / 32 and a value of 255; the corner pixel lies
    // outside the unit circle and is 0.
    CreateNamed2D(kBuiltinHalo, "OrvixHalo", 64, 64, kTexFormatAlpha8, &HaloPixel,
                  kColorSpaceLinear, false, true);
    // Column x holds the curve at x / 1024, so the last one is at 1023 / 1024. Clamping makes a
    // lookup beyond the end keep that value instead of wrapping round to the start of the curve.
    CreateNamed2D(kBuiltinAttenuation, "OrvixAttenuation", 1024, 1, tableFormat,
                  hasAlpha16 ? &AttenuationPixel16 : &AttenuationPixel8, kColorSpaceLinear, false,
                  true);
    Remember(kBuiltinBlackCube,
             CreateBuiltinCubemap("OrvixBlackCube", ColorRGBA32(0, 0, 0, 0), kColorSpaceSRGB));

    CreateNamed2D(kBuiltinDefault2D, "OrvixDefault2D", 16, 16, kTexFormatRGBA32,
                  &ConstantPixel<128, 128, 128, 128>, kColorSpaceSRGB, false, false);
    s_Registry.defaultTextureIDs[2] = TextureIDOf(kBuiltinDefault2D);
    // When volumes are unsupported, slot 3 keeps its initial 0, as slots 0 and 1 do in every case.
    if (caps.has3DTextures)
    {
        Texture3D* default3D =
            CreateBuiltinTexture3D("OrvixDefault3D", 1, 1, 1, kTexFormatRGBA32, kColorSpaceSRGB);
        if (default3D != nullptr)
        {
            const ColorRGBA32 grey(128, 128, 128, 128);
            std::memcpy(default3D->GetImageData(), &grey, sizeof(grey));
            default3D->UploadTexture(false);
        }
        Remember(kBuiltinDefault3D, default3D);
        s_Registry.defaultTextureIDs[3] = TextureIDOf(kBuiltinDefault3D);
    }
    Remember(kBuiltinDefaultCube, CreateBuiltinCubemap("OrvixDefaultCube",
                                                       ColorRGBA32(128, 128, 128, 128),
                                                       kColorSpaceSRGB));
    s_Registry.defaultTextureIDs[4] = TextureIDOf(kBuiltinDefaultCube);

    CreateDitherMasks();
    CreateNamed2D(kBuiltinNHxRoughness, "OrvixNHxRoughness", 256, 64, tableFormat,
                  hasAlpha16 ? &NHxRoughnessPixel16 : &NHxRoughnessPixel8, kColorSpaceLinear, false,
                  true);
    // The slot for any dimension reuses the 2D default, so slot 2 must already be filled.
    s_Registry.defaultTextureIDs[5] = s_Registry.defaultTextureIDs[2];
    // Has to come last: binding looks each texture up in the registry, and a kind not yet recorded
    // would be bound as null.
    BindBuiltinTextureProperties();
}

// Can be called again at any time, because each texture is resolved afresh; without a device it
// does nothing.
void BindBuiltinTextureProperties()
{
    if (!IsGfxDevicePresent())
        return;
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (const PropertyBinding& binding : kPropertyBindings)
    {
        int index = -1;
        // Names that the device does not know as built-in texture properties are skipped, leaving
        // index unused.
        if (!IsBuiltinTexture(binding.name, &index))
            continue;
        // The device's records share the property sheets' record layout.
        Glintform::TexEnv* record =
            reinterpret_cast<Glintform::TexEnv*>(&values.GetWritableTexEnvParam(index));
        record->SetTextureForBuiltin(ResolveBuiltin<Texture>(binding.texture), nullptr, -1,
                                     nullptr, -1);
    }
}

// Destroys the recorded textures first, since resetting the registry discards the IDs needed to
// find them. The reset also clears the initialised flag and the default IDs, so
// InitializeBuiltinTextures can build everything anew.
void CleanupBuiltinTextures()
{
    for (InstanceID id : s_Registry.textures)
    {
        if (id != kInstanceIDNone)
            DestroyObjectNow(FindObjectInInstanceIDMap(id));
    }
    s_Registry = BuiltinTextureRegistry();
    GetBuiltinRandomGenerator().Seed(0);
}

InstanceID GetBuiltinTextureInstanceID(BuiltinTexture kind)
{
    // A kind outside the enumeration's range gives kInstanceIDNone and does not index the array.
    return kind >= 0 && kind < kBuiltinTextureKindCount ? s_Registry.textures[kind]
                                                         : kInstanceIDNone;
}

// Like the getters below, gives null before initialisation and after clean-up, so callers have to
// check the result.
Texture2D* GetWhiteTexture()
{
    return ResolveBuiltin<Texture2D>(kBuiltinWhite);
}

Texture2D* GetBlackTexture()
{
    return ResolveBuiltin<Texture2D>(kBuiltinBlack);
}

Texture2D* GetAttenuationTexture()
{
    return ResolveBuiltin<Texture2D>(kBuiltinAttenuation);
}

Texture2D* GetHaloTexture()
{
    return ResolveBuiltin<Texture2D>(kBuiltinHalo);
}

Cubemap* GetBlackCubeTexture()
{
    return ResolveBuiltin<Cubemap>(kBuiltinBlackCube);
}

TextureID GetBlackTextureID()
{
    return TextureIDOf(kBuiltinBlack);
}

TextureID GetBlackCubeTextureID()
{
    return TextureIDOf(kBuiltinBlackCube);
}

// Returns the ID stored at initialisation without looking the texture up again. Dimension 4 gives
// the default cubemap; 0, 1 and values outside 0 to 5 give 0.
TextureID GetDefaultTextureID(int dimension)
{
    return dimension >= 0 && dimension < 6 ? s_Registry.defaultTextureIDs[dimension] : 0;
}
