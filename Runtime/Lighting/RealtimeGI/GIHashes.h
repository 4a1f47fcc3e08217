// The hashes by which the real-time GI sees that a material, the environment
// or a light changed since the last frame, the gathering of the lights that
// take part, and the GI code's object look-ups by instance ID (which never
// load anything). Floats that place things are quantised (v x 1000 + 0.5,
// rounded toward zero) so that moves below a thousandth keep the hash.
// Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>

class Light;
class MeshRenderer;
class Object;
class Matrix4x4f;
struct Vector3f;
namespace Orvix
{
class Material;
}

// The loaded object of the ID, or null; MeshRenderer (23), Light (108) and
// terrain (218, which this system has no class for) only of exactly that class.
Object* FindLoadedObjectByInstanceID(InstanceID instanceID);
MeshRenderer* FindMeshRendererByInstanceID(InstanceID instanceID);
Light* FindLightByInstanceID(InstanceID instanceID);
Object* FindTerrainByInstanceID(InstanceID instanceID);

std::int32_t QuantizeGIFloat(float value);
// The quantised values' bytes hashed from seeds (0, 0); the matrix in memory
// order, column after column.
Hash128 HashQuantizedVector3(const Vector3f& vector);
Hash128 HashQuantizedMatrix(const Matrix4x4f& matrix);

// The current render settings' ambient colours times the ambient intensity
// (all four channels); black without render settings.
ColorRGBAf GetAmbientSkyColorScaled();
ColorRGBAf GetAmbientEquatorColorScaled();
ColorRGBAf GetAmbientGroundColorScaled();

// The saved texture scales and offsets, floats and colours by property name
// (independent of their order; texture references are left out), then the
// lightmap flags and the keyword text. (0, 0) for null.
Hash128 ComputeMaterialHash(const Orvix::Material* material);
// What lights the environment: (0, 0) for intensity 0 or below, and for a
// flat or custom ambient whose colour is black.
Hash128 ComputeEnvironmentHash();
// Appends the listed lights (enabled, active, not of an asset) whose
// lightmapping mode (2 for area lights) lies within the mask, or every one
// with takeAll; the number appended.
int GatherLightsByLightmappingMask(dynamic_array<Light*>& output, int mask, bool takeAll = false);
// Everything of the light that reaches the GI: type, placement (a
// directional light's position left out), range, spot angle, colour,
// intensity, bounce intensity and shadow type.
Hash128 ComputeLightHash(const Light& light);
