// The textures the engine makes in memory at the graphics stage (neutral
// colours, a flat normal map, ramps and falloff tables for lighting, random
// rotations, dither masks and the per-dimension defaults), the built-in
// shader texture properties they are bound to, and the decode vector handed
// to shaders with every texture. Main thread.
#pragma once

#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <cstdint>

class Cubemap;
class Texture2D;
typedef std::int32_t TextureID;

// The value of pixel (x, y) of a width x height texture, written in the
// format's byte width: 4-byte formats take the word of bytes r, g, b, a
// (ColorRGBA32::GetWord), 2-byte formats the low 16 bits, 1-byte formats the
// low byte.
typedef std::uint32_t (*BuiltinPixelRule)(int x, int y, int width, int height);

// A hidden (hide flags 61) 2D texture made from code under "BaseObject":
// sized, coloured space stored without applying, named, anisotropy 0, filled
// row by row from the first stored row by the rule, then uploaded (with its
// mip chain rebuilt when mips is set). Null when the texture cannot be made.
// A given instance ID (a built-in resource's) is used instead of a new one.
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format,
                                  BuiltinPixelRule rule, int colorSpace, bool mips,
                                  InstanceID instanceID = kInstanceIDNone);

// The built-in textures, in the order they are made.
enum BuiltinTexture
{
    kBuiltinNormalMap,
    kBuiltinWhite,
    kBuiltinBlack,
    kBuiltinRandomRotation,
    kBuiltinRed,
    kBuiltinGrey,
    kBuiltinGrayscaleRamp,
    kBuiltinHalo,
    kBuiltinAttenuation,
    kBuiltinBlackCube,
    kBuiltinDefault2D,
    kBuiltinDefault3D,
    kBuiltinDefaultCube,
    kBuiltinDitherMask2D,
    kBuiltinDitherMask3D,
    kBuiltinNHxRoughness,
    kBuiltinTextureKindCount
};

// Makes every built-in texture once (later calls return at once) and binds
// them to the device's built-in texture properties. A texture that cannot
// be made keeps instance ID 0. Without device 3D-texture support the 3D
// default and 3D dither mask are not made.
void InitializeBuiltinTextures();
// Binds the built-in textures to the current device's built-in texture
// properties; a missing texture clears its property.
void BindBuiltinTextureProperties();
// Destroys the built-in textures and returns to the start-up state, for a
// process that starts the engine more than once (tests).
void CleanupBuiltinTextures();

// 0 when it was not made.
InstanceID GetBuiltinTextureInstanceID(BuiltinTexture kind);
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
// The default texture of a dimension kind (0 none, 1 1D, 2 2D, 3 3D,
// 4 cube, 5 any); 0 for none, 1D and kinds out of range.
TextureID GetDefaultTextureID(int dimension);

// The four decode values handed to shaders with a texture of the usage
// mode; sRGB is the texture's stored colour space under a linear player,
// else 0 (and 0 with usage 0 for no texture).
Vector4f GetTextureHDRDecodeValues(int usageMode, int sRGB);
// The same scaled by an intensity (converted to linear for sRGB data).
Vector4f GetTextureHDRDecodeValuesScaled(int usageMode, int sRGB, float intensity);
