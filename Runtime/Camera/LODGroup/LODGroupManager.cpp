/*
 * Picks the visible level of each LOD group for a camera and advances the cross-fades between
 * levels. PrepareCamera finds or makes the camera's record and, unless that was computed within
 * the last millisecond, has Recompute walk the groups and run SelectLevel or BeyondLastLevel. The
 * masks and fades written are also the input of the next pass: an animated fade has no other
 * state. ComputeLODFade later turns a group's mask and fade into the value for one renderer. A
 * start-up callback creates the single manager, whose constructor installs its quality settings as
 * the LOD context.
 */
#include "Runtime/Camera/LODGroup/LODGroupManager.h"

#include "Runtime/Base/Containers/VersionedIndexAllocator.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Sync/Clock.h"

#include <algorithm>
#include <bit>
#include <cmath>

// What is kept per camera between renders. masks and fades run in parallel, indexed by group, and
// must be resized together.
struct LODGroupManager::CameraRecord
{
    const void* camera = nullptr;
    double lastUpdate = 0.0;
    // A new record always computes: the clock may still read below a
    // millisecond on the first render.
    bool computed = false;
    dynamic_array<std::uint8_t> masks{kMemRenderer};
    dynamic_array<float> fades{kMemRenderer};
};

namespace
{
LODGroupManager* s_LODGroupManager = nullptr;

// Objects of the manager live under the renderer's label.
template <class T> T* NewRendererObject()
{
    // The memory comes from MemoryAllocate, so a plain delete would not match it.
    // DeleteRendererObject runs the destructor and frees under the same label.
    return ::new (MemoryAllocate(sizeof(T), kMemRenderer, alignof(T), __FILE__, __LINE__)) T();
}

template <class T> void DeleteRendererObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    MemoryFree(object, kMemRenderer);
}

VersionedIndexAllocator& GetLODDataSourceAllocator()
{
    // Built on first use, so it is ready for the manager's constructor whatever the order in which
    // globals are initialized.
    static VersionedIndexAllocator s_Allocator(kMemRenderer);
    return s_Allocator;
}

enum class LODFadeMode
{
    kNone,
    kBand,
    kPercentage,
    kAnimated,
};

// The exact bit patterns are tested before the word is read as a float, where they would be
// negative zero or tiny negative numbers and pass for no fade. bandWidth is written only when none
// of them matches; a zero, negative or NaN width gives kNone.
LODFadeMode FadeModeOf(std::uint32_t setting, float& bandWidth)
{
    if (setting == kLODFadePercentage)
        return LODFadeMode::kPercentage;
    if (setting == kLODFadeAnimated || setting == kLODFadeAnimatedFromFiner)
        return LODFadeMode::kAnimated;
    bandWidth = std::bit_cast<float>(setting);
    return bandWidth > 0.0f ? LODFadeMode::kBand : LODFadeMode::kNone;
}

// Bit i of mask stands for level i. With two bits set, fade is the share of the finer level, the
// lower bit: 1 shows it whole, 0 shows only the coarser one. With one bit set, fade is 0 or a
// percentage through that level.
struct LODSelection
{
    std::uint32_t mask;
    float fade;
};

// The animated cross-fade into level bit b from the group's previous mask and
// fade; false when it does not apply (then the level shows alone).
bool StepAnimatedFade(std::uint32_t setting, std::uint32_t b, std::uint32_t previousMask, float previousFade,
                      float step, LODSelection& out)
{
    // Without a time step the caller shows the level alone, which also ends a fade already
    // running.
    if (step <= 0.0f)
        return false;
    // Level 0 has no finer level to come from.
    const std::uint32_t finer = b >> 1;
    // Bit 1 is set in kLODFadeAnimatedFromFiner but not in kLODFadeAnimated, so a plainly animated
    // level skips this branch and fades only when entered from the coarser side.
    if ((setting & 2u) != 0 && finer != 0)
    {
        if (previousMask == finer)
        {
            // The finer level starts whole and loses one step per pass. With a time step of 0.125
            // s and a cross-fade time of 0.5 s, step is 0.25, so fade goes 1, 0.75, 0.5, 0.25, and
            // then b stands alone.
            out = {b | finer, 1.0f};
            return true;
        }
        if (previousMask == (b | finer))
        {
            const float fade = previousFade - step;
            out = fade <= 0.0f ? LODSelection{b, 0.0f} : LODSelection{b | finer, fade};
            return true;
        }
    }
    const std::uint32_t coarser = b << 1;
    // Here b is the finer of the two bits, so fade climbs from 0 to 1 instead. For the last of 3
    // levels b is 4 and coarser is 8, the bit BeyondLastLevel sets, so a group coming back into
    // range fades in the same way.
    if (previousMask == coarser)
    {
        out = {b | coarser, 0.0f};
        return true;
    }
    if (previousMask == (b | coarser))
    {
        const float fade = previousFade + step;
        out = fade >= 1.0f ? LODSelection{b, 0.0f} : LODSelection{b | coarser, fade};
        return true;
    }
    // Other previous masks get no fade, for example 0 in a new record or a level two steps away.
    return false;
}

// Past the last level: the last level fades out when it is animated.
LODSelection BeyondLastLevel(const LODGroupRecord& group, std::uint32_t previousMask, float previousFade,
                             float step)
{
    const int levelCount = std::clamp(group.levelCount, 0, static_cast<int>(kMaximumLODLevels));
    // With 3 levels candidate is 8 and lastBit is 4. None of those levels has the candidate bit,
    // so a mask of candidate alone matches none of them, yet it tells the next pass that the group
    // was out of range.
    const std::uint32_t candidate = 1u << levelCount;
    const std::uint32_t lastBit = candidate >> 1;
    float bandWidth = 0.0f;
    // The count is tested first because with no levels the index into fadeSettings would be -1.
    if (levelCount > 0 && step > 0.0f &&
        FadeModeOf(group.fadeSettings[levelCount - 1], bandWidth) == LODFadeMode::kAnimated)
    {
        if (previousMask == lastBit)
            return {lastBit | candidate, 1.0f};
        if (previousMask == (lastBit | candidate))
        {
            const float fade = previousFade - step;
            if (fade > 0.0f)
                return {previousMask, fade};
        }
    }
    return {candidate, 0.0f};
}

// The levels from firstLevel on: measure is the squared scaled distance for
// a perspective camera, the size measure for an orthographic one; limit
// turns a switching distance into the same terms.
LODSelection SelectLevel(const LODGroupRecord& group, int firstLevel, bool orthographic, float measure,
                         std::uint32_t previousMask, float previousFade, float step)
{
    const int levelCount = std::min(group.levelCount, static_cast<int>(kMaximumLODLevels));
    // The level test compares squares for a perspective camera, but the fade formulas need the
    // plain distance.
    const float distance = orthographic ? measure : std::sqrt(measure);
    for (int level = std::max(firstLevel, 0); level < levelCount; ++level)
    {
        const float switching = group.switchingDistances[level];
        // The first level whose switching distance lies beyond the measure wins, so the distances
        // are expected to grow with the level. With distances 10, 20 and 40 and a camera at 15,
        // 225 is not below 100 but is below 400, which picks level 1.
        if (measure >= (orthographic ? switching : switching * switching))
            continue;
        const std::uint32_t bit = 1u << level;
        const std::uint32_t setting = group.fadeSettings[level];
        float bandWidth = 0.0f;
        switch (FadeModeOf(setting, bandWidth))
        {
        case LODFadeMode::kBand:
        {
            // r is the distance left before the switch. With a switch at 20 and a band of 4, a
            // camera at 17 has r = 3 and gets both levels with fade 0.75; at 15, r is 5 and the
            // level stands alone.
            const float r = switching - distance;
            if (bandWidth > r)
                return {bit | (bit << 1), r / bandWidth};
            return {bit, 0.0f};
        }
        case LODFadeMode::kPercentage:
        {
            // The fade is the share of the level's own range already covered: 0.5 at distance 15
            // between 10 and 20. The mask keeps a single bit, by which ComputeLODFade tells this
            // from a cross-fade.
            const float start = level > 0 ? group.switchingDistances[level - 1]
                                          : (orthographic ? 0.0f : group.level0StartDistance);
            return {bit, (distance - start) / (switching - start)};
        }
        case LODFadeMode::kAnimated:
        {
            LODSelection animated;
            if (StepAnimatedFade(setting, bit, previousMask, previousFade, step, animated))
                return animated;
            return {bit, 0.0f};
        }
        case LODFadeMode::kNone:
            return {bit, 0.0f};
        }
    }
    // Only an orthographic camera goes past the last level here. For a perspective one Recompute
    // tests the culling distance before calling, and a group within it that matches no level gets
    // an empty mask.
    if (orthographic && levelCount > 0)
        return BeyondLastLevel(group, previousMask, previousFade, step);
    return {0u, 0.0f};
}

void StartLODGroupManager(void*)
{
    s_LODGroupManager = NewRendererObject<LODGroupManager>();
}

void StopLODGroupManager(void*)
{
    DeleteRendererObject(s_LODGroupManager);
    s_LODGroupManager = nullptr;
}

const StartupShutdownRegistrar s_LODGroupManagerRegistrar(&StartLODGroupManager, &StopLODGroupManager);
} // namespace

// Allocator entries start at 1 and data-source positions at 0, so the index is stored one lower.
// The destructor adds the 1 back before freeing it.
LODGroupManager::LODGroupManager()
    : m_DataSourceIndex(GetLODDataSourceAllocator().AllocateIndex() - 1), m_Groups(kMemRenderer),
      m_Cameras(kMemRenderer)
{
    // Recompute writes entry 0 without a test, so the group array must never be empty.
    m_Groups.emplace_back();
    SetLODContext(&m_Quality);
}

LODGroupManager::~LODGroupManager()
{
    // The context is withdrawn only if it is still this one, since m_Quality dies with the manager
    // and another may have been set meanwhile.
    if (GetLODContext() == &m_Quality)
        SetLODContext(nullptr);
    for (CameraRecord* record : m_Cameras)
        DeleteRendererObject(record);
    GetLODDataSourceAllocator().Free(m_DataSourceIndex + 1);
}

LODCameraResults LODGroupManager::PrepareCamera(const LODCameraParameters& parameters, const void* camera,
                                                float deltaTime)
{
    CameraRecord* record = nullptr;
    for (CameraRecord* candidate : m_Cameras)
    {
        if (candidate->camera == camera)
        {
            record = candidate;
            break;
        }
    }
    if (record == nullptr)
    {
        record = NewRendererObject<CameraRecord>();
        record->camera = camera;
        record->masks.resize(m_Groups.size(), 0);
        record->fades.resize(m_Groups.size(), 0.0f);
        m_Cameras.push_back(record);
    }
    const double now = GetTimeSinceStartup();
    // Reusing a fresh record also keeps an animated fade from advancing once for each render of
    // the same frame.
    if (!record->computed || now - record->lastUpdate > 0.001)
    {
        record->computed = true;
        record->lastUpdate = now;
        Recompute(*record, parameters, deltaTime);
    }
    // The pointers look straight into the record, so they hold only until a later pass resizes its
    // arrays or the record is dropped.
    return {record->masks.data(), record->fades.data(), static_cast<std::int32_t>(record->masks.size())};
}

void LODGroupManager::Recompute(CameraRecord& record, const LODCameraParameters& parameters, float deltaTime)
{
    // Groups added since the record was made get entries of their own first.
    if (record.masks.size() < m_Groups.size())
    {
        record.masks.resize(m_Groups.size(), 0);
        record.fades.resize(m_Groups.size(), 0.0f);
    }
    const float bias = m_Quality.lodBias;
    // The perspective size is the view's height at distance 1, divided by the bias: about 1.155
    // for 60 degrees and 2 for 90 at bias 1. A larger bias shrinks the measure and so keeps finer
    // levels for longer.
    const float size = parameters.isOrthographic
                           ? 2.0f * parameters.orthoSize / bias
                           : 2.0f * std::tan(parameters.fieldOfView / 360.0f * 2.0f * 3.14159265f * 0.5f) / bias;
    const float squaredSize = size * size;
    const float step = deltaTime / m_CrossFadeTime;
    const int firstLevel = m_Quality.maximumLODLevel;
    record.fades[0] = 0.0f;
    for (std::size_t g = 1; g < m_Groups.size(); ++g)
    {
        const LODGroupRecord& group = m_Groups[g];
        const std::uint32_t previousMask = record.masks[g];
        const float previousFade = record.fades[g];
        LODSelection selection{0u, 0.0f};
        // A forced mask overrides distance, culling and the maximum level alike.
        if (group.forcedLevelMask != 0)
        {
            selection = {group.forcedLevelMask, 0.0f};
        }
        else if (parameters.isOrthographic)
        {
            selection = SelectLevel(group, firstLevel, true, size, previousMask, previousFade, step);
        }
        else
        {
            // Scaling by the view size makes wide and narrow views comparable: at 90 degrees and
            // bias 1, a group 10 units away measures 100 * 4 = 400, as if 20 away.
            const float distanceSquared =
                SqrMagnitude(parameters.position - group.worldReferencePoint) * squaredSize;
            if (distanceSquared > group.cullingDistance)
                selection = BeyondLastLevel(group, previousMask, previousFade, step);
            else
                selection = SelectLevel(group, firstLevel, false, distanceSquared, previousMask, previousFade, step);
        }
        record.masks[g] = static_cast<std::uint8_t>(selection.mask);
        record.fades[g] = selection.fade;
    }
}

void LODGroupManager::DropStaleCameras()
{
    const double now = GetTimeSinceStartup();
    // Going backwards, an erase shifts only entries already visited.
    for (std::size_t i = m_Cameras.size(); i-- > 0;)
    {
        // A camera that returns after being dropped gets a new zeroed record, so its levels appear
        // without an animated fade.
        if (now - m_Cameras[i]->lastUpdate > m_CrossFadeTime)
        {
            DeleteRendererObject(m_Cameras[i]);
            m_Cameras.erase(m_Cameras.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void LODGroupManager::RemoveCamera(const void* camera)
{
    for (std::size_t i = 0; i < m_Cameras.size(); ++i)
    {
        if (m_Cameras[i]->camera == camera)
        {
            DeleteRendererObject(m_Cameras[i]);
            m_Cameras.erase(m_Cameras.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

LODGroupManager* GetLODGroupManager()
{
    return s_LODGroupManager;
}

void CollectLODDataSources(const void* camera, dynamic_array<LODGroupManager*>& sources, bool skipExtra)
{
    const std::uint32_t entries = GetLODDataSourceAllocator().GetEntryCount();
    sources.clear();
    // Entry 0 of the allocator is never handed out.
    sources.resize(entries > 0 ? entries - 1 : 0, nullptr);
    if (s_LODGroupManager != nullptr)
    {
        if (sources.empty())
            sources.resize(1, nullptr);
        sources[0] = s_LODGroupManager;
    }
    static_cast<void>(camera);
    static_cast<void>(skipExtra);
}

float ComputeLODFade(int groupIndex, std::uint32_t rendererMask, const std::uint8_t* masks, const float* fades)
{
    if (rendererMask == 0 || masks == nullptr || fades == nullptr || groupIndex < 0)
        return 0.0f;
    const std::uint32_t groupMask = masks[groupIndex];
    const float fade = fades[groupIndex];
    // One bit means no cross-fade is running. The percentage is returned negated so that its sign
    // sets it apart, and a camera nearer than the level's start gives 0 instead of a positive
    // value.
    if (std::popcount(groupMask) == 1)
        return -std::max(fade, 0.0f);
    // A renderer that belongs to both levels stays whole during the fade. An empty group mask also
    // ends here.
    if ((rendererMask & groupMask) == groupMask)
        return 0.0f;
    // The finer level of the two is the lower bit; the coarser one sees 1 - f.
    const std::uint32_t finer = groupMask & (~groupMask + 1u);
    // With group mask 6, levels 1 and 2, finer is 2. At fade 0.75 a renderer of level 1 gets 0.75
    // and one of level 2 gets 0.25.
    const float f = (rendererMask & finer) != 0 ? fade : 1.0f - fade;
    // Kept off the exact middle and ends.
    const bool upperHalf = f > 0.5f;
    // An f of 0 becomes 0.0001, exactly 0.5 becomes 0.4999 and 1 becomes 0.9999.
    const float low = upperHalf ? 0.5001f : 0.0001f;
    const float high = upperHalf ? 0.9999f : 0.4999f;
    return std::min(std::max(f, low), high);
}
