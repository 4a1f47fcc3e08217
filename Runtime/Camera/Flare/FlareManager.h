// FlareManager: the lens flares of lights that carry a flare asset. One entry
// per such light, by handle; per camera and entry a fade value that follows
// whether the source can be seen (inside the viewport, before the far plane,
// not behind colliders) over time; each flare drawn as a row of textured
// quads strung from the source to the view centre with "Hidden/Internal-Flare".
// No flare asset class is registered in this player: flare references resolve
// through the resolver installed here (none by default), and a camera takes
// part only while it carries an enabled flare layer (class 124). Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <map>
#include <vector>

class Camera;
class ChannelAssigns;
class Texture;
namespace Orvix
{
class Material;
}

struct FlareElement
{
    std::int32_t imageIndex = 0;
    // 0 at the source, 1 at the view centre.
    float position = 0.0f;
    float size = 1.0f;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    bool useLightColor = false;
    bool rotate = false;
    bool zoom = false;
    bool fade = false;
};

// What the flare manager reads of a flare asset.
struct Flare
{
    PPtr<Texture> texture;
    // How the texture is divided into images (see ComputeFlareImageCell).
    std::int32_t textureLayout = 0;
    bool useFog = false;
    std::vector<FlareElement> elements;
    // Half a texel in u and v, -1 until the first draw computes it.
    float halfTexelX = -1.0f;
    float halfTexelY = -1.0f;
};

// Resolves a flare reference; null for none.
typedef Flare* (*FlareResolveFunction)(InstanceID flare);
void SetFlareResolver(FlareResolveFunction resolve);
Flare* ResolveFlare(InstanceID flare);
// RenderSettings::CalcFogFactor of the scene at a view distance; while none
// is installed fog never dims a flare.
typedef float (*FlareFogFactorFunction)(float distance);
void SetFlareFogFactorQuery(FlareFogFactorFunction query);

struct FlareEntry
{
    // Light colour times intensity; set by the first UpdateFlare.
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    // World position, or for a directional source its world direction.
    Vector3f position{0.0f, 0.0f, 0.0f};
    InstanceID flare = kInstanceIDNone;
    // Kept with the entry; neither visibility nor drawing reads it.
    std::int32_t layerBit = -1;
    // Layers the occlusion ray passes through.
    std::int32_t ignoreMask = -1;
    float brightness = 0.0f;
    // Fade per second.
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool inUse = true;
};

// Position, colour and texture coordinate 0 (channel mask 13).
struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "position, colour and one texture coordinate");

class FlareManager
{
public:
    // Makes the flare material; without the shader flares stay off.
    FlareManager();
    ~FlareManager();
    FlareManager(const FlareManager&) = delete;
    FlareManager& operator=(const FlareManager&) = delete;

    // The first free slot (its fades reset to 0), else a new entry; the
    // caller follows with UpdateFlare.
    int AddFlare();
    void UpdateFlare(int handle, InstanceID flare, const Vector3f& position, bool directional,
                     const ColorRGBAf& color, std::int32_t layerBit, std::int32_t ignoreMask,
                     float brightness, float fadeSpeed);
    // Frees the slot; its data and fades stay until reused.
    void RemoveFlare(int handle);

    // A camera's fade list: made (one 0 per entry) when the camera gains an
    // enabled flare layer, dropped when it loses it or is destroyed.
    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);
    // Null for a camera without a list.
    const std::vector<float>* GetFades(const Camera& camera) const;

    // Moves the camera's fades towards each in-use entry's visibility over dt
    // seconds; cameras without a list are left alone.
    void UpdateVisibility(const Camera& camera, float dt);
    // UpdateVisibility for the registry's current camera, then its flares.
    void RenderFlares();

    const dynamic_array<FlareEntry>& GetEntries() const { return m_Entries; }
    bool HasMaterial() const { return m_Material != nullptr; }

private:
    void DrawFlare(Flare& flare, const Vector3f& viewPosition, const FlareEntry& entry,
                   float brightness, const ChannelAssigns& channels);

    std::map<const Camera*, std::vector<float>> m_Fades;
    dynamic_array<FlareEntry> m_Entries;
    Orvix::Material* m_Material = nullptr;
};

// Made on first call, destroyed with the engine (or by DestroyFlareManager).
FlareManager& GetFlareManager();
FlareManager* GetFlareManagerIfExists();
void DestroyFlareManager();

// The camera render's flare step: a camera with an enabled flare layer keeps
// a fade list and draws its flares; one without loses its list.
void RenderCameraFlareLayer(Camera& camera);
// Drops a destroyed camera's fade list.
void ForgetFlareCamera(const Camera& camera);

// Texture coordinates (uA, vA, uB, vB: left, bottom, right, top) of image
// `image` of a texture divided by `layout`, inset by the half texel.
void ComputeFlareImageCell(int layout, int image, float halfTexelX, float halfTexelY,
                           float cell[4]);
// b made gamma: 0, 12.92 b, 1.055 b^0.41666 - 0.055 or b^0.45454547.
float FlareGammaBrightness(float brightness);
// The four vertices of every element of the flare at view position p with
// brightness b (fog applied, half texel computed); linear converts the
// packed colours to linear space. Returns the vertex count (4 per element).
int BuildFlareVertices(const Flare& flare, const Vector3f& p, const FlareEntry& entry,
                       float brightness, bool linear, FlareVertex* out);
