// Native bodies of OrvixEngine.Texture, Texture2D and Texture3D: creation of
// engine textures for script-made wrappers, pixel access guarded by the
// texture's readable flag, image loading, PNG and JPEG encoding into managed
// byte arrays, and reading the current render target back. Main thread.
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D/LoadImage.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/Textures/Texture3D/Texture3D.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// Shared by the 2D and 3D creation bodies, for a failed object creation as well as a failed
// initialisation, so scripts cannot tell the two apart by message.
constexpr char kInvalidTextureParameters[] = "Failed to create texture because of invalid parameters.";
constexpr char kScreenReadRefused[] =
    "Reading from the screen is not allowed when you have used a downloaded texture without "
    "proper crossdomain.xml authorization";

// The managed Rect as bodies read it by address.
struct ScriptTextureRect
{
    // The order x, y, width, height is part of the contract with the managed struct, because the
    // body receives its address and no conversion takes place.
    float x;
    float y;
    float width;
    float height;
};

// Written through a pointer into the caller's storage, so it has to stay two consecutive floats.
struct ScriptTexelSize
{
    float x;
    float y;
};

// An element class of the managed arrays these bodies make: the common
// class table's row, or a lookup by name while no scripting manager is loaded.
ScriptingClassPtr TextureArrayClass(ScriptingClassPtr CommonClassTable::*row, const char* assembly,
                                    const char* namespaceName, const char* className)
{
    if (const ScriptingManager* manager = GetScriptingManagerPtr())
    {
        // A row that is still null falls through to the lookup by name, just as a missing manager
        // does.
        if (ScriptingClassPtr klass = manager->GetCommonClasses().*row)
            return klass;
    }
    return FindScriptingClass(assembly, namespaceName, className);
}

ScriptingClassPtr ScriptColorClass()
{
    // The class must be the four-float Color, because GetPixels writes ColorRGBAf elements into
    // arrays made from it.
    return TextureArrayClass(&CommonClassTable::m_Color, "OrvixEngine.dll", "OrvixEngine", "Color");
}

ScriptingClassPtr ScriptByteClass()
{
    // Used for the encoded image arrays, where one element is one byte of output.
    return TextureArrayClass(&CommonClassTable::m_SystemByte, "mscorlib.dll", "System", "Byte");
}

// Gives the address of the first element, or null for an array of length 0, which has none. T has
// to have the size of the managed element. Callers pass the length separately, so an empty array
// reaches the engine as null with a count of 0.
template <class T> T* ArrayElements(ScriptingArrayPtr array)
{
    if (GetScriptingArrayLength(array) == 0)
        return nullptr;
    return static_cast<T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}

Texture* TextureOf(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Texture>(self);
}

Texture2D* Texture2DOf(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Texture2D>(self);
}

// The guard of every pixel access: a texture whose pixels were given up (or
// never kept) raises, naming it.
Texture2D* ReadableTexture2DOf(ScriptingObjectPtr self)
{
    // The wrapper is resolved first, since the message below needs the texture's name. Callers
    // chain straight onto the result, so they depend on the raise not returning.
    Texture2D* texture = Texture2DOf(self);
    if (!texture->IsReadable())
        RaiseOrvixException("Texture '%s' is not readable, the texture memory can not be accessed "
                            "from scripts. You can make the texture readable in the Texture "
                            "Import Settings.",
                            texture->GetName());
    return texture;
}

// Keeps a null engine object from reaching the wrapper factory, so scripts receive null for a
// built-in texture that is not there.
ScriptingObjectPtr WrapperOrNull(Object* object)
{
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

// Texture ---------------------------------------------------------------------

std::int32_t TextureGetWidthBody(ScriptingObjectPtr texture)
{
    // Reports the data width, which is what the texture stores, and needs no readable pixels.
    return TextureOf(texture)->GetDataWidth();
}

std::int32_t TextureGetHeightBody(ScriptingObjectPtr texture)
{
    return TextureOf(texture)->GetDataHeight();
}

void TextureSetFilterModeBody(ScriptingObjectPtr self, std::int32_t mode)
{
    // The managed enumeration arrives as a plain integer and is passed on without a check here.
    TextureOf(self)->SetFilterMode(mode);
}

std::int32_t TextureGetAnisoLevelBody(ScriptingObjectPtr self)
{
    return TextureOf(self)->GetAnisoLevel();
}

void TextureSetAnisoLevelBody(ScriptingObjectPtr self, std::int32_t level)
{
    TextureOf(self)->SetAnisoLevel(level);
}

void TextureSetWrapModeBody(ScriptingObjectPtr self, std::int32_t mode)
{
    TextureOf(self)->SetWrapMode(mode);
}

void TextureGetTexelSizeBody(ScriptingObjectPtr self, ScriptTexelSize* value)
{
    // The value is returned through the pointer, one axis at a time, so a texture that is not
    // square gives two different numbers.
    const Texture* texture = TextureOf(self);
    value->x = texture->GetTexelSizeX();
    value->y = texture->GetTexelSizeY();
}

// Texture2D -------------------------------------------------------------------

// Connects a script-made wrapper to a new texture; invalid parameters leave
// no texture behind and raise.
void Texture2DCreateBody(ScriptingObjectPtr self, std::int32_t width, std::int32_t height,
                         std::int32_t format, ScriptingBool mipmap, ScriptingBool linear,
                         void* nativeTexture)
{
    // The object is made first and connected to the script's wrapper only once it has been
    // initialised, so a failed call leaves the wrapper without a texture.
    Texture2D* texture = NewObjectOfClass<Texture2D>(kMemBaseObject, kCreateObjectDefault);
    if (texture == nullptr)
        RaiseOrvixException("%s", kInvalidTextureParameters);
    // The ID and Reset come before InitTexture, so initialisation works on an object that has its
    // identity and default state, and Reset cannot undo what it sets.
    texture->AllocateInstanceID();
    texture->Reset();
    const std::uint32_t flags = mipmap != 0 ? kTextureCreateMipChain : 0;
    // The native texture pointer travels as an integer; a null pointer becomes 0 on the platforms
    // in plain use.
    if (!texture->InitTexture(width, height, format, flags, 1, -1,
                              reinterpret_cast<std::intptr_t>(nativeTexture)))
    {
        // Has to come before the raise, which leaves the function: nothing else refers to the new
        // object, so it could not be destroyed later.
        DestroyObjectNow(texture);
        RaiseOrvixException("%s", kInvalidTextureParameters);
    }
    // The script's flag is inverted on the way in: linear gives 0 and its absence gives 1. It is
    // set after InitTexture so that initialisation cannot replace it.
    texture->SetStoredColorSpace(linear != 0 ? 0 : 1);
    ConnectScriptingWrapper(self, texture);
    // The last step, when format, colour space and wrapper are all in place.
    texture->OnAfterLoad(kAfterLoadCreatedAtRuntime);
}

std::int32_t Texture2DGetMipmapCountBody(ScriptingObjectPtr self)
{
    return Texture2DOf(self)->GetMipmapCount();
}

std::int32_t Texture2DGetFormatBody(ScriptingObjectPtr self)
{
    // LoadImage and Resize use this same effective format, so what scripts read here is what those
    // bodies act on.
    return Texture2DOf(self)->GetEffectiveFormat();
}

ScriptingObjectPtr Texture2DGetWhiteTextureBody()
{
    // A static script member without a receiver; the texture belongs to the engine and is only
    // wrapped here, not created.
    return WrapperOrNull(GetWhiteTexture());
}

ScriptingObjectPtr Texture2DGetBlackTextureBody()
{
    return WrapperOrNull(GetBlackTexture());
}

void Texture2DSetPixelBody(ScriptingObjectPtr self, std::int32_t x, std::int32_t y,
                           const ColorRGBAf* color)
{
    // The colour comes by address but is dereferenced only after the guard has accepted the
    // texture.
    ReadableTexture2DOf(self)->SetPixel(0, x, y, *color);
}

ColorRGBAf Texture2DGetPixelBody(ScriptingObjectPtr self, std::int32_t x, std::int32_t y)
{
    // The colour is returned by value, so the managed declaration has to expect a four-float
    // struct as the return value and not an out parameter.
    return ReadableTexture2DOf(self)->GetPixel(0, x, y);
}

ColorRGBAf Texture2DGetPixelBilinearBody(ScriptingObjectPtr self, float u, float v)
{
    // Takes u and v as floats where GetPixel takes whole pixel positions; the guard is the same.
    return ReadableTexture2DOf(self)->GetPixelBilinear(0, u, v);
}

void Texture2DSetPixelsBody(ScriptingObjectPtr self, std::int32_t x, std::int32_t y,
                            std::int32_t blockWidth, std::int32_t blockHeight,
                            ScriptingArrayPtr colors, std::int32_t mipLevel)
{
    Texture2D* texture = ReadableTexture2DOf(self);
    // The number of colours is passed next to the block size, so the engine is told how much the
    // array really holds and not only how much the block asks for.
    texture->SetPixels(x, y, blockWidth, blockHeight, GetScriptingArrayLength(colors),
                       ArrayElements<ColorRGBAf>(colors), mipLevel, 0);
}

void Texture2DSetAllPixels32Body(ScriptingObjectPtr self, ScriptingArrayPtr colors,
                                 std::int32_t mipLevel)
{
    Texture2D* texture = ReadableTexture2DOf(self);
    const int mipCount = texture->GetMipmapCount();
    // With 4 levels, 0 to 3 pass while -1 and 4 are turned away. A bad level is reported against
    // the texture and the call returns, so the script continues and the pixels stay as they were.
    if (mipLevel < 0 || mipLevel >= mipCount)
    {
        char message[96];
        std::snprintf(message, sizeof(message),
                      "SetPixels32 failed: invalid miplevel, must be between 0 and %d", mipCount);
        ReportTextureError(*texture, message);
        return;
    }
    // The elements are four-byte colours here, unlike the four-float ones of SetPixels, so the
    // managed array must be of the 32-bit colour type.
    texture->SetAllPixels32(mipLevel, ArrayElements<ColorRGBA32>(colors),
                            GetScriptingArrayLength(colors));
}

// Not guarded: loading gives the texture fresh pixels whatever it held.
ScriptingBool Texture2DLoadImageBody(ScriptingObjectPtr self, ScriptingArrayPtr data)
{
    Texture2D* texture = Texture2DOf(self);
    // Read before loading, because loading may change the format. A texture that was DXT1, DXT3 or
    // DXT5 asks for the new image to be compressed as well; any other format does not.
    const TextureFormat format = texture->GetEffectiveFormat();
    const bool compress =
        format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
    const std::int32_t length = GetScriptingArrayLength(data);
    // Empty data arrives as a null pointer with length 0. Success is returned as 1 or 0 and no
    // exception is raised here.
    return LoadImageAndUpload(*texture, ArrayElements<std::uint8_t>(data),
                              static_cast<std::size_t>(length), compress, false)
               ? 1
               : 0;
}

ScriptingArrayPtr Texture2DGetPixelsBody(ScriptingObjectPtr self, std::int32_t x, std::int32_t y,
                                         std::int32_t blockWidth, std::int32_t blockHeight,
                                         std::int32_t mipLevel)
{
    Texture2D* texture = ReadableTexture2DOf(self);
    // The block sizes the managed array: a negative side or a count past 32
    // bits would make no array at all.
    const std::int64_t count = std::int64_t(blockWidth) * blockHeight;
    // The product is formed in 64 bits: 65536 x 32768 is 2147483648, one more than INT32_MAX, and
    // would overflow in 32. Each side needs its own sign test because two negative sides multiply
    // to a positive count, as -2 x -3 gives 6.
    if (blockWidth < 0 || blockHeight < 0 || count > INT32_MAX)
        RaiseOutOfRangeException("GetPixels block of %d x %d pixels", blockWidth, blockHeight);
    ScriptingArrayPtr colors = ScriptingArrayNew(ScriptColorClass(), static_cast<std::int32_t>(count));
    // A block with a zero side returns the empty array at once, without asking the texture for
    // anything.
    if (colors == nullptr || count == 0)
        return colors;
    // Writes directly into the managed array, which has exactly blockWidth x blockHeight elements;
    // that is why the sides were checked before it was made.
    texture->GetPixels(x, y, blockWidth, blockHeight, mipLevel, ArrayElements<ColorRGBAf>(colors),
                       0);
    return colors;
}

void Texture2DApplyBody(ScriptingObjectPtr self, ScriptingBool updateMipmaps,
                        ScriptingBool makeNoLongerReadable)
{
    // Once the second flag has made a texture unreadable, the guard raises on the next pixel
    // access, and on a further Apply too.
    ReadableTexture2DOf(self)->UpdateImageData(updateMipmaps != 0, makeNoLongerReadable != 0);
}

ScriptingBool Texture2DResizeBody(ScriptingObjectPtr self, std::int32_t width, std::int32_t height)
{
    Texture2D* texture = ReadableTexture2DOf(self);
    // Only the size changes: the current format and the presence of a mip chain are read from the
    // texture and passed back in.
    return texture->Resize(width, height, texture->GetEffectiveFormat(), texture->HasMipMap()) ? 1
                                                                                               : 0;
}

void Texture2DReadPixelsBody(ScriptingObjectPtr self, const ScriptTextureRect* source,
                             std::int32_t destX, std::int32_t destY,
                             ScriptingBool recalculateMipMaps)
{
    // The readable check precedes the screen permission check, so an unreadable texture is what
    // gets reported when both would fail.
    Texture2D* texture = ReadableTexture2DOf(self);
    if (!IsScreenReadAllowed())
        RaiseSecurityException("%s", kScreenReadRefused);
    // Each value is cut toward zero on its own: x 10.9 becomes 10 and width 5.9 becomes 5, so the
    // right edge is 15 and not the 16 of the exact sum. The projection flag is asked from the
    // device at the moment of the read.
    texture->ReadPixels(0, static_cast<int>(source->x), static_cast<int>(source->y),
                        static_cast<int>(source->width), static_cast<int>(source->height), destX,
                        destY, GetGfxDevice().GetInvertProjectionMatrix(), recalculateMipMaps != 0);
}

// The encoded bytes in a new managed array; null when the engine could not
// encode (it has said why). The engine buffer is freed on every path.
ScriptingArrayPtr EncodedBytes(Texture2D& texture, int kind, int quality)
{
    dynamic_array<std::uint8_t> encoded(kMemTempAlloc);
    // Returning early is enough for cleanup, since the buffer is a local whose destructor frees
    // it.
    if (!texture.EncodeTo(encoded, kind, quality))
        return nullptr;
    const auto size = static_cast<std::int32_t>(encoded.size());
    ScriptingArrayPtr bytes = ScriptingArrayNew(ScriptByteClass(), size);
    // The copy is needed because scripts keep the managed array while the buffer ends with this
    // function. An array that could not be made is returned as null.
    if (bytes != nullptr && size > 0)
        std::memcpy(ArrayElements<std::uint8_t>(bytes), encoded.data(), encoded.size());
    return bytes;
}

ScriptingArrayPtr Texture2DEncodeToPNGBody(ScriptingObjectPtr self)
{
    // The second argument selects the encoder: 0 here and 1 in the JPEG body. This form offers no
    // quality to scripts and passes 0.
    return EncodedBytes(*ReadableTexture2DOf(self), 0, 0);
}

ScriptingArrayPtr Texture2DEncodeToJPGBody(ScriptingObjectPtr self, std::int32_t quality)
{
    Texture2D* texture = ReadableTexture2DOf(self);
    // Quality outside the range is pulled in and not refused: 150 becomes 100 and -5 becomes 0.
    return EncodedBytes(*texture, 1, std::clamp(quality, 0, 100));
}

// Texture3D -------------------------------------------------------------------

// As the 2D form: a texture that cannot be initialised is destroyed before
// the exception, so nothing unreachable stays registered.
void Texture3DCreateBody(ScriptingObjectPtr self, std::int32_t width, std::int32_t height,
                         std::int32_t depth, std::int32_t format, ScriptingBool mipmap)
{
    Texture3D* texture = NewObjectOfClass<Texture3D>(kMemBaseObject, kCreateObjectDefault);
    if (texture == nullptr)
        RaiseOrvixException("%s", kInvalidTextureParameters);
    texture->AllocateInstanceID();
    texture->Reset();
    // Takes the mip choice as a bool where the 2D form builds a flag word, and has no native
    // texture to adopt.
    if (!texture->InitTexture(width, height, depth, format, mipmap != 0))
    {
        DestroyObjectNow(texture);
        RaiseOrvixException("%s", kInvalidTextureParameters);
    }
    // Reached only after a successful initialisation; connecting earlier would leave the script
    // holding a wrapper to a destroyed texture on failure.
    ConnectScriptingWrapper(self, texture);
    texture->OnAfterLoad(kAfterLoadCreatedAtRuntime);
}

void Texture3DSetPixelsBody(ScriptingObjectPtr self, ScriptingArrayPtr colors, std::int32_t mipLevel)
{
    Texture3D* texture = NativeFromScriptingWrapperChecked<Texture3D>(self);
    // The colours come as one flat array for the whole mip level, with their count, and no block
    // position as in the 2D form.
    texture->SetPixels(GetScriptingArrayLength(colors), ArrayElements<ColorRGBAf>(colors), mipLevel);
}

void Texture3DApplyBody(ScriptingObjectPtr self, ScriptingBool updateMipmaps)
{
    // Has no option to give up the pixels, unlike the 2D Apply, so the mipmap flag is the only
    // choice.
    NativeFromScriptingWrapperChecked<Texture3D>(self)->Apply(updateMipmaps != 0);
}

// One spelling gives both names: Texture2D with GetPixel makes the function
// Register_OrvixEngine_Texture2D_GetPixel and the string "OrvixEngine.Texture2D::GetPixel". The
// member must therefore be written exactly as in the managed class.
#define ORVIX_TEXTURE_BINDING(klass, member, body)                                                 \
    void Register_OrvixEngine_##klass##_##member()                                                 \
    {                                                                                              \
        AddInternalCall("OrvixEngine." #klass "::" #member, reinterpret_cast<const void*>(&body)); \
    }

// The class is part of the function name, so Internal_Create, SetPixels and Apply can appear for
// both Texture2D and Texture3D without a clash.
ORVIX_TEXTURE_BINDING(Texture, Internal_GetWidth, TextureGetWidthBody)
ORVIX_TEXTURE_BINDING(Texture, Internal_GetHeight, TextureGetHeightBody)
ORVIX_TEXTURE_BINDING(Texture, set_filterMode, TextureSetFilterModeBody)
ORVIX_TEXTURE_BINDING(Texture, get_anisoLevel, TextureGetAnisoLevelBody)
ORVIX_TEXTURE_BINDING(Texture, set_anisoLevel, TextureSetAnisoLevelBody)
ORVIX_TEXTURE_BINDING(Texture, set_wrapMode, TextureSetWrapModeBody)
ORVIX_TEXTURE_BINDING(Texture, INTERNAL_get_texelSize, TextureGetTexelSizeBody)
ORVIX_TEXTURE_BINDING(Texture2D, Internal_Create, Texture2DCreateBody)
ORVIX_TEXTURE_BINDING(Texture2D, get_mipmapCount, Texture2DGetMipmapCountBody)
ORVIX_TEXTURE_BINDING(Texture2D, get_format, Texture2DGetFormatBody)
ORVIX_TEXTURE_BINDING(Texture2D, get_whiteTexture, Texture2DGetWhiteTextureBody)
ORVIX_TEXTURE_BINDING(Texture2D, get_blackTexture, Texture2DGetBlackTextureBody)
ORVIX_TEXTURE_BINDING(Texture2D, INTERNAL_CALL_SetPixel, Texture2DSetPixelBody)
ORVIX_TEXTURE_BINDING(Texture2D, GetPixel, Texture2DGetPixelBody)
ORVIX_TEXTURE_BINDING(Texture2D, GetPixelBilinear, Texture2DGetPixelBilinearBody)
ORVIX_TEXTURE_BINDING(Texture2D, SetPixels, Texture2DSetPixelsBody)
ORVIX_TEXTURE_BINDING(Texture2D, SetAllPixels32, Texture2DSetAllPixels32Body)
ORVIX_TEXTURE_BINDING(Texture2D, LoadImage, Texture2DLoadImageBody)
ORVIX_TEXTURE_BINDING(Texture2D, GetPixels, Texture2DGetPixelsBody)
ORVIX_TEXTURE_BINDING(Texture2D, Apply, Texture2DApplyBody)
ORVIX_TEXTURE_BINDING(Texture2D, Internal_ResizeWH, Texture2DResizeBody)
ORVIX_TEXTURE_BINDING(Texture2D, INTERNAL_CALL_ReadPixels, Texture2DReadPixelsBody)
ORVIX_TEXTURE_BINDING(Texture2D, EncodeToPNG, Texture2DEncodeToPNGBody)
ORVIX_TEXTURE_BINDING(Texture2D, EncodeToJPG, Texture2DEncodeToJPGBody)
ORVIX_TEXTURE_BINDING(Texture3D, Internal_Create, Texture3DCreateBody)
ORVIX_TEXTURE_BINDING(Texture3D, SetPixels, Texture3DSetPixelsBody)
ORVIX_TEXTURE_BINDING(Texture3D, Apply, Texture3DApplyBody)
#undef ORVIX_TEXTURE_BINDING

const ScriptBindingRegistrationFunction kTextureBindings[] = {
    &Register_OrvixEngine_Texture_Internal_GetWidth,
    &Register_OrvixEngine_Texture_Internal_GetHeight,
    &Register_OrvixEngine_Texture_set_filterMode,
    &Register_OrvixEngine_Texture_get_anisoLevel,
    &Register_OrvixEngine_Texture_set_anisoLevel,
    &Register_OrvixEngine_Texture_set_wrapMode,
    &Register_OrvixEngine_Texture_INTERNAL_get_texelSize,
    &Register_OrvixEngine_Texture2D_Internal_Create,
    &Register_OrvixEngine_Texture2D_get_mipmapCount,
    &Register_OrvixEngine_Texture2D_get_format,
    &Register_OrvixEngine_Texture2D_get_whiteTexture,
    &Register_OrvixEngine_Texture2D_get_blackTexture,
    &Register_OrvixEngine_Texture2D_INTERNAL_CALL_SetPixel,
    &Register_OrvixEngine_Texture2D_GetPixel,
    &Register_OrvixEngine_Texture2D_GetPixelBilinear,
    &Register_OrvixEngine_Texture2D_SetPixels,
    &Register_OrvixEngine_Texture2D_SetAllPixels32,
    &Register_OrvixEngine_Texture2D_LoadImage,
    &Register_OrvixEngine_Texture2D_GetPixels,
    &Register_OrvixEngine_Texture2D_Apply,
    &Register_OrvixEngine_Texture2D_Internal_ResizeWH,
    &Register_OrvixEngine_Texture2D_INTERNAL_CALL_ReadPixels,
    &Register_OrvixEngine_Texture2D_EncodeToPNG,
    &Register_OrvixEngine_Texture2D_EncodeToJPG,
    &Register_OrvixEngine_Texture3D_Internal_Create,
    &Register_OrvixEngine_Texture3D_SetPixels,
    &Register_OrvixEngine_Texture3D_Apply,
};
// Takes the table during static initialisation. A new binding needs both a macro line and a table
// row, and no count is asserted for this table.
const ScriptBindingRegistrationList s_TextureBindings(kTextureBindings);
} // namespace
