/*
 * Holds the fixed list of engine classes and turns it, together with records left by static
 * constructors, into callback entries of the class registry. The constructors just store plain
 * data; RegisterEngineClasses later matches it with the rows and gives each unclaimed class a
 * generated function that registers it from its row alone. Those functions pull in their bases
 * through EnsureClassRegistered, so ID order does not limit which class may derive from which.
 * Once the classes are registered, VerifyEngineClassRows compares them with the list.
 */
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <array>
#include <cstring>
#include <utility>

namespace
{
// Every engine class, in ascending class ID. Class IDs that are not listed
// (7, 10, 12, ...) are not registered in this engine.
constexpr EngineClassRow kEngineClassRows[] = {
    {0, "Object", -1, true},
    {1, "GameObject", 18, false},
    {2, "Component", 18, false},
    {3, "LevelGameManager", 9, true},
    {4, "Transform", 2, false},
    {5, "TimeManager", 6, false},
    {6, "GlobalGameManager", 9, true},
    {8, "Behaviour", 2, true},
    {9, "GameManager", 0, true},
    {11, "AudioManager", 6, false},
    {13, "InputManager", 6, false},
    {18, "EditorExtension", 0, false},
    {19, "Physics2DSettings", 6, false},
    {20, "Camera", 8, false},
    {21, "Material", 130, false},
    {23, "MeshRenderer", 25, false},
    {25, "Renderer", 2, true},
    {26, "ParticleRenderer", 25, false},
    {27, "Texture", 130, true},
    {28, "Texture2D", 27, false},
    {29, "SceneSettings", 3, false},
    {30, "GraphicsSettings", 6, false},
    {33, "MeshFilter", 2, false},
    {43, "Mesh", 130, false},
    {47, "QualitySettings", 6, false},
    {48, "Shader", 49, false},
    {49, "TextAsset", 130, false},
    {50, "Rigidbody2D", 2, false},
    {53, "Collider2D", 8, true},
    {54, "Rigidbody", 2, false},
    {55, "PhysicsManager", 6, false},
    {56, "Collider", 2, true},
    {57, "Joint", 2, true},
    {61, "BoxCollider2D", 53, false},
    {64, "MeshCollider", 56, false},
    {65, "BoxCollider", 56, false},
    {74, "AnimationClip", 207, false},
    {78, "TagManager", 6, false},
    {81, "AudioListener", 180, false},
    {82, "AudioSource", 180, false},
    {83, "AudioClip", 271, false},
    {84, "RenderTexture", 27, false},
    {89, "Cubemap", 28, false},
    {91, "AnimatorController", 93, false},
    {92, "GUILayer", 8, false},
    {93, "RuntimeAnimatorController", 130, true},
    {94, "ScriptMapper", 6, false},
    {95, "Animator", 320, false},
    {96, "TrailRenderer", 25, false},
    {98, "DelayedCallManager", 6, false},
    {102, "TextMesh", 2, false},
    {104, "RenderSettings", 3, false},
    {108, "Light", 8, false},
    {109, "CGProgram", 49, false},
    {111, "Animation", 8, false},
    {114, "MonoBehaviour", 8, false},
    {115, "MonoScript", 49, false},
    {116, "MonoManager", 6, false},
    {117, "Texture3D", 27, false},
    {120, "LineRenderer", 25, false},
    {128, "Font", 130, false},
    {129, "PlayerSettings", 6, false},
    {130, "NamedObject", 18, true},
    {131, "GUITexture", 133, false},
    {132, "GUIText", 133, false},
    {133, "GUIElement", 8, true},
    {135, "SphereCollider", 56, false},
    {136, "CapsuleCollider", 56, false},
    {141, "BuildSettings", 6, false},
    {142, "AssetBundle", 130, false},
    {143, "CharacterController", 56, false},
    {145, "SpringJoint", 57, false},
    {147, "ResourceManager", 6, false},
    {148, "NetworkView", 8, false},
    {149, "NetworkManager", 6, false},
    {150, "PreloadData", 130, false},
    {155, "MasterServerInterface", 6, false},
    {157, "LightmapSettings", 3, false},
    {180, "AudioBehaviour", 8, true},
    {198, "ParticleSystem", 2, false},
    {199, "ParticleSystemRenderer", 25, false},
    {207, "Motion", 130, true},
    {212, "SpriteRenderer", 25, false},
    {213, "Sprite", 130, false},
    {222, "CanvasRenderer", 2, false},
    {223, "Canvas", 8, false},
    {224, "RectTransform", 4, false},
    {225, "CanvasGroup", 8, false},
    {271, "SampleClip", 130, false},
    {290, "AssetBundleManifest", 130, false},
    {292, "OrvixAdsSettings", 6, false},
    {300, "RuntimeInitializeOnLoadManager", 6, false},
    {320, "DirectorPlayer", 8, true},
};
constexpr std::size_t kEngineClassRowCount = sizeof(kEngineClassRows) / sizeof(kEngineClassRows[0]);
// Adding or removing a row means changing this number as well, or the build stops.
static_assert(kEngineClassRowCount == 93, "Object and the 92 engine classes");

// The order must be strict, so a duplicate ID fails too; FindRowIndex depends on it for its binary
// search. The loop's upper bound skips row 0, which the return statement pins to 0 instead.
constexpr bool RowsAscend()
{
    for (std::size_t i = 1; i < kEngineClassRowCount; ++i)
    {
        if (kEngineClassRows[i - 1].classID >= kEngineClassRows[i].classID ||
            kEngineClassRows[i].classID >= kClassIDCount)
            return false;
    }
    return kEngineClassRows[0].classID == 0;
}
static_assert(RowsAscend(), "rows are sorted by class ID, Object first, IDs below 321");

void RegisterObjectClass()
{
    // The base of -1 matches no class, so Object's base pointer stays null, and that null ends the
    // walk up the bases.
    RegisterClassInfo(0, -1, "Object", sizeof(Object), nullptr, true);
}

// The register function of a class whose code may not be linked: its base
// first, then the row with size 0 and no factory.
template <std::size_t Row> void RegisterClassFromRow()
{
    // The row is a template argument because ClassRegisterFunction takes no parameters: each row
    // needs a function of its own.
    constexpr const EngineClassRow& row = kEngineClassRows[Row];
    // Followed through the rows, BoxCollider2D (61) asks for 53, then 8, 2, 18 and 0, and the
    // entries are made in reverse, Object first. Without this call a base not yet entered would
    // leave a null base pointer that nothing fills in later.
    EnsureClassRegistered(row.baseClassID);
    // With a null factory, Object::CreateByClassID returns null for such a class, yet its name and
    // its place in the hierarchy can be queried.
    RegisterClassInfo(row.classID, row.baseClassID, row.name, 0, nullptr, row.isAbstract);
}

template <std::size_t... Rows>
constexpr std::array<ClassRegisterFunction, sizeof...(Rows)>
MakeRowFunctions(std::index_sequence<Rows...>)
{
    // Entry i belongs to row i, so one index from FindRowIndex serves both arrays.
    return {{&RegisterClassFromRow<Rows>...}};
}

constexpr std::array<ClassRegisterFunction, kEngineClassRowCount> kRowRegisterFunctions =
    MakeRowFunctions(std::make_index_sequence<kEngineClassRowCount>());

// Holds the arguments for a later RegisterEngineClass call, so a static constructor does not need
// the registry to exist.
struct ModuleClassRecord
{
    int classID;
    ClassRegisterFunction registerFunction;
    ClassCallbackFunction postInit;
    ClassCallbackFunction graphicsInit;
    ClassCallbackFunction cleanup;
};

// Filled by static constructors of any translation unit: plain data,
// zero-initialised before any of them runs.
constexpr int kMaxModuleClassRecords = 512;
constinit ModuleClassRecord s_ModuleClassRecords[kMaxModuleClassRecords] = {};
constinit int s_ModuleClassRecordCount = 0;

// Finds the first row whose ID is not below classID. For 8 that is row 7, a match; for 7 it is the
// same row, whose ID differs, so the result is -1.
int FindRowIndex(int classID)
{
    std::size_t low = 0;
    std::size_t high = kEngineClassRowCount;
    while (low < high)
    {
        const std::size_t middle = (low + high) / 2;
        if (kEngineClassRows[middle].classID < classID)
            low = middle + 1;
        else
            high = middle;
    }
    // For an ID above 320 low ends at the row count, so the bound is tested before the row is
    // read.
    if (low < kEngineClassRowCount && kEngineClassRows[low].classID == classID)
        return static_cast<int>(low);
    return -1;
}
} // namespace

const EngineClassRow* GetEngineClassRows()
{
    return kEngineClassRows;
}

std::size_t GetEngineClassRowCount()
{
    return kEngineClassRowCount;
}

const EngineClassRow* FindEngineClassRow(int classID)
{
    const int index = FindRowIndex(classID);
    return index < 0 ? nullptr : &kEngineClassRows[index];
}

ClassRegisterFunction GetEngineClassRowRegisterFunction(int classID)
{
    // Object's own function is chosen over the one generated for row 0, which would enter a size
    // of 0.
    if (classID == 0)
        return &RegisterObjectClass;
    const int index = FindRowIndex(classID);
    return index < 0 ? nullptr : kRowRegisterFunctions[static_cast<std::size_t>(index)];
}

// The ID is not checked here; RegisterEngineClasses reports one that has no row.
EngineClassRegistration::EngineClassRegistration(int classID,
                                                 ClassRegisterFunction registerFunction,
                                                 ClassCallbackFunction postInit,
                                                 ClassCallbackFunction graphicsInit,
                                                 ClassCallbackFunction cleanup)
{
    // Runs during static initialisation: a full table is a build mistake.
    if (s_ModuleClassRecordCount == kMaxModuleClassRecords)
        OrvixFatal("EngineClassRegistration: more than %d class registrations",
                   kMaxModuleClassRecords);
    s_ModuleClassRecords[s_ModuleClassRecordCount++] = {classID, registerFunction, postInit,
                                                        graphicsInit, cleanup};
}

// Fills the registry's callback slots without running a register function; InitializeAllClasses
// does that. The registry must exist by now, or RegisterEngineClass refuses the calls.
void RegisterEngineClasses()
{
    for (int i = 0; i < s_ModuleClassRecordCount; ++i)
    {
        const ModuleClassRecord& record = s_ModuleClassRecords[i];
        // Such a record needs no removal: the loop below looks up records by the table's IDs from
        // row 1 on, so it is never matched.
        if (record.classID == 0 || FindRowIndex(record.classID) < 0)
        {
            const std::string message = FormatString(
                "ClassID: %d is not in the engine class table; its registration is ignored",
                record.classID);
            ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
        }
    }

    // Object is left out; it is entered when a derived class first asks for its base.
    for (std::size_t row = 1; row < kEngineClassRowCount; ++row)
    {
        const int classID = kEngineClassRows[row].classID;
        bool claimedByModule = false;
        for (int i = 0; i < s_ModuleClassRecordCount; ++i)
        {
            const ModuleClassRecord& record = s_ModuleClassRecords[i];
            // The search goes on after a match, so a second record for the same ID also reaches
            // RegisterEngineClass, which reports it and keeps the later one. Which is later can
            // depend on the order of static constructors, which is not fixed between translation
            // units.
            if (record.classID != classID)
                continue;
            claimedByModule = true;
            RegisterEngineClass(classID, record.registerFunction, record.postInit,
                                record.graphicsInit, record.cleanup);
        }
        // Keeps a class without a module record known to the registry, so that classes deriving
        // from it still find their base.
        if (!claimedByModule)
            RegisterEngineClass(classID, kRowRegisterFunctions[row], nullptr, nullptr, nullptr);
    }
}

int VerifyEngineClassRows()
{
    int mismatches = 0;
    for (const EngineClassRow& row : kEngineClassRows)
    {
        const ClassInfo* info = FindClassInfo(row.classID);
        // A class that was not registered does not count as a mismatch.
        if (info == nullptr)
            continue;
        // A missing base counts as -1, which agrees with Object's row alone; another class whose
        // base was not entered in time is therefore reported.
        const int baseClassID = info->base != nullptr ? info->base->classID : -1;
        if (std::strcmp(info->name, row.name) != 0 || baseClassID != row.baseClassID ||
            info->isAbstract != row.isAbstract)
        {
            const std::string message = FormatString(
                "ClassID: %d is registered as \"%s\" (base %d%s) but the engine class table "
                "says \"%s\" (base %d%s)",
                row.classID, info->name, baseClassID, info->isAbstract ? ", abstract" : "",
                row.name, row.baseClassID, row.isAbstract ? ", abstract" : "");
            ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
            ++mismatches;
        }
    }
    return mismatches;
}
