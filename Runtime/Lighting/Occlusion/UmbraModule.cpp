/*
 * Adapts the engine's occlusion interface to the occlusion layer: baked tomes come in through
 * LoadTome, visibilities hold the index lists a cull fills, and the tests shrink the caller's
 * arrays in place. A visibility is made by CreateVisibility, filled by QueryPortalVisibility,
 * merged with others by CombineVisibilities and freed by DestroyVisibility. Boxes and spheres are
 * turned into minimum and maximum corners and put to the layer's IsBoxVisible. Create publishes
 * the module and installs two filters that reach it through GetIUmbra, and Destroy takes these
 * away before freeing it.
 */
#include "Runtime/Lighting/Occlusion/UmbraModule.h"

#include "Platform/Umbra/OcclusionTome.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/Sphere.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Camera/Occlusion/SceneSettings.h"
#include "Runtime/Camera/SceneCulling/CullingParameters.h"
#include "Runtime/Camera/SceneCulling/SceneCullingFilters.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"

#include <algorithm>
#include <cstring>
#include <new>

// A visibility: the visible object and cluster index lists and the occlusion
// buffer the box tests read. Our layer's buffer hides nothing, so it holds
// no data of its own.
struct UmbraOcclusionBuffer
{
    const OcclusionLayer::Tome* tome = nullptr;
};

// Nothing here records who owns `objects`, so whoever destroys the visibility must know whether
// that list was passed in or allocated.
struct UmbraVisibility
{
    const OcclusionLayer::Tome* tome = nullptr;
    std::int32_t* objects = nullptr;
    int objectCount = 0;
    // The tome's object count, fixed at creation. CombineVisibilities stops adding here, so a
    // merged list cannot run past its allocation.
    int objectCapacity = 0;
    std::int32_t* clusters = nullptr;
    int clusterCount = 0;
    int clusterCapacity = 0;
    // Held by value, so a pointer from GetOcclusionBuffer is valid just as long as the visibility
    // itself.
    UmbraOcclusionBuffer buffer;
};

struct UmbraShadowCuller
{
    // Borrowed: set by PrepareShadowCuller and left alone by DestroyShadowCuller.
    const UmbraVisibility* cameraVisibility = nullptr;
};

namespace
{
constexpr std::size_t kUmbraAlignment = 16;

// Owned here. It is null except between Create and Destroy, which is how both recognise a repeated
// call.
UmbraModule* s_UmbraModule = nullptr;

// UmbraTome is the layer's tome under an opaque type; LoadTome makes the opposite cast. Pointers
// that did not come from LoadTome must not be passed in.
const OcclusionLayer::Tome* LayerTome(const UmbraTome* tome)
{
    return reinterpret_cast<const OcclusionLayer::Tome*>(tome);
}

// A count of zero still reserves one element, so a tome without objects or clusters gets a real
// block to hold and free.
std::int32_t* AllocateIndices(int count, MemoryLabel label)
{
    const std::size_t bytes = sizeof(std::int32_t) * static_cast<std::size_t>(count > 0 ? count : 1);
    return static_cast<std::int32_t*>(MemoryAllocate(bytes, label, kUmbraAlignment, __FILE__, __LINE__));
}

// Appends the indices of `from` not yet marked in `seen` to `into`.
int MergeUnseen(std::int32_t* into, int intoCount, int capacity, const std::int32_t* from, int fromCount,
                dynamic_array<std::uint32_t>& seen)
{
    // Stops once `into` is full and drops the rest, so the merge cannot write past the capacity.
    for (int i = 0; i < fromCount && intoCount < capacity; ++i)
    {
        const std::uint32_t index = static_cast<std::uint32_t>(from[i]);
        // Index 37 is bit 5 of word 1. A negative index becomes a huge unsigned number, so this
        // one test rejects it along with indices past the last word.
        if (index / 32 >= seen.size())
            continue;
        std::uint32_t& word = seen[index / 32];
        const std::uint32_t bit = 1u << (index % 32);
        if ((word & bit) != 0)
            continue;
        // Marking on insertion also drops repeats inside `from` and in later lists merged against
        // the same set.
        word |= bit;
        into[intoCount++] = from[i];
    }
    return intoCount;
}

// Must run on the target's own list before MergeUnseen, or entries already in it would be appended
// a second time.
void MarkSeen(const std::int32_t* indices, int count, dynamic_array<std::uint32_t>& seen)
{
    for (int i = 0; i < count; ++i)
    {
        const std::uint32_t index = static_cast<std::uint32_t>(indices[i]);
        if (index / 32 < seen.size())
            seen[index / 32] |= 1u << (index % 32);
    }
}

// The scene-cull filter Create installs. Without a module or a visibility the list stays as it
// was, so missing occlusion data hides nothing.
void CullIndexListByOcclusion(void* visibility, const AABB* bounds, IndexList& list)
{
    IUmbra* umbra = GetIUmbra();
    if (umbra == nullptr || visibility == nullptr)
        return;
    UmbraIndexList indices{list.indices, list.size};
    // CullIndexList steps through the bounds as six floats per box, so padding or an extra field
    // in AABB would shift each box after the first.
    static_assert(sizeof(AABB) == 6 * sizeof(float));
    umbra->CullIndexList(reinterpret_cast<const float*>(bounds),
                         umbra->GetOcclusionBuffer(static_cast<const UmbraVisibility*>(visibility)), indices);
    list.size = indices.count;
}

// The light-cull filter Create installs. It wraps the caller's arrays in a temporary range, and
// the module rewrites `visible` through it, so the order of the lights can change as well as their
// number.
void CullLightsByOcclusion(const LightCullingParameters& parameters, const LocalLightArrays& lights,
                           dynamic_array<int>& visible)
{
    IUmbra* umbra = GetIUmbra();
    if (umbra == nullptr || !parameters.useOcclusion || visible.empty())
        return;
    UmbraCameraResults camera;
    camera.useOcclusion = parameters.useOcclusion;
    camera.visibility = static_cast<UmbraVisibility*>(parameters.occlusionVisibility);
    UmbraLightCullRange range;
    range.camera = &camera;
    range.spheres = lights.spheres.data();
    range.shadowFlags = lights.shadowFlags.data();
    range.indices = visible.data();
    range.count = static_cast<int>(visible.size());
    umbra->CullLightsWithOcclusion(range);
    // The cull leaves the survivors at the front and their number in range.count; the tail is
    // stale and has to be cut off.
    visible.resize(static_cast<std::size_t>(range.count));
}
} // namespace

// Returns null for empty input without a message, and null with a warning for data the layer does
// not accept. A tome that is returned must be given back through UnloadTome.
UmbraTome* UmbraModule::LoadTome(const void* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    // Starts as invalid, so a load that leaves the status untouched counts as refused.
    OcclusionLayer::TomeStatus status = OcclusionLayer::kTomeInvalid;
    OcclusionLayer::Tome* tome = OcclusionLayer::LoadTome(bytes, size, status);
    if (tome == nullptr || status != OcclusionLayer::kTomeValid)
    {
        OcclusionLayer::FreeTome(tome);
        ReportLogMessage("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion "
                         "culling data.",
                         0, __FILE__, __LINE__, kLogModeWarning, 0);
        return nullptr;
    }
    return reinterpret_cast<UmbraTome*>(tome);
}

void UmbraModule::UnloadTome(UmbraTome* tome)
{
    OcclusionLayer::FreeTome(reinterpret_cast<OcclusionLayer::Tome*>(tome));
}

std::size_t UmbraModule::GetTomeSize(const UmbraTome* tome)
{
    return OcclusionLayer::GetTomeSize(LayerTome(tome));
}

int UmbraModule::GetObjectCount(const UmbraTome* tome)
{
    return OcclusionLayer::GetObjectCount(LayerTome(tome));
}

std::int32_t UmbraModule::GetObjectUserID(const UmbraTome* tome, int object)
{
    return OcclusionLayer::GetObjectUserID(LayerTome(tome), object);
}

UmbraShadowCuller* UmbraModule::CreateShadowCuller()
{
    // DestroyShadowCuller frees with the same label, kMemTempAlloc; change the two together.
    void* memory = MemoryAllocate(sizeof(UmbraShadowCuller), kMemTempAlloc, kUmbraAlignment, __FILE__, __LINE__);
    return new (memory) UmbraShadowCuller();
}

void UmbraModule::DestroyShadowCuller(UmbraShadowCuller* culler)
{
    if (culler == nullptr)
        return;
    culler->~UmbraShadowCuller();
    MemoryFree(culler, kMemTempAlloc);
}

const UmbraOcclusionBuffer* UmbraModule::GetOcclusionBuffer(const UmbraVisibility* visibility)
{
    return visibility != nullptr ? &visibility->buffer : nullptr;
}

// `objectIndices` may supply the object list, and must then have room for the tome's whole object
// count, since that becomes the capacity. With null, a list is allocated here and
// DestroyVisibility has to be told to free it.
UmbraVisibility* UmbraModule::CreateVisibility(const UmbraTome* tome, std::int32_t* objectIndices,
                                               MemoryLabel label)
{
    const OcclusionLayer::Tome* layerTome = LayerTome(tome);
    const int objects = OcclusionLayer::GetObjectCount(layerTome);
    const int clusters = OcclusionLayer::GetClusterCount(layerTome);
    void* memory = MemoryAllocate(sizeof(UmbraVisibility), label, kUmbraAlignment, __FILE__, __LINE__);
    UmbraVisibility* visibility = new (memory) UmbraVisibility();
    visibility->tome = layerTome;
    // This list uses a fixed label, not `label`, and DestroyVisibility frees it under the same
    // fixed one.
    visibility->objects = objectIndices != nullptr ? objectIndices : AllocateIndices(objects, kMemTempJobAlloc);
    visibility->objectCapacity = objects;
    visibility->clusters = AllocateIndices(clusters, label);
    visibility->clusterCapacity = clusters;
    visibility->buffer.tome = layerTome;
    return visibility;
}

// Bit 0 of `flags` says that the object list was allocated by CreateVisibility. Setting it for a
// list the caller supplied would free the caller's memory. `label` must be the one given at
// creation.
void UmbraModule::DestroyVisibility(UmbraVisibility* visibility, int flags, MemoryLabel label)
{
    if (visibility == nullptr)
        return;
    if ((flags & 1) != 0)
        MemoryFree(visibility->objects, kMemTempJobAlloc);
    // The cluster list goes first, because its pointer is read from the visibility that is
    // destroyed next.
    MemoryFree(visibility->clusters, label);
    visibility->~UmbraVisibility();
    MemoryFree(visibility, label);
}

// Opens or closes one portal in a bit array laid out as CreatePortalStates makes it. Without a
// tome it does nothing, while a bad index or a missing array is reported as an error.
void UmbraModule::SetPortalState(const UmbraTome* tome, std::uint32_t* gateStates, int portal, bool open)
{
    if (tome == nullptr)
        return;
    // The range test has to precede the shift and the division, as a negative portal would give a
    // negative shift and an index before the array.
    if (portal < 0 || portal >= OcclusionLayer::GetPortalCount(LayerTome(tome)) || gateStates == nullptr)
    {
        ReportLogMessage("Invalid portal index", 0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    // Portal 37 is bit 5 of word 1; the other 31 portals in that word keep their state.
    const std::uint32_t bit = 1u << (portal % 32);
    if (open)
        gateStates[portal / 32] |= bit;
    else
        gateStates[portal / 32] &= ~bit;
}

// Builds the initial bit array, one bit per tome portal with 1 for open, and hands it to the
// caller, allocated under kMemCulling. Null means that there is no tome, no portal in it or no
// portal reference in the scene.
std::uint32_t* UmbraModule::CreatePortalStates()
{
    const SceneSettings* settings = GetSceneSettings();
    if (settings == nullptr || settings->GetTome() == nullptr)
        return nullptr;
    const OcclusionLayer::Tome* tome = LayerTome(settings->GetTome());
    const int portals = OcclusionLayer::GetPortalCount(tome);
    if (portals == 0 || settings->GetPVSPortalsArray().empty())
        return nullptr;
    // Rounds up to whole words: 40 portals give (40 + 31) / 32 = 2 words, or 8 bytes.
    const std::size_t words = (static_cast<std::size_t>(portals) + 31) / 32;
    std::uint32_t* states = static_cast<std::uint32_t*>(
        MemoryAllocate(words * sizeof(std::uint32_t), kMemCulling, kUmbraAlignment, __FILE__, __LINE__));
    // Sets each bit to open first, so the loop can simply skip portals it cannot resolve.
    std::memset(states, 0xFF, words * sizeof(std::uint32_t));
    // A portal of user ID u stands for entry u - (renderer count); one that
    // does not resolve to a loaded portal component stays open.
    const std::size_t rendererCount = settings->GetPVSObjectsArray().size();
    const dynamic_array<OcclusionPortalReference>& references = settings->GetPVSPortalsArray();
    for (int i = 0; i < portals; ++i)
    {
        // With 100 renderers, user ID 103 gives entry 3. User ID 99 wraps round to 4294967295, so
        // the single upper-bound test below also rejects IDs that belong to renderers.
        const std::uint32_t entry = static_cast<std::uint32_t>(OcclusionLayer::GetPortalUserID(tome, i)) -
                                    static_cast<std::uint32_t>(rendererCount);
        if (entry >= references.size())
            continue;
        auto* portal = dynamic_cast<OcclusionPortal*>(FindObjectInInstanceIDMap(references[entry].instanceID));
        if (portal == nullptr)
            continue;
        // Tells the component its position in the tome, which is the number SetPortalState
        // expects.
        portal->SetPortalIndex(i);
        const std::uint32_t bit = 1u << (i % 32);
        if (portal->IsOpen())
            states[i / 32] |= bit;
        else
            states[i / 32] &= ~bit;
    }
    return states;
}

// Rewrites range.indices in place and sets range.count to the survivors. With shadowed lights 7
// and 9, the list 4, 7, 2, 9 becomes 7, 9, 4, 2. Without a camera or with occlusion off, the list
// keeps its order too.
void UmbraModule::CullLightsWithOcclusion(UmbraLightCullRange& range)
{
    if (range.camera == nullptr || !range.camera->useOcclusion)
        return;
    const UmbraOcclusionBuffer* buffer = GetOcclusionBuffer(range.camera->visibility);
    (void)buffer;
    // Shadowed lights first, then the others, each in order; our layer's box
    // and light tests keep every light.
    dynamic_array<int> others(kMemTempJobAlloc);
    // `kept` cannot pass `i`, so writing to the front of the array overwrites entries that have
    // already been read.
    int kept = 0;
    for (int i = 0; i < range.count; ++i)
    {
        const int light = range.indices[i];
        const Sphere& sphere = range.spheres[light];
        const float min[3] = {sphere.center.x - sphere.radius, sphere.center.y - sphere.radius,
                              sphere.center.z - sphere.radius};
        const float max[3] = {sphere.center.x + sphere.radius, sphere.center.y + sphere.radius,
                              sphere.center.z + sphere.radius};
        if (!OcclusionLayer::IsBoxVisible(min, max))
            continue;
        // A null shadowFlags counts each light as unshadowed, which keeps the original order.
        if (range.shadowFlags != nullptr && range.shadowFlags[light] != 0)
            range.indices[kept++] = light;
        else
            others.push_back(light);
    }
    // The unshadowed lights had to wait in their own list, since their first slot is unknown until
    // the last shadowed light is counted.
    for (int light : others)
        range.indices[kept++] = light;
    range.count = kept;
}

int UmbraModule::CullShadowCastersWithOcclusion(UmbraShadowCasterRange& range, int)
{
    // Our layer's caster test keeps every caster.
    return range.count;
}

// Merges the lists of all visibilities into the first and stores its object count in the camera
// results. The tome must be the one they were created from, as it sizes the bit sets. With two or
// more, the later entries must not be null.
void UmbraModule::CombineVisibilities(UmbraCameraResults& camera, const UmbraTome* tome,
                                      UmbraVisibility* const* visibilities, int count)
{
    if (count < 1 || visibilities[0] == nullptr)
        return;
    UmbraVisibility& first = *visibilities[0];
    if (count >= 2)
    {
        const OcclusionLayer::Tome* layerTome = LayerTome(tome);
        dynamic_array<std::uint32_t> seen(kMemTempJobAlloc);
        seen.resize((static_cast<std::size_t>(OcclusionLayer::GetObjectCount(layerTome)) + 31) / 32, 0u);
        MarkSeen(first.objects, first.objectCount, seen);
        for (int v = 1; v < count; ++v)
            first.objectCount = MergeUnseen(first.objects, first.objectCount, first.objectCapacity,
                                            visibilities[v]->objects, visibilities[v]->objectCount, seen);
        // Objects and clusters are numbered separately. Without the clear, bits left by objects
        // would make clusters of the same number look already merged.
        seen.clear();
        seen.resize((static_cast<std::size_t>(OcclusionLayer::GetClusterCount(layerTome)) + 31) / 32, 0u);
        MarkSeen(first.clusters, first.clusterCount, seen);
        for (int v = 1; v < count; ++v)
            first.clusterCount = MergeUnseen(first.clusters, first.clusterCount, first.clusterCapacity,
                                             visibilities[v]->clusters, visibilities[v]->clusterCount, seen);
        // Occlusion buffers: ours hold nothing to merge.
    }
    // Also reached with a single visibility, where nothing is merged but the count must still be
    // published.
    if (camera.visibleCount != nullptr)
        *camera.visibleCount = first.objectCount;
}

// Returns true when there is no visibility to fill, and false once the query has run. The job
// index and count pick the caller's share of the objects. Results overwrite the visibility's
// lists, so jobs running together each need their own before CombineVisibilities joins them.
bool UmbraModule::QueryPortalVisibility(UmbraVisibility* visibility, const CullingParameters& parameters,
                                        const UmbraTome* tome, const std::uint32_t*, std::int64_t, int jobIndex,
                                        int jobCount)
{
    if (visibility == nullptr)
        return true;
    float planes[4 * kMaxCullingPlanes];
    // Capped to the size of the local array, so planes beyond kMaxCullingPlanes are left out of
    // the test.
    const int planeCount = std::min<int>(parameters.cullingPlaneCount, kMaxCullingPlanes);
    for (int p = 0; p < planeCount; ++p)
    {
        // The layer takes planes as a flat array, normal first and then distance: plane 2 fills
        // elements 8 to 11.
        const Plane& plane = parameters.cullingPlanes[p];
        planes[4 * p + 0] = plane.normal.x;
        planes[4 * p + 1] = plane.normal.y;
        planes[4 * p + 2] = plane.normal.z;
        planes[4 * p + 3] = plane.d;
    }
    visibility->objectCount = OcclusionLayer::QueryVisibleObjects(LayerTome(tome), planes, planeCount, jobIndex,
                                                                  jobCount, visibility->objects);
    // The query yields objects alone, so a cluster count from an earlier use must not survive into
    // the merge.
    visibility->clusterCount = 0;
    return false;
}

// Keeps just the pointer, so the camera's visibility must outlive the use of the culler.
void UmbraModule::PrepareShadowCuller(UmbraShadowCuller* culler, const UmbraVisibility* cameraVisibility,
                                      const CullingParameters&, const float*, const float*, int)
{
    if (culler != nullptr)
        culler->cameraVisibility = cameraVisibility;
}

// Compacts the list in place and keeps its order. The indices address `boxes`, so they must be
// valid for that array.
void UmbraModule::CullIndexList(const float* boxes, const UmbraOcclusionBuffer*, UmbraIndexList& list)
{
    int kept = 0;
    for (int i = 0; i < list.count; ++i)
    {
        // Six floats per box, centre then half extents: index 3 starts at float 18, and a centre x
        // of 10 with a half extent of 2 spans 8 to 12.
        const float* box = boxes + 6 * static_cast<std::size_t>(list.indices[i]);
        const float min[3] = {box[0] - box[3], box[1] - box[4], box[2] - box[5]};
        const float max[3] = {box[0] + box[3], box[1] + box[4], box[2] + box[5]};
        if (OcclusionLayer::IsBoxVisible(min, max))
            list.indices[kept++] = list.indices[i];
    }
    list.count = kept;
}

// Tests spheres `first` up to but not including `end`. Both arrays are indexed by the absolute
// sphere number, so jobs with separate ranges write separate flags. Each sphere is four floats,
// centre then radius.
void UmbraModule::MarkVisible(const float* spheres, const UmbraOcclusionBuffer*, int first, int end,
                              std::uint8_t* flags, std::uint8_t bit, bool clearInvisible)
{
    for (int i = first; i < end; ++i)
    {
        const float* sphere = spheres + 4 * static_cast<std::size_t>(i);
        const float min[3] = {sphere[0] - sphere[3], sphere[1] - sphere[3], sphere[2] - sphere[3]};
        const float max[3] = {sphere[0] + sphere[3], sphere[1] + sphere[3], sphere[2] + sphere[3]};
        // Just `bit` changes, so results under other bits survive. Without clearInvisible a hidden
        // sphere keeps whatever the flag held before, which lets several passes add up.
        if (OcclusionLayer::IsBoxVisible(min, max))
            flags[i] |= bit;
        else if (clearInvisible)
            flags[i] &= static_cast<std::uint8_t>(~bit);
    }
}

void UmbraModule::Create()
{
    if (s_UmbraModule != nullptr)
        return;
    void* memory = MemoryAllocate(sizeof(UmbraModule), kMemCulling, kUmbraAlignment, __FILE__, __LINE__);
    s_UmbraModule = new (memory) UmbraModule();
    // The interface is set before the filters, because they look the module up through GetIUmbra.
    SetIUmbra(s_UmbraModule);
    SetOcclusionIndexListFilter(&CullIndexListByOcclusion);
    SetLightOcclusionFilter(&CullLightsByOcclusion);
}

void UmbraModule::Secondary() {}

void UmbraModule::Destroy()
{
    if (s_UmbraModule == nullptr)
        return;
    // Runs Create backwards: filters and interface are withdrawn before the memory goes, so
    // GetIUmbra cannot hand out a freed module.
    SetLightOcclusionFilter(nullptr);
    SetOcclusionIndexListFilter(nullptr);
    SetIUmbra(nullptr);
    s_UmbraModule->~UmbraModule();
    MemoryFree(s_UmbraModule, kMemCulling);
    s_UmbraModule = nullptr;
}

void RegisterUmbraModule()
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &UmbraModule::Create);
    RegisterGlobalCallback(lists.secondary, &UmbraModule::Secondary);
    RegisterGlobalCallback(lists.cleanup, &UmbraModule::Destroy);
}
