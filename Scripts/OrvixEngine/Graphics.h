// OrvixEngine.Graphics: meshes drawn right away with the pass set last,
// procedural indirect draws, the textured quads of the immediate-mode GUI,
// blits, render targets and random-write targets. Every member reaches one
// native body by name; value types travel by address through locals. Also
// MeshTopology and InternalDrawTextureArguments. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RenderBuffer.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct ComputeBuffer;
struct Material;
struct Mesh;
struct RenderTexture;
struct Texture;

// The engine's primitive kinds, passed unchanged.
enum class MeshTopology : std::int32_t
{
    Triangles = 0,
    Quads = 2,
    Lines = 3,
    LineStrip = 4,
    Points = 5,
};

// What Graphics.DrawTexture hands the engine; the immediate-mode GUI fills it.
struct InternalDrawTextureArguments
{
    Rect screenRect;
    Texture* texture;
    Rect sourceRect;
    std::int32_t leftBorder;
    std::int32_t rightBorder;
    std::int32_t topBorder;
    std::int32_t bottomBorder;
    Color32 color;
    Material* mat;
};

struct Graphics : System::Object
{
    // Every sub-mesh, with the pass of the last Material.SetPass.
    static void DrawMeshNow(Mesh* mesh, Matrix4x4 matrix);
    static void DrawMeshNow(Mesh* mesh, Matrix4x4 matrix, std::int32_t materialIndex);
    static void Internal_DrawMeshNow2(Mesh* mesh, Matrix4x4 matrix, std::int32_t materialIndex);
    static void INTERNAL_CALL_Internal_DrawMeshNow2(Mesh* mesh, Matrix4x4& matrix, std::int32_t materialIndex);
    static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer* bufferWithArgs, std::int32_t argsOffset);
    static void DrawTexture(InternalDrawTextureArguments& arguments);

    static void Blit(Texture* source, RenderTexture* dest);
    // Every pass of the material.
    static void Blit(Texture* source, RenderTexture* dest, Material* mat);
    static void Blit(Texture* source, RenderTexture* dest, Material* mat, std::int32_t pass);
    static void Internal_BlitMaterial(Texture* source, RenderTexture* dest, Material* mat, std::int32_t pass,
                                      bool setRT);
    static void BlitMultiTap(Texture* source, RenderTexture* dest, Material* mat, ScriptArray<Vector2>* offsets);
    static void Internal_BlitMultiTap(Texture* source, RenderTexture* dest, Material* mat,
                                      ScriptArray<Vector2>* offsets);

    static void SetRandomWriteTarget(std::int32_t index, ComputeBuffer* uav);
    static void Internal_SetRandomWriteTargetBuffer(std::int32_t index, ComputeBuffer* uav);
    static void ClearRandomWriteTargets();

    // A null or destroyed texture selects the back buffer.
    static void SetRenderTarget(RenderTexture* rt);
    static void Internal_SetNullRT();
    static void Internal_SetRTSimple(RenderBuffer& color, RenderBuffer& depth, std::int32_t mipLevel,
                                     std::int32_t face);

    // Private to script code.
    static void SetRenderTargetFromTexture(RenderTexture* rt, std::int32_t mipLevel, std::int32_t face);
    static void SetRenderTargetFromBuffers(RenderBuffer color, RenderBuffer depth, std::int32_t mipLevel,
                                           std::int32_t face);
};
} // namespace OrvixEngine
