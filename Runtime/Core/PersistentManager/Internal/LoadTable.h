// The persistent manager's table of objects read (or being read) but not yet
// integrated, keyed by instance ID: an open-addressing hash map whose keys -1
// and -2 mark empty and deleted buckets (never valid IDs), at least 32
// buckets and at most half full, so the main thread's per-object integration
// is one constant-time lookup. Guarded by the integration mutex.
#pragma once

#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"

class Object;

struct LoadEntry
{
    InstanceID instanceID = kInstanceIDNone;
    // Created before its data is read; not registered until integration.
    Object* object = nullptr;
    // The data was read and OnAfterLoadThreaded has run.
    bool threadedReadComplete = false;
    // A read was started or is wanted; false for entries made only to give a
    // reference a live target.
    bool readStarted = false;
};

struct LoadTable
{
    typedef google::dense_hash_map<
        InstanceID, LoadEntry, InstanceIDHash, std::equal_to<InstanceID>,
        StlAllocator<std::pair<const InstanceID, LoadEntry>, kMemSerialization>>
        Map;

    LoadTable()
    {
        entries.set_empty_key(kInstanceIDMapEmptyKey);
        entries.set_deleted_key(kInstanceIDMapDeletedKey);
    }
    LoadEntry* Find(InstanceID instanceID)
    {
        // The reserved keys may not be looked up.
        if (instanceID == kInstanceIDMapEmptyKey || instanceID == kInstanceIDMapDeletedKey)
            return nullptr;
        const Map::iterator found = entries.find(instanceID);
        return found == entries.end() ? nullptr : &found->second;
    }

    Map entries;
};
