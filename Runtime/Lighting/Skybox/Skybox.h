// The sky behind a camera that clears with the skybox: a six-sided cube for
// shaders with one pass per face, a unit sphere with 3D texture coordinates
// for every other sky shader. Both geometries are built once into static
// vertex buffers and drawn without indices. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class Camera;
class GfxDevice;
class Matrix4x4f;
namespace Orvix
{
class Material;
}

enum
{
    kSkyboxCubeVertexStride = 24,
    kSkyboxCubeVertexCount = 36,
    kSkyboxSphereVertexStride = 28,
};

// Draws the material around the camera, at infinity (or just inside the far
// plane in stereo); nothing for a null material. The device's matrices are
// back as they were afterwards.
void DrawSkyboxGeometry(Orvix::Material* material, Camera& camera);
// Where the sky goes: the camera's position scaled out to infinity (its
// projection rebuilt with near x 0.01 and the far end at infinity), or, in
// stereo, scaled to just inside the far plane under the camera's own
// projection (setProjection false).
void CalculateSkyboxMatrices(const Camera& camera, bool stereo, Matrix4x4f& world, Matrix4x4f& projection,
                             bool& setProjection);
// "_WorldSpaceLightPos0" and "_LightColor0" from the sun (its colour zero
// during a cube-map render), no light keywords and a zero ambient.
void SetupSkyboxLighting(GfxDevice& device);
// Face 0..5 of the cube with the material's pass of that number.
void DrawSkyboxFace(Orvix::Material& material, int face);
// The sphere with every pass that draws unlit or as a base pass.
void DrawSkyboxSphere(Orvix::Material& material);
// Deletes both vertex buffers (at engine shut-down).
void ReleaseSkyboxBuffers();

// The cube's 36 vertices: position, opaque white, texture coordinate.
void BuildSkyboxCubeVertices(std::uint8_t out[kSkyboxCubeVertexCount * kSkyboxCubeVertexStride]);
// The sphere's triangle-list positions: an octahedron subdivided three times,
// then refined twice towards the horizon.
void BuildSkyboxSpherePositions(dynamic_array<Vector3f>& out);

// There is no Skybox component class yet; a camera's sky component would
// carry its own material reference as this record does.
struct SkyboxComponentRecord
{
    PPtr<Orvix::Material> customSkybox;
};
Orvix::Material* GetSkyboxComponentMaterial(const SkyboxComponentRecord* skybox);
