/*
 * Keeps a table of light flares and, for each camera that draws them, a fade value per flare, then
 * turns visible flares into textured quads. Sources take a slot with AddFlare, fill it with
 * UpdateFlare and give it back with RemoveFlare; the handle is the index into both the table and
 * the cameras' fade lists, so these must stay the same length. For a camera with an enabled flare
 * layer, RenderCameraFlareLayer adds the camera and calls RenderFlares, which steps the fades,
 * moves the flares into view space and passes them on to be built and drawn. Cameras are keyed by
 * address and must be forgotten before they die.
 */
#include "Runtime/Camera/Flare/FlareManager.h"

#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr const char* kFlareShaderName = "Hidden/Internal-Flare";
constexpr const char* kFlareShaderResource = "Internal-Flare.shader";
// Hidden and never saved with the scene.
constexpr int kFlareMaterialHideFlags = 61;
constexpr std::uint32_t kFlareChannels = 13;
constexpr int kFlareLinearColorSpace = 1;
// The camera component that makes a camera draw flares; not registered here.
constexpr int kFlareLayerClassID = 124;
// How far a directional source's occlusion ray reaches.
constexpr float kDirectionalFlareRayLength = 10000.0f;

// Null until GetFlareManager is first called, and again after DestroyFlareManager.
std::unique_ptr<FlareManager> s_FlareManager;
// While this is null, ResolveFlare returns null for any ID and RenderFlares skips the flares.
FlareResolveFunction s_ResolveFlare = nullptr;
// While this is null, flares that use fog are drawn at their unfogged brightness.
FlareFogFactorFunction s_FlareFogFactor = nullptr;

// The mapped name first (the data's own shader), then the built-in one.
Shader* FindFlareShader()
{
    if (ScriptMapper* mapper = GetScriptMapper())
    {
        if (Shader* shader = mapper->FindShader(kFlareShaderName))
            return shader;
    }
    // The cast yields null when the resource is missing or is no shader; the constructor then
    // makes no material.
    return dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, kFlareShaderResource, false));
}

ColorRGBAf FlareColorTimes(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Scales alpha along with the colour.
ColorRGBAf FlareColorScaled(const ColorRGBAf& a, float s)
{
    return ColorRGBAf(a.r * s, a.g * s, a.b * s, a.a * s);
}

void DestroyFlareManagerAtCleanup()
{
    DestroyFlareManager();
}
} // namespace

void SetFlareResolver(FlareResolveFunction resolve)
{
    s_ResolveFlare = resolve;
}

Flare* ResolveFlare(InstanceID flare)
{
    return flare != kInstanceIDNone && s_ResolveFlare != nullptr ? s_ResolveFlare(flare) : nullptr;
}

void SetFlareFogFactorQuery(FlareFogFactorFunction query)
{
    s_FlareFogFactor = query;
}

// Without a shader the manager still tracks flares and cameras, but RenderFlares returns at its
// material check.
FlareManager::FlareManager() : m_Entries(kMemRenderer)
{
    if (Shader* shader = FindFlareShader())
        m_Material = Orvix::Material::CreateMaterial(shader, kFlareMaterialHideFlags);
}

FlareManager::~FlareManager() = default;

// Takes the lowest free slot before growing the table. A reused slot still holds the previous
// flare's values, so UpdateFlare must fill it before the next render.
int FlareManager::AddFlare()
{
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].inUse)
            continue;
        m_Entries[i].inUse = true;
        // Clears what the slot's former flare left behind, so the new one fades in from 0 for each
        // camera instead of appearing at once.
        for (auto& [camera, fades] : m_Fades)
            fades[i] = 0.0f;
        return int(i);
    }
    m_Entries.push_back(FlareEntry());
    // Grows the cameras' lists in step with the table, which keeps the handle a valid index in all
    // of them.
    for (auto& [camera, fades] : m_Fades)
        fades.push_back(0.0f);
    return int(m_Entries.size()) - 1;
}

// Out-of-range handles are ignored, but a freed slot is not detected: writing through an old
// handle changes whichever flare has the slot now. For a directional source, position holds the
// direction its light travels, not a place.
void FlareManager::UpdateFlare(int handle, InstanceID flare, const Vector3f& position,
                               bool directional, const ColorRGBAf& color, std::int32_t layerBit,
                               std::int32_t ignoreMask, float brightness, float fadeSpeed)
{
    if (handle < 0 || std::size_t(handle) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[std::size_t(handle)];
    entry.flare = flare;
    entry.position = position;
    entry.directional = directional;
    entry.color = color;
    entry.layerBit = layerBit;
    entry.ignoreMask = ignoreMask;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
}

// Only marks the slot free. Erasing the entry would shift the later ones and break the handles
// other sources hold.
void FlareManager::RemoveFlare(int handle)
{
    if (handle >= 0 && std::size_t(handle) < m_Entries.size())
        m_Entries[std::size_t(handle)].inUse = false;
}

// Runs on each render of a flare camera, so a known camera must keep its fades. A new one starts
// with zeros for the whole table, and its flares fade in.
void FlareManager::AddCamera(const Camera& camera)
{
    if (m_Fades.find(&camera) == m_Fades.end())
        m_Fades.emplace(&camera, std::vector<float>(m_Entries.size(), 0.0f));
}

void FlareManager::RemoveCamera(const Camera& camera)
{
    m_Fades.erase(&camera);
}

const std::vector<float>* FlareManager::GetFades(const Camera& camera) const
{
    const auto found = m_Fades.find(&camera);
    return found != m_Fades.end() ? &found->second : nullptr;
}

// Moves each used flare's fade towards 1 when its source is on screen and unblocked, otherwise
// towards 0. A dt of 0 leaves the fades as they are.
void FlareManager::UpdateVisibility(const Camera& camera, float dt)
{
    const auto found = m_Fades.find(&camera);
    if (found == m_Fades.end() || m_Entries.empty())
        return;
    std::vector<float>& fades = found->second;
    const Vector3f cameraPosition = camera.GetPosition();
    IRaycast* raycast = GetIRaycast();
    for (std::size_t i = 0; i < m_Entries.size() && i < fades.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (!entry.inUse)
            continue;
        bool inFront = true;
        Vector3f viewport;
        if (entry.directional)
        {
            viewport = camera.WorldToViewportPoint(cameraPosition + entry.position);
        }
        else
        {
            viewport = camera.WorldToViewportPoint(entry.position);
            inFront = viewport.z < camera.GetFar();
        }
        float target = 0.0f;
        if (inFront && viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f &&
            viewport.y < 1.0f)
        {
            target = 1.0f;
            // Without a raycast interface nothing can block a source, and being on screen is
            // enough.
            if (raycast != nullptr)
            {
                Vector3f direction;
                float distance;
                if (entry.directional)
                {
                    // The stored vector points away from the source, so the ray towards it runs
                    // the opposite way.
                    direction = -entry.position;
                    distance = kDirectionalFlareRayLength;
                }
                else
                {
                    const Vector3f toSource = entry.position - cameraPosition;
                    distance = Magnitude(toSource);
                    // A source exactly at the camera has no direction; the fixed axis avoids
                    // dividing by zero.
                    direction = distance > 0.0f ? toSource / distance : Vector3f(0.0f, 0.0f, 1.0f);
                }
                RaycastHit hit;
                // Layers set in ignoreMask are taken out of the ray's mask. The ray ends at a
                // positional source, so objects behind it don't hide the flare.
                if (raycast->Raycast(cameraPosition, direction, ~std::uint32_t(entry.ignoreMask), 0,
                                     &hit, distance))
                    target = 0.0f;
            }
        }
        float& fade = fades[i];
        // With fadeSpeed 3 and dt 0.1 the step is 0.3: a fade of 0.9 rises to 1, held there by the
        // clamp, and one of 0.5 falls to 0.35.
        const float step = entry.fadeSpeed * dt;
        // In twice as fast as out.
        if (target > fade)
            fade = std::min(fade + step, 1.0f);
        else if (target < fade)
            fade = std::max(fade - step * 0.5f, 0.0f);
    }
}

// Writes one image's texture rectangle as uA, vA, uB, vB, with v counted from the top of the
// texture; BuildFlareVertices flips it. hx and hy are half a texel, pulling edges inwards so that
// filtering doesn't pick up the neighbouring image.
void ComputeFlareImageCell(int layout, int image, float hx, float hy, float cell[4])
{
    auto set = [cell](float uA, float vA, float uB, float vB)
    {
        cell[0] = uA;
        cell[1] = vA;
        cell[2] = uB;
        cell[3] = vB;
    };
    // One wide image fills the top half, and the bottom half holds two columns of quarter-height
    // images. Image 4 gives k = 3, column 1, row 1: u 0.5 to 1 and v 0.75 to 1 before the inset.
    if (layout == 0)
    {
        if (image <= 0)
        {
            set(hx, hy, 1.0f - hx, 0.5f - hy);
            return;
        }
        const int k = image - 1;
        const float c = float(k & 1);
        const float r = float(k >> 1);
        set(0.5f * c + hx, 0.5f + 0.25f * r + hy, 0.5f * (c + 1.0f) - hx,
            0.5f + 0.25f * (r + 1.0f) - hy);
        return;
    }
    if (layout == 1)
    {
        if (image <= 0)
            set(0.0f, 0.0f, 1.0f - hx, 0.5f - hy);
        else if (image == 1)
            set(0.0f, 0.5f, 0.5f - hx, 0.75f - hy);
        else if (image == 2)
            set(0.0f, 0.75f, 0.5f - hx, 1.0f - hy);
        else
        {
            // From image 3 on, small cells fill the lower right quarter in two columns. Image 6
            // gives k = 3, column 1, row 1: u 0.75 to 1 and v 0.625 to 0.75 before the inset.
            const int k = image - 3;
            const float c = float(k & 1);
            const float r = float(k >> 1);
            set(0.5f + 0.25f * c + hx, 0.5f + 0.125f * r + hy, 0.5f + 0.25f * (c + 1.0f) - hx,
                0.5f + 0.125f * (r + 1.0f) - hy);
        }
        return;
    }
    // A grid of g x g cells; a layout of 1 cell or fewer per side reads the
    // whole texture rather than divide by zero.
    const int g = std::max(layout - 1, 1);
    // Images run row by row. Layout 5 means a 4 x 4 grid, where image 6 is column 2, row 1: u 0.5
    // to 0.75 and v 0.25 to 0.5 before the inset.
    const float c = float(image % g);
    const float r = float(image / g);
    const float size = float(g);
    set(c / size + hx, r / size + hy, (c + 1.0f) / size - hx, (r + 1.0f) / size - hy);
}

// Converts linear brightness to gamma with the sRGB curve, so 0.5 becomes about 0.735. Zero and
// below give 0, which also keeps negative bases out of pow.
float FlareGammaBrightness(float b)
{
    if (b <= 0.0f)
        return 0.0f;
    if (b <= 0.0031308f)
        return 12.92f * b;
    if (b < 1.0f)
        return 1.055f * std::pow(b, 0.41666f) - 0.055f;
    // Above 1 a plain power curve carries on without clamping: 2 becomes about 1.37. Both curves
    // meet at 1.
    return std::pow(b, 0.45454547f);
}

// Writes four vertices per element and returns the number written; out must have room for
// elements.size() * 4. p is the source in view space, and the elements are strung along the line
// from it through the view axis.
int BuildFlareVertices(const Flare& flare, const Vector3f& p, const FlareEntry& entry,
                       float brightness, bool linear, FlareVertex* out)
{
    float dx = 1.0f;
    float dy = 0.0f;
    const float lengthSquared = p.x * p.x + p.y * p.y;
    // A source almost on the view axis has no usable direction, so rotated elements fall back to
    // the x axis instead of dividing by nearly zero.
    if (lengthSquared > 1e-5f)
    {
        const float length = std::sqrt(lengthSquared);
        dx = p.x / length;
        dy = p.y / length;
    }
    // Colours are scaled by this converted value, while zoom below uses the unconverted
    // brightness.
    const float gamma = FlareGammaBrightness(brightness);
    const float hx = flare.halfTexelX < 0.0f ? 0.0f : flare.halfTexelX;
    const float hy = flare.halfTexelY < 0.0f ? 0.0f : flare.halfTexelY;
    int n = 0;
    for (const FlareElement& element : flare.elements)
    {
        float cell[4];
        ComputeFlareImageCell(flare.textureLayout, element.imageIndex, hx, hy, cell);
        const float uA = cell[0];
        const float vA = cell[1];
        const float uB = cell[2];
        const float vB = cell[3];
        // Scaling by depth cancels perspective, so an element keeps its size on screen at any
        // distance. Size 10 at depth 50 gives 5, half the quad's side.
        float s = element.size * p.z * 0.01f;
        // Brightness includes the fade, so zooming elements grow as the flare fades in.
        if (element.zoom)
            s *= brightness;
        // A rotated quad has a diagonal along the source's direction. Its corners lie about 1.4
        // (the square root of 2) times the half side from the centre, which keeps it as large as
        // an unrotated one.
        const float scale = element.rotate ? 1.4f * s : s;
        const float sx = element.rotate ? dx * scale : s;
        const float rx = element.rotate ? dy * scale : s;
        // Position 0 sits on the source, 1 on the view axis and 2 mirrored beyond it: for p.x = 4
        // these give 4, 0 and -4.
        const float cx = (1.0f - element.position) * p.x;
        const float cy = (1.0f - element.position) * p.y;

        ColorRGBAf color;
        if (element.useLightColor)
        {
            color = FlareColorTimes(element.color, entry.color);
            if (element.fade)
                color = FlareColorScaled(color, gamma);
        }
        else
        {
            color = FlareColorScaled(element.color, gamma);
        }
        ColorRGBA32 packed = ConvertColorToRGBA32(color);
        // Converts the already packed bytes, so the colour is rounded to 8 bits before it becomes
        // linear. Alpha is not converted.
        if (linear)
            packed = ConvertColorToRGBA32(ColorRGBAf(
                GammaToLinearSpace(packed.r / 255.0f), GammaToLinearSpace(packed.g / 255.0f),
                GammaToLinearSpace(packed.b / 255.0f), packed.a / 255.0f));
        // The corners go round the quad in order, as the quad primitive expects.
        out[n++] = FlareVertex{Vector3f(cx - sx, cy - rx, p.z), packed, uB, 1.0f - vA};
        out[n++] = FlareVertex{Vector3f(cx + rx, cy - sx, p.z), packed, uA, 1.0f - vA};
        out[n++] = FlareVertex{Vector3f(cx + sx, cy + rx, p.z), packed, uA, 1.0f - vB};
        out[n++] = FlareVertex{Vector3f(cx - rx, cy + sx, p.z), packed, uB, 1.0f - vB};
    }
    return n;
}

// Expects the pass to be set already, with channels coming from that SetPass call, and the view
// matrix to be identity, since p is in view space.
void FlareManager::DrawFlare(Flare& flare, const Vector3f& p, const FlareEntry& entry,
                             float brightness, const ChannelAssigns& channels)
{
    // -1 marks texel sizes not worked out yet. They are computed on the first draw and then kept,
    // so a different texture needs the -1 put back.
    if (flare.halfTexelX == -1.0f)
    {
        const Texture* texture = flare.texture.Get();
        flare.halfTexelX = texture != nullptr ? texture->GetTexelSizeX() * 0.5f : 0.0f;
        flare.halfTexelY = texture != nullptr ? texture->GetTexelSizeY() * 0.5f : 0.0f;
    }
    // A fog factor of 0.25 lowers a brightness of 0.8 to 0.6; a factor of 1 leaves nothing.
    if (flare.useFog && s_FlareFogFactor != nullptr)
        brightness *= 1.0f - s_FlareFogFactor(p.z);
    if (flare.elements.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    const std::uint32_t vertexCount = std::uint32_t(flare.elements.size() * 4);
    ChunkHandle chunk;
    if (!vbo->BeginChunk(sizeof(FlareVertex), vertexCount, 0, kPrimitiveQuads, chunk))
        return;
    // Vertices go straight into the chunk's memory, so this must happen between BeginChunk and
    // EndChunk.
    const int written = BuildFlareVertices(flare, p, entry, brightness,
                                           GetActiveColorSpace() == kFlareLinearColorSpace,
                                           static_cast<FlareVertex*>(chunk.vertexData));
    vbo->EndChunk(chunk, std::uint32_t(written), 0);
    VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(kFlareChannels);
    VertexDeclaration* declaration =
        format != nullptr
            ? format->GetVertexDeclaration(channels.GetSourceMap() & format->GetAvailableChannels())
            : nullptr;
    vbo->DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
}

// Draws for the registry's current camera, which must have been given to AddCamera before;
// otherwise nothing is drawn.
void FlareManager::RenderFlares()
{
    if (m_Material == nullptr)
        return;
    Shader* shader = m_Material->GetShader();
    CameraRegistry* registry = GetCameraRegistryPtr();
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    if (shader == nullptr || camera == nullptr)
        return;
    const auto found = m_Fades.find(camera);
    if (found == m_Fades.end())
        return;
    const TimeManager* time = GetTimeManager();
    // Each call advances the fades by one delta time. Without a time manager they stay where they
    // are.
    UpdateVisibility(*camera, time != nullptr ? time->GetDeltaTime() : 0.0f);
    const std::vector<float>& fades = found->second;

    GfxDevice& device = GetGfxDevice();
    // The early returns all come before this point, so once the matrices are changed the restore
    // at the end is reached.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // Flare vertices are built in view space, and a real view matrix would transform them twice.
    device.SetViewMatrix(identity);

    static const Glintform::FastPropertyName s_FlareTextureName{GetPropertyNameID("_FlareTexture")};
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    const float nearPlane = camera->GetNear();
    GlobalShaderState& state = GetGlobalShaderState();
    const Texture* previousTexture = nullptr;
    const ChannelAssigns* channels = nullptr;
    for (std::size_t i = 0; i < m_Entries.size() && i < fades.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        // Written as a negated comparison so that a NaN fade is skipped too.
        if (!entry.inUse || !(fades[i] > 0.0f))
            continue;
        Flare* flare = ResolveFlare(entry.flare);
        if (flare == nullptr)
            continue;
        // A directional source has no place, so its vector is rotated without translation and put
        // at twice the near distance: with a unit vector and a near plane of 0.3, 0.6 units from
        // the camera.
        const Vector3f p = entry.directional
                               ? view.MultiplyVector3(entry.position * (-2.0f * nearPlane))
                               : view.MultiplyPoint3(entry.position);
        const Texture* texture = flare->texture.Get();
        if (texture == nullptr)
            continue;
        // Successive flares with the same texture share one pass setup. previousTexture starts
        // null and texture is not null here, so the first flare drawn does set the pass.
        if (texture != previousTexture)
        {
            // The texture must be in the global properties before SetPass applies the pass.
            if (Glintform::PropertySheet* globals = state.GetProperties())
                globals->SetTexture(s_FlareTextureName, texture);
            channels = m_Material->SetPass(0, state, shader->GetActiveSubShaderIndex());
            previousTexture = texture;
        }
        // When SetPass gives no channels, flares are skipped until a different texture sets the
        // pass again.
        if (channels != nullptr)
            DrawFlare(*flare, p, entry, fades[i] * entry.brightness, *channels);
    }

    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// Creates the manager on first use.
FlareManager& GetFlareManager()
{
    if (s_FlareManager == nullptr)
    {
        s_FlareManager = std::make_unique<FlareManager>();
        // Stays registered: unregistering from inside the list's own run
        // would make it skip the next callback.
        GlobalCallbackList<EngineCallbackFunction>& cleanup = GetEngineCallbackLists().cleanupEngine;
        // The manager can be destroyed and created again while the callback stays in the list;
        // this check prevents a second registration.
        if (!cleanup.Contains(&DestroyFlareManagerAtCleanup))
            cleanup.Register(&DestroyFlareManagerAtCleanup);
    }
    return *s_FlareManager;
}

// For callers that only remove things and must not bring a manager into being for it.
FlareManager* GetFlareManagerIfExists()
{
    return s_FlareManager.get();
}

// The table and all fades go with the manager. One created later starts empty, so handles from
// before no longer belong to their flares.
void DestroyFlareManager()
{
    s_FlareManager.reset();
}

void RenderCameraFlareLayer(Camera& camera)
{
    const Orvix::GameObject* gameObject = camera.GetGameObjectPtr();
    const Behaviour* layer = gameObject != nullptr
                                 ? dynamic_cast<const Behaviour*>(
                                       gameObject->QueryComponentDerivedFrom(kFlareLayerClassID))
                                 : nullptr;
    if (layer == nullptr || !layer->GetEnabled())
    {
        // Dropping the camera's fades makes its flares fade in from 0 when the layer is enabled
        // again.
        if (FlareManager* manager = GetFlareManagerIfExists())
            manager->RemoveCamera(camera);
        return;
    }
    FlareManager& manager = GetFlareManager();
    // Must come before RenderFlares, which draws nothing for a camera without a fade list.
    manager.AddCamera(camera);
    manager.RenderFlares();
}

// Must run before the camera's memory is reused: a new camera at the same address would otherwise
// inherit the old fades.
void ForgetFlareCamera(const Camera& camera)
{
    if (FlareManager* manager = GetFlareManagerIfExists())
        manager->RemoveCamera(camera);
}
