// Drawing one light of a deferred path as a shape on screen: a sphere mesh
// for a point light, a pyramid for a spot light, a quad over the light's
// screen rectangle for directional lights and lights that cross both clip
// planes. Sets the light's shader values and cookie, renders or reuses its
// shadow map, marks the pixels inside the light's volume in the stencil
// buffer and draws the lighting material's pass over them. Main thread.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"

#include <cstdint>

class ChannelAssigns;
class GfxDevice;
class Light;
class Mesh;
class Texture;
class RenderTexture;
struct DeferredLightEntry;
struct DeviceStencilState;
struct LayerStencilTable;
struct RenderLoop;
struct VisibleLight;
namespace Orvix
{
class Material;
}
namespace Glintform
{
class PropertySheet;
}

// The lighting pass's state shared by all its lights.
struct DeferredLightPassState
{
    RenderLoop* loop = nullptr;
    Orvix::Material* material = nullptr;
    // The quality level's shadows: 0 off, 1 hard only, 2 all.
    int qualityShadowSetting = 0;
    // The shadow fade vector.
    Vector4f fade;
    const LayerStencilTable* layers = nullptr;
    // Some leftover object receives shadows: maps made here stay cached.
    bool leftoverReceivesShadows = false;
    RenderTexture* currentTarget = nullptr;
    bool hdr = false;
    // The camera's matrices when the pass began.
    Matrix4x4f savedView;
    Matrix4x4f savedProjection;
    const DeviceStencilState* disabledStencil = nullptr;
    // Deferred lighting: the light buffer, made by the first light.
    RenderTexture** lightBuffer = nullptr;
    // Deferred shading: the lighting target.
    RenderTexture* lightingTarget = nullptr;
};

// One light into the light buffer (deferred lighting); the first call of a
// frame makes the buffer.
void RenderLightBufferLight(DeferredLightPassState& state, const DeferredLightEntry& entry);
// One light into the lighting target (deferred shading).
void RenderDeferredLight(DeferredLightPassState& state, const DeferredLightEntry& entry);

// The light's lightmap class: 2 area, 1 mixed lightmapped, 2 other
// lightmapped, 0 not lightmapped.
int GetDeferredLightmapClass(const Light& light);
// The stencil bits of the table's layers the light leaves out.
int GetLightLayerStencilMask(const Light& light, const LayerStencilTable& table);
// Applies pass 0 of the default material with no colour writes, both faces,
// depth tested, inverting bit 4 wherever the depth test fails; the
// reference is mask | reference. Returns the pass's vertex bindings.
const ChannelAssigns* SetupLightVolumeMarkPass(GfxDevice& device, Glintform::PropertySheet* sheet, int mask,
                                               int reference);
void DrawDeferredLightShape(RenderLoop& loop, const VisibleLight& light, const Matrix4x4f& lightMatrix,
                            bool asQuad, const ChannelAssigns* channels);
// Every submesh of a volume's mesh at the object matrix, positions and
// normals bound.
void DrawDeferredVolumeMesh(Mesh& mesh, const Matrix4x4f& object);
// A quad over the viewport rectangle at camera depth z, each corner's normal
// its camera-space point.
void DrawViewportRectQuad(RenderLoop& loop, const ChannelAssigns* channels, float x0, float x1, float y0, float y1,
                          float z);
// Resolves the three light meshes (again only when a kept one is gone).
void LoadDeferredLightMeshes();
// The light's cookie, else the scene's spot cookie as it is now, set as the
// material's "_LightTexture0"; null when there is none.
Texture* SetLightCookie(const Light& light, Orvix::Material& material);
