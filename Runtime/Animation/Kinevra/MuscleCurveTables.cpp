/*
 * Assembles the humanoid curve names by joining body part names with suffixes, and keeps beside
 * them a list of name IDs sorted for binary search. A name's row is its binding index, so the
 * order in which InitializeMuscleCurveTables adds names is the numbering itself. Each ID entry
 * carries that index along, because sorting moves the entries. Lookup by ID depends on a flag that
 * is set last, from a check that the expected number of names was added.
 */
#include "Runtime/Animation/Kinevra/MuscleCurveTables.h"

#include "Runtime/Animation/Kinevra/PredefinedNames.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace
{
// Each name in a fixed buffer, cut to the buffer (no name comes near it).
char s_MuscleCurveNameTable[kMuscleCurveCount][kMuscleCurveNameCapacity];
MuscleCurveIDEntry s_MuscleCurveIDTable[kMuscleCurveCount];
bool s_MuscleCurveTablesBuilt = false;

class MuscleCurveNameBuilder
{
public:
    // Starts name index with the parts, each appended in the room left.
    void Add(std::initializer_list<const char*> parts)
    {
        // Takes the next row without a range test, so a builder may be given at most
        // kMuscleCurveCount names.
        char* name = s_MuscleCurveNameTable[m_Next++];
        name[0] = '\0';
        for (const char* part : parts)
        {
            const std::size_t used = std::strlen(name);
            // strncat writes a terminator after the characters it copies, hence the 1 held back:
            // with 100 characters used, at most 27 more are copied and the last byte is left for
            // the terminator.
            std::strncat(name, part, kMuscleCurveNameCapacity - 1 - used);
        }
    }
    int Count() const { return m_Next; }

private:
    int m_Next = 0;
};

const char* const kRootCurveNames[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y",
                                       "MotionQ.z", "MotionQ.w", "RootT.x",   "RootT.y",   "RootT.z",
                                       "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w"};
// LeftFoot, RightFoot, LeftHand, RightHand.
constexpr int kGoalBones[] = {5, 6, 17, 18};

void AddHandCurveNames(MuscleCurveNameBuilder& builder, const char* hand)
{
    // The finger varies slowest: finger 1 with degree of freedom 2 of the left hand gets index 94
    // + 1 * 4 + 2 = 100, LeftHand.Index.2 Stretched.
    for (int finger = 0; finger < kFingerCount; ++finger)
        for (int dof = 0; dof < kFingerDoFCount; ++dof)
            builder.Add({hand, GetFingerName(finger), ".", GetFingerDoFName(dof)});
}
} // namespace

void InitializeMuscleCurveTables()
{
    MuscleCurveNameBuilder builder;
    for (const char* name : kRootCurveNames)
        builder.Add({name});
    // Seven names per goal, three for T and four for Q: RightFoot comes second, so its names start
    // at 14 + 7 = 21 with RightFootT.x.
    for (int bone : kGoalBones)
    {
        const char* name = GetBoneName(bone);
        for (const char* axis : {".x", ".y", ".z"})
            builder.Add({name, "T", axis});
        for (const char* axis : {".x", ".y", ".z", ".w"})
            builder.Add({name, "Q", axis});
    }
    for (int muscle = 0; muscle < kBodyMuscleCount; ++muscle)
        builder.Add({GetMuscleName(muscle)});
    AddHandCurveNames(builder, "LeftHand.");
    AddHandCurveNames(builder, "RightHand.");
    for (int tdof = 0; tdof < kTDoFCount; ++tdof)
    {
        const char* name = GetBoneName(GetTDoFBone(tdof));
        for (const char* axis : {".x", ".y", ".z"})
            builder.Add({name, "TDOF", axis});
    }

    for (int i = 0; i < kMuscleCurveCount; ++i)
        s_MuscleCurveIDTable[i] = {i, GetNameID(s_MuscleCurveNameTable[i])};
    std::sort(std::begin(s_MuscleCurveIDTable), std::end(s_MuscleCurveIDTable),
              [](const MuscleCurveIDEntry& a, const MuscleCurveIDEntry& b) { return a.id < b.id; });
    s_MuscleCurveTablesBuilt = builder.Count() == kMuscleCurveCount;
}

void ClearMuscleCurveNames()
{
    // The ID entries keep their contents; it is the cleared flag that makes FindMuscleCurveIndex
    // give -1 from here on.
    for (char* name : s_MuscleCurveNameTable)
        name[0] = '\0';
    s_MuscleCurveTablesBuilt = false;
}

const char* GetMuscleCurveName(int index)
{
    return index >= 0 && index < kMuscleCurveCount ? s_MuscleCurveNameTable[index] : "";
}

const MuscleCurveIDEntry* GetMuscleCurveIDTable()
{
    return s_MuscleCurveIDTable;
}

std::int32_t FindMuscleCurveIndex(std::uint32_t id)
{
    if (!s_MuscleCurveTablesBuilt)
        return -1;
    // Sorted by ID: the first entry not below id is the only candidate.
    const MuscleCurveIDEntry* begin = s_MuscleCurveIDTable;
    const MuscleCurveIDEntry* end = begin + kMuscleCurveCount;
    const MuscleCurveIDEntry* found = std::lower_bound(
        begin, end, id, [](const MuscleCurveIDEntry& entry, std::uint32_t key) { return entry.id < key; });
    return found != end && found->id == id ? found->index : -1;
}
