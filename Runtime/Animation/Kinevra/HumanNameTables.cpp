/*
 * Builds two tables of readable names, one for muscles and one for bones, and answers lookups by
 * index from them. Registration composes the texts once into a single block per table; lookups
 * return pointers into that block, so a name must not be kept past the release. Before
 * registration, after release or for an index out of range, a lookup yields an empty text.
 */
#include "Runtime/Animation/Kinevra/HumanNameTables.h"

#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace
{
const char* const kHandPrefixes[] = {"Left ", "Right "};
constexpr int kHandCount = 2;
// The counts must match what ForEachHumanName visits, since the pointer array is sized by them and
// filled without a bounds check.
static_assert(kHumanMuscleNameCount ==
              kBodyMuscleCount + kHandCount * kFingerCount * kFingerDoFCount);
static_assert(kHumanBoneNameCount == kHumanBoneCount + kHandCount * kFingerCount * kPhalangeCount);

// A table is one block: count pointers, then the zero-terminated texts they
// point at.
const char** s_HumanMuscleNames = nullptr;
const char** s_HumanBoneNames = nullptr;

kinevra::memory::KinevraAllocator HumanNameAllocator()
{
    return kinevra::memory::KinevraAllocator(kMemAnimation);
}

// Visits the texts of a table in order, each as the parts it is made of:
// the body names, then per hand, finger and finger part
// "<hand><finger> <part>".
template <class Visit>
void ForEachHumanName(const char* (*bodyName)(int), int bodyCount, const char* (*fingerPart)(int),
                      int fingerPartCount, Visit&& visit)
{
    // The visiting order fixes the index: a finger entry lies at bodyCount + (hand * kFingerCount
    // + finger) * fingerPartCount + part, with the left hand as 0.
    for (int i = 0; i < bodyCount; ++i)
        visit({bodyName(i)});
    for (const char* hand : kHandPrefixes)
        for (int finger = 0; finger < kFingerCount; ++finger)
            for (int part = 0; part < fingerPartCount; ++part)
                visit({hand, GetFingerName(finger), " ", fingerPart(part)});
}

const char** BuildHumanNameTable(int count, const char* (*bodyName)(int), int bodyCount,
                                 const char* (*fingerPart)(int), int fingerPartCount)
{
    // First pass: adds up the sizes, one byte more per name for its terminator. Parts of 5, 5, 1
    // and 6 characters need 18 bytes. Both passes use the same visitor, so the second fits exactly
    // as long as the name functions return the same texts.
    std::size_t textBytes = 0;
    ForEachHumanName(bodyName, bodyCount, fingerPart, fingerPartCount,
                     [&](std::initializer_list<std::string_view> parts)
                     {
                         for (std::string_view part : parts)
                             textBytes += part.size();
                         textBytes += 1;
                     });
    void* block = HumanNameAllocator().Allocate(sizeof(const char*) * count + textBytes,
                                                alignof(const char*));
    if (block == nullptr)
        return nullptr;
    const char** names = static_cast<const char**>(block);
    // The texts start right behind the last pointer; characters need no alignment, so no padding
    // is counted.
    char* text = reinterpret_cast<char*>(names + count);
    int next = 0;
    ForEachHumanName(bodyName, bodyCount, fingerPart, fingerPartCount,
                     [&](std::initializer_list<std::string_view> parts)
                     {
                         names[next++] = text;
                         for (std::string_view part : parts)
                         {
                             std::memcpy(text, part.data(), part.size());
                             text += part.size();
                         }
                         *text++ = '\0';
                     });
    return names;
}

void ReleaseHumanNameTable(const char**& names)
{
    HumanNameAllocator().Deallocate(static_cast<void*>(names));
    // Cleared through the reference, so lookups fall back to the empty text and a later
    // registration builds the table again.
    names = nullptr;
}

const char* HumanName(const char* const* names, int count, int index)
{
    return names != nullptr && index >= 0 && index < count ? names[index] : "";
}
} // namespace

void RegisterAnimationNameTables()
{
    // Repeated calls keep an existing table and the pointers already given out. A table whose
    // allocation failed is still null, so the next call tries again.
    if (s_HumanMuscleNames == nullptr)
        s_HumanMuscleNames =
            BuildHumanNameTable(kHumanMuscleNameCount, &GetMuscleName, kBodyMuscleCount,
                                &GetFingerDoFName, kFingerDoFCount);
    if (s_HumanBoneNames == nullptr)
        s_HumanBoneNames = BuildHumanNameTable(kHumanBoneNameCount, &GetBoneName, kHumanBoneCount,
                                               &GetPhalangeName, kPhalangeCount);
}

void ReleaseAnimationGlobals()
{
    ReleaseHumanNameTable(s_HumanMuscleNames);
    ReleaseHumanNameTable(s_HumanBoneNames);
}

const char* GetHumanMuscleName(int index)
{
    return HumanName(s_HumanMuscleNames, kHumanMuscleNameCount, index);
}

const char* GetHumanBoneName(int index)
{
    return HumanName(s_HumanBoneNames, kHumanBoneNameCount, index);
}
