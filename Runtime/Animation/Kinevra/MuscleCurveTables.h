// The 155 humanoid curve names a clip binds to the animator by attribute
// name, in binding-index order (the order of a muscle clip's value slots):
// motion and root transforms (0-13), the four goals (14-41), the 52 muscles
// (42-93), the fingers of each hand (94-133) and the translation degrees of
// freedom (134-154); and the list of their IDs (CRC-32) sorted ascending, by
// which an attribute's ID finds its binding index.
//
// Built once on the main thread during class initialisation, read-only
// afterwards (any thread). Before the build every name is empty and every
// lookup gives -1.
#pragma once

#include <cstdint>

enum : int
{
    kMuscleCurveCount = 155,
    kMuscleCurveNameCapacity = 128,
    // Indices 0 to 13 are the motion and root transforms; anything above
    // makes a clip humanoid.
    kLastRootMuscleCurve = 13,
};

struct MuscleCurveIDEntry
{
    std::int32_t index;
    std::uint32_t id;
};

// Fills both tables (again gives the same tables).
void InitializeMuscleCurveTables();
// Empties the names and the ID list.
void ClearMuscleCurveNames();

// Name of binding index (0 to 154), "" outside.
const char* GetMuscleCurveName(int index);
// The ID list, kMuscleCurveCount entries in ascending (unsigned) ID order.
const MuscleCurveIDEntry* GetMuscleCurveIDTable();

// The binding index of an attribute ID, or -1.
std::int32_t FindMuscleCurveIndex(std::uint32_t id);
// The same lookup under the name the clip code uses.
inline std::int32_t HumanoidAttributeIndex(std::uint32_t id)
{
    return FindMuscleCurveIndex(id);
}
