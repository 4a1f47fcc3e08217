// Script culling groups: bounding spheres whose visibility and distance band
// are evaluated in every camera cull, with state-change events sent to the
// group's managed object for its target camera. The groups live in one list
// (created at start-up, destroyed at shut-down); a group's state bytes hold
// bit 7 visible and bits 0-6 the band index. Groups are changed on the main
// thread only; the cull's jobs read the spheres and bands and write only the
// state bytes of their ranges.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>

struct CullingParameters;
struct JobWaitHandle;

constexpr std::uint8_t kCullingGroupVisibleBit = 0x80;
constexpr std::uint8_t kCullingGroupBandMask = 0x7F;

// What the managed side reads for one sphere whose state changed.
struct CullingGroupEvent
{
    std::int32_t index = 0;
    std::uint8_t previousState = 0;
    std::uint8_t currentState = 0;
    std::uint8_t padding[2] = {};
};
static_assert(sizeof(CullingGroupEvent) == 8, "the managed side reads 8-byte records");

class CullingGroup
{
public:
    CullingGroup();
    // Frees both GC handles and leaves the list.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Adds the group to the list (once).
    void Register();
    // Leaves the list: the last group takes the freed slot.
    void Unregister();
    int GetListIndex() const { return m_ListIndex; }

    // The group owns the handles from here on.
    void SetManagedHandles(std::uint32_t managedObject, std::uint32_t second);
    std::uint32_t GetManagedHandle() const { return m_ManagedHandle; }
    void SetTargetCamera(InstanceID camera) { m_TargetCamera = camera; }
    InstanceID GetTargetCamera() const { return m_TargetCamera; }

    // The spheres (centre, radius) stay the caller's; the states are reset.
    void SetBoundingSpheres(const Vector4f* spheres, int count);
    const Vector4f* GetBoundingSpheres() const { return m_Spheres; }
    int GetSphereCount() const { return m_SphereCount; }
    // The thresholds stay the caller's; compared as they are with
    // distance^2 - radius^2.
    void SetDistanceBands(const float* thresholds, int count);
    int GetBandCount() const { return m_BandCount; }
    const float* GetBands() const { return m_Bands; }
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    // A Transform whose position is the reference point while it exists.
    void SetReferenceTransform(InstanceID transform) { m_ReferenceTransform = transform; }
    // The transform's position when it exists, else the point.
    Vector3f GetReferencePosition() const;
    // False: spheres at or beyond the last band count as invisible.
    void SetVisibleBeyondLastBand(bool visible) { m_VisibleBeyondLastBand = visible; }
    bool GetVisibleBeyondLastBand() const { return m_VisibleBeyondLastBand; }

    std::uint8_t* GetStates() { return m_States.data(); }
    const std::uint8_t* GetStates() const { return m_States.data(); }
    const std::uint8_t* GetPreviousStates() const { return m_PreviousStates.data(); }

    // Visibility only without bands (1), with them visibility and distance (3).
    int GetEvaluationMode() const { return m_BandCount > 0 ? 3 : 1; }

    // First the spheres that are visible now and changed, then every other
    // change; each batch goes to the managed side, also when empty.
    void SendEvents();

private:
    friend void DestroyCullingGroupList();

    std::uint32_t m_ManagedHandle = 0;
    std::uint32_t m_SecondHandle = 0;
    int m_ListIndex = -1;
    InstanceID m_TargetCamera = kInstanceIDNone;
    const Vector4f* m_Spheres = nullptr;
    int m_SphereCount = 0;
    dynamic_array<std::uint8_t> m_States;
    dynamic_array<std::uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint;
    InstanceID m_ReferenceTransform = kInstanceIDNone;
    const float* m_Bands = nullptr;
    int m_BandCount = 0;
    bool m_VisibleBeyondLastBand = true;
};

// A group in culling memory and its release (null is fine): what a managed
// group's address points at, freed by its Dispose.
CullingGroup* CreateCullingGroup();
void DestroyCullingGroup(CullingGroup* group);

// How a batch of events reaches the managed side; the default calls the
// managed "SendEvents" of "CullingGroup" (nothing without it). Tests put
// their own in; returns the one it replaces.
typedef void (*CullingGroupEventSender)(CullingGroup& group, const CullingGroupEvent* events, int count);
CullingGroupEventSender SetCullingGroupEventSender(CullingGroupEventSender sender);

// The list of groups: null before start-up and after shut-down.
dynamic_array<CullingGroup*>* GetCullingGroupList();
void CreateCullingGroupList();
void DestroyCullingGroupList();

namespace CullingGroupManager
{
// Job count as for the scene-cull jobs, over the spheres of all groups.
constexpr int kMinimumSpheresPerCullingGroupJob = 256;

// One camera cull's evaluation of every group: jobs after `dependsOn` (the
// cull's occlusion query), waited for here, then the events of the groups
// whose target is this camera. `useOcclusion` is read when the jobs run (the
// query may switch it off); with it set the occlusion module tests the
// spheres against `occlusionVisibility`, otherwise the culling planes do.
// Groups of other cameras only lose their visible bits.
void Run(InstanceID camera, const CullingParameters& parameters, const bool* useOcclusion, void* occlusionVisibility,
         const JobWaitHandle& dependsOn);
// How many jobs the last Run scheduled (0 when it scheduled none).
int GetLastJobCount();
} // namespace CullingGroupManager
