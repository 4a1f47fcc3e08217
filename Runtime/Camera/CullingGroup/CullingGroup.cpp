/*
 * Works out visibility and distance bands for the spheres of all listed groups and reports changes
 * to script. CullingGroupManager::Run captures each group in a record, cuts the spheres into
 * slices for the jobs, waits for them, and then has the groups that target the camera compare new
 * states with the last reported ones. Jobs write straight into the groups' state arrays, so
 * nothing else may touch those until the wait is over. Groups take part only between Register and
 * Unregister.
 */
#include "Runtime/Camera/CullingGroup/CullingGroup.h"

#include "Runtime/Base/Jobs/JobRanges.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Geometry/Sphere.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/SceneCulling/CullingParameters.h"
#include "Runtime/Camera/SceneCulling/SceneCullingFilters.h"
#include "Runtime/Core/Callbacks/IUmbra.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"

#include <algorithm>
#include <new>

namespace
{
// Null until the startup callback creates it and again after shutdown, which is why its users
// check it.
dynamic_array<CullingGroup*>* s_CullingGroups = nullptr;
int s_LastCullingGroupJobCount = 0;

// The events travel as a bare address and a count into the sender's temporary array, so the
// managed side has to read them before it returns. Without a scripting manager or the method, the
// events are dropped silently.
void SendEventsToManagedGroup(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    ScriptingManager* scripting = GetScriptingManagerPtr();
    if (scripting == nullptr)
        return;
    const ScriptingMethodHandle method = scripting->GetCommonClasses().m_CullingGroupSendEvents;
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(ScriptingGCHandleGetTarget(group.GetManagedHandle()));
    invocation.Arguments().AddIntPtr(reinterpret_cast<std::intptr_t>(events));
    invocation.Arguments().AddInt(count);
    invocation.CheckAndInvoke();
}

CullingGroupEventSender s_CullingGroupEventSender = &SendEventsToManagedGroup;

// One group as the jobs see it, captured on the main thread.
struct CullingGroupRecord
{
    // The record borrows its pointers: spheres and bands were handed to the group from outside,
    // and states belongs to the group. All must stay in place until Run's wait ends.
    const Vector4f* spheres = nullptr;
    // Bit 1 asks for visibility, bit 2 for distance bands.
    int mode = 0;
    Vector3f reference;
    const float* bands = nullptr;
    int bandCount = 0;
    bool visibleBeyondLastBand = true;
    std::uint8_t* states = nullptr;
    int sphereCount = 0;
};

// Spheres [first, end) of one group, done by one job.
struct CullingGroupSlice
{
    int record = 0;
    int first = 0;
    int end = 0;
};

// Shared by all jobs, which only read it; their results go through each record's states pointer.
// Slices do not overlap, so the jobs need no locks.
struct CullingGroupRun
{
    const CullingParameters* parameters = nullptr;
    // Followed only inside the jobs, which start after Run's dependency, so the value may still be
    // settled by that earlier work.
    const bool* useOcclusion = nullptr;
    void* occlusionVisibility = nullptr;
    dynamic_array<CullingGroupRecord> records{kMemCulling};
    dynamic_array<CullingGroupSlice> slices{kMemCulling};
    // Job j does slices [jobSlices[j], jobSlices[j + 1]).
    dynamic_array<int> jobSlices{kMemCulling};
};

// The number of thresholds that distance^2 - radius^2 exceeds.
std::uint8_t DistanceBandOf(const Vector4f& sphere, const Vector3f& reference, const float* bands, int bandCount)
{
    const float dx = sphere.x - reference.x;
    const float dy = sphere.y - reference.y;
    const float dz = sphere.z - reference.z;
    // A sphere 10 away with radius 2 gives 100 - 4 = 96, which is not the squared distance to its
    // surface (64). The thresholds are compared as given, so they have to be on this squared
    // scale. With thresholds 25 and 100, the band is 1.
    const float value = dx * dx + dy * dy + dz * dz - sphere.w * sphere.w;
    int band = 0;
    for (int b = 0; b < bandCount; ++b)
        band += value > bands[b] ? 1 : 0;
    // Held within the band bits so that a large count cannot spill into the rest of the state
    // byte.
    return static_cast<std::uint8_t>(band > kCullingGroupBandMask ? kCullingGroupBandMask : band);
}

// Writes the whole state byte, which also clears the visible bit. It must therefore run before
// MarkSphereVisibility, never after.
void MarkDistanceBands(const CullingGroupRecord& record, int first, int end)
{
    int i = first;
    // Four at a time, then the rest.
    for (; i + 4 <= end; i += 4)
    {
        const std::uint8_t b0 = DistanceBandOf(record.spheres[i], record.reference, record.bands, record.bandCount);
        const std::uint8_t b1 =
            DistanceBandOf(record.spheres[i + 1], record.reference, record.bands, record.bandCount);
        const std::uint8_t b2 =
            DistanceBandOf(record.spheres[i + 2], record.reference, record.bands, record.bandCount);
        const std::uint8_t b3 =
            DistanceBandOf(record.spheres[i + 3], record.reference, record.bands, record.bandCount);
        record.states[i] = b0;
        record.states[i + 1] = b1;
        record.states[i + 2] = b2;
        record.states[i + 3] = b3;
    }
    for (; i < end; ++i)
        record.states[i] = DistanceBandOf(record.spheres[i], record.reference, record.bands, record.bandCount);
}

void MarkSphereVisibility(const CullingGroupRun& run, const CullingGroupRecord& record, int first, int end)
{
    // The sphere array is reinterpreted below as plain floats and as Sphere, which needs all three
    // to have the same size.
    static_assert(sizeof(Vector4f) == sizeof(Sphere) && sizeof(Vector4f) == 4 * sizeof(float));
    IUmbra* umbra = GetIUmbra();
    // Occlusion needs the flag, the Umbra module and this camera's visibility data; if one is
    // absent, the spheres are tested against the culling parameters instead.
    if (*run.useOcclusion && umbra != nullptr && run.occlusionVisibility != nullptr)
    {
        umbra->MarkVisible(reinterpret_cast<const float*>(record.spheres),
                           umbra->GetOcclusionBuffer(static_cast<const UmbraVisibility*>(run.occlusionVisibility)),
                           first, end, record.states, kCullingGroupVisibleBit, true);
        return;
    }
    MarkVisibleBySpheres(*run.parameters, reinterpret_cast<const Sphere*>(record.spheres), first, end,
                         record.states, kCullingGroupVisibleBit, true);
}

// Handles the slices of one job. The order within a slice is fixed: bands first, then visibility,
// then the cut beyond the last band, which needs the results of both.
void EvaluateCullingGroupJob(void* userData, unsigned job)
{
    const CullingGroupRun& run = *static_cast<const CullingGroupRun*>(userData);
    for (int s = run.jobSlices[job]; s < run.jobSlices[job + 1]; ++s)
    {
        const CullingGroupSlice& slice = run.slices[static_cast<std::size_t>(s)];
        const CullingGroupRecord& record = run.records[static_cast<std::size_t>(slice.record)];
        if ((record.mode & 2) != 0)
            MarkDistanceBands(record, slice.first, slice.end);
        // With bands alone, the band step has already left the visible bit clear. With neither bit
        // set, the loop below clears it and keeps the old band.
        if ((record.mode & 1) != 0)
            MarkSphereVisibility(run, record, slice.first, slice.end);
        else if ((record.mode & 2) == 0)
        {
            for (int i = slice.first; i < slice.end; ++i)
                record.states[i] = static_cast<std::uint8_t>(record.states[i] & ~kCullingGroupVisibleBit);
        }
        // Only a group with bands has a last band to be beyond.
        if (!record.visibleBeyondLastBand && record.bandCount > 0)
        {
            for (int i = slice.first; i < slice.end; ++i)
            {
                // With two bands, a sphere past both thresholds has band 2, which is not below the
                // count, and loses its visible bit.
                if ((record.states[i] & kCullingGroupBandMask) >= record.bandCount)
                    record.states[i] = static_cast<std::uint8_t>(record.states[i] & ~kCullingGroupVisibleBit);
            }
        }
    }
}

// Passed to the scheduler along with the jobs, which gives it the task of deleting the run.
void FreeCullingGroupRun(void* userData)
{
    delete static_cast<CullingGroupRun*>(userData);
}

void CreateCullingGroupListCallback(void*)
{
    CreateCullingGroupList();
}

void DestroyCullingGroupListCallback(void*)
{
    DestroyCullingGroupList();
}

const StartupShutdownRegistrar s_CullingGroupList(&CreateCullingGroupListCallback, &DestroyCullingGroupListCallback);
} // namespace

CullingGroup::CullingGroup() : m_States(kMemCulling), m_PreviousStates(kMemCulling) {}

// Leaves the list first, so that no pointer to a dead group remains there.
CullingGroup::~CullingGroup()
{
    Unregister();
    if (m_ManagedHandle != 0)
        ScriptingGCHandleFree(m_ManagedHandle);
    if (m_SecondHandle != 0)
        ScriptingGCHandleFree(m_SecondHandle);
}

// Does nothing for a group already listed, or while there is no list. The stored index lets
// Unregister find the entry without a search.
void CullingGroup::Register()
{
    if (m_ListIndex >= 0 || s_CullingGroups == nullptr)
        return;
    m_ListIndex = static_cast<int>(s_CullingGroups->size());
    s_CullingGroups->push_back(this);
}

// Fills the gap with the last entry: taking A out of A, B, C leaves C, B, and C's index becomes 0.
// The order of groups is therefore not stable.
void CullingGroup::Unregister()
{
    if (m_ListIndex < 0 || s_CullingGroups == nullptr)
    {
        m_ListIndex = -1;
        return;
    }
    dynamic_array<CullingGroup*>& list = *s_CullingGroups;
    CullingGroup* last = list.back();
    list[static_cast<std::size_t>(m_ListIndex)] = last;
    last->m_ListIndex = m_ListIndex;
    list.pop_back();
    // Must come last, because the moved entry may be this very group, whose index was just written
    // again.
    m_ListIndex = -1;
}

// The group owns both handles and frees them on replacement or destruction. A handle passed in
// again is kept, and 0 means none.
void CullingGroup::SetManagedHandles(std::uint32_t managedObject, std::uint32_t second)
{
    if (m_ManagedHandle != 0 && m_ManagedHandle != managedObject)
        ScriptingGCHandleFree(m_ManagedHandle);
    if (m_SecondHandle != 0 && m_SecondHandle != second)
        ScriptingGCHandleFree(m_SecondHandle);
    m_ManagedHandle = managedObject;
    m_SecondHandle = second;
}

// Keeps the pointer, not a copy, so the array must outlive its use here, and edits in place count
// from the next Run. Both state arrays restart at 0, so afterwards each sphere with a non-zero
// state is reported as a change.
void CullingGroup::SetBoundingSpheres(const Vector4f* spheres, int count)
{
    if (spheres == nullptr || count < 0)
        count = 0;
    m_Spheres = spheres;
    m_SphereCount = count;
    m_States.clear();
    m_States.resize(static_cast<std::size_t>(count), 0);
    m_PreviousStates.clear();
    m_PreviousStates.resize(static_cast<std::size_t>(count), 0);
}

void CullingGroup::SetDistanceBands(const float* thresholds, int count)
{
    if (thresholds == nullptr || count < 0)
        count = 0;
    m_Bands = thresholds;
    // A band number has to fit into the band bits, so thresholds past that limit are ignored.
    m_BandCount = count > kCullingGroupBandMask ? kCullingGroupBandMask : count;
}

// The transform is looked up by ID on each call; once it is gone, the fixed reference point serves
// instead.
Vector3f CullingGroup::GetReferencePosition() const
{
    if (m_ReferenceTransform != kInstanceIDNone)
    {
        if (const auto* transform = dynamic_cast<const Transform*>(FindObjectInInstanceIDMap(m_ReferenceTransform)))
            return transform->GetPosition();
    }
    return m_ReferencePoint;
}

// Sends two batches: first the changed spheres that are visible now, then the changed ones that
// are not. The sender is called for both, even with a count of 0.
void CullingGroup::SendEvents()
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    events.reserve(static_cast<std::size_t>(m_SphereCount));
    for (int pass = 0; pass < 2; ++pass)
    {
        events.clear();
        for (int i = 0; i < m_SphereCount; ++i)
        {
            const std::uint8_t current = m_States[static_cast<std::size_t>(i)];
            std::uint8_t& previous = m_PreviousStates[static_cast<std::size_t>(i)];
            if (current == previous || (pass == 0 && (current & kCullingGroupVisibleBit) == 0))
                continue;
            CullingGroupEvent event;
            event.index = i;
            event.previousState = previous;
            event.currentState = current;
            events.push_back(event);
            // Marks the change as reported, so the second pass skips what the first has sent.
            previous = current;
        }
        if (s_CullingGroupEventSender != nullptr)
            s_CullingGroupEventSender(*this, events.data(), static_cast<int>(events.size()));
    }
}

// The new group is not listed until Register is called. Its memory comes from MemoryAllocate, so
// it has to be released through DestroyCullingGroup and not with delete.
CullingGroup* CreateCullingGroup()
{
    void* memory = MemoryAllocate(sizeof(CullingGroup), kMemCulling, alignof(CullingGroup), "", __LINE__);
    return ::new (memory) CullingGroup();
}

void DestroyCullingGroup(CullingGroup* group)
{
    if (group == nullptr)
        return;
    group->~CullingGroup();
    MemoryFree(group, kMemCulling);
}

// Returns the old sender so that a caller can put it back; null brings back the managed one.
CullingGroupEventSender SetCullingGroupEventSender(CullingGroupEventSender sender)
{
    CullingGroupEventSender previous = s_CullingGroupEventSender;
    s_CullingGroupEventSender = sender != nullptr ? sender : &SendEventsToManagedGroup;
    return previous;
}

dynamic_array<CullingGroup*>* GetCullingGroupList()
{
    return s_CullingGroups;
}

void CreateCullingGroupList()
{
    if (s_CullingGroups == nullptr)
        s_CullingGroups = new dynamic_array<CullingGroup*>(kMemCulling);
}

// Resetting each index lets a group that outlives the list be destroyed, or registered in a new
// list, without using a stale position.
void DestroyCullingGroupList()
{
    if (s_CullingGroups == nullptr)
        return;
    // Groups still listed belong to their owners; they only leave the list.
    for (CullingGroup* group : *s_CullingGroups)
        group->m_ListIndex = -1;
    delete s_CullingGroups;
    s_CullingGroups = nullptr;
}

namespace CullingGroupManager
{
void Run(InstanceID camera, const CullingParameters& parameters, const bool* useOcclusion, void* occlusionVisibility,
         const JobWaitHandle& dependsOn)
{
    // Reset before the early returns, so that GetLastJobCount reports 0 for a run that scheduled
    // nothing.
    s_LastCullingGroupJobCount = 0;
    if (s_CullingGroups == nullptr || s_CullingGroups->empty())
        return;
    int sphereSum = 0;
    for (const CullingGroup* group : *s_CullingGroups)
        sphereSum += group->GetSphereCount();
    if (sphereSum == 0)
        return;

    CullingGroupRun* run = new CullingGroupRun();
    run->parameters = &parameters;
    run->useOcclusion = useOcclusion;
    // The run keeps the addresses of the caller's data. That holds because Run does not return
    // until the jobs are done.
    run->occlusionVisibility = occlusionVisibility;
    run->records.reserve(s_CullingGroups->size());
    for (CullingGroup* group : *s_CullingGroups)
    {
        CullingGroupRecord& record = run->records.emplace_back();
        record.mode = group->GetEvaluationMode();
        // Only the target camera sees the group.
        if (group->GetTargetCamera() != camera)
            record.mode &= ~1;
        record.spheres = group->GetBoundingSpheres();
        record.reference = group->GetReferencePosition();
        record.bands = group->GetBands();
        record.bandCount = group->GetBandCount();
        record.visibleBeyondLastBand = group->GetVisibleBeyondLastBand();
        record.states = group->GetStates();
        record.sphereCount = group->GetSphereCount();
    }

    // About the same number of spheres per job, across the groups.
    const int jobCount = GetJobRangeCount(sphereSum, kMinimumSpheresPerCullingGroupJob);
    // Rounded up: 1000 spheres in 3 jobs give 334 each, the last doing 332. Rounding down would
    // leave spheres over when the last job is full, and the loop below would then take 0 at a time
    // without end.
    const int perJob = (sphereSum + jobCount - 1) / jobCount;
    run->jobSlices.push_back(0);
    int room = perJob;
    for (int r = 0; r < static_cast<int>(run->records.size()); ++r)
    {
        const int count = run->records[static_cast<std::size_t>(r)].sphereCount;
        int first = 0;
        while (first < count)
        {
            // Groups of 300 and 700 with 334 per job become four slices: 0 to 300 of the first,
            // then 0 to 34, 34 to 368 and 368 to 700 of the second. The job boundaries are 0, 2,
            // 3, 4.
            const int take = std::min(room, count - first);
            run->slices.push_back(CullingGroupSlice{r, first, first + take});
            first += take;
            room -= take;
            if (room == 0 && static_cast<int>(run->jobSlices.size()) < jobCount)
            {
                run->jobSlices.push_back(static_cast<int>(run->slices.size()));
                room = perJob;
            }
        }
    }
    // Closes the last job and gives an empty range to jobs no sphere was left for, since job j
    // reads entries j and j + 1. For example, 5 spheres in 4 jobs fill only three.
    while (static_cast<int>(run->jobSlices.size()) <= jobCount)
        run->jobSlices.push_back(static_cast<int>(run->slices.size()));

    s_LastCullingGroupJobCount = jobCount;
    JobWaitHandle fence;
    ScheduleJobForEachDepends(fence, &EvaluateCullingGroupJob, run, jobCount, dependsOn, &FreeCullingGroupRun,
                              kJobScheduleQueued);
    // From here on the states are complete and can be compared. The run itself must not be used
    // any more, as the scheduler was given the means to free it.
    SyncFence(fence);

    // A script may dispose groups while events are sent: walk a copy and
    // skip the groups that have left the list meanwhile.
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    for (CullingGroup* group : *s_CullingGroups)
    {
        if (group->GetTargetCamera() == camera)
            targets.push_back(group);
    }
    for (CullingGroup* group : targets)
    {
        // A script called by an earlier group may even have brought the list down.
        if (s_CullingGroups == nullptr)
            break;
        if (std::find(s_CullingGroups->begin(), s_CullingGroups->end(), group) != s_CullingGroups->end())
            group->SendEvents();
    }
}

int GetLastJobCount()
{
    return s_LastCullingGroupJobCount;
}
} // namespace CullingGroupManager
