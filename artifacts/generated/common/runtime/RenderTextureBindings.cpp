// Native bodies of OrvixEngine.RenderTexture: render textures made by script
// code (never reloaded from a file), the temporary pool, the description
// setters the engine refuses once the surfaces exist, the script's depth bit
// counts, the colour and depth buffers, and the active target. Main thread.
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
// The managed RenderBuffer as the buffer bodies write it.
struct ScriptRenderBufferFields
{
    // The managed struct must have the same fields in the same order. With 8-byte pointers,
    // alignment puts four bytes of padding after this field, so bufferPtr starts at offset 8.
    std::int32_t renderTextureInstanceID;
    void* bufferPtr;
};

// For calls that need a real texture: the result is used without a null test. Bodies that accept
// no texture go through RenderTextureOrNull instead.
RenderTexture* RenderTextureOf(ScriptingObjectPtr wrapper)
{
    return NativeFromScriptingWrapperChecked<RenderTexture>(wrapper);
}

// Null and destroyed wrappers are no texture here, not an error.
RenderTexture* RenderTextureOrNull(ScriptingObjectPtr wrapper)
{
    // A static_cast makes no check at run time, so this relies on the wrapper belonging to a
    // RenderTexture.
    return static_cast<RenderTexture*>(GetCachedPtrFromScriptingWrapper(wrapper));
}

// Makes the native half of a managed RenderTexture whose wrapper already exists. The steps run in
// a fixed order: allocate, give an instance ID, mark as script-made, reset, connect the wrapper,
// then run the load hook. No surfaces are asked for here; that is left to
// RenderTextureCreateSurfacesBody or WriteRenderBuffer.
void RenderTextureCreateBody(ScriptingObjectPtr self)
{
    RenderTexture* texture = NewObjectOfClass<RenderTexture>(kMemBaseObject, kCreateObjectDefault);
    // Refused memory has been reported; the wrapper stays unconnected and
    // its next use raises NullReferenceException.
    if (texture == nullptr)
        return;
    // Done before the wrapper is connected, so self never leads to a texture that has no ID.
    texture->AllocateInstanceID();
    // No file holds what a script draws: the engine must never unload it to
    // reload it later.
    texture->SetCreatedFromScript(true);
    // Comes before OnAfterLoad, so the state that Reset sets is in place when the hook runs.
    texture->Reset();
    ConnectScriptingWrapper(self, texture);
    // Last, because the hook then finds an object that is reset, has its ID and is connected to
    // its wrapper.
    texture->OnAfterLoad(kAfterLoadCreatedAtRuntime);
}

// Hands out a texture from the temporary pool, or null when there is no pool or it gives no
// texture. A script returns it through RenderTextureReleaseTemporaryBody.
ScriptingObjectPtr RenderTextureGetTemporaryBody(std::int32_t width, std::int32_t height,
                                                 std::int32_t depthBits, std::int32_t format,
                                                 std::int32_t readWrite, std::int32_t antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    // The order differs from this body's own parameters: the script flag sits between format and
    // readWrite. The script's values are plain integers, so two of them swapped would still
    // compile.
    RenderTexture* texture = pool->Acquire(width, height, DepthFormatFromBits(depthBits), format,
                                           kTempRTFromScript, readWrite, antiAliasing);
    return texture != nullptr ? GetOrCreateManagedWrapper(texture) : nullptr;
}

// A null or destroyed rt reaches the pool as null; without a pool the call does nothing.
void RenderTextureReleaseTemporaryBody(ScriptingObjectPtr rt)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->Release(RenderTextureOrNull(rt));
}

std::int32_t RenderTextureGetWidthBody(ScriptingObjectPtr rt)
{
    return RenderTextureOf(rt)->GetWidth();
}

// Nothing comes back to tell the script whether the width was taken; it has to read the value
// again through RenderTextureGetWidthBody.
void RenderTextureSetWidthBody(ScriptingObjectPtr rt, std::int32_t width)
{
    RenderTextureOf(rt)->SetWidth(width);
}

std::int32_t RenderTextureGetHeightBody(ScriptingObjectPtr rt)
{
    return RenderTextureOf(rt)->GetHeight();
}

void RenderTextureSetHeightBody(ScriptingObjectPtr rt, std::int32_t height)
{
    RenderTextureOf(rt)->SetHeight(height);
}

void RenderTextureSetSRGBReadWriteBody(ScriptingObjectPtr rt, ScriptingBool sRGB)
{
    // Any nonzero script value counts as true.
    RenderTextureOf(rt)->SetSRGB(sRGB != 0);
}

// The setter stores a depth format and not the script's number, so the count read here need not be
// the one that was passed in.
std::int32_t RenderTextureGetDepthBody(ScriptingObjectPtr self)
{
    return RenderTextureOf(self)->GetDepthBits();
}

void RenderTextureSetDepthBody(ScriptingObjectPtr self, std::int32_t bits)
{
    // Uses the same conversion as RenderTextureGetTemporaryBody, so a bit count selects the same
    // format on both routes.
    RenderTextureOf(self)->SetDepthFormat(DepthFormatFromBits(bits));
}

std::int32_t RenderTextureGetFormatBody(ScriptingObjectPtr self)
{
    return RenderTextureOf(self)->GetColorFormat();
}

void RenderTextureSetFormatBody(ScriptingObjectPtr self, std::int32_t format)
{
    RenderTextureOf(self)->SetColorFormat(format);
}

void RenderTextureSetUseMipMapBody(ScriptingObjectPtr self, ScriptingBool mipMap)
{
    RenderTextureOf(self)->SetMipMap(mipMap != 0);
}

// Makes the surfaces of an existing texture and reports success as 1 or 0. It is registered as
// INTERNAL_CALL_Create, not to be confused with Internal_CreateRenderTexture, which makes the
// native object itself.
ScriptingBool RenderTextureCreateSurfacesBody(ScriptingObjectPtr self)
{
    return RenderTextureOf(self)->Create() ? 1 : 0;
}

// Acts on the texture directly and does not go through the temporary pool, unlike
// RenderTextureReleaseTemporaryBody.
void RenderTextureReleaseBody(ScriptingObjectPtr self)
{
    RenderTextureOf(self)->Release();
}

void RenderTextureDiscardContentsBody(ScriptingObjectPtr self)
{
    // Both flags are fixed here; a script cannot choose them separately.
    RenderTextureOf(self)->DiscardContents(true, true);
}

void RenderTextureMarkRestoreExpectedBody(ScriptingObjectPtr self)
{
    RenderTextureOf(self)->MarkRestoreExpected();
}

// (0, null) for no texture; else the surfaces are made first when needed.
void WriteRenderBuffer(ScriptingObjectPtr self, ScriptRenderBufferFields* buffer, bool depth)
{
    // The lenient lookup is what lets a null or destroyed texture give an empty buffer where the
    // checked one would reject it.
    RenderTexture* texture = RenderTextureOrNull(self);
    if (texture == nullptr)
    {
        // Both fields are written on this path too, so the caller's struct keeps no stale values.
        buffer->renderTextureInstanceID = 0;
        buffer->bufferPtr = nullptr;
        return;
    }
    // Has to come before the surface getters below, since the surfaces may not exist until now.
    texture->Create();
    buffer->renderTextureInstanceID = texture->GetInstanceID();
    // The ID is the same for both kinds, so the colour and depth buffers of one texture differ
    // only in this pointer.
    buffer->bufferPtr = depth ? texture->GetDepthSurface() : texture->GetColorSurface();
}

void RenderTextureGetColorBufferBody(ScriptingObjectPtr self, ScriptRenderBufferFields* buffer)
{
    WriteRenderBuffer(self, buffer, false);
}

void RenderTextureGetDepthBufferBody(ScriptingObjectPtr self, ScriptRenderBufferFields* buffer)
{
    WriteRenderBuffer(self, buffer, true);
}

// Null (or a destroyed texture) selects the back buffer.
void RenderTextureSetActiveBody(ScriptingObjectPtr rt)
{
    // A script chooses the texture alone; the other arguments are the same on each call.
    SetRenderTextureActive(RenderTextureOrNull(rt), 0, -1, 0);
}

// The member name is pasted into the function's name and also turned into the registered string,
// so it must be the managed method's exact name. For example, get_depth gives
// Register_OrvixEngine_RenderTexture_get_depth and the string
// OrvixEngine.RenderTexture::get_depth.
#define ORVIX_RENDER_TEXTURE_BINDING(member, body)                                                 \
    void Register_OrvixEngine_RenderTexture_##member()                                             \
    {                                                                                              \
        AddInternalCall("OrvixEngine.RenderTexture::" #member, reinterpret_cast<const void*>(&body)); \
    }

// The member and body names need not resemble each other: this pair joins
// Internal_CreateRenderTexture to RenderTextureCreateBody, while RenderTextureCreateSurfacesBody
// serves INTERNAL_CALL_Create.
ORVIX_RENDER_TEXTURE_BINDING(Internal_CreateRenderTexture, RenderTextureCreateBody)
ORVIX_RENDER_TEXTURE_BINDING(GetTemporary, RenderTextureGetTemporaryBody)
ORVIX_RENDER_TEXTURE_BINDING(ReleaseTemporary, RenderTextureReleaseTemporaryBody)
ORVIX_RENDER_TEXTURE_BINDING(Internal_GetWidth, RenderTextureGetWidthBody)
ORVIX_RENDER_TEXTURE_BINDING(Internal_SetWidth, RenderTextureSetWidthBody)
ORVIX_RENDER_TEXTURE_BINDING(Internal_GetHeight, RenderTextureGetHeightBody)
ORVIX_RENDER_TEXTURE_BINDING(Internal_SetHeight, RenderTextureSetHeightBody)
ORVIX_RENDER_TEXTURE_BINDING(Internal_SetSRGBReadWrite, RenderTextureSetSRGBReadWriteBody)
ORVIX_RENDER_TEXTURE_BINDING(get_depth, RenderTextureGetDepthBody)
ORVIX_RENDER_TEXTURE_BINDING(set_depth, RenderTextureSetDepthBody)
ORVIX_RENDER_TEXTURE_BINDING(get_format, RenderTextureGetFormatBody)
ORVIX_RENDER_TEXTURE_BINDING(set_format, RenderTextureSetFormatBody)
ORVIX_RENDER_TEXTURE_BINDING(set_useMipMap, RenderTextureSetUseMipMapBody)
ORVIX_RENDER_TEXTURE_BINDING(INTERNAL_CALL_Create, RenderTextureCreateSurfacesBody)
ORVIX_RENDER_TEXTURE_BINDING(INTERNAL_CALL_Release, RenderTextureReleaseBody)
ORVIX_RENDER_TEXTURE_BINDING(INTERNAL_CALL_DiscardContents, RenderTextureDiscardContentsBody)
ORVIX_RENDER_TEXTURE_BINDING(INTERNAL_CALL_MarkRestoreExpected, RenderTextureMarkRestoreExpectedBody)
ORVIX_RENDER_TEXTURE_BINDING(GetColorBuffer, RenderTextureGetColorBufferBody)
ORVIX_RENDER_TEXTURE_BINDING(GetDepthBuffer, RenderTextureGetDepthBufferBody)
ORVIX_RENDER_TEXTURE_BINDING(set_active, RenderTextureSetActiveBody)
#undef ORVIX_RENDER_TEXTURE_BINDING

const ScriptBindingRegistrationFunction kRenderTextureBindings[] = {
    &Register_OrvixEngine_RenderTexture_Internal_CreateRenderTexture,
    &Register_OrvixEngine_RenderTexture_GetTemporary,
    &Register_OrvixEngine_RenderTexture_ReleaseTemporary,
    &Register_OrvixEngine_RenderTexture_Internal_GetWidth,
    &Register_OrvixEngine_RenderTexture_Internal_SetWidth,
    &Register_OrvixEngine_RenderTexture_Internal_GetHeight,
    &Register_OrvixEngine_RenderTexture_Internal_SetHeight,
    &Register_OrvixEngine_RenderTexture_Internal_SetSRGBReadWrite,
    &Register_OrvixEngine_RenderTexture_get_depth,
    &Register_OrvixEngine_RenderTexture_set_depth,
    &Register_OrvixEngine_RenderTexture_get_format,
    &Register_OrvixEngine_RenderTexture_set_format,
    &Register_OrvixEngine_RenderTexture_set_useMipMap,
    &Register_OrvixEngine_RenderTexture_INTERNAL_CALL_Create,
    &Register_OrvixEngine_RenderTexture_INTERNAL_CALL_Release,
    &Register_OrvixEngine_RenderTexture_INTERNAL_CALL_DiscardContents,
    &Register_OrvixEngine_RenderTexture_INTERNAL_CALL_MarkRestoreExpected,
    &Register_OrvixEngine_RenderTexture_GetColorBuffer,
    &Register_OrvixEngine_RenderTexture_GetDepthBuffer,
    &Register_OrvixEngine_RenderTexture_set_active,
};
// Static initialisation builds this list from the table. The macro only defines a registration
// function; without its table entry the managed method would have no body registered from here.
const ScriptBindingRegistrationList s_RenderTextureBindings(kRenderTextureBindings);
} // namespace
