// BuiltinResources: the table of ready-made assets in the built-in resource
// file, found by name and class. Each (name, class) pair is bound to a path ID
// inside the file and to the instance ID the persistent manager loads it
// under on first use. One table per process; filled by the graphics stage of
// start-up, emptied by the engine's clean-up. Main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <vector>

class Object;

struct BuiltinResourceEntry
{
    // A constant string of the program; never owned or copied.
    const char* name;
    std::int32_t classID;
    std::int64_t pathID;
    InstanceID instanceID;
};

class BuiltinResources
{
public:
    static constexpr const char* kResourceFile = "Library/orvix default resources";

    // Appends an entry; the instance ID is allocated without reading the file.
    InstanceID RegisterResource(std::int64_t pathID, const char* name, int classID);
    // 0 when no entry has exactly this name and class. Never loads.
    InstanceID GetResourceInstanceID(int classID, const char* name) const;
    // Loads on first use; null (after an error unless logFailure is off)
    // when the pair is unknown or the file yields nothing of the class.
    Object* GetResource(int classID, const char* name, bool logFailure = true);
    // Destroys the loaded resources and empties the table.
    void UnloadAllResources();

    // Fills the table from the engine's list and sorts it.
    void Initialize();
    const std::vector<BuiltinResourceEntry>& GetEntries() const { return m_Entries; }
    bool AreAllNamesAllowed() const { return m_AllNamesAllowed; }

private:
    void Sort();

    std::vector<BuiltinResourceEntry> m_Entries;
    const char* m_ResourceFile = "";
    bool m_AllNamesAllowed = false;
};

// Makes a built-in resource in code, under the instance ID its table entry
// has. A resource with a factory is made by it instead of being read from the
// resource file (the engine's own shaders are texts compiled into it).
typedef Object* (*BuiltinResourceFactory)(int classID, InstanceID instanceID);
// A later registration for the same pair replaces the earlier one; null
// removes it. name must stay valid while registered.
void RegisterBuiltinResourceFactory(int classID, const char* name, BuiltinResourceFactory factory);
// The factory registered for the pair, null when none is.
BuiltinResourceFactory FindBuiltinResourceFactory(int classID, const char* name);

BuiltinResources& GetBuiltinResources();
// The path ID the engine's table gives the pair in the resource file, 0 when
// it has none; needs no table (data-building tools reference resources).
std::int64_t GetBuiltinResourcePathID(int classID, const char* name);
// The graphics stage of start-up, before any resource is asked for.
void InitializeBuiltinResources();
// Process start-up and shutdown (also run by the registrar).
void CreateBuiltinResources();
void DestroyBuiltinResources();
