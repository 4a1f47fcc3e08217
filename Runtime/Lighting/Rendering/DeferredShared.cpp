// [SECTION] Layers and stencil bits
// [SECTION] Opaque sort
// [SECTION] Light list
// [SECTION] Depth and depth-normals textures
// [SECTION] What the paths' passes share
#include "Runtime/Lighting/Rendering/DeferredShared.h"

#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Lighting/RenderLoop/UnlitPasses.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Lighting/Shadows/ShadowMapService.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/PassState.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr int kDeferredPointFilter = 0;
// Slots of the loop's temporary textures. They must stay apart from each other and from the
// G-buffer's slots, which run from 10 to 13.
constexpr int kDeferredDepthSlot = 5;
constexpr int kDepthNormalsSlot = 4;
constexpr const char* kCombineDepthNormalsShaderName = "Hidden/Internal-CombineDepthNormals";
constexpr const char* kCombineDepthNormalsResource = "Internal-CombineDepthNormals.shader";
// The materials the built-in combine pass keeps for the process.
constexpr int kDeferredMaterialHideFlags = 61;

// Copies the bytes because reading a float through an integer pointer is undefined behaviour in
// C++. For non-negative floats the resulting integers sort in the same order as the values.
std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Ordering by instance ID keeps the sort independent of where materials lie in memory; a null
// material counts as 0.
int MaterialID(const Orvix::Material* material)
{
    return material != nullptr ? material->GetInstanceID() : 0;
}
} // namespace

// [SECTION] Layers and stencil bits -------------------------------------------

std::uint32_t GetLayersExcludedByLights()
{
    // Without a light manager no layer counts as excluded.
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return 0;
    // Intersects the culling masks and returns the complement, so a set bit means that at least
    // one light leaves that layer out. Masks 0xFFFFFFFF and 0xFFFFFFFE leave 0xFFFFFFFE, which
    // returns 1: layer 0. With no lights the start value gives 0.
    std::uint32_t all = 0xFFFFFFFFu;
    // A light with an empty mask is passed over; ANDing its 0 would report all 32 layers as
    // excluded.
    for (Light* light = manager->First(); light != nullptr; light = manager->Next(*light))
        if (light->GetCullingMask() != 0)
            all &= light->GetCullingMask();
    return ~all;
}

// Hands out stencil bits 3 down to 0 to the lowest set layers of the mask. For mask 0x12, layer 1
// gets bit 3 and layer 4 gets bit 2. From the fifth set layer on, the entry stays -1, while count
// still holds the full number of set bits and so can exceed 4.
LayerStencilTable BuildLayerStencilTable(std::uint32_t mask)
{
    LayerStencilTable table;
    table.mask = mask;
    table.count = std::popcount(mask);
    int next = 3;
    for (int layer = 0; layer < 32; ++layer)
    {
        table.bits[layer] = -1;
        if ((mask & (1u << layer)) != 0 && next >= 0)
            table.bits[layer] = next--;
    }
    return table;
}

// Returns a value to OR into a stencil reference, not a bit index: a layer holding bit 3 gives 8.
// A layer out of range or without a bit gives 0, which leaves the reference unchanged.
int GetLayerStencilBit(const LayerStencilTable& table, int layer)
{
    if (layer < 0 || layer >= 32 || table.bits[layer] < 0)
        return 0;
    return 1 << table.bits[layer];
}

// True when even the near side of the object's box lies past the shadow distance. With depth 60,
// distance 50 and a projected extent of 5, the near side is at 55 and the result is true; with an
// extent of 12 it is at 48 and the result is false.
bool IsBeyondShadowDistance(const QueuedRenderObject& object, const float* m, float shadowDistance)
{
    // The projected extent is never negative, so an object that fails here could not pass the full
    // test either. An infinite shadow distance also ends here.
    if (object.viewDepth <= shadowDistance)
        return false;
    const Vector3f& e = object.node->transformInfo.worldAABB.m_Extent;
    // Projects the box's half size onto the depth axis. Elements 2, 6 and 10 are the third row of
    // a column-major matrix, and the absolute values pick the corner that reaches furthest along
    // that axis.
    const float projected = std::fabs(m[2]) * e.x + std::fabs(m[6]) * e.y + std::fabs(m[10]) * e.z;
    return object.viewDepth - projected > shadowDistance;
}

// Builds the reference value that the first pass writes for this object. The parts are combined
// with OR, so the flags must not share bits with the layer bits, which take up bits 0 to 3.
int ComputeObjectStencilRef(const QueuedRenderObject& object, bool beyondShadowDistance,
                            const LayerStencilTable& table)
{
    int reference = kStencilNonBackground;
    const BaseRenderer& renderer = *object.node->renderer;
    // The lower 16 bits of lightmapIndex hold the baked lightmap's index; values from
    // kFirstNoBakedLightmapIndex upwards mean that there is none.
    const bool bakedFree = (object.lightmapIndex & 0xFFFFu) >= kFirstNoBakedLightmapIndex;
    if (bakedFree)
    {
        const LightProbes* probes = GetSceneLightProbes();
        const bool tetrahedra = probes != nullptr && probes->GetTetrahedronCount() > 0;
        const bool anyProbes = probes != nullptr && probes->GetProbeCount() > 0;
        // The flag needs both conditions: no baked lightmap and no use of light probes. An object
        // lit by probes still counts as having baked lighting.
        if (!RendererUsesLightProbes(renderer, tetrahedra, anyProbes))
            reference |= kStencilNoBakedLighting;
    }
    if (beyondShadowDistance)
        reference |= kStencilBeyondShadowDistance;
    return reference | GetLayerStencilBit(table, renderer.GetLayer());
}

// [SECTION] Opaque sort -------------------------------------------------------

bool CompareGBufferObjects::operator()(const QueuedRenderObject& a, const QueuedRenderObject& b) const
{
    // The keys are compared from strongest to weakest, and a later key counts just when the
    // earlier ones tie. Each test must stay symmetric in a and b, since the sort needs a strict
    // weak ordering.
    if (a.sortingValue != b.sortingValue)
        return a.sortingValue < b.sortingValue;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (distanceSort)
    {
        // The top 8 bits are the sign and the upper seven exponent bits, so a bucket spans a
        // factor of four: 2.0 up to just below 8.0 gives 0x40, and 8.0 gives 0x41. Negative values
        // fall in later buckets as they move away from zero, so -1 (0xBF) comes before -4 (0xC0),
        // the same direction as the final test on sortDistance.
        const std::uint32_t bucketA = FloatBits(a.sortDistance) >> 24;
        const std::uint32_t bucketB = FloatBits(b.sortDistance) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex;
    // Descending, so objects with a positive batch ID come before those with 0, and members of one
    // batch stay next to each other.
    if (a.staticBatchID != b.staticBatchID)
        return a.staticBatchID > b.staticBatchID;
    if (a.material != b.material)
        return MaterialID(a.material) < MaterialID(b.material);
    return a.sortDistance > b.sortDistance;
}

// Uses the G-buffer order first and lets orderHint, higher first, decide between objects that tie
// on all of its keys. The comparison has to run both ways, because one false result alone does not
// tell a tie from the reverse order.
bool CompareLightPrePassObjects::operator()(const QueuedRenderObject& a, const QueuedRenderObject& b) const
{
    const CompareGBufferObjects first{distanceSort};
    if (first(a, b))
        return true;
    if (first(b, a))
        return false;
    return a.orderHint > b.orderHint;
}

// Picks the order at run time, so that one sort job type serves both rendering paths. Any value
// other than kGBuffer selects the light pre-pass order.
bool QueuedObjectLess::operator()(const QueuedRenderObject& a, const QueuedRenderObject& b) const
{
    if (order == QueuedObjectOrder::kGBuffer)
        return CompareGBufferObjects{distanceSort}(a, b);
    return CompareLightPrePassObjects{distanceSort}(a, b);
}

// Starts the sort and leaves the waiting to FinishQueuedObjectSort. The range has to stay in
// place, and must not be read or changed, until that call returns.
void SortQueuedObjectsParallel(QueuedObjectSortJob& job, QueuedRenderObject* first, QueuedRenderObject* last,
                               bool distanceSort, QueuedObjectOrder order)
{
    job.m_Count = static_cast<int>(last - first);
    QueuedObjectLess less;
    less.order = order;
    less.distanceSort = distanceSort;
    job.m_Sort.Start(first, job.m_Count, less);
}

void FinishQueuedObjectSort(QueuedObjectSortJob& job)
{
    job.m_Sort.Wait();
}

bool UseDeferredDistanceSort(int cameraOpaqueSortMode)
{
    // Both device back ends ask for opaque lists without distance buckets.
    constexpr bool kDeviceDisablesDistanceBuckets = true;
    // With the constant set to true the second half cannot hold, so mode 1 gives distance buckets
    // while mode 0 and other values do not.
    return cameraOpaqueSortMode == 1 || (cameraOpaqueSortMode == 0 && !kDeviceDisablesDistanceBuckets);
}

// [SECTION] Light list --------------------------------------------------------

int GetQualityShadowSetting()
{
    // Without quality settings the result is 0, which FillDeferredLightEntry treats as shadows
    // turned off.
    const QualitySettings* quality = GetQualitySettingsIfExists();
    return quality != nullptr ? quality->GetCurrentLevel().shadows : 0;
}

namespace
{
// Chooses the light's shadow source: a cached map if there is one, otherwise a new shadow job,
// otherwise none. The entry keeps a pointer to the visible light, so the visible list must outlive
// the entry and must not be reallocated meanwhile.
void FillDeferredLightEntry(DeferredLightEntry& entry, const VisibleLight& light, CullingOutput* cullingOutput,
                            RenderLoop& loop, int shadowSetting, const Vector3f& receiverMin,
                            const Vector3f& receiverMax)
{
    entry.light = &light;
    // Cleared ahead of the early returns, so the release code can rely on a null pointer meaning
    // that no job was started.
    entry.shadowJob = nullptr;
    entry.cachedShadow = nullptr;
    if (light.light == nullptr)
        return;
    if (loop.shadowMapCache != nullptr)
        entry.cachedShadow = loop.shadowMapCache->Find(light.light->GetInstanceID());
    // A cached map makes a job needless; a light without shadows, or a quality level with shadows
    // off, starts none either.
    if (entry.cachedShadow != nullptr || light.light->GetShadows() == 0 || shadowSetting == 0)
        return;
    ShadowMapService* service = GetShadowMapService();
    if (service != nullptr && service->AreShadowsEnabled() && loop.camera != nullptr)
        entry.shadowJob = service->StartShadowMapJob(*loop.camera, cullingOutput, light, receiverMin, receiverMax);
}
} // namespace

// Splits the visible lights into mainEntry and the remaining entries, starting shadow jobs on the
// way. With a main light and four lights of which lights[2] is off screen, entries holds lights[1]
// and lights[3]. Jobs from an earlier build are not released here, so ReleaseDeferredLightList
// must run before a list is built again.
void BuildDeferredLightList(DeferredLightList& list, const VisibleLightList& lights, CullingOutput* cullingOutput,
                            RenderLoop& loop, const Vector3f& receiverMin, const Vector3f& receiverMax)
{
    list.entries.clear();
    list.mainEntry = DeferredLightEntry();
    const int shadowSetting = GetQualityShadowSetting();
    // The main light is expected at index 0. The check for an empty list also keeps count - 1
    // below from wrapping around.
    const bool hasMain = lights.hasMainLight && !lights.lights.empty();
    const std::size_t count = lights.lights.size();
    list.entries.reserve(hasMain ? count - 1 : count);
    for (std::size_t i = hasMain ? 1 : 0; i < count; ++i)
    {
        const VisibleLight& light = lights.lights[i];
        // Off-screen lights are dropped before any shadow job is started for them. The main light
        // does not go through this test.
        if (light.onScreen == 0)
            continue;
        list.entries.push_back(DeferredLightEntry());
        FillDeferredLightEntry(list.entries.back(), light, cullingOutput, loop, shadowSetting, receiverMin,
                               receiverMax);
    }
    if (hasMain)
        FillDeferredLightEntry(list.mainEntry, lights.lights[0], cullingOutput, loop, shadowSetting, receiverMin,
                               receiverMax);
}

// Gives back the shadow jobs started by BuildDeferredLightList. The pointers are nulled
// afterwards, so a second call releases nothing twice. mainEntry keeps its light and cachedShadow
// pointers.
void ReleaseDeferredLightList(DeferredLightList& list)
{
    GfxDevice& device = GetGfxDevice();
    for (DeferredLightEntry& entry : list.entries)
    {
        if (entry.shadowJob != nullptr)
            device.ReleaseAsyncCommandArg(entry.shadowJob);
        entry.shadowJob = nullptr;
    }
    if (list.mainEntry.shadowJob != nullptr)
        device.ReleaseAsyncCommandArg(list.mainEntry.shadowJob);
    list.mainEntry.shadowJob = nullptr;
    list.entries.clear();
}

// [SECTION] Depth and depth-normals textures ------------------------------

RenderTexture* ResolveDeferredDepthTexture(RenderLoop& loop, int depthFormat, std::int32_t& textureID,
                                           bool& isWholeTarget)
{
    GfxDevice& device = GetGfxDevice();
    const int renderer = device.GetRenderer();
    // On other renderers, or when the pool has no texture, the function returns null and leaves
    // textureID and isWholeTarget untouched, so the caller must give them usable values
    // beforehand.
    if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return nullptr;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture = pool != nullptr ? pool->Acquire(-1, -1, depthFormat, kRTFormatDepth,
                                                             kTempRTDepthSurfaceOption, kRTReadWriteLinear, 1)
                                             : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred Depth");
    texture->SetFilterMode(kDeferredPointFilter);
    // Created before its surfaces are requested for the resolve below.
    texture->Create();
    RenderLoop::SetTemporaryTexture(loop, kDeferredDepthSlot, texture);
    device.ResolveDepthIntoTexture(texture->GetColorSurface(), texture->GetDepthSurface());
    textureID = texture->GetTextureID();
    isWholeTarget = true;
    return texture;
}

// Draws the objects that have no deferred pass into the given depth surface. With allObjects
// false, the list is narrowed to shadow receivers whose active subshader has a shadow caster pass.
void RenderLeftoversIntoDepth(RenderLoop& loop, const dynamic_array<QueuedRenderObject>& leftovers,
                              RenderSurfaceBase* color, RenderSurfaceBase* depth, bool allObjects)
{
    (void)loop;
    if (leftovers.empty())
        return;
    const dynamic_array<QueuedRenderObject>* drawn = &leftovers;
    // Declared outside the branch because drawn may point to it until the draw call at the end.
    dynamic_array<QueuedRenderObject> casters(kMemDynamicArray);
    if (!allObjects)
    {
        // A quarter of the list is just a starting guess; the array grows if more objects qualify.
        casters.reserve(leftovers.size() / 4);
        for (const QueuedRenderObject& object : leftovers)
        {
            if (!object.node->renderer->GetReceiveShadows() || object.shader == nullptr ||
                object.shader->GetRuntimeShader() == nullptr)
                continue;
            const Glintform::SubShader* subShader = object.shader->GetRuntimeShader()->GetActiveSubShader();
            if (subShader != nullptr && subShader->GetShadowCasterPass() >= 0)
                casters.push_back(object);
        }
        if (casters.empty())
            return;
        drawn = &casters;
    }
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    RenderTexture* const textures[1] = {nullptr};
    RenderTexture::SetActive(setup, textures, 0);
    RenderDepthPasses(*drawn, nullptr, -1, false, GetGlobalShaderState());
}

// Renders the depth-normals texture, records it in the loop's slot and publishes it as a global
// shader property. If the material or the texture cannot be had, it returns null and the global
// property keeps its earlier value.
RenderTexture* CombineDepthNormals(RenderLoop& loop)
{
    // Kept by ID: the material belongs to the object registry.
    static KeptInstanceID s_Material;
    // If the kept ID no longer leads to a material, the cast gives null and the material is built
    // again.
    Orvix::Material* material = dynamic_cast<Orvix::Material*>(s_Material.Find());
    if (material == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader(kCombineDepthNormalsShaderName) : nullptr;
        // The built-in resource is the fallback for when the script mapper is absent or does not
        // find the shader by name.
        if (shader == nullptr)
            shader = dynamic_cast<Shader*>(
                GetBuiltinResources().GetResource(Shader::kClassID, kCombineDepthNormalsResource, false));
        if (shader != nullptr)
            material = Orvix::Material::CreateMaterial(shader, kDeferredMaterialHideFlags);
        // Also runs when no shader was found; a null is then stored, and the next call tries
        // again.
        s_Material.Set(material);
    }
    if (material == nullptr)
        return nullptr;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture =
        pool != nullptr ? pool->Acquire(-1, -1, kDepthFormatNone, kRTFormatARGB32, 0, kRTReadWriteLinear, 1)
                        : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(kDeferredPointFilter);
    texture->SetName("Camera DepthNormals");
    SetRenderTextureActive(texture, 0, -1, 0);
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    BlitMaterialPass(nullptr, texture, material, 0, true, 0);
    RenderLoop::SetTemporaryTexture(loop, kDepthNormalsSlot, texture);
    // The property sheet may be missing; the texture is still returned to the caller.
    if (Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties())
        sheet->SetTexture(Glintform::FastPropertyName{GetPropertyNameID("_CameraDepthNormalsTexture")}, texture);
    return texture;
}

void SetDeferredAmbient()
{
    const RenderSettings* settings = GetRenderSettings();
    // Without render settings the ambient parameter keeps its previous value.
    if (settings == nullptr)
        return;
    ColorRGBAf ambient = settings->GetAmbientSkyColorScaled();
    // In linear colour space the colour channels are converted before upload; alpha is passed on
    // unchanged.
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        ambient.r = GammaToLinearSpace(ambient.r);
        ambient.g = GammaToLinearSpace(ambient.g);
        ambient.b = GammaToLinearSpace(ambient.b);
    }
    SetBuiltinVectorByName(GetGfxDevice().GetBuiltinParamValues(), "orvix_Ambient",
                           Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
}

// [SECTION] What the paths' passes share ---------------------------------------

void RaiseDeferredEvent(RenderLoop& loop, CameraEvent event)
{
    if (loop.camera != nullptr)
        ExecuteCameraCommandBuffers(*loop.camera, event);
}

bool DeferredSupportsDepthTextures()
{
    const DeviceCaps& caps = GetDeviceCaps();
    return caps.supportsRenderTextures && caps.renderTextureFormatSupported[kRTFormatDepth];
}

float GetDeferredShadowDistance(const RenderLoop& loop)
{
    // Infinity stands for no limit: IsBeyondShadowDistance is then false for each object, so none
    // gets the stencil flag for lying beyond the shadows.
    return loop.shadowCullData != nullptr ? loop.shadowCullData->shadowDistance
                                          : std::numeric_limits<float>::infinity();
}

// Extends the bounds in place, so the caller must set them first. Starting with +infinity as
// minimum and -infinity as maximum makes the first box the result. Adding the same box twice
// changes nothing.
void GrowReceiverBounds(Vector3f& minimum, Vector3f& maximum, const AABB& bounds)
{
    const Vector3f lo = bounds.GetMin();
    const Vector3f hi = bounds.GetMax();
    minimum = Vector3f(std::min(minimum.x, lo.x), std::min(minimum.y, lo.y), std::min(minimum.z, lo.z));
    maximum = Vector3f(std::max(maximum.x, hi.x), std::max(maximum.y, hi.y), std::max(maximum.z, hi.z));
}

// Returns a valid subshader index or -1. An index of 0 or more also guarantees that the shader,
// its runtime and the material are not null, which DeferredFirstPassDraws::Draw relies on when it
// dereferences them.
int FindDeferredSubShader(const QueuedRenderObject& object, int renderPath)
{
    if (object.shader == nullptr || object.shader->GetRuntimeShader() == nullptr || object.material == nullptr)
        return -1;
    const Glintform::ShaderRuntime& runtime = *object.shader->GetRuntimeShader();
    // The constant serves both as mask and as the value for "not chosen yet". Masking is needed
    // because the same field also carries the mirrored bit. An index not chosen yet is looked up
    // from the render path.
    int index = object.subShader & kQueuedNoSubShader;
    if (index == kQueuedNoSubShader)
        index = runtime.GetRenderPathSubShader(renderPath);
    return index >= 0 && index < runtime.GetSubShaderCount() ? index : -1;
}

// The object's shader must not be null. Batching depends on the LOD fade as well as on the shader,
// so the flag is worked out per object.
AppliedPass MakeDeferredAppliedPass(const ChannelAssigns* channels, const QueuedRenderObject& object)
{
    AppliedPass applied;
    applied.channels = channels;
    applied.flags = object.shader->IsBatchingDisabled(object.node->lodFade) ? 0u : kAppliedPassBatchable;
    return applied;
}

// Makes a state that replaces stencil values where the pass succeeds, limited to the bits in the
// write mask. Both faces get the operation, so mirrored objects, drawn with flipped culling, write
// their bits too.
const DeviceStencilState* CreateFirstPassStencilState(GfxDevice& device)
{
    constexpr std::uint8_t kStencilReplace = 2;
    GfxStencilState desc;
    desc.stencilEnable = 1;
    desc.readMask = 0xFF;
    desc.writeMask = kStencilFirstPassWriteMask;
    desc.stencilPassOpFront = desc.stencilPassOpBack = kStencilReplace;
    return device.CreateStencilState(desc);
}

// Returns true when the object's draw state differs from the current one; the result is meant for
// Draw, which must then apply its pass again. hasCurrent must start as false, so that the first
// object always sets the state.
bool ChangeDeferredDrawState(DrawCallBatcher& batcher, DrawState& current, bool& hasCurrent,
                             const QueuedRenderObject& object)
{
    const DrawState state = MakeDrawState(object);
    if (hasCurrent && !DrawStateDiffers(current, state))
        return false;
    // Draws already gathered belong to the old state, so they have to go out before the device's
    // LOD fade and culling change.
    batcher.Flush();
    current = state;
    hasCurrent = true;
    GfxDevice& device = GetGfxDevice();
    SetLODFadeState(device, GetGlobalShaderState(), object.node->lodFade);
    SetMirroredCulling(device, (object.subShader & kQueuedMirroredBit) != 0);
    return true;
}

// Appends in call order, so a sorted input gives sorted leftovers. The shadow flag is set but
// never cleared here, so the caller has to start it at false.
void AddDeferredLeftover(dynamic_array<QueuedRenderObject>& leftovers, const QueuedRenderObject& object,
                         bool receivesShadows, Vector3f& receiverMin, Vector3f& receiverMax,
                         bool& leftoverReceivesShadows)
{
    if (receivesShadows)
    {
        GrowReceiverBounds(receiverMin, receiverMax, object.node->transformInfo.worldAABB);
        leftoverReceivesShadows = true;
    }
    leftovers.push_back(object);
}

DeferredFirstPassDraws::DeferredFirstPassDraws(DrawCallBatcher& batcher, const DeviceStencilState* stencil,
                                               const LightmapTables* lightmaps)
    : m_Batcher(batcher), m_Stencil(stencil), m_Lightmaps(lightmaps)
{
}

// Adds the object to the batcher for each pass with the wanted light mode. The last pass and
// reference are remembered between calls, so a run of like objects shares one pass setup. A
// changed material or lightmap is not detected here; the caller must report it through
// stateChanged.
void DeferredFirstPassDraws::Draw(const QueuedRenderObject& object, const Glintform::SubShader& subShader,
                                  int lightMode, int reference, bool stateChanged, bool receivesShadows,
                                  Vector3f& receiverMin, Vector3f& receiverMax)
{
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& global = GetGlobalShaderState();
    for (int k = 0; k < subShader.GetPassCount(); ++k)
    {
        Glintform::Pass* pass = subShader.GetPass(k);
        if (pass->GetLightMode() != lightMode)
            continue;
        // If passes 1 and 2 both match, the next object of the same state applies pass 1 again,
        // since the last one was 2. Runs across objects therefore need a single matching pass.
        if (k != m_LastPass || reference != m_LastReference || stateChanged)
        {
            m_Batcher.Flush();
            // Set before the pass is applied, because the pass is given the same global state. The
            // index packs two values: 0x00020005 gives 5 from the lower half and 2 from the upper.
            if (m_Lightmaps != nullptr)
                SetupObjectLightmaps(*m_Lightmaps, static_cast<std::uint16_t>(object.lightmapIndex & 0xFFFFu),
                                     static_cast<std::uint16_t>(object.lightmapIndex >> 16), global);
            m_Applied = MakeDeferredAppliedPass(
                object.material->SetPassWithShaderPass(pass, global, object.shader, k), object);
            device.SetStencilState(m_Stencil, reference | device.GetGlobalStencilBits());
            m_LastPass = k;
            m_LastReference = reference;
            stateChanged = false;
            // Null channels mean the pass could not be set up. Later objects that share this setup
            // are then skipped as well, without another attempt.
            m_PassReady = m_Applied.channels != nullptr;
        }
        // The bounds grow even if the pass is not ready; repeating this for several passes has no
        // further effect.
        if (receivesShadows)
            GrowReceiverBounds(receiverMin, receiverMax, object.node->transformInfo.worldAABB);
        if (m_PassReady)
            m_Batcher.Add(*object.node->renderer, object.node->transformInfo, object.subMeshIndex, m_Applied);
    }
}

// Reads the ambient probe and the probe counts once, so that Apply need not look them up for each
// object. They are not refreshed, so an instance should live no longer than one pass over the
// list.
DeferredObjectLighting::DeferredObjectLighting(DrawCallBatcher& batcher)
    : m_Harmonics(batcher), m_ScaleOffsets(batcher)
{
    m_Harmonics.Init();
    m_ScaleOffsets.Init();
    const RenderSettings* settings = GetRenderSettings();
    if (settings != nullptr)
        m_Ambient = settings->GetAmbientProbe();
    else
        m_Ambient.SetZero();
    const LightProbes* probes = GetSceneLightProbes();
    m_Tetrahedra = probes != nullptr && probes->GetTetrahedronCount() > 0;
    m_AnyProbes = probes != nullptr && probes->GetProbeCount() > 0;
}

void DeferredObjectLighting::Apply(const QueuedRenderObject& object)
{
    BaseRenderer& renderer = *object.node->renderer;
    m_ScaleOffsets.Apply(renderer, object.staticBatchID != 0);
    SphericalHarmonicsL2 sh;
    GetObjectSH(renderer, m_Ambient, RendererUsesLightProbes(renderer, m_Tetrahedra, m_AnyProbes), sh);
    // Skips the upload when the harmonics match the last ones bit for bit, as for neighbouring
    // objects lit by the ambient probe alone.
    if (std::memcmp(&sh, &m_Harmonics.GetLastUploaded(), sizeof(SphericalHarmonicsL2)) != 0)
        m_Harmonics.Upload(sh);
}

PassStencilOffScope::PassStencilOffScope()
{
    SetAllowPassStencilState(false);
}

// May be called more than once; after the first call it does nothing. It sets the switch to true
// rather than to an earlier value, so these scopes must not be nested.
void PassStencilOffScope::Release()
{
    if (m_Active)
        SetAllowPassStencilState(true);
    m_Active = false;
}

// The saved mode is read through m_Device, so that member must be declared before m_Wireframe:
// members are initialised in order of declaration.
WireframeOffScope::WireframeOffScope() : m_Device(GetGfxDevice()), m_Wireframe(m_Device.GetWireframe())
{
    m_Device.SetWireframe(false);
}

WireframeOffScope::~WireframeOffScope()
{
    // Puts back the mode found at construction, so nested scopes work as long as they end in
    // reverse order.
    m_Device.SetWireframe(m_Wireframe);
}
