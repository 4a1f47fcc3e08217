/*
 * Forwards drawing, blit and render-target calls from script code to native bindings and registers
 * the types involved. The short public overloads fill in default arguments and hand over to a
 * fuller form, and the last step of each chain makes the binding call. Matrices and render buffers
 * are copied into parameters on the way, so the binding gets the address of a copy that lives
 * until the call returns. Choosing a render target is the one path with a decision: a live texture
 * is split into its colour and depth buffers, anything else selects the null target.
 */
#include "Scripts/OrvixEngine/Graphics.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ComputeBuffer.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Texture.h"

using OrvixEngine::ComputeBuffer;
using OrvixEngine::Graphics;
using OrvixEngine::InternalDrawTextureArguments;
using OrvixEngine::Material;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Mesh;
using OrvixEngine::MeshTopology;
using OrvixEngine::RenderBuffer;
using OrvixEngine::RenderTexture;
using OrvixEngine::Texture;
using OrvixEngine::Vector2;

namespace
{
// Joins the class prefix to a member signature by literal concatenation, so the argument has to be
// a string literal. It is undefined again after the table.
#define ORVIX_GRAPHICS_NAME(member) "OrvixEngine.Graphics::" member

ScriptBinding<void(Mesh*, Matrix4x4*, std::int32_t)> s_GraphicsDrawMeshNow2(ORVIX_GRAPHICS_NAME(
    "INTERNAL_CALL_Internal_DrawMeshNow2(OrvixEngine.Mesh,OrvixEngine.Matrix4x4&,System.Int32)"));
ScriptBinding<void(MeshTopology, ComputeBuffer*, std::int32_t)> s_GraphicsDrawProceduralIndirect(
    ORVIX_GRAPHICS_NAME("DrawProceduralIndirect(OrvixEngine.MeshTopology,OrvixEngine.ComputeBuffer,System.Int32)"));
ScriptBinding<void(InternalDrawTextureArguments*)> s_GraphicsDrawTexture(
    ORVIX_GRAPHICS_NAME("DrawTexture(OrvixEngine.InternalDrawTextureArguments&)"));
ScriptBinding<void(Texture*, RenderTexture*)> s_GraphicsBlit(
    ORVIX_GRAPHICS_NAME("Blit(OrvixEngine.Texture,OrvixEngine.RenderTexture)"));
// The two integers are the pass and the setRT flag, in that order; the second stands for a
// System.Boolean.
ScriptBinding<void(Texture*, RenderTexture*, Material*, std::int32_t, std::int32_t)> s_GraphicsBlitMaterial(
    ORVIX_GRAPHICS_NAME("Internal_BlitMaterial(OrvixEngine.Texture,OrvixEngine.RenderTexture,OrvixEngine.Material,"
                        "System.Int32,System.Boolean)"));
ScriptBinding<void(Texture*, RenderTexture*, Material*, ScriptArray<Vector2>*)> s_GraphicsBlitMultiTap(
    ORVIX_GRAPHICS_NAME("Internal_BlitMultiTap(OrvixEngine.Texture,OrvixEngine.RenderTexture,OrvixEngine.Material,"
                        "OrvixEngine.Vector2[])"));
ScriptBinding<void(std::int32_t, ComputeBuffer*)> s_GraphicsSetRandomWriteTargetBuffer(
    ORVIX_GRAPHICS_NAME("Internal_SetRandomWriteTargetBuffer(System.Int32,OrvixEngine.ComputeBuffer)"));
ScriptBinding<void()> s_GraphicsClearRandomWriteTargets(ORVIX_GRAPHICS_NAME("ClearRandomWriteTargets()"));
ScriptBinding<void()> s_GraphicsSetNullRT(ORVIX_GRAPHICS_NAME("Internal_SetNullRT()"));
// Both buffers go by address, colour before depth, followed by the mip level and the face. Each
// pair shares a type, so a swap would compile.
ScriptBinding<void(RenderBuffer*, RenderBuffer*, std::int32_t, std::int32_t)> s_GraphicsSetRTSimple(
    ORVIX_GRAPHICS_NAME(
        "Internal_SetRTSimple(OrvixEngine.RenderBuffer&,OrvixEngine.RenderBuffer&,System.Int32,System.Int32)"));
#undef ORVIX_GRAPHICS_NAME
} // namespace

void Graphics::DrawMeshNow(Mesh* mesh, Matrix4x4 matrix)
{
    // Passes -1 as the material index, which stands for no single index. It travels unchanged
    // through the two internal steps to the binding.
    DrawMeshNow(mesh, matrix, -1);
}

void Graphics::DrawMeshNow(Mesh* mesh, Matrix4x4 matrix, std::int32_t materialIndex)
{
    Internal_DrawMeshNow2(mesh, matrix, materialIndex);
}

void Graphics::Internal_DrawMeshNow2(Mesh* mesh, Matrix4x4 matrix, std::int32_t materialIndex)
{
    // The by-value parameter is a named copy, so it can bind to the non-const reference the next
    // step takes.
    INTERNAL_CALL_Internal_DrawMeshNow2(mesh, matrix, materialIndex);
}

void Graphics::INTERNAL_CALL_Internal_DrawMeshNow2(Mesh* mesh, Matrix4x4& matrix, std::int32_t materialIndex)
{
    s_GraphicsDrawMeshNow2(mesh, &matrix, materialIndex);
}

void Graphics::DrawProceduralIndirect(MeshTopology topology, ComputeBuffer* bufferWithArgs, std::int32_t argsOffset)
{
    s_GraphicsDrawProceduralIndirect(topology, bufferWithArgs, argsOffset);
}

void Graphics::DrawTexture(InternalDrawTextureArguments& arguments)
{
    // No copy is made here: the binding gets the address of the caller's own structure, which has
    // to stay valid during the call.
    s_GraphicsDrawTexture(&arguments);
}

void Graphics::Blit(Texture* source, RenderTexture* dest)
{
    // Without a material the blit has a binding of its own and doesn't pass through
    // Internal_BlitMaterial.
    s_GraphicsBlit(source, dest);
}

void Graphics::Blit(Texture* source, RenderTexture* dest, Material* mat)
{
    // The pass is -1, the value behind drawing with all passes; setRT is true, as in the overload
    // with an explicit pass.
    Internal_BlitMaterial(source, dest, mat, -1, true);
}

void Graphics::Blit(Texture* source, RenderTexture* dest, Material* mat, std::int32_t pass)
{
    // The pass isn't range-checked here. A caller that gives -1 gets the same call as the overload
    // without a pass.
    Internal_BlitMaterial(source, dest, mat, pass, true);
}

void Graphics::Internal_BlitMaterial(Texture* source, RenderTexture* dest, Material* mat, std::int32_t pass,
                                     bool setRT)
{
    s_GraphicsBlitMaterial(source, dest, mat, pass, setRT ? 1 : 0);
}

void Graphics::BlitMultiTap(Texture* source, RenderTexture* dest, Material* mat, ScriptArray<Vector2>* offsets)
{
    Internal_BlitMultiTap(source, dest, mat, offsets);
}

void Graphics::Internal_BlitMultiTap(Texture* source, RenderTexture* dest, Material* mat,
                                     ScriptArray<Vector2>* offsets)
{
    s_GraphicsBlitMultiTap(source, dest, mat, offsets);
}

void Graphics::SetRandomWriteTarget(std::int32_t index, ComputeBuffer* uav)
{
    Internal_SetRandomWriteTargetBuffer(index, uav);
}

void Graphics::Internal_SetRandomWriteTargetBuffer(std::int32_t index, ComputeBuffer* uav)
{
    s_GraphicsSetRandomWriteTargetBuffer(index, uav);
}

void Graphics::ClearRandomWriteTargets()
{
    s_GraphicsClearRandomWriteTargets();
}

void Graphics::SetRenderTarget(RenderTexture* rt)
{
    // Defaults to mip level 0 and face -1, meaning that no particular face is picked.
    SetRenderTargetFromTexture(rt, 0, -1);
}

void Graphics::SetRenderTargetFromTexture(RenderTexture* rt, std::int32_t mipLevel, std::int32_t face)
{
    // Tests for a live object, not just a non-null pointer. It has to come before the buffers are
    // read, because rt is dereferenced for them.
    if (OrvixEngine::Object::op_Implicit(rt))
    {
        const RenderBuffer color = rt->get_colorBuffer();
        const RenderBuffer depth = rt->get_depthBuffer();
        // The const locals are copied into by-value parameters. They couldn't go straight to
        // Internal_SetRTSimple, which takes non-const references.
        SetRenderTargetFromBuffers(color, depth, mipLevel, face);
    }
    else
    {
        Internal_SetNullRT();
    }
}

void Graphics::SetRenderTargetFromBuffers(RenderBuffer color, RenderBuffer depth, std::int32_t mipLevel,
                                          std::int32_t face)
{
    // Binds the references to this function's own copies, so the texture's buffers are not exposed
    // to changes through them.
    Internal_SetRTSimple(color, depth, mipLevel, face);
}

void Graphics::Internal_SetNullRT()
{
    s_GraphicsSetNullRT();
}

void Graphics::Internal_SetRTSimple(RenderBuffer& color, RenderBuffer& depth, std::int32_t mipLevel,
                                    std::int32_t face)
{
    s_GraphicsSetRTSimple(&color, &depth, mipLevel, face);
}

namespace
{
constexpr const char* kGraphicsImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::MeshTopology, kGraphicsImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Lists the enumerators by name; their values come from the enum. These are not consecutive: 1
    // is unused between Triangles (0) and Quads (2), so renumbering them would change what the
    // engine receives.
    ORVIX_ENUM_VALUES(Triangles, Quads, Lines, LineStrip, Points);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::InternalDrawTextureArguments, kGraphicsImage, "OrvixEngine")
{
    // Lists the fields in the order the structure declares them; a field added there has to be
    // added here too for script code to see it.
    ORVIX_FIELDS(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, color, mat);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Graphics, kGraphicsImage, "OrvixEngine")
{
    using G = OrvixEngine::Graphics;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // The casts choose between overloads, which are registered under one script name and told
    // apart by their parameters.
    builder.Method<static_cast<void (*)(Mesh*, Matrix4x4)>(&G::DrawMeshNow)>("DrawMeshNow");
    builder.Method<static_cast<void (*)(Mesh*, Matrix4x4, std::int32_t)>(&G::DrawMeshNow)>("DrawMeshNow");
    builder.Method<&G::Internal_DrawMeshNow2>("Internal_DrawMeshNow2", kScriptMethodPrivate);
    // The reference form is the one that matches its binding by name and signature, so it is a
    // binding method; the by-value steps above it are plain methods.
    BindingMethod<&G::INTERNAL_CALL_Internal_DrawMeshNow2>(builder, "INTERNAL_CALL_Internal_DrawMeshNow2",
                                                            kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(DrawProceduralIndirect, DrawTexture);
    // Only the form without a material has a binding called Blit. The other two lead to
    // Internal_BlitMaterial and are therefore plain methods.
    BindingMethod<static_cast<void (*)(Texture*, RenderTexture*)>(&G::Blit)>(builder, "Blit");
    builder.Method<static_cast<void (*)(Texture*, RenderTexture*, Material*)>(&G::Blit)>("Blit");
    builder.Method<static_cast<void (*)(Texture*, RenderTexture*, Material*, std::int32_t)>(&G::Blit)>("Blit");
    ORVIX_BINDING_METHODS(Internal_BlitMaterial);
    ORVIX_METHODS(BlitMultiTap);
    ORVIX_BINDING_METHODS(Internal_BlitMultiTap);
    ORVIX_METHODS(SetRandomWriteTarget);
    ORVIX_BINDING_METHODS(Internal_SetRandomWriteTargetBuffer, ClearRandomWriteTargets);
    ORVIX_METHODS(SetRenderTarget);
    // These two helpers hold the steps behind SetRenderTarget and are marked private, so script
    // code is meant to enter through SetRenderTarget.
    builder.Method<&G::SetRenderTargetFromTexture>("SetRenderTargetFromTexture", kScriptMethodPrivate);
    builder.Method<&G::SetRenderTargetFromBuffers>("SetRenderTargetFromBuffers", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(Internal_SetNullRT, Internal_SetRTSimple);
}
} // namespace
