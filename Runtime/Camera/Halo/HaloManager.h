// HaloManager: the glows that lights with "draw halo" ask for. Lights add,
// update and remove entries by handle; the manager is a renderable of the
// camera registry at queue 3000 and draws every halo of the current camera
// as camera-facing squares in one triangle strip with "Hidden/Internal-Halo".
// Created with the camera registry, destroyed before it. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"

#include <cstdint>

namespace Orvix
{
class Material;
}

struct HaloEntry
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    ColorRGBA32 color{0, 0, 0, 255};
    // Radius in world units.
    float size = 1.0f;
    // Never 0.
    std::int32_t handle = 0;
    std::int32_t layerMask = 1;
};

class HaloManager : public Renderable
{
public:
    // Render queue the halos are drawn at.
    static constexpr int kRenderQueue = 3000;
    // Halos drawn per camera; later entries are skipped.
    static constexpr int kMaxDrawnHalos = 3120;
    // Vertices per halo: a ring of 8 around the centre, plus the centre
    // repeated to join neighbours through degenerate triangles.
    static constexpr int kVerticesPerHalo = 21;

    // Registers with the camera registry when it exists.
    HaloManager();
    ~HaloManager() override;
    HaloManager(const HaloManager&) = delete;
    HaloManager& operator=(const HaloManager&) = delete;

    // 1 for an empty list, else the last entry's handle + 1.
    int AddHalo();
    // A handle that matches no entry changes nothing.
    void UpdateHalo(int handle, ColorRGBA32 color, std::int32_t layerMask, const Vector3f& position,
                    float size);
    void RemoveHalo(int handle);
    const dynamic_array<HaloEntry>& GetEntries() const { return m_Entries; }

    void RenderRenderable(Camera& camera, Glintform::PropertySheet* properties) override;

private:
    // False, switching halos off, when the halo shader cannot be found.
    bool EnsureMaterial();

    dynamic_array<HaloEntry> m_Entries;
    Orvix::Material* m_Material = nullptr;
    bool m_ShaderMissing = false;
};

// Null before CreateHaloManager and after DestroyHaloManager.
HaloManager* GetHaloManager();
// Called by the graphics settings' class right after the camera registry is
// created, and before it is destroyed.
void CreateHaloManager();
void DestroyHaloManager();

// The vertices of one halo at view-space (x, y, z) with radius s and packed
// colour c, in strip order (21 of them); shared with the tests.
struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "position, colour and one texture coordinate");
void WriteHaloVertices(const Vector3f& viewPosition, float size, ColorRGBA32 color, HaloVertex* out);
// Writes the strip of the first entries (at most kMaxDrawnHalos of them)
// that lie at least one radius in front of the camera on a layer of the
// culling mask; returns how many halos it wrote.
int BuildHaloVertices(const HaloEntry* entries, int count, const Matrix4x4f& view,
                      std::uint32_t cullingMask, bool linear, HaloVertex* out);
// The colour of a halo at view depth z (negative in front of the camera) of
// radius s, faded inside two radii; linear-space conversion when asked.
ColorRGBA32 ComputeHaloColor(ColorRGBA32 color, float z, float size, bool linear);
