// Native bodies of OrvixEngine.Graphics: meshes drawn right away with the
// pass a script's last SetPass left, procedural indirect draws, GUI texture
// quads, blits, render targets and random-write targets. Refusals are
// logged as errors and change nothing. Main thread.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Camera/GUI/DrawGUITexture.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/Core/ComputeBuffer.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedNativeField.h"

#include <cstddef>
#include <cstdint>

namespace
{
// The managed InternalDrawTextureArguments as Graphics.DrawTexture passes it.
struct ScriptDrawTextureArguments
{
    // The body reads this struct straight through the pointer the script call passes, so field
    // order, types and sizes have to stay equal to the managed struct. Inserting or reordering a
    // field would shift all those after it.
    Rectf screenRect;
    // A managed reference, not a native pointer; it has to go through OptionalNativeOf before
    // native code can use it.
    ScriptingObjectPtr texture;
    Rectf sourceRect;
    // The borders are stored left, right, top, bottom, the same order in which they are handed to
    // DrawGUITexture.
    std::int32_t leftBorder;
    std::int32_t rightBorder;
    std::int32_t topBorder;
    std::int32_t bottomBorder;
    ColorRGBA32 color;
    // May resolve to no native material, in which case null is passed on to DrawGUITexture.
    ScriptingObjectPtr material;
};

void ReportGraphicsRefusal(const char* message)
{
    ReportLogMessage(message, 0, "", 0, kLogModeError, 0);
}

template <class T> T* OptionalNativeOf(ScriptingObjectPtr wrapper)
{
    // dynamic_cast gives null for a null pointer and for an object of another type alike, so a
    // wrongly typed argument is treated as a missing one. Callers that need the object must test
    // the result.
    return dynamic_cast<T*>(GetCachedPtrFromScriptingWrapper(wrapper));
}

// The native compute buffer behind a managed ComputeBuffer; null for a null
// object or a released one.
ComputeBuffer* ComputeBufferOfManaged(ScriptingObjectPtr buffer)
{
    return ReadManagedNativeField<ComputeBuffer>(buffer);
}

// Draws with state that an earlier SetPass left behind rather than with a material argument, so
// the script must call SetPass first.
void GraphicsDrawMeshNow2Body(ScriptingObjectPtr mesh, const Matrix4x4f* matrix, std::int32_t materialIndex)
{
    const Orvix::ImmediateDrawSlots& slots = Orvix::GetImmediateDrawSlots();
    // Both parts are needed: the channels are dereferenced for the draw, and the shader reference
    // must still resolve, which fails once that shader is gone. This test precedes the mesh
    // conversion, so a missing SetPass is reported first even if the mesh is bad too.
    if (slots.channels == nullptr || slots.shader.Get() == nullptr)
    {
        ReportGraphicsRefusal("DrawMesh requires material.SetPass before!");
        return;
    }
    // The result is dereferenced below without a test, so this relies on the checked conversion
    // not handing back null. OptionalNativeOf could not be swapped in here without adding one.
    Mesh* native = NativeFromScriptingWrapperChecked<Mesh>(mesh);
    // Without a device the draw is dropped silently. The argument checks stand above this line, so
    // script mistakes still show up when there is no device.
    if (GetGfxDevicePtr() == nullptr)
        return;
    DrawMeshNow(*slots.channels, *native, *matrix, materialIndex);
}

void GraphicsDrawProceduralIndirectBody(std::int32_t topology, ScriptingObjectPtr buffer, std::int32_t argsOffset)
{
    ComputeBuffer* native = ComputeBufferOfManaged(buffer);
    // Covers both a null managed object and a released buffer, so the one message stands for
    // either case.
    if (native == nullptr)
    {
        ReportGraphicsRefusal("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    if (GetGfxDevicePtr() == nullptr)
        return;
    // The topology number must already be a GfxPrimitiveType value, as the cast does not check it.
    // The offset must not be negative: converted to unsigned, -4 would become 4294967292.
    DrawProceduralIndirect(static_cast<GfxPrimitiveType>(topology), static_cast<std::int32_t>(native->GetBufferID()),
                           static_cast<std::uint32_t>(argsOffset));
}

void GraphicsDrawTextureBody(const ScriptDrawTextureArguments* arguments)
{
    if (GetGfxDevicePtr() == nullptr)
        return;
    // Texture and material are optional at this level: either may arrive as null, and no refusal
    // is logged for it.
    DrawGUITexture(arguments->screenRect, OptionalNativeOf<Texture>(arguments->texture), arguments->sourceRect,
                   arguments->leftBorder, arguments->rightBorder, arguments->topBorder, arguments->bottomBorder,
                   arguments->color, OptionalNativeOf<Orvix::Material>(arguments->material));
}

void GraphicsBlitBody(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    if (GetGfxDevicePtr() == nullptr)
        return;
    // Source and destination may both be null here; the decision what that means is left to Blit.
    Blit(OptionalNativeOf<Texture>(source), OptionalNativeOf<RenderTexture>(destination));
}

void GraphicsInternalBlitMaterialBody(ScriptingObjectPtr source, ScriptingObjectPtr destination,
                                      ScriptingObjectPtr material, std::int32_t pass, std::int32_t setRT)
{
    Orvix::Material* native = OptionalNativeOf<Orvix::Material>(material);
    // The material is the one required object. It is tested before the device, so the error is
    // logged even without a device, while a null source or destination is passed through.
    if (native == nullptr)
    {
        ReportGraphicsRefusal("Graphics.Blit: material is null");
        return;
    }
    if (GetGfxDevicePtr() == nullptr)
        return;
    // The script sends setRT as an integer; any value other than 0 counts as true.
    BlitMaterialPass(OptionalNativeOf<Texture>(source), OptionalNativeOf<RenderTexture>(destination), native, pass,
                     setRT != 0, -1);
}

void GraphicsInternalBlitMultiTapBody(ScriptingObjectPtr source, ScriptingObjectPtr destination,
                                      ScriptingObjectPtr material, ScriptingArrayPtr offsets)
{
    Orvix::Material* native = OptionalNativeOf<Orvix::Material>(material);
    if (native == nullptr)
    {
        ReportGraphicsRefusal("Graphics.BlitMultiTap: material is null");
        return;
    }
    // A null array is refused, whereas an empty one is accepted and goes on with a count of 0.
    if (offsets == nullptr)
    {
        ReportGraphicsRefusal("Graphics.BlitMultiTap: offsets is null");
        return;
    }
    if (GetGfxDevicePtr() == nullptr)
        return;
    const std::int32_t count = ScriptingArrayGetLength(offsets);
    // One array element is a pair of floats, 8 bytes, so element 3 starts at float 6 and count is
    // the number of pairs, not of floats. An empty array has no element 0 to take the address of,
    // hence the null pointer in that case.
    const auto* data =
        count > 0 ? static_cast<const float*>(ScriptingArrayElementAddress(offsets, 0, 2 * sizeof(float))) : nullptr;
    BlitMultiTap(OptionalNativeOf<Texture>(source), OptionalNativeOf<RenderTexture>(destination), native, count,
                 data, -1);
}

void GraphicsInternalSetNullRTBody()
{
    if (GetGfxDevicePtr() == nullptr)
        return;
    // A null target is passed on purpose, which is why this body has no texture argument to check.
    SetRenderTextureActive(nullptr, 0, -1, 0);
}

// Colour and depth must both come from render textures or both from the
// screen; a buffer whose texture is gone counts as one of the screen.
void GraphicsInternalSetRTSimpleBody(const ScriptRenderBuffer* color, const ScriptRenderBuffer* depth,
                                     std::int32_t mipLevel, std::int32_t face)
{
    // The buffers hold references to their textures, so both are resolved at call time; a texture
    // destroyed since the script fetched the buffer gives false here.
    const bool colorFromTexture = PPtr<RenderTexture>(color->renderTexture).Get() != nullptr;
    const bool depthFromTexture = PPtr<RenderTexture>(depth->renderTexture).Get() != nullptr;
    // Of the four combinations, two pass: both true or both false. The two mixed ones are refused,
    // one here and one below, with messages that name the buffer taken from the screen.
    if (!colorFromTexture && depthFromTexture)
    {
        ReportGraphicsRefusal("SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying "
                              "to set color buffer from the screen.");
        return;
    }
    if (colorFromTexture && !depthFromTexture)
    {
        ReportGraphicsRefusal("SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying "
                              "to set depth buffer from the screen.");
        return;
    }
    if (GetGfxDevicePtr() == nullptr)
        return;
    // The buffers themselves are handed over, not the textures resolved above; that lookup served
    // the check alone.
    SetRenderTargetFromBuffers(*color, *depth, mipLevel, face);
}

void GraphicsClearRandomWriteTargetsBody()
{
    // The pointer is fetched once and tested in the same statement, so with no device the call
    // does nothing.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->ClearRandomWriteTargets();
}

void GraphicsInternalSetRandomWriteTargetBufferBody(std::int32_t index, ScriptingObjectPtr buffer)
{
    ComputeBuffer* native = ComputeBufferOfManaged(buffer);
    // A missing buffer raises a managed exception here, unlike the logged refusals of the other
    // bodies. It is raised before the device is looked up, so the script sees it with or without a
    // device.
    if (native == nullptr)
        RaiseNullException("GetRef");
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetRandomWriteTargetBuffer(index, static_cast<ComputeBufferID>(native->GetBufferID()));
}

// Builds the registration function and its lookup name from one argument, so the two cannot drift
// apart. For Blit it yields Register_OrvixEngine_Graphics_Blit and, by joining adjacent literals,
// "OrvixEngine.Graphics::Blit". The body is a separate argument, and its signature is not checked.
#define ORVIX_GRAPHICS_BINDING(member, body)                                                   \
    void Register_OrvixEngine_Graphics_##member()                                              \
    {                                                                                          \
        AddInternalCall("OrvixEngine.Graphics::" #member, reinterpret_cast<const void*>(&body)); \
    }

// The first argument must match the managed method name letter for letter, INTERNAL_CALL_ prefix
// included, because it becomes part of the registered string.
ORVIX_GRAPHICS_BINDING(INTERNAL_CALL_Internal_DrawMeshNow2, GraphicsDrawMeshNow2Body)
ORVIX_GRAPHICS_BINDING(DrawProceduralIndirect, GraphicsDrawProceduralIndirectBody)
ORVIX_GRAPHICS_BINDING(DrawTexture, GraphicsDrawTextureBody)
ORVIX_GRAPHICS_BINDING(Blit, GraphicsBlitBody)
ORVIX_GRAPHICS_BINDING(Internal_BlitMaterial, GraphicsInternalBlitMaterialBody)
ORVIX_GRAPHICS_BINDING(Internal_BlitMultiTap, GraphicsInternalBlitMultiTapBody)
ORVIX_GRAPHICS_BINDING(Internal_SetNullRT, GraphicsInternalSetNullRTBody)
ORVIX_GRAPHICS_BINDING(Internal_SetRTSimple, GraphicsInternalSetRTSimpleBody)
ORVIX_GRAPHICS_BINDING(ClearRandomWriteTargets, GraphicsClearRandomWriteTargetsBody)
ORVIX_GRAPHICS_BINDING(Internal_SetRandomWriteTargetBuffer, GraphicsInternalSetRandomWriteTargetBufferBody)
#undef ORVIX_GRAPHICS_BINDING

const ScriptBindingRegistrationFunction kGraphicsBindings[] = {
    &Register_OrvixEngine_Graphics_INTERNAL_CALL_Internal_DrawMeshNow2,
    &Register_OrvixEngine_Graphics_DrawProceduralIndirect,
    &Register_OrvixEngine_Graphics_DrawTexture,
    &Register_OrvixEngine_Graphics_Blit,
    &Register_OrvixEngine_Graphics_Internal_BlitMaterial,
    &Register_OrvixEngine_Graphics_Internal_BlitMultiTap,
    &Register_OrvixEngine_Graphics_Internal_SetNullRT,
    &Register_OrvixEngine_Graphics_Internal_SetRTSimple,
    &Register_OrvixEngine_Graphics_ClearRandomWriteTargets,
    &Register_OrvixEngine_Graphics_Internal_SetRandomWriteTargetBuffer,
};
// Hands the table over during static initialisation. A binding generated by the macro but left out
// of the table would not be registered by this object.
const ScriptBindingRegistrationList s_GraphicsBindings(kGraphicsBindings);
} // namespace
