// Recorders for the physics layer's tests: the problems it reports and the
// events its steps deliver.
#pragma once

#include "Platform/PhysX/PxPhysicsAPI.h"

#include <mutex>
#include <string>
#include <vector>

// Keeps every report; the stepping thread may report too.
class RecordingErrors final : public physx::PxErrorCallback
{
public:
    // Holds its own copy of the text, so a test can read it long after the callback has returned.
    // The file and line arguments of the callback are dropped.
    struct Report
    {
        physx::PxErrorCode::Enum code;
        std::string message;
    };

    void reportError(physx::PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Reports.push_back({code, message});
    }
    // Compares whole codes rather than testing bits: passing a mask of several codes finds only
    // reports that carried exactly that mask.
    int Count(physx::PxErrorCode::Enum code) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const Report& report : m_Reports)
            count += report.code == code ? 1 : 0;
        return count;
    }
    int Total() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return static_cast<int>(m_Reports.size());
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Reports.clear();
    }

private:
    // Mutable so that the const readers can lock it as well.
    mutable std::mutex m_Mutex;
    std::vector<Report> m_Reports;
};

// Copies every event of every fetch, tagged with the step it came with.
class EventRecorder final : public physx::PxSimulationEventCallback
{
public:
    // One record per shape pair, with the header's actors and flags repeated in it so that a
    // record stands on its own.
    struct Contact
    {
        int step;
        // Plain pointers as delivered. A removal event can name an object that is already
        // released, so compare these and do not dereference them.
        physx::PxRigidActor* actors[2];
        physx::PxShape* shapes[2];
        physx::PxContactPairHeaderFlags headerFlags;
        physx::PxContactPairFlags flags;
        physx::PxPairFlags events;
        std::vector<physx::PxContactPairPoint> points;
    };
    struct Trigger
    {
        int step;
        physx::PxShape* triggerShape;
        physx::PxShape* otherShape;
        physx::PxPairFlag::Enum status;
        physx::PxTriggerPairFlags flags;
    };

    // The step number the next fetch's events are tagged with.
    int step = 0;
    std::vector<Contact> contacts;
    std::vector<Trigger> triggers;

    void onConstraintBreak(physx::PxConstraintInfo*, physx::PxU32) override {}
    void onWake(physx::PxActor**, physx::PxU32) override {}
    void onSleep(physx::PxActor**, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
                   physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count; ++i)
        {
            Contact contact{step,
                            {header.actors[0], header.actors[1]},
                            {pairs[i].shapes[0], pairs[i].shapes[1]},
                            header.flags,
                            pairs[i].flags,
                            pairs[i].events,
                            {}};
            // extractContacts writes into a buffer the caller has sized and returns how many
            // points it wrote. The first resize makes the room, the second trims to that result; a
            // pair with no contacts, such as a lost touch, ends with an empty list.
            contact.points.resize(pairs[i].contactCount);
            contact.points.resize(pairs[i].extractContacts(contact.points.data(), pairs[i].contactCount));
            contacts.push_back(contact);
        }
    }
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count; ++i)
            triggers.push_back({step, pairs[i].triggerShape, pairs[i].otherShape, pairs[i].status,
                                pairs[i].flags});
    }

    // Counts records, not distinct pairs: one pair that persists over five steps adds five to the
    // eNOTIFY_TOUCH_PERSISTS count.
    int CountContacts(physx::PxPairFlag::Enum event) const
    {
        int count = 0;
        for (const Contact& contact : contacts)
            count += contact.events.isSet(event) ? 1 : 0;
        return count;
    }
};
