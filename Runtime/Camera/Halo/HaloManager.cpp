/*
 * Keeps the list of halos and draws those a camera can see as a single triangle strip. Owners get
 * a handle from AddHalo and pass it to UpdateHalo and RemoveHalo. The manager registers itself
 * with the camera registry as a renderable, and RenderRenderable then culls, fades and writes the
 * halos in view space before drawing them with one shared material. The camera registry must exist
 * before the manager is created and until it is destroyed.
 */
#include "Runtime/Camera/Halo/HaloManager.h"

#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <algorithm>
#include <memory>

namespace
{
std::unique_ptr<HaloManager> s_HaloManager;

constexpr const char* kHaloShaderName = "Hidden/Internal-Halo";
constexpr const char* kHaloShaderResource = "Internal-Halo.shader";
// Hidden and never saved with the scene.
constexpr int kHaloMaterialHideFlags = 61;
// Position, colour and texture coordinate 0.
constexpr std::uint32_t kHaloChannels = 13;
constexpr int kLinearColorSpace = 1;

// The mapped name first (the data's own shader), then the built-in one.
Shader* FindHaloShader()
{
    if (ScriptMapper* mapper = GetScriptMapper())
    {
        if (Shader* shader = mapper->FindShader(kHaloShaderName))
            return shader;
    }
    // The cast gives null both for a missing resource and for one that is not a shader, and
    // EnsureMaterial treats the two alike.
    return dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, kHaloShaderResource));
}
} // namespace

HaloManager::HaloManager() : m_Entries(kMemRenderer)
{
    // Without a registry the manager still keeps its list, but nothing asks it to draw.
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->AddRenderable(kRenderQueue, this);
}

HaloManager::~HaloManager()
{
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->RemoveRenderable(this);
}

int HaloManager::AddHalo()
{
    HaloEntry entry;
    // Entries are appended and removal keeps their order, so the last handle is the highest and
    // one more is unique among the live halos. With 1, 2 and 3 in the list, removing 3 makes the
    // next handle 3 again, so a handle must not be used after its removal.
    entry.handle = m_Entries.empty() ? 1 : m_Entries.back().handle + 1;
    m_Entries.push_back(entry);
    return entry.handle;
}

// An unknown handle changes nothing. A new halo keeps the entry's default values until its first
// update.
void HaloManager::UpdateHalo(int handle, ColorRGBA32 color, std::int32_t layerMask,
                             const Vector3f& position, float size)
{
    for (HaloEntry& entry : m_Entries)
    {
        if (entry.handle != handle)
            continue;
        entry.color = color;
        entry.layerMask = layerMask;
        entry.position = position;
        entry.size = size;
        return;
    }
}

void HaloManager::RemoveHalo(int handle)
{
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].handle == handle)
        {
            // Erasing in place keeps the handles ascending; moving the last entry into the gap
            // would break the numbering in AddHalo.
            m_Entries.erase(m_Entries.begin() + i);
            return;
        }
    }
}

// The material is made on the first draw that needs it. A failed shader search is remembered, so
// it is not repeated for every camera render.
bool HaloManager::EnsureMaterial()
{
    if (m_Material != nullptr)
        return true;
    if (m_ShaderMissing)
        return false;
    Shader* shader = FindHaloShader();
    if (shader == nullptr)
    {
        // Halos simply stay off without their shader.
        m_ShaderMissing = true;
        return false;
    }
    m_Material = Orvix::Material::CreateMaterial(shader, kHaloMaterialHideFlags);
    return m_Material != nullptr;
}

// Fades a halo out as the camera comes near. The view-space z is negative in front of the camera,
// and callers must pass z no greater than -size, or k falls below 1. At z = -1.6 * size, k is 408
// - 255 + 1 = 154, so a channel of 200 becomes 200 * 154 >> 8 = 120. From two radii outwards the
// colour is unchanged.
ColorRGBA32 ComputeHaloColor(ColorRGBA32 color, float z, float size, bool linear)
{
    if (z > -2.0f * size)
    {
        // k runs from 1 at one radius to 256 at two radii.
        const int k = PixelRound(-255.0f * z / size - 255.0f) + 1;
        color = ColorRGBA32(std::uint8_t((color.r * k) >> 8), std::uint8_t((color.g * k) >> 8),
                            std::uint8_t((color.b * k) >> 8), std::uint8_t((color.a * k) >> 8));
    }
    if (linear)
    {
        // Only red, green and blue are converted; alpha is a coverage value and stays as it is.
        const ColorRGBAf asFloat(GammaToLinearSpace(color.r / 255.0f),
                                 GammaToLinearSpace(color.g / 255.0f),
                                 GammaToLinearSpace(color.b / 255.0f), color.a / 255.0f);
        color = ConvertColorToRGBA32(asFloat);
    }
    return color;
}

// Writes 21 vertices: a centre, nine pairs of centre and ring point, and two more centres. Each
// ring point, the centre and the next ring point form one of eight visible triangles. The
// triangles between them repeat the centre and have no area, as do those that join one halo to the
// next in the strip. The total has to agree with kVerticesPerHalo.
void WriteHaloVertices(const Vector3f& p, float s, ColorRGBA32 color, HaloVertex* out)
{
    // Adding to z moves the centre towards the camera by about a third of the size, so the halo is
    // a shallow cone and not a flat square.
    const HaloVertex centre{Vector3f(p.x, p.y, p.z + 0.333f * s), color, 0.5f, 0.5f};
    struct RingPoint
    {
        float dx, dy, u, v;
    };
    // Around the square from the left edge, ending where it started.
    static const RingPoint kRing[9] = {
        {-1.0f, 0.0f, 0.0f, 0.5f}, {-1.0f, -1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.5f, 0.0f},
        {1.0f, -1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f, 0.5f},   {1.0f, 1.0f, 1.0f, 1.0f},
        {0.0f, 1.0f, 0.5f, 1.0f},  {-1.0f, 1.0f, 0.0f, 1.0f},  {-1.0f, 0.0f, 0.0f, 0.5f},
    };
    int n = 0;
    out[n++] = centre;
    for (const RingPoint& ring : kRing)
    {
        out[n++] = centre;
        out[n++] = HaloVertex{Vector3f(p.x + ring.dx * s, p.y + ring.dy * s, p.z), color, ring.u,
                              ring.v};
    }
    out[n++] = centre;
    out[n++] = centre;
}

// Returns the number of halos written; out needs room for all the entries considered, as any of
// them may pass. Entries beyond kMaxDrawnHalos are not looked at, even when earlier ones are
// culled.
int BuildHaloVertices(const HaloEntry* entries, int count, const Matrix4x4f& view,
                      std::uint32_t cullingMask, bool linear, HaloVertex* out)
{
    count = std::min(count, HaloManager::kMaxDrawnHalos);
    int drawn = 0;
    for (int i = 0; i < count; ++i)
    {
        const HaloEntry& entry = entries[i];
        const Vector3f p = view.MultiplyPoint3(entry.position);
        const float s = entry.size;
        // Closer than one radius, or behind the camera.
        if (p.z > -s || (std::uint32_t(entry.layerMask) & cullingMask) == 0)
            continue;
        const ColorRGBA32 color = ComputeHaloColor(entry.color, p.z, s, linear);
        // Indexed by drawn, not i, so the strip has no gaps: if entry 0 is culled, entry 1 goes
        // into the first slot.
        WriteHaloVertices(p, s, color, out + drawn * HaloManager::kVerticesPerHalo);
        ++drawn;
    }
    return drawn;
}

void HaloManager::RenderRenderable(Camera& camera, Glintform::PropertySheet* properties)
{
    // A replacement-shader render draws no halos.
    if (m_Entries.empty() || camera.GetReplacementShader() != nullptr)
        return;
    if (!EnsureMaterial())
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    // Space is reserved for the worst case, because culling happens only while the vertices are
    // written; EndChunk then reports how many were used.
    const int count = std::min<int>(int(m_Entries.size()), kMaxDrawnHalos);
    ChunkHandle chunk;
    if (!vbo->BeginChunk(sizeof(HaloVertex), std::uint32_t(kVerticesPerHalo * count), 0,
                         kPrimitiveTriangleStrip, chunk))
        return;

    const int drawn = BuildHaloVertices(m_Entries.data(), count, camera.GetWorldToCameraMatrix(),
                                        camera.GetCullingMask(),
                                        GetActiveColorSpace() == kLinearColorSpace,
                                        static_cast<HaloVertex*>(chunk.vertexData));
    vbo->EndChunk(chunk, std::uint32_t(drawn * kVerticesPerHalo), 0);

    // The vertices are in view space already; the projection stays.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);

    GlobalShaderState& state = GetGlobalShaderState();
    // The caller's properties replace the global ones only while the pass is set up; null leaves
    // the current ones in effect.
    Glintform::PropertySheet* savedProperties = state.GetProperties();
    if (properties != nullptr)
        state.SetProperties(properties);
    Shader* shader = m_Material->GetShader();
    const ChannelAssigns* channels =
        m_Material->SetPass(0, state, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
    state.SetProperties(savedProperties);
    // With nothing to draw the code must not return here, since the matrices below still have to
    // be restored.
    if (channels != nullptr && drawn > 0)
    {
        VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(kHaloChannels);
        VertexDeclaration* declaration =
            format != nullptr
                ? format->GetVertexDeclaration(channels->GetSourceMap() & format->GetAvailableChannels())
                : nullptr;
        vbo->DrawChunk(chunk, *channels, declaration, 0, 0, 0, 0, 0);
    }

    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

HaloManager* GetHaloManager()
{
    return s_HaloManager.get();
}

void CreateHaloManager()
{
    // A second call keeps the existing manager, and with it the halos and handles already given
    // out.
    if (s_HaloManager == nullptr)
        s_HaloManager = std::make_unique<HaloManager>();
}

// Runs the destructor, which takes the manager out of the camera registry; GetHaloManager gives
// null afterwards.
void DestroyHaloManager()
{
    s_HaloManager.reset();
}
