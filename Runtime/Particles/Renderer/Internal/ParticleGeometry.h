// What DrawParticles shares between its parts: the quad vertex, the draw
// context prepared once per draw, the sorting of a store, the quad writers
// and the mesh path. Private to the particle renderer library.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"

#include <cstddef>
#include <cstdint>

class ChannelAssigns;
class ParticleSystemParticles;
struct ParticleRenderTempData;

// One corner of a particle quad: 52 bytes, channels 0x8F.
struct ParticleQuadVertex
{
    Vector3f position;
    // Not normalised: the corner share depends on the normal direction.
    Vector3f normal;
    ColorRGBA32 color;
    // Texcoord 0: the current sheet frame.
    float u;
    float v;
    // Tangent channel: the next sheet frame and the blend towards it.
    float nextU;
    float nextV;
    float blend;
    float zero;
};
static_assert(sizeof(ParticleQuadVertex) == 52, "the quad vertex stride");

struct ParticleDrawContext
{
    Matrix4x4f view;
    // Particle space to world.
    Matrix4x4f simulation;
    Matrix4x4f modelView;
    // Camera space to world.
    Matrix4x4f inverseView;
    // The current camera's velocity in camera space.
    Vector3f cameraVelocity;
    const ParticleRendererSettings* settings = nullptr;
    int tilesX = 1;
    int tilesY = 1;
    float sizeLimitFactor = 0.0f;
    float sizeLimitConstant = 0.0f;
    // Perspective: only particles in front of the camera are limited.
    bool sizeLimitInFrontOnly = false;
    float tiles = 1.0f;
    float inverseTilesX = 1.0f;
    float inverseTilesY = 1.0f;
    // Quad axes in camera space (horizontal and vertical quads).
    Vector3f axisA;
    Vector3f axisB;
    bool hasSheetPositions = false;
    float cornerNormalFactor = 0.0f;
    Vector3f baseNormal;
};

// Fills everything but settings, tiles and sheet flag from the view, the
// simulation matrix, the current camera and the renderer's settings.
void PrepareParticleDrawContext(ParticleDrawContext& context, const Matrix4x4f& view, const Matrix4x4f& simulation,
                                const ParticleRendererSettings& settings);

// The size a particle is drawn with, given its size and particle-space
// position: the size limit applies only in front of the camera.
float LimitParticleSize(const ParticleDrawContext& context, const Vector3f& position, float size);

// Reorders the store (and the render copy along, when given) into draw order
// for the sort mode; modes other than 1..3 leave the order as it is.
// sortMatrix takes particle positions into camera space.
void SortParticles(ParticleSystemParticles& particles, ParticleRenderTempData* renderCopy, int sortMode,
                   const Matrix4x4f& sortMatrix);

// Writes the quads of [first, end) for the render mode into out (four
// vertices per particle); other modes write nothing.
void WriteParticleQuads(const ParticleDrawContext& context, const ParticleSystemParticles& particles,
                        const ParticleRenderTempData& renderCopy, ParticleQuadVertex* out, std::size_t first,
                        std::size_t end, int renderMode);

// The mesh mode: a cached mesh per particle, in chunks of up to 65536
// vertices; ends quietly when a chunk is refused.
void DrawParticleMeshes(const ParticleDrawContext& context, const ParticleSystemRenderer& renderer,
                        const ParticleSystemParticles& particles, const ParticleRenderTempData& renderCopy,
                        std::size_t count, const ChannelAssigns& channels);
