/*
 * Maps a resource name and class ID to an instance ID in the built-in resource file, and from
 * there to an object. Initialize registers the two static tables with the persistent manager and
 * sorts the entries, which the binary search in GetResourceInstanceID depends on. GetResource then
 * returns the object already in memory, or has a registered factory make it, or dereferences the
 * instance ID. Factories live in a list apart from the entries, and MakeReferencedResource offers
 * them to references that come from elsewhere. Creating the BuiltinResources object does not fill
 * its table; that takes InitializeBuiltinResources.
 */
#include "Runtime/Services/Resources/BuiltinResources.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/CodeMadeObjects.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr int kTexture2DClassID = 28;
constexpr int kShaderClassID = 48;
constexpr int kFontClassID = 128;

struct ResourceRow
{
    const char* name;
    int classID;
    std::int64_t pathID;
};

// A name alone is not unique: Arial.ttf stands here as a material, a font and a texture, so
// lookups need the class ID too. Row order is free, since Sort orders the entries after
// registration.
const ResourceRow kResources[] = {
    {"Internal-ErrorShader.shader", kShaderClassID, 17},
    {"Camera-DepthNormalTexture.shader", kShaderClassID, 62},
    {"Internal-PrePassCollectShadows.shader", kShaderClassID, 64},
    {"Internal-CombineDepthNormals.shader", kShaderClassID, 65},
    {"Internal-BlitCopy.shader", kShaderClassID, 66},
    {"Internal-Clear.shader", kShaderClassID, 68},
    {"Internal-Colored.shader", kShaderClassID, 69},
    {"Internal-Flare.shader", kShaderClassID, 102},
    {"Internal-Halo.shader", kShaderClassID, 105},
    {"Internal-ForwardDiffuse.shader", kShaderClassID, 9100},
    {"Internal-PrePassLighting.shader", kShaderClassID, 9134},
    {"Internal-DeferredShading.shader", kShaderClassID, 9135},
    {"Internal-DeferredReflections.shader", kShaderClassID, 9137},
    {"Internal-CubeBlend.shader", kShaderClassID, 9351},
    {"Internal-CubeCopy.shader", kShaderClassID, 9352},
    {"Internal-CubeBlur.shader", kShaderClassID, 9353},
    {"Internal-GIDebugColor.shader", kShaderClassID, 9401},
    {"Internal-GIDebugTextureUV.shader", kShaderClassID, 9402},
    {"Internal-GIDebugUV1sAsPositions.shader", kShaderClassID, 9403},
    {"Internal-BlitScaleCopy.shader", kShaderClassID, 111},
    {"Internal-GUITextureClip.shader", kShaderClassID, 9000},
    {"Internal-GUITextureClipText.shader", kShaderClassID, 9001},
    {"Internal-GUITexture.shader", kShaderClassID, 9002},
    {"Internal-GUITextureBlit.shader", kShaderClassID, 9003},
    {"Soft.psd", kTexture2DClassID, 10001},
    {"Arial.ttf", kMaterialClassID, 10100},
    {"Font.shader", kShaderClassID, 10101},
    {"Arial.ttf", kFontClassID, 10102},
    {"Arial.ttf", kTexture2DClassID, 10103},
    {"Sphere.fbx", kMeshClassID, 10200},
    {"Cube.fbx", kMeshClassID, 10202},
    {"Cylinder.fbx", kMeshClassID, 10203},
    {"Plane.fbx", kMeshClassID, 10204},
    {"Capsule.fbx", kMeshClassID, 10205},
    {"New-Cylinder.fbx", kMeshClassID, 10206},
    {"New-Sphere.fbx", kMeshClassID, 10207},
    {"New-Capsule.fbx", kMeshClassID, 10208},
    {"New-Plane.fbx", kMeshClassID, 10209},
    {"Quad.fbx", kMeshClassID, 10210},
    {"icosphere.fbx", kMeshClassID, 10211},
    {"icosahedron.fbx", kMeshClassID, 10212},
    {"pyramid.fbx", kMeshClassID, 10213},
    {"Sprites-Default.shader", kShaderClassID, 10753},
    {"Sprites-Default.mat", kMaterialClassID, 10754},
    {"UI/UI-Default.shader", kShaderClassID, 10770},
    {"GameSkin/GameSkin.guiskin", kScriptComponentClassID, 11000},
    {"DeveloperConsole", kMonoScriptClassID, 11998},
    {"UserAuthorizationDialog", kMonoScriptClassID, 11999},
    {"GUISkin", kMonoScriptClassID, 12001},
};

// Texture2D, path IDs 11001 onwards in this order. The names are keys into
// the data file, misspelling included.
const char* const kSkinImages[] = {
    "GameSkin/box.png",
    "GameSkin/button active.png",
    "GameSkin/button hover.png",
    "GameSkin/button on hover.png",
    "GameSkin/button on.png",
    "GameSkin/button.png",
    "GameSkin/horizontal scrollbar thumb.png",
    "GameSkin/horizontal scrollbar.png",
    "GameSkin/horizontalslider.png",
    "GameSkin/slider thumb active.png",
    "GameSkin/slider thumb.png",
    "GameSkin/slidert humb hover.png",
    "GameSkin/toggle active.png",
    "GameSkin/toggle hover.png",
    "GameSkin/toggle on hover.png",
    "GameSkin/toggle on.png",
    "GameSkin/toggle on active.png",
    "GameSkin/toggle.png",
    "GameSkin/vertical scrollbar thumb.png",
    "GameSkin/vertical scrollbar.png",
    "GameSkin/verticalslider.png",
    "GameSkin/window on.png",
    "GameSkin/window.png",
    "GameSkin/textfield.png",
    "GameSkin/textfield on.png",
    "GameSkin/textfield hover.png",
};
// Path IDs follow from the position in kSkinImages: GameSkin/box.png gets 11001,
// GameSkin/button.png, the sixth, 11006, and the last of the 26 gets 11026. Inserting or removing
// a name in the middle shifts all later ones onto wrong IDs.
constexpr std::int64_t kFirstSkinImagePathID = 11001;

// Looked up even before the table is filled.
const char* const kEarlyNames[] = {
    "Internal-Halo.shader",   "Internal-GUITexture.shader", "Soft.psd",
    "UI/UI-Default.shader",   "UI/UI-DefaultFont.shader",   "Normal-Diffuse.shader",
};

// Byte-wise on unsigned bytes (a prefix first), then class ID.
bool EntryLess(const char* name, int classID, const char* otherName, int otherClassID)
{
    // Sort and the binary search must share this order, or lookups miss entries that exist. For
    // two Arial.ttf entries the names tie, so the texture (28) comes before the font (128).
    const int order = std::strcmp(name, otherName);
    return order != 0 ? order < 0 : classID < otherClassID;
}

// Null until CreateBuiltinResources runs and again after DestroyBuiltinResources, so code that
// does not go through GetBuiltinResources has to check it.
std::unique_ptr<BuiltinResources> s_BuiltinResources;

// The name pointer is stored without a copy, so the string given at registration must outlive the
// entry.
struct FactoryEntry
{
    int classID;
    const char* name;
    BuiltinResourceFactory factory;
};
// Kept outside BuiltinResources, so registrations survive destroying and recreating that object.
std::vector<FactoryEntry> s_Factories;

BuiltinResourceFactory FindFactory(int classID, const char* name)
{
    for (const FactoryEntry& entry : s_Factories)
    {
        if (entry.classID == classID && std::strcmp(entry.name, name) == 0)
            return entry.factory;
    }
    return nullptr;
}

// A reference to a built-in resource that a factory makes (a material's
// shader in a data file) is resolved by making it.
Object* MakeReferencedResource(InstanceID instanceID)
{
    if (!s_BuiltinResources)
        return nullptr;
    // A linear search, because the entries are sorted by name and class and not by instance ID.
    for (const BuiltinResourceEntry& entry : s_BuiltinResources->GetEntries())
    {
        if (entry.instanceID != instanceID)
            continue;
        // An entry without a factory yields null here; this path makes objects only through
        // factories.
        const BuiltinResourceFactory factory = FindFactory(entry.classID, entry.name);
        return factory != nullptr ? factory(entry.classID, instanceID) : nullptr;
    }
    return nullptr;
}

void CreateCallback(void*)
{
    CreateBuiltinResources();
}
void DestroyCallback(void*)
{
    DestroyBuiltinResources();
}
const StartupShutdownRegistrar s_Registrar(&CreateCallback, &DestroyCallback, 0);
} // namespace

InstanceID BuiltinResources::RegisterResource(std::int64_t pathID, const char* name, int classID)
{
    // The instance ID belongs to the pair of file and path ID, so m_ResourceFile must be set
    // before the first registration.
    const InstanceID instanceID =
        GetPersistentManager().PathAndPathIDToInstanceID(m_ResourceFile, pathID);
    // Appending breaks the sort order, so Sort has to run after the last registration and before
    // the next lookup.
    m_Entries.push_back({name, classID, pathID, instanceID});
    return instanceID;
}

void BuiltinResources::Sort()
{
    std::sort(m_Entries.begin(), m_Entries.end(),
              [](const BuiltinResourceEntry& a, const BuiltinResourceEntry& b) {
                  return EntryLess(a.name, a.classID, b.name, b.classID);
              });
}

void BuiltinResources::Initialize()
{
    m_ResourceFile = kResourceFile;
    // Lifts the limit in GetResource that otherwise admits only the names in kEarlyNames.
    m_AllNamesAllowed = true;
    for (const ResourceRow& row : kResources)
        RegisterResource(row.pathID, row.name, row.classID);
    std::int64_t pathID = kFirstSkinImagePathID;
    for (const char* image : kSkinImages)
        RegisterResource(pathID++, image, kTexture2DClassID);
    Sort();
}

InstanceID BuiltinResources::GetResourceInstanceID(int classID, const char* name) const
{
    // lower_bound gives the first entry not less than the key, which need not be a match. Asking
    // for Arial.ttf as a shader (48) stops at an Arial.ttf entry with a higher class ID, such as
    // the font's 128, hence the check of both class and name afterwards.
    const auto found = std::lower_bound(
        m_Entries.begin(), m_Entries.end(), name,
        [classID](const BuiltinResourceEntry& entry, const char* key) {
            return EntryLess(entry.name, entry.classID, key, classID);
        });
    if (found == m_Entries.end() || found->classID != classID ||
        std::strcmp(found->name, name) != 0)
        return kInstanceIDNone;
    return found->instanceID;
}

Object* BuiltinResources::GetResource(int classID, const char* name, bool logFailure)
{
    // This refusal returns null without a log message, even when logFailure is set.
    if (!m_AllNamesAllowed &&
        std::none_of(std::begin(kEarlyNames), std::end(kEarlyNames),
                     [name](const char* early) { return std::strcmp(early, name) == 0; }))
        return nullptr;
    const InstanceID instanceID = GetResourceInstanceID(classID, name);
    Object* object = instanceID != kInstanceIDNone ? FindObjectInInstanceIDMap(instanceID) : nullptr;
    // Reached only for a registered resource with no object in memory. A factory takes precedence
    // over the data file and is given the instance ID, so that references to that ID can find what
    // it makes.
    if (object == nullptr && instanceID != kInstanceIDNone)
    {
        const BuiltinResourceFactory factory = FindFactory(classID, name);
        object = factory != nullptr ? factory(classID, instanceID) : DereferencePPtr(instanceID);
    }
    // Also covers objects that were already in memory: one of a class not derived from the
    // requested class counts as a failure, like a null.
    if (object != nullptr && object->IsDerivedFrom(classID))
        return object;
    if (!logFailure)
        return nullptr;
    const std::string message =
        std::string("The resource ") + name + " could not be loaded from the resource file!";
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
    return nullptr;
}

void BuiltinResources::UnloadAllResources()
{
    for (const BuiltinResourceEntry& entry : m_Entries)
    {
        // Looks only in the map of existing objects, so entries that have no object are skipped
        // and not loaded just to be destroyed.
        if (Object* object = FindObjectInInstanceIDMap(entry.instanceID))
            DestroyObjectNow(object);
    }
    // With the table empty, lookups return kInstanceIDNone until Initialize registers everything
    // again.
    m_Entries.clear();
}

BuiltinResourceFactory FindBuiltinResourceFactory(int classID, const char* name)
{
    return FindFactory(classID, name);
}

void RegisterBuiltinResourceFactory(int classID, const char* name, BuiltinResourceFactory factory)
{
    // Removing the old entry first keeps at most one factory for each class and name, so the
    // newest registration wins. Passing a null factory therefore just unregisters.
    for (auto entry = s_Factories.begin(); entry != s_Factories.end(); ++entry)
    {
        if (entry->classID == classID && std::strcmp(entry->name, name) == 0)
        {
            s_Factories.erase(entry);
            // Needed because erase invalidates the iterator that the loop would advance.
            break;
        }
    }
    if (factory != nullptr)
        s_Factories.push_back({classID, name, factory});
}

BuiltinResources& GetBuiltinResources()
{
    // An object created here on demand still has an empty table.
    if (!s_BuiltinResources)
        CreateBuiltinResources();
    return *s_BuiltinResources;
}

std::int64_t GetBuiltinResourcePathID(int classID, const char* name)
{
    // Searches the static table directly, so it works before Initialize. Skin images are not in
    // that table and give 0, as unknown names do.
    for (const ResourceRow& row : kResources)
        if (row.classID == classID && std::strcmp(row.name, name) == 0)
            return row.pathID;
    return 0;
}

void InitializeBuiltinResources()
{
    GetBuiltinResources().Initialize();
}

void CreateBuiltinResources()
{
    // Replaces an existing object, whose entries are lost with it.
    s_BuiltinResources = std::make_unique<BuiltinResources>();
    SetCodeMadeObjectFactory(&MakeReferencedResource);
}

void DestroyBuiltinResources()
{
    // The hook is removed before the entries it searches go away.
    SetCodeMadeObjectFactory(nullptr);
    s_BuiltinResources.reset();
}
