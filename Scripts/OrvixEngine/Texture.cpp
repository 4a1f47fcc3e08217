// OrvixEngine.Texture, Texture2D, Texture3D and RenderTexture: members and
// registration.
#include "Scripts/OrvixEngine/Texture.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

#include <algorithm>

using OrvixEngine::Color;
using OrvixEngine::Color32;
using OrvixEngine::FilterMode;
using OrvixEngine::Rect;
using OrvixEngine::RenderBuffer;
using OrvixEngine::RenderTexture;
using OrvixEngine::RenderTextureFormat;
using OrvixEngine::RenderTextureReadWrite;
using OrvixEngine::Texture;
using OrvixEngine::Texture2D;
using OrvixEngine::Texture3D;
using OrvixEngine::TextureFormat;
using OrvixEngine::TextureWrapMode;
using OrvixEngine::Vector2;

namespace
{
// Array<Color> is already a pointer to a ScriptArray, so the signatures that use it hand over the
// array itself and not a copy of its elements. Adding another star would make a pointer to a
// pointer.
template <class T> using Array = ScriptArray<T>*;

// Texture
ScriptBinding<std::int32_t(Texture*)> s_TextureGetWidth(
    "OrvixEngine.Texture::Internal_GetWidth(OrvixEngine.Texture)");
// The template argument gives the C++ call shape and the text gives the script signature. They are
// written separately, so a change to one needs the same change in the other. The script method
// here is static, so the texture appears in both.
ScriptBinding<std::int32_t(Texture*)> s_TextureGetHeight(
    "OrvixEngine.Texture::Internal_GetHeight(OrvixEngine.Texture)");
// An instance method: the C++ shape starts with the object, but the signature text lists only the
// declared parameters. Counting parameters in the text alone therefore gives one fewer than the
// call passes.
ScriptBinding<void(Texture*, FilterMode)> s_TexSetFilterMode(
    "OrvixEngine.Texture::set_filterMode(OrvixEngine.FilterMode)");
ScriptBinding<std::int32_t(Texture*)> s_TexGetAnisoLevel("OrvixEngine.Texture::get_anisoLevel()");
ScriptBinding<void(Texture*, std::int32_t)> s_TexSetAnisoLevel(
    "OrvixEngine.Texture::set_anisoLevel(System.Int32)");
ScriptBinding<void(Texture*, TextureWrapMode)> s_TexSetWrapMode(
    "OrvixEngine.Texture::set_wrapMode(OrvixEngine.TextureWrapMode)");
// A by-reference struct, marked & in the signature text, is a plain pointer in the C++ shape. The
// engine writes its result through it, so the call itself returns nothing.
ScriptBinding<void(Texture*, Vector2*)> s_TexGetTexelSize(
    "OrvixEngine.Texture::INTERNAL_get_texelSize(OrvixEngine.Vector2&)");

// Texture2D
ScriptBinding<void(Texture2D*, std::int32_t, std::int32_t, TextureFormat, std::int32_t,
                   std::int32_t, void*)>
    s_Texture2DCreate("OrvixEngine.Texture2D::Internal_Create(OrvixEngine.Texture2D,System.Int32,"
                      "System.Int32,OrvixEngine.TextureFormat,System.Boolean,System.Boolean,"
                      "System.IntPtr)");
ScriptBinding<std::int32_t(Texture2D*)> s_TexGetMipmapCount(
    "OrvixEngine.Texture2D::get_mipmapCount()");
ScriptBinding<TextureFormat(Texture2D*)> s_Texture2DGetFormat("OrvixEngine.Texture2D::get_format()");
// A static property: no object is passed, which is why both parameter lists are empty.
ScriptBinding<Texture2D*()> s_TexGetWhiteTexture("OrvixEngine.Texture2D::get_whiteTexture()");
ScriptBinding<Texture2D*()> s_TexGetBlackTexture("OrvixEngine.Texture2D::get_blackTexture()");
// The colour travels by address here, while the GetPixel bindings return a Color by value. The two
// directions use different conventions, so neither declaration can serve as a pattern for the
// other.
ScriptBinding<void(Texture2D*, std::int32_t, std::int32_t, Color*)> s_TexSetPixel(
    "OrvixEngine.Texture2D::INTERNAL_CALL_SetPixel(OrvixEngine.Texture2D,System.Int32,"
    "System.Int32,OrvixEngine.Color&)");
ScriptBinding<Color(Texture2D*, std::int32_t, std::int32_t)> s_TexGetPixel(
    "OrvixEngine.Texture2D::GetPixel(System.Int32,System.Int32)");
ScriptBinding<Color(Texture2D*, float, float)> s_TexGetPixelBilinear(
    "OrvixEngine.Texture2D::GetPixelBilinear(System.Single,System.Single)");
// Four integers in a row give the block as x, y, width, height, and another integer after the
// array gives the mip level. The compiler can't catch two of them being swapped, so the order has
// to be kept by hand.
ScriptBinding<void(Texture2D*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   Array<Color>, std::int32_t)>
    s_TexSetPixels("OrvixEngine.Texture2D::SetPixels(System.Int32,System.Int32,System.Int32,"
                "System.Int32,OrvixEngine.Color[],System.Int32)");
ScriptBinding<void(Texture2D*, Array<Color32>, std::int32_t)> s_TexSetAllPixels32(
    "OrvixEngine.Texture2D::SetAllPixels32(OrvixEngine.Color32[],System.Int32)");
// A System.Boolean result comes back as a 32-bit integer. The member that calls this binding turns
// it into a bool by comparing it with zero.
ScriptBinding<std::int32_t(Texture2D*, Array<std::uint8_t>)> s_TexLoadImage(
    "OrvixEngine.Texture2D::LoadImage(System.Byte[])");
ScriptBinding<Array<Color>(Texture2D*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t)>
    s_TexGetPixels("OrvixEngine.Texture2D::GetPixels(System.Int32,System.Int32,System.Int32,"
                "System.Int32,System.Int32)");
// System.Boolean parameters are declared as 32-bit integers too. Callers pass a C++ bool, which
// converts to exactly 0 or 1.
ScriptBinding<void(Texture2D*, std::int32_t, std::int32_t)> s_Texture2DApply(
    "OrvixEngine.Texture2D::Apply(System.Boolean,System.Boolean)");
ScriptBinding<std::int32_t(Texture2D*, std::int32_t, std::int32_t)> s_TexResizeWH(
    "OrvixEngine.Texture2D::Internal_ResizeWH(System.Int32,System.Int32)");
// The rectangle goes by address and the trailing integer is a boolean. The object is named in the
// signature text because INTERNAL_CALL_ methods are static and take it as an explicit first
// argument.
ScriptBinding<void(Texture2D*, Rect*, std::int32_t, std::int32_t, std::int32_t)> s_TexReadPixels(
    "OrvixEngine.Texture2D::INTERNAL_CALL_ReadPixels(OrvixEngine.Texture2D,OrvixEngine.Rect&,"
    "System.Int32,System.Int32,System.Boolean)");
ScriptBinding<Array<std::uint8_t>(Texture2D*)> s_TexEncodeToPNG("OrvixEngine.Texture2D::EncodeToPNG()");
ScriptBinding<Array<std::uint8_t>(Texture2D*, std::int32_t)> s_TexEncodeToJPG(
    "OrvixEngine.Texture2D::EncodeToJPG(System.Int32)");

// Texture3D
ScriptBinding<void(Texture3D*, std::int32_t, std::int32_t, std::int32_t, TextureFormat,
                   std::int32_t)>
    s_Texture3DCreate("OrvixEngine.Texture3D::Internal_Create(OrvixEngine.Texture3D,System.Int32,"
                      "System.Int32,System.Int32,OrvixEngine.TextureFormat,System.Boolean)");
ScriptBinding<void(Texture3D*, Array<Color>, std::int32_t)> s_Texture3DSetPixels(
    "OrvixEngine.Texture3D::SetPixels(OrvixEngine.Color[],System.Int32)");
// Takes a single flag, for updating mipmaps. The Texture2D binding of the same name takes a second
// one, so the two can't be exchanged.
ScriptBinding<void(Texture3D*, std::int32_t)> s_Texture3DApply(
    "OrvixEngine.Texture3D::Apply(System.Boolean)");

// RenderTexture
ScriptBinding<void(RenderTexture*)> s_TexCreateRenderTexture(
    "OrvixEngine.RenderTexture::Internal_CreateRenderTexture(OrvixEngine.RenderTexture)");
// A static factory: there is no object argument, and the wrapper comes back as the return value.
// The constructors work the other way round, passing in an existing wrapper to be set up.
ScriptBinding<RenderTexture*(std::int32_t, std::int32_t, std::int32_t, RenderTextureFormat,
                             RenderTextureReadWrite, std::int32_t)>
    s_TexGetTemporary("OrvixEngine.RenderTexture::GetTemporary(System.Int32,System.Int32,"
                   "System.Int32,OrvixEngine.RenderTextureFormat,"
                   "OrvixEngine.RenderTextureReadWrite,System.Int32)");
ScriptBinding<void(RenderTexture*)> s_TexReleaseTemporary(
    "OrvixEngine.RenderTexture::ReleaseTemporary(OrvixEngine.RenderTexture)");
// Width and height have RenderTexture bindings of their own, separate from the Texture ones, and
// these come with setters. The base class has no engine call for changing a size.
ScriptBinding<std::int32_t(RenderTexture*)> s_RenderTextureGetWidth(
    "OrvixEngine.RenderTexture::Internal_GetWidth(OrvixEngine.RenderTexture)");
ScriptBinding<void(RenderTexture*, std::int32_t)> s_RenderTextureSetWidth(
    "OrvixEngine.RenderTexture::Internal_SetWidth(OrvixEngine.RenderTexture,System.Int32)");
ScriptBinding<std::int32_t(RenderTexture*)> s_RenderTextureGetHeight(
    "OrvixEngine.RenderTexture::Internal_GetHeight(OrvixEngine.RenderTexture)");
ScriptBinding<void(RenderTexture*, std::int32_t)> s_RenderTextureSetHeight(
    "OrvixEngine.RenderTexture::Internal_SetHeight(OrvixEngine.RenderTexture,System.Int32)");
ScriptBinding<void(RenderTexture*, std::int32_t)> s_TexSetSRGBReadWrite(
    "OrvixEngine.RenderTexture::Internal_SetSRGBReadWrite(OrvixEngine.RenderTexture,"
    "System.Boolean)");
ScriptBinding<std::int32_t(RenderTexture*)> s_TexGetDepth("OrvixEngine.RenderTexture::get_depth()");
ScriptBinding<void(RenderTexture*, std::int32_t)> s_TexSetDepth(
    "OrvixEngine.RenderTexture::set_depth(System.Int32)");
ScriptBinding<RenderTextureFormat(RenderTexture*)> s_RenderTextureGetFormat(
    "OrvixEngine.RenderTexture::get_format()");
ScriptBinding<void(RenderTexture*, RenderTextureFormat)> s_RenderTextureSetFormat(
    "OrvixEngine.RenderTexture::set_format(OrvixEngine.RenderTextureFormat)");
ScriptBinding<void(RenderTexture*, std::int32_t)> s_TexSetUseMipMap(
    "OrvixEngine.RenderTexture::set_useMipMap(System.Boolean)");
ScriptBinding<std::int32_t(RenderTexture*)> s_TexCreate(
    "OrvixEngine.RenderTexture::INTERNAL_CALL_Create(OrvixEngine.RenderTexture)");
ScriptBinding<void(RenderTexture*)> s_TexRelease(
    "OrvixEngine.RenderTexture::INTERNAL_CALL_Release(OrvixEngine.RenderTexture)");
ScriptBinding<void(RenderTexture*)> s_TexDiscardContents(
    "OrvixEngine.RenderTexture::INTERNAL_CALL_DiscardContents(OrvixEngine.RenderTexture)");
ScriptBinding<void(RenderTexture*)> s_TexMarkRestoreExpected(
    "OrvixEngine.RenderTexture::INTERNAL_CALL_MarkRestoreExpected(OrvixEngine.RenderTexture)");
// The RenderBuffer is an output: the caller supplies the storage and the engine fills it in.
ScriptBinding<void(RenderTexture*, RenderBuffer*)> s_TexGetColorBuffer(
    "OrvixEngine.RenderTexture::GetColorBuffer(OrvixEngine.RenderBuffer&)");
ScriptBinding<void(RenderTexture*, RenderBuffer*)> s_TexGetDepthBuffer(
    "OrvixEngine.RenderTexture::GetDepthBuffer(OrvixEngine.RenderBuffer&)");
// The RenderTexture argument is the value being assigned, not the object acted on, because the
// property is static. In set_depth, by contrast, the first argument is the object.
ScriptBinding<void(RenderTexture*)> s_TexSetActive(
    "OrvixEngine.RenderTexture::set_active(OrvixEngine.RenderTexture)");

// The one place that fixes the format for callers that name none: the three-argument constructor
// and the GetTemporary overloads that take no format.
constexpr RenderTextureFormat kScriptDefaultRenderTextureFormat = RenderTextureFormat::Default;

// One side of a mip level: the shift is taken modulo 32, as the script
// language shifts, and never gives less than one pixel.
std::int32_t TextureMipSide(std::int32_t side, std::int32_t mipLevel)
{
    // C++ leaves a 32-bit shift by 32 or more, or by a negative count, undefined, hence the mask.
    // A side of 64 gives 8 at level 3 and 1 at level 6. At level 7 the shift gives 0, which is
    // raised to 1. Level 32 masks to 0 and gives 64 again.
    return std::max(1, side >> (mipLevel & 31));
}
} // namespace

// Texture -------------------------------------------------------------------

std::int32_t Texture::Internal_GetWidth(Texture* texture)
{
    return s_TextureGetWidth(texture);
}

std::int32_t Texture::Internal_GetHeight(Texture* texture)
{
    return s_TextureGetHeight(texture);
}

// The base setter for width. It ignores its argument and raises. RenderTexture registers an
// override, while Texture2D and Texture3D register none and so keep this behaviour.
void Texture::set_width_Impl(std::int32_t)
{
    ScriptRaise<System::Exception>("Only a RenderTexture can change its width.");
}

// Height follows the same rule as width, with its own message. A new texture class whose size can
// change has to override both setters.
void Texture::set_height_Impl(std::int32_t)
{
    ScriptRaise<System::Exception>("Only a RenderTexture can change its height.");
}

void Texture::set_filterMode(FilterMode value)
{
    s_TexSetFilterMode(this, value);
}

std::int32_t Texture::get_anisoLevel()
{
    return s_TexGetAnisoLevel(this);
}

void Texture::set_anisoLevel(std::int32_t value)
{
    s_TexSetAnisoLevel(this, value);
}

void Texture::set_wrapMode(TextureWrapMode value)
{
    s_TexSetWrapMode(this, value);
}

// Wraps the by-reference engine call so that scripts can read the size as an ordinary value.
Vector2 Texture::get_texelSize()
{
    // Zeroed first, so the returned vector has defined contents whatever the engine call writes.
    Vector2 size{};
    INTERNAL_get_texelSize(size);
    return size;
}

// The reference becomes a pointer only at this point, so callers in C++ never handle the raw
// address.
void Texture::INTERNAL_get_texelSize(Vector2& value)
{
    s_TexGetTexelSize(this, &value);
}

// Texture2D -----------------------------------------------------------------

void Texture2D::Ctor(std::int32_t width, std::int32_t height)
{
    // The base part is constructed before the wrapper is handed to the engine. Each Texture2D
    // constructor repeats this pair of steps itself and doesn't chain to another, so a change to
    // the sequence has to be made in all of them.
    Object::Ctor();
    // The defaults of the short form: ARGB32, with mipmaps, not linear, and no existing native
    // texture.
    Internal_Create(this, width, height, TextureFormat::ARGB32, true, false, nullptr);
}

// Lets the caller choose the format and mipmaps, but still passes false for linear. The longer
// overload is the one that exposes that choice.
void Texture2D::Ctor(std::int32_t width, std::int32_t height, TextureFormat format, bool mipmap)
{
    Object::Ctor();
    Internal_Create(this, width, height, format, mipmap, false, nullptr);
}

void Texture2D::Ctor(std::int32_t width, std::int32_t height, TextureFormat format, bool mipmap,
                     bool linear)
{
    Object::Ctor();
    Internal_Create(this, width, height, format, mipmap, linear, nullptr);
}

// The meeting point of the Texture2D constructors. nativeTex is null from each of them, and the
// two bools widen to the 32-bit integers that the binding expects.
void Texture2D::Internal_Create(Texture2D* mono, std::int32_t width, std::int32_t height,
                                TextureFormat format, bool mipmap, bool linear, void* nativeTex)
{
    s_Texture2DCreate(mono, width, height, format, mipmap, linear, nativeTex);
}

std::int32_t Texture2D::get_mipmapCount()
{
    return s_TexGetMipmapCount(this);
}

TextureFormat Texture2D::get_format()
{
    return s_Texture2DGetFormat(this);
}

Texture2D* Texture2D::get_whiteTexture()
{
    return s_TexGetWhiteTexture();
}

Texture2D* Texture2D::get_blackTexture()
{
    return s_TexGetBlackTexture();
}

// The colour is taken by value, which gives the call below a local variable to refer to.
// INTERNAL_CALL_SetPixel takes a non-const reference and couldn't accept a temporary.
void Texture2D::SetPixel(std::int32_t x, std::int32_t y, Color color)
{
    INTERNAL_CALL_SetPixel(this, x, y, color);
}

void Texture2D::INTERNAL_CALL_SetPixel(Texture2D* self, std::int32_t x, std::int32_t y,
                                       Color& color)
{
    s_TexSetPixel(self, x, y, &color);
}

Color Texture2D::GetPixel(std::int32_t x, std::int32_t y)
{
    return s_TexGetPixel(this, x, y);
}

// Takes floating-point coordinates, where GetPixel takes integer ones. Passing integers here still
// compiles, because they convert silently.
Color Texture2D::GetPixelBilinear(float u, float v)
{
    return s_TexGetPixelBilinear(this, u, v);
}

// Writes the whole of mip level 0 by way of the overload that works out the block size.
void Texture2D::SetPixels(Array<Color> colors)
{
    SetPixels(colors, 0);
}

// Covers a complete mip level by deriving the block from the texture's current size. For a 256 by
// 64 texture at level 2 the block is 64 by 16, so the array describes 1024 colours.
void Texture2D::SetPixels(Array<Color> colors, std::int32_t miplevel)
{
    // The width is read on each call and not remembered, so a size changed by Resize is taken into
    // account.
    const std::int32_t blockWidth = TextureMipSide(get_width(), miplevel);
    const std::int32_t blockHeight = TextureMipSide(get_height(), miplevel);
    // The block starts at 0, 0. The engine gets the mip level exactly as the caller gave it; the
    // masking in TextureMipSide affects only the two sides.
    SetPixels(0, 0, blockWidth, blockHeight, colors, miplevel);
}

// The overload that reaches the engine, and to which the shorter ones lead. It passes the block
// and the array on without any checks of its own.
void Texture2D::SetPixels(std::int32_t x, std::int32_t y, std::int32_t blockWidth,
                          std::int32_t blockHeight, Array<Color> colors, std::int32_t miplevel)
{
    s_TexSetPixels(this, x, y, blockWidth, blockHeight, colors, miplevel);
}

// Goes straight to SetAllPixels32 with level 0. Unlike SetPixels, this path computes no block
// size: the engine receives only the array and the level.
void Texture2D::SetPixels32(Array<Color32> colors)
{
    SetAllPixels32(colors, 0);
}

void Texture2D::SetPixels32(Array<Color32> colors, std::int32_t miplevel)
{
    SetAllPixels32(colors, miplevel);
}

// The shared end of both SetPixels32 overloads. It is registered as private, so scripts reach it
// through them.
void Texture2D::SetAllPixels32(Array<Color32> colors, std::int32_t miplevel)
{
    s_TexSetAllPixels32(this, colors, miplevel);
}

// Any non-zero result from the engine counts as success, so the test is against zero and not
// against one.
bool Texture2D::LoadImage(Array<std::uint8_t> data)
{
    return s_TexLoadImage(this, data) != 0;
}

Array<Color> Texture2D::GetPixels()
{
    return GetPixels(0);
}

// The reading counterpart of the whole-level SetPixels, with the same block arithmetic. Sides that
// don't divide evenly round down: a 100 by 30 texture at level 3 is read as a block of 12 by 3, or
// 36 colours.
Array<Color> Texture2D::GetPixels(std::int32_t miplevel)
{
    const std::int32_t blockWidth = TextureMipSide(get_width(), miplevel);
    const std::int32_t blockHeight = TextureMipSide(get_height(), miplevel);
    // Five integers select the block overload, so this isn't recursion. The single-integer
    // overload is the one being executed.
    return GetPixels(0, 0, blockWidth, blockHeight, miplevel);
}

Array<Color> Texture2D::GetPixels(std::int32_t x, std::int32_t y, std::int32_t blockWidth,
                                  std::int32_t blockHeight, std::int32_t miplevel)
{
    return s_TexGetPixels(this, x, y, blockWidth, blockHeight, miplevel);
}

// Both flags are passed through unchanged. This is the overload bound to the engine; the one
// without arguments only supplies defaults.
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    s_Texture2DApply(this, updateMipmaps, makeNoLongerReadable);
}

void Texture2D::Apply()
{
    // By default the mipmaps are updated and the texture isn't made unreadable. Making it
    // unreadable has to be asked for through the longer overload.
    Apply(true, false);
}

// Passes on the engine's verdict, so a caller can tell from the result whether the resize took
// place. Only the size can be given: there is no format or mipmap argument.
bool Texture2D::Resize(std::int32_t width, std::int32_t height)
{
    return Internal_ResizeWH(width, height);
}

bool Texture2D::Internal_ResizeWH(std::int32_t width, std::int32_t height)
{
    return s_TexResizeWH(this, width, height) != 0;
}

// The rectangle arrives by value, so the reference passed on points at this call's own copy and
// the caller's rectangle is left alone. Mipmap recalculation is fixed at true here.
void Texture2D::ReadPixels(Rect source, std::int32_t destX, std::int32_t destY)
{
    INTERNAL_CALL_ReadPixels(this, source, destX, destY, true);
}

// Static, with the texture as an explicit argument, to match the signature text of its binding.
// The flag is the last argument, after the destination position.
void Texture2D::INTERNAL_CALL_ReadPixels(Texture2D* self, Rect& source, std::int32_t destX,
                                         std::int32_t destY, bool recalculateMipMaps)
{
    s_TexReadPixels(self, &source, destX, destY, recalculateMipMaps);
}

Array<std::uint8_t> Texture2D::EncodeToPNG()
{
    return s_TexEncodeToPNG(this);
}

Array<std::uint8_t> Texture2D::EncodeToJPG(std::int32_t quality)
{
    return s_TexEncodeToJPG(this, quality);
}

// Uses a quality of 75 when the caller gives none. The value goes through the other overload, so
// both share one engine call.
Array<std::uint8_t> Texture2D::EncodeToJPG()
{
    return EncodeToJPG(75);
}

// Texture3D -----------------------------------------------------------------

void Texture3D::Ctor(std::int32_t width, std::int32_t height, std::int32_t depth,
                     TextureFormat format, bool mipmap)
{
    // As for Texture2D, the base part comes first and the engine call second.
    Object::Ctor();
    Internal_Create(this, width, height, depth, format, mipmap);
}

// Depth sits between height and format. There is no linear flag or native texture argument, unlike
// the Texture2D call of the same name.
void Texture3D::Internal_Create(Texture3D* mono, std::int32_t width, std::int32_t height,
                                std::int32_t depth, TextureFormat format, bool mipmap)
{
    s_Texture3DCreate(mono, width, height, depth, format, mipmap);
}

// Unlike the Texture2D version, this computes no block: the engine gets the array and the level
// alone.
void Texture3D::SetPixels(Array<Color> colors, std::int32_t miplevel)
{
    s_Texture3DSetPixels(this, colors, miplevel);
}

void Texture3D::SetPixels(Array<Color> colors)
{
    SetPixels(colors, 0);
}

void Texture3D::Apply(bool updateMipmaps)
{
    s_Texture3DApply(this, updateMipmaps);
}

// Updates mipmaps by default, as Texture2D does, but has no setting for readability.
void Texture3D::Apply()
{
    Apply(true);
}

// RenderTexture -------------------------------------------------------------

void RenderTexture::Ctor(std::int32_t width, std::int32_t height, std::int32_t depth,
                         RenderTextureFormat format, RenderTextureReadWrite readWrite)
{
    // This five-argument constructor does all the work and the shorter ones delegate to it. The
    // base constructor therefore runs once per object, and the shorter overloads must not call it
    // themselves.
    Object::Ctor();
    // Comes before the setters because each of them passes the same wrapper to the engine, which
    // has to know it by then. The create call takes no size or format, so these are supplied one
    // at a time afterwards.
    Internal_CreateRenderTexture(this);
    Internal_SetWidth(this, width);
    Internal_SetHeight(this, height);
    // Depth and format go through the public setters, so construction and a later change from
    // script take the same route to the engine.
    set_depth(depth);
    set_format(format);
    // An explicit choice wins; Default stores sRGB only in a linear project.
    const bool sRGB = readWrite != RenderTextureReadWrite::Default
                          ? readWrite == RenderTextureReadWrite::sRGB
                          : QualitySettings::get_activeColorSpace() == 1;
    // Linear gives false even in a linear project, and sRGB gives true even in a gamma one;
    // Default alone consults the quality settings. The answer is worked out once, so this object
    // doesn't follow a later change of colour space. Nothing in the constructor calls Create().
    Internal_SetSRGBReadWrite(this, sRGB);
}

void RenderTexture::Ctor(std::int32_t width, std::int32_t height, std::int32_t depth,
                         RenderTextureFormat format)
{
    Ctor(width, height, depth, format, RenderTextureReadWrite::Default);
}

// Goes directly to the five-argument form and not through the four-argument one, so a change to
// the defaults of that overload wouldn't reach this one.
void RenderTexture::Ctor(std::int32_t width, std::int32_t height, std::int32_t depth)
{
    Ctor(width, height, depth, kScriptDefaultRenderTextureFormat, RenderTextureReadWrite::Default);
}

void RenderTexture::Internal_CreateRenderTexture(RenderTexture* rt)
{
    s_TexCreateRenderTexture(rt);
}

// The one GetTemporary overload that calls the engine. The others fill in missing arguments and
// end here. A texture obtained this way is handed back through ReleaseTemporary.
RenderTexture* RenderTexture::GetTemporary(std::int32_t width, std::int32_t height,
                                           std::int32_t depthBuffer, RenderTextureFormat format,
                                           RenderTextureReadWrite readWrite,
                                           std::int32_t antiAliasing)
{
    return s_TexGetTemporary(width, height, depthBuffer, format, readWrite, antiAliasing);
}

RenderTexture* RenderTexture::GetTemporary(std::int32_t width, std::int32_t height,
                                           std::int32_t depthBuffer, RenderTextureFormat format,
                                           RenderTextureReadWrite readWrite)
{
    // An antiAliasing of 1 is the default that each shorter overload repeats. They all call the
    // full version directly, so changing this value means changing it in each of them.
    return GetTemporary(width, height, depthBuffer, format, readWrite, 1);
}

RenderTexture* RenderTexture::GetTemporary(std::int32_t width, std::int32_t height,
                                           std::int32_t depthBuffer, RenderTextureFormat format)
{
    return GetTemporary(width, height, depthBuffer, format, RenderTextureReadWrite::Default, 1);
}

RenderTexture* RenderTexture::GetTemporary(std::int32_t width, std::int32_t height,
                                           std::int32_t depthBuffer)
{
    return GetTemporary(width, height, depthBuffer, kScriptDefaultRenderTextureFormat,
                        RenderTextureReadWrite::Default, 1);
}

// The shortest form also chooses a depth buffer of 0. GetTemporary(256, 128) becomes 256, 128, 0,
// the default format, the Default read/write mode and 1.
RenderTexture* RenderTexture::GetTemporary(std::int32_t width, std::int32_t height)
{
    return GetTemporary(width, height, 0, kScriptDefaultRenderTextureFormat,
                        RenderTextureReadWrite::Default, 1);
}

// Static, so the texture to give back is an argument. It uses a different engine call from
// Release(), which acts on the object itself.
void RenderTexture::ReleaseTemporary(RenderTexture* temp)
{
    s_TexReleaseTemporary(temp);
}

std::int32_t RenderTexture::Internal_GetWidth(RenderTexture* mono)
{
    return s_RenderTextureGetWidth(mono);
}

// Width and height are set by separate calls, so changing both passes through a state with one new
// side and one old.
void RenderTexture::Internal_SetWidth(RenderTexture* mono, std::int32_t width)
{
    s_RenderTextureSetWidth(mono, width);
}

std::int32_t RenderTexture::Internal_GetHeight(RenderTexture* mono)
{
    return s_RenderTextureGetHeight(mono);
}

void RenderTexture::Internal_SetHeight(RenderTexture* mono, std::int32_t height)
{
    s_RenderTextureSetHeight(mono, height);
}

// Takes the decision already resolved to a bool. The three-way RenderTextureReadWrite choice is
// settled in the constructor and doesn't reach this call.
void RenderTexture::Internal_SetSRGBReadWrite(RenderTexture* mono, bool sRGB)
{
    s_TexSetSRGBReadWrite(mono, sRGB);
}

std::int32_t RenderTexture::get_depth()
{
    return s_TexGetDepth(this);
}

// Used both by the constructor and by scripts, so anything added here also runs while the object
// is still being set up, before its format has been set.
void RenderTexture::set_depth(std::int32_t value)
{
    s_TexSetDepth(this, value);
}

RenderTextureFormat RenderTexture::get_format()
{
    return s_RenderTextureGetFormat(this);
}

void RenderTexture::set_format(RenderTextureFormat value)
{
    s_RenderTextureSetFormat(this, value);
}

void RenderTexture::set_useMipMap(bool value)
{
    s_TexSetUseMipMap(this, value);
}

// The public method carries no logic: it supplies the object to a static INTERNAL_CALL_ method.
// Release, DiscardContents and MarkRestoreExpected are split in the same way.
bool RenderTexture::Create()
{
    return INTERNAL_CALL_Create(this);
}

bool RenderTexture::INTERNAL_CALL_Create(RenderTexture* self)
{
    // The engine's integer is reduced to a bool here, so Create() can return it as it stands. A
    // false result is the only sign of failure this method gives; it raises nothing itself.
    return s_TexCreate(self) != 0;
}

void RenderTexture::Release()
{
    INTERNAL_CALL_Release(this);
}

void RenderTexture::INTERNAL_CALL_Release(RenderTexture* self)
{
    s_TexRelease(self);
}

void RenderTexture::DiscardContents()
{
    INTERNAL_CALL_DiscardContents(this);
}

void RenderTexture::INTERNAL_CALL_DiscardContents(RenderTexture* self)
{
    s_TexDiscardContents(self);
}

void RenderTexture::MarkRestoreExpected()
{
    INTERNAL_CALL_MarkRestoreExpected(this);
}

void RenderTexture::INTERNAL_CALL_MarkRestoreExpected(RenderTexture* self)
{
    s_TexMarkRestoreExpected(self);
}

// Fills storage owned by the caller. The colorBuffer property is built on this method.
void RenderTexture::GetColorBuffer(RenderBuffer& res)
{
    s_TexGetColorBuffer(this, &res);
}

void RenderTexture::GetDepthBuffer(RenderBuffer& res)
{
    s_TexGetDepthBuffer(this, &res);
}

RenderBuffer RenderTexture::get_colorBuffer()
{
    // The local buffer is cleared, filled by reference and then returned by value, so the caller
    // gets a RenderBuffer of its own. The depth version follows the same steps.
    RenderBuffer buffer{};
    GetColorBuffer(buffer);
    return buffer;
}

RenderBuffer RenderTexture::get_depthBuffer()
{
    RenderBuffer buffer{};
    GetDepthBuffer(buffer);
    return buffer;
}

// Static: the argument becomes the active texture and no object is involved. The pointer is passed
// on as given, null included.
void RenderTexture::set_active(RenderTexture* value)
{
    s_TexSetActive(value);
}

namespace
{
// Shared by each class and enum registered below, so they are all placed in the same image. The
// namespace is given separately, as the last macro argument.
constexpr const char* kTextureImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::TextureFormat, kTextureImage, "OrvixEngine")
{
    // Only names are listed, with no numbers. An enumerator added to the C++ enum has to be added
    // here as well before it appears in this list.
    ORVIX_ENUM_VALUES(Alpha8, ARGB4444, RGB24, RGBA32, ARGB32, RGB565, DXT1, DXT5, RGBA4444,
                      BGRA32, RHalf, RGHalf, RGBAHalf, RFloat, RGFloat, RGBAFloat);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::FilterMode, kTextureImage, "OrvixEngine")
{
    ORVIX_ENUM_VALUES(Point, Bilinear, Trilinear);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::TextureWrapMode, kTextureImage, "OrvixEngine")
{
    ORVIX_ENUM_VALUES(Repeat, Clamp);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::RenderTextureFormat, kTextureImage, "OrvixEngine")
{
    ORVIX_ENUM_VALUES(ARGB32, Depth, ARGBHalf, Shadowmap, RGB565, ARGB4444, ARGB1555, Default,
                      ARGB2101010, DefaultHDR, ARGBFloat, RGFloat, RGHalf, RFloat, RHalf, R8,
                      ARGBInt, RGInt, RInt, BGRA32);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::RenderTextureReadWrite, kTextureImage, "OrvixEngine")
{
    // The three choices that the RenderTexture constructor tells apart. It compares against
    // Default and sRGB by name, and Linear is what remains.
    ORVIX_ENUM_VALUES(Default, Linear, sRGB);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Texture, kTextureImage, "OrvixEngine")
{
    // The parent named here has to agree with the C++ base, since the constructors below the
    // Texture level run Object::Ctor on the same object.
    builder.Parent<OrvixEngine::Object>();
    // Not abstract here: engine textures without a managed class of their
    // own (cubemaps) are handed to scripts as plain Texture wrappers.
    builder.Flags(kScriptTypeAttrPublic);
    // Members that do nothing but call a ScriptBinding are registered as binding methods. Those
    // with script-side logic of their own, such as get_texelSize, use the ordinary form. A member
    // that moves from one kind to the other needs its registration changed too.
    ORVIX_BINDING_METHODS(Internal_GetWidth, Internal_GetHeight);
    // Registered as virtual so that RenderTexture can replace them. This is what lets get_width()
    // in code written for Texture give the right answer for a render texture.
    ORVIX_VIRTUALS(get_width, set_width, get_height, set_height);
    // Filter mode and wrap mode are registered with a setter only, while the anisotropic level has
    // a getter as well.
    ORVIX_BINDING_METHODS(set_filterMode, get_anisoLevel, set_anisoLevel, set_wrapMode);
    ORVIX_METHODS(get_texelSize);
    ORVIX_BINDING_METHODS(INTERNAL_get_texelSize);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Texture2D, kTextureImage, "OrvixEngine")
{
    using T = Texture2D;
    builder.Parent<OrvixEngine::Texture>();
    // Sealed, so scripts can't derive from it. Texture itself is registered without that flag.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Each constructor is identified by its parameter types alone, so these lists have to match
    // the Ctor overloads exactly.
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t);
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t, TextureFormat, bool);
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t, TextureFormat, bool, bool);
    // Private, so scripts can't run the creation step again on an existing texture; they reach it
    // through the constructors.
    BindingMethod<&T::Internal_Create>(builder, "Internal_Create", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_mipmapCount, get_format, get_whiteTexture, get_blackTexture);
    ORVIX_METHODS(SetPixel);
    BindingMethod<&T::INTERNAL_CALL_SetPixel>(builder, "INTERNAL_CALL_SetPixel",
                                              kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(GetPixel, GetPixelBilinear);
    // SetPixels is overloaded, so its bare address would be ambiguous. The cast picks one overload
    // by its exact parameter types, and each is registered under the same script name.
    builder.Method<static_cast<void (T::*)(Array<Color>)>(&T::SetPixels)>("SetPixels");
    builder.Method<static_cast<void (T::*)(Array<Color>, std::int32_t)>(&T::SetPixels)>(
        "SetPixels");
    // Of the SetPixels overloads only this one calls the engine directly, so it alone is a binding
    // method.
    BindingMethod<static_cast<void (T::*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          Array<Color>, std::int32_t)>(&T::SetPixels)>(
        builder, "SetPixels");
    builder.Method<static_cast<void (T::*)(Array<Color32>)>(&T::SetPixels32)>("SetPixels32");
    builder.Method<static_cast<void (T::*)(Array<Color32>, std::int32_t)>(&T::SetPixels32)>(
        "SetPixels32");
    BindingMethod<&T::SetAllPixels32>(builder, "SetAllPixels32", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(LoadImage);
    builder.Method<static_cast<Array<Color> (T::*)()>(&T::GetPixels)>("GetPixels");
    builder.Method<static_cast<Array<Color> (T::*)(std::int32_t)>(&T::GetPixels)>("GetPixels");
    BindingMethod<static_cast<Array<Color> (T::*)(std::int32_t, std::int32_t, std::int32_t,
                                                  std::int32_t, std::int32_t)>(&T::GetPixels)>(
        builder, "GetPixels");
    // The two-flag version is the binding and the one without arguments is ordinary code, matching
    // how the second calls the first.
    BindingMethod<static_cast<void (T::*)(bool, bool)>(&T::Apply)>(builder, "Apply");
    builder.Method<static_cast<void (T::*)()>(&T::Apply)>("Apply");
    ORVIX_METHODS(Resize);
    BindingMethod<&T::Internal_ResizeWH>(builder, "Internal_ResizeWH", kScriptMethodPrivate);
    ORVIX_METHODS(ReadPixels);
    BindingMethod<&T::INTERNAL_CALL_ReadPixels>(builder, "INTERNAL_CALL_ReadPixels",
                                                kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(EncodeToPNG);
    // The overload with a quality is the engine call; the one without is registered as an ordinary
    // method that forwards to it.
    BindingMethod<static_cast<Array<std::uint8_t> (T::*)(std::int32_t)>(&T::EncodeToJPG)>(
        builder, "EncodeToJPG");
    builder.Method<static_cast<Array<std::uint8_t> (T::*)()>(&T::EncodeToJPG)>("EncodeToJPG");
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Texture3D, kTextureImage, "OrvixEngine")
{
    using T = Texture3D;
    builder.Parent<OrvixEngine::Texture>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t, std::int32_t, TextureFormat, bool);
    BindingMethod<&T::Internal_Create>(builder, "Internal_Create", kScriptMethodPrivate);
    // Here the overload with a mip level is the binding. In Texture2D the overload with the same
    // parameters is ordinary code, because there it has to compute a block first.
    BindingMethod<static_cast<void (T::*)(Array<Color>, std::int32_t)>(&T::SetPixels)>(
        builder, "SetPixels");
    builder.Method<static_cast<void (T::*)(Array<Color>)>(&T::SetPixels)>("SetPixels");
    BindingMethod<static_cast<void (T::*)(bool)>(&T::Apply)>(builder, "Apply");
    builder.Method<static_cast<void (T::*)()>(&T::Apply)>("Apply");
}

ORVIX_SCRIPT_CLASS(OrvixEngine::RenderTexture, kTextureImage, "OrvixEngine")
{
    using T = RenderTexture;
    builder.Parent<OrvixEngine::Texture>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // The overloads are told apart by how many trailing arguments they have. No registration
    // carries a default value, so each shorter form needs an entry of its own.
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t, std::int32_t, RenderTextureFormat,
                      RenderTextureReadWrite);
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t, std::int32_t, RenderTextureFormat);
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t, std::int32_t);
    BindingMethod<&T::Internal_CreateRenderTexture>(builder, "Internal_CreateRenderTexture",
                                                    kScriptMethodPrivate);
    // A static member, so the cast uses a plain function pointer type. The T::* form used for
    // instance methods wouldn't match it.
    BindingMethod<static_cast<T* (*)(std::int32_t, std::int32_t, std::int32_t,
                                     RenderTextureFormat, RenderTextureReadWrite, std::int32_t)>(
        &T::GetTemporary)>(builder, "GetTemporary");
    builder.Method<static_cast<T* (*)(std::int32_t, std::int32_t, std::int32_t,
                                      RenderTextureFormat, RenderTextureReadWrite)>(
        &T::GetTemporary)>("GetTemporary");
    builder.Method<static_cast<T* (*)(std::int32_t, std::int32_t, std::int32_t,
                                      RenderTextureFormat)>(&T::GetTemporary)>("GetTemporary");
    builder.Method<static_cast<T* (*)(std::int32_t, std::int32_t, std::int32_t)>(
        &T::GetTemporary)>("GetTemporary");
    builder.Method<static_cast<T* (*)(std::int32_t, std::int32_t)>(&T::GetTemporary)>(
        "GetTemporary");
    ORVIX_BINDING_METHODS(ReleaseTemporary);
    BindingMethod<&T::Internal_GetWidth>(builder, "Internal_GetWidth", kScriptMethodPrivate);
    BindingMethod<&T::Internal_SetWidth>(builder, "Internal_SetWidth", kScriptMethodPrivate);
    BindingMethod<&T::Internal_GetHeight>(builder, "Internal_GetHeight", kScriptMethodPrivate);
    BindingMethod<&T::Internal_SetHeight>(builder, "Internal_SetHeight", kScriptMethodPrivate);
    // Registered as overrides, not as new virtuals, so that they take the place of the Texture
    // members. Without this, setting the width of a render texture would reach the base setter and
    // raise.
    ORVIX_OVERRIDES(get_width, set_width, get_height, set_height);
    BindingMethod<&T::Internal_SetSRGBReadWrite>(builder, "Internal_SetSRGBReadWrite",
                                                 kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_depth, set_depth, get_format, set_format, set_useMipMap);
    ORVIX_METHODS(Create);
    // The public Create is registered as ordinary code and this static partner as a private
    // binding. Both entries are needed: the first is what scripts call, the second is what reaches
    // the engine.
    BindingMethod<&T::INTERNAL_CALL_Create>(builder, "INTERNAL_CALL_Create", kScriptMethodPrivate);
    ORVIX_METHODS(Release);
    BindingMethod<&T::INTERNAL_CALL_Release>(builder, "INTERNAL_CALL_Release",
                                             kScriptMethodPrivate);
    ORVIX_METHODS(DiscardContents);
    BindingMethod<&T::INTERNAL_CALL_DiscardContents>(builder, "INTERNAL_CALL_DiscardContents",
                                                     kScriptMethodPrivate);
    ORVIX_METHODS(MarkRestoreExpected);
    BindingMethod<&T::INTERNAL_CALL_MarkRestoreExpected>(
        builder, "INTERNAL_CALL_MarkRestoreExpected", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(GetColorBuffer, GetDepthBuffer);
    // The two properties are ordinary methods because they prepare a local buffer. The
    // by-reference getters registered just before them are the bindings.
    ORVIX_METHODS(get_colorBuffer, get_depthBuffer);
    // Only the setter is registered for the active texture, so this table gives scripts no way to
    // read it back.
    ORVIX_BINDING_METHODS(set_active);
}
} // namespace
