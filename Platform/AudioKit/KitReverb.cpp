// Reverb objects: created by the system, holding their active flag, 3-D
// attributes and properties for whoever reads them back. The mix never reads
// them (the reverb send goes through the "SFX Reverb" unit), so they are
// freed as soon as they are released. All under the kit lock.
#include "Platform/AudioKit/Internal/KitState.h"

#include <cmath>

namespace AudioKit
{
// A Reverb handle carries the id, not a pointer, so each call looks this record up again under the
// lock.
struct ReverbObjectRecord
{
    // Zero means unregistered; createReverb takes a zero from RegisterObject as failure.
    std::uint64_t id = 0;
    // The system whose `reverbs` array lists this record; release() needs it to take the record
    // out again.
    SystemRecord* system = nullptr;
    bool active = true;
    Vector position;
    // Both distances stay finite with 0 <= min <= max; the defaults satisfy this and
    // set3DAttributes refuses the rest.
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    ReverbProperties properties;
};

namespace
{
// The cast holds because createReverb registers this record type under kReverb. Callers must check
// for null.
ReverbObjectRecord* ResolveReverbObject(std::uint64_t id)
{
    return static_cast<ReverbObjectRecord*>(ResolveObject(id, ObjectKind::kReverb));
}
} // namespace

// Leaves the array untouched while walking it, then drops all the dangling pointers at once.
void FreeReverbObjects(SystemRecord& system)
{
    for (ReverbObjectRecord* reverb : system.reverbs)
    {
        // The id goes first, so that it can't lead to freed memory.
        UnregisterObject(reverb->id);
        KitDelete(reverb);
    }
    system.reverbs.release_memory();
}

Result System::createReverb(Reverb* reverb) const
{
    KIT_CALL("System::createReverb", m_Id);
    AutoLock lock(KitLock());
    SystemRecord* system = ResolveSystem(m_Id);
    if (!system)
        return kitCall.Finish(kResultInvalidHandle);
    if (!reverb)
        return kitCall.Finish(kResultInvalidParam);
    *reverb = Reverb();
    // Room is made before the record exists, so the push_back below has no need to grow and its
    // result is not checked.
    if (!system->reverbs.reserve(system->reverbs.size() + 1))
        return kitCall.Finish(kResultMemory);
    ReverbObjectRecord* record = KitNew<ReverbObjectRecord>();
    if (!record)
        return kitCall.Finish(kResultMemory);
    record->system = system;
    record->id = RegisterObject(ObjectKind::kReverb, record);
    // The record is not listed yet, so deleting it undoes everything.
    if (record->id == 0)
    {
        KitDelete(record);
        return kitCall.Finish(kResultMemory);
    }
    system->reverbs.push_back(record);
    *reverb = Reverb(record->id);
    return kitCall.Finish(kResultOK);
}

// Declares `kitCall`, `lock` and `reverb` in the caller's scope, so it must stand as a statement
// of its own in the function body; the lock is then held until the method returns.
#define KIT_REVERB_BEGIN(operation, ...)                                      \
    KIT_CALL("Reverb::" operation, m_Id __VA_OPT__(, ) __VA_ARGS__);          \
    AutoLock lock(KitLock());                                                 \
    ReverbObjectRecord* reverb = ResolveReverbObject(m_Id);                   \
    if (!reverb)                                                              \
    return kitCall.Finish(kResultInvalidHandle)

Result Reverb::release() const
{
    KIT_REVERB_BEGIN("release");
    UnregisterObject(reverb->id);
    // Reads `reverb->system`, so it must come before the delete.
    reverb->system->reverbs.remove(reverb);
    KitDelete(reverb);
    return kitCall.Finish(kResultOK);
}

Result Reverb::setActive(bool active) const
{
    KIT_REVERB_BEGIN("setActive", active);
    reverb->active = active;
    return kitCall.Finish(kResultOK);
}

Result Reverb::getActive(bool* active) const
{
    KIT_REVERB_BEGIN("getActive");
    if (!active)
        return kitCall.Finish(kResultInvalidParam);
    *active = reverb->active;
    return kitCall.Finish(kResultOK);
}

Result Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance) const
{
    KIT_REVERB_BEGIN("set3DAttributes", minDistance, maxDistance);
    // Every check precedes the first write, so a refused call changes nothing. Min 5 with max 3 is
    // refused; 0 with 0 passes.
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance < 0.0f ||
        maxDistance < minDistance ||
        (position && !(std::isfinite(position->x) && std::isfinite(position->y) && std::isfinite(position->z))))
        return kitCall.Finish(kResultInvalidParam);
    // A null position keeps the stored one, while the distances are written regardless.
    if (position)
        reverb->position = *position;
    reverb->minDistance = minDistance;
    reverb->maxDistance = maxDistance;
    return kitCall.Finish(kResultOK);
}

Result Reverb::get3DAttributes(Vector* position, float* minDistance, float* maxDistance) const
{
    KIT_REVERB_BEGIN("get3DAttributes");
    // Each output is optional.
    if (position)
        *position = reverb->position;
    if (minDistance)
        *minDistance = reverb->minDistance;
    if (maxDistance)
        *maxDistance = reverb->maxDistance;
    return kitCall.Finish(kResultOK);
}

Result Reverb::setProperties(const ReverbProperties* properties) const
{
    KIT_REVERB_BEGIN("setProperties");
    if (!properties)
        return kitCall.Finish(kResultInvalidParam);
    reverb->properties = *properties;
    return kitCall.Finish(kResultOK);
}

Result Reverb::getProperties(ReverbProperties* properties) const
{
    KIT_REVERB_BEGIN("getProperties");
    if (!properties)
        return kitCall.Finish(kResultInvalidParam);
    *properties = reverb->properties;
    return kitCall.Finish(kResultOK);
}
} // namespace AudioKit
