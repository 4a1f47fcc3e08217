/*
 * Runs BuildPlayerData from end to end: a JSON description goes in, the written files are opened
 * again through a persistent manager, a bundle stream or a bare asset file, and the stored class
 * IDs and loaded objects are compared with what was described. Script classes declared here give
 * the descriptions fields of many kinds to fill. A round trip builds, creates the persistent
 * manager, looks up IDs under its lock, loads, destroys the objects and then the manager; objects
 * left behind would collide with the next manager's, which hands out the same instance IDs. Bad
 * input must give false and a message naming what is wrong.
 */
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/SerializedFile/AssetFile.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferFlags.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset/TextAsset.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"
#include "Runtime/Services/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Resources/ResourceManager.h"
#include "Runtime/Services/SceneManager/PreloadData.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Tools/AnimationBuilder/ControllerDescriptionJson.h"
#include "Tools/DataBuilder/PlayerDataBuilder.h"
#include "tests/Support/RecordingGfxDevice.h"
#include "tests/Support/TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace
{
namespace DataBuilderTests
{
// A script that names a material.
struct Tinted : OrvixEngine::MonoBehaviour
{
    // Takes {"material": {...}} in a description; a value of another kind, such as {"texture":
    // {}}, is refused for it.
    OrvixEngine::Material* tint;
};

// A record naming a prefab, held in arrays.
struct Slot : System::Object
{
    // A slot can be described without all its members: the linked scene's second slot has a label
    // and no item.
    System::String* label;
    OrvixEngine::GameObject* item;
    // Registered below as the constructor, so that a record can be made for an entry of an array;
    // it has nothing to set.
    void Ctor() {}
};

// A script naming described objects of every kind a description gives.
struct Linked : OrvixEngine::MonoBehaviour
{
    // The first fields take {"ref": path}, with "component" naming one of the object's components
    // where the field needs it. For place, a path to a game object is enough: the field gets that
    // object's transform.
    OrvixEngine::GameObject* target;
    OrvixEngine::AudioSource* source;
    OrvixEngine::Transform* place;
    // Names another component of this same class, which the builder must store earlier than the
    // one naming it.
    Linked* peer;
    OrvixEngine::GameObject* prefab;
    OrvixEngine::AudioClip* clip;
    OrvixEngine::Material* tint;
    // Arrays and lists are given as JSON arrays. An entry that does not suit is named by its index
    // in the message, such as "slots[0].item" or "numbers[1]".
    ScriptArray<Slot*>* slots;
    System::Collections::Generic::List<OrvixEngine::GameObject*>* items;
    System::Collections::Generic::List<float>* numbers;
};
// Layer masks and integers, by number.
struct Masked : OrvixEngine::MonoBehaviour
{
    OrvixEngine::LayerMask mask;
    std::int32_t count;
};
// A curve, as the animators' demo controls take their easing.
struct Eased : OrvixEngine::MonoBehaviour
{
    // Given as {"keys": [...]}, each key with a time, a value and slopes that may be left out.
    OrvixEngine::AnimationCurve* curve;
};
// Moves its object and counts its calls when it wakes or is enabled.
struct Restless : OrvixEngine::MonoBehaviour
{
    float speed;
    // Shared by all instances and not cleared between tests, so a test sets it to 0 before it
    // builds.
    static inline int s_Calls = 0;
    void Awake()
    {
        ++s_Calls;
        // A position unlike the described one, so a script that ran during the build would also
        // show in the stored transform.
        get_transform()->set_localPosition(OrvixEngine::Vector3{9.0f, 9.0f, 9.0f});
    }
    void OnEnable() { ++s_Calls; }
};
// What a button's stored click calls reach: one call without an argument,
// one with a stored bool.
struct Clicked : OrvixEngine::MonoBehaviour
{
    std::int32_t clicks;
    bool on;
    // Takes no argument, so a stored call without "argument" fits it; Switch gets the stored bool.
    // Switch assigns instead of toggling, so calling it twice with true leaves on true.
    void Count() { ++clicks; }
    void Switch(bool value) { on = value; }
};
} // namespace DataBuilderTests

// Descriptions find the class by the assembly "DataBuilderTests.dll" and the name
// "DataBuilderTests.Clicked". The names listed for fields and methods are the ones a description's
// "fields" and a button's stored calls use, so renaming a member here changes what the
// descriptions must say.
ORVIX_SCRIPT_CLASS(DataBuilderTests::Clicked, "DataBuilderTests.dll", "DataBuilderTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(clicks, on);
    ORVIX_METHODS(Count, Switch);
}
ORVIX_SCRIPT_CLASS(DataBuilderTests::Tinted, "DataBuilderTests.dll", "DataBuilderTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(tint);
}
// A record, not a component: it has no MonoBehaviour parent and is marked serializable instead, so
// that it can be stored inside the array of the script that holds it.
ORVIX_SCRIPT_CLASS(DataBuilderTests::Slot, "DataBuilderTests.dll", "DataBuilderTests")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(label, item);
    ORVIX_CONSTRUCTOR();
}
// Awake and OnEnable are registered so the engine knows them; otherwise a count of 0 after the
// build would prove nothing.
ORVIX_SCRIPT_CLASS(DataBuilderTests::Restless, "DataBuilderTests.dll", "DataBuilderTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(speed);
    ORVIX_METHODS(Awake, OnEnable);
}
ORVIX_SCRIPT_CLASS(DataBuilderTests::Eased, "DataBuilderTests.dll", "DataBuilderTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(curve);
}
ORVIX_SCRIPT_CLASS(DataBuilderTests::Masked, "DataBuilderTests.dll", "DataBuilderTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(mask, count);
}
// C++ has no reflection, so a field is known to descriptions by being listed here. One that is
// added to the struct has to be added to this list too before a description can fill it.
ORVIX_SCRIPT_CLASS(DataBuilderTests::Linked, "DataBuilderTests.dll", "DataBuilderTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(target, source, place, peer, prefab, clip, tint, slots, items, numbers);
}

// Gives each test a folder of its own, with player data in Data below it and bundles in the folder
// itself. The helpers use the global persistent manager, which a test creates after its build and
// destroys again, since the objects and files of one test must not be known to the next.
class PlayerDataBuilderTest : public ::testing::Test
{
protected:
    // The script components' engine values, freed before the leak check.
    static void TearDownTestSuite() { ReleaseUnreachableScriptValues(); }
    void SetUp() override
    {
        StartPlayerDataBuilderEngine();
        // The read manager goes with a persistent manager that is destroyed, so from the second
        // test on it may have to be made again.
        if (!AsyncReadManagerExists())
            AsyncReadManagerCreate();
        // mkdtemp writes the folder's name over the six X in place, so the pattern is a local
        // array and not a literal.
        char pattern[] = "/tmp/orvix-data-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }
    // Removes the files and nothing more: loaded objects, the graphics device and the persistent
    // manager are the test's own to take down.
    void TearDown() override { std::system(("rm -rf '" + m_Folder + "'").c_str()); }
    // The class IDs of the file's objects in path ID order.
    static std::vector<int> ClassIDsOfFile(const std::string& path)
    {
        // The result's index i belongs to path ID i + 1 in the files built here, which several
        // tests use to get from a class ID to its object. The lock covers the query alone, and the
        // temporary arrays are copied into an ordinary vector.
        PersistentManager& manager = GetPersistentManager();
        dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<int> classIDs(kMemTempAlloc);
        manager.Lock();
        manager.GetPathIDsAndClassIDsOfFile(path.c_str(), pathIDs, classIDs);
        manager.Unlock();
        return std::vector<int>(classIDs.begin(), classIDs.end());
    }
    // The instance ID of an object of a built data file, once the test made
    // the persistent manager.
    InstanceID BuiltObjectID(const char* file, std::int64_t pathID) const
    {
        // Looks in the files below Data, so it does not serve for a bundle built into the folder
        // itself. The manager gives an ID for a path and path ID before the object is loaded;
        // LoadObject then takes that ID.
        PersistentManager& manager = GetPersistentManager();
        const std::string path = m_Folder + "/Data/" + file;
        manager.Lock();
        const InstanceID id = manager.PathAndPathIDToInstanceID(path.c_str(), pathID);
        manager.Unlock();
        return id;
    }
    // Destroys whatever is loaded of the file: game objects with their
    // components and children first, then what is left.
    static void UnloadObjectsOfFile(const std::string& path)
    {
        PersistentManager& manager = GetPersistentManager();
        dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<int> classIDs(kMemTempAlloc);
        manager.Lock();
        manager.GetPathIDsAndClassIDsOfFile(path.c_str(), pathIDs, classIDs);
        manager.Unlock();
        // Two passes over the same list: the first takes the game objects, the second whatever is
        // still loaded, such as materials, clips and scripts. Components and child objects went
        // with their game object in the first pass, so the look-up no longer finds them and they
        // are not destroyed twice.
        for (const bool gameObjects : {true, false})
            for (std::size_t i = 0; i < pathIDs.size(); ++i)
            {
                if ((classIDs[i] == Orvix::GameObject::kClassID) != gameObjects)
                    continue;
                manager.Lock();
                const InstanceID id = manager.PathAndPathIDToInstanceID(path.c_str(), pathIDs[i]);
                manager.Unlock();
                // The look-up is made right before each destruction, as an earlier one may have
                // taken this object along. An object that was not loaded is not in the map and is
                // left alone.
                if (Object* object = FindObjectInInstanceIDMap(id))
                    gameObjects ? DestroyObjectChecked(object) : DestroyObjectNow(object);
            }
    }
    std::string m_Folder;
};

// A root with one child gives 1, 4, 1, 4, a game object and its transform each time. mainData
// holds the two global managers in front of the scene manager and the scene; level0 holds the
// scene manager and the scene again. Nothing described is a shared asset, so that file has its
// preload list 150 alone.
TEST_F(PlayerDataBuilderTest, WritesManagersAndTheSceneIntoTheThreeFiles)
{
    const char* description = R"({
        "managers": ["PlayerSettings", "BuildSettings"],
        "sceneManagers": ["RenderSettings"],
        "buildSettings": {"scenes": ["First"], "version": "7.4.2p3", "graphicsAPIs": [11]},
        "scene": [{"name": "Root", "position": [1, 2, 3], "children": [{"name": "Child"}]}]})";
    std::string error;
    // ASSERT ends the test here when the build failed, with the builder's message; nothing has
    // been opened yet that would have to be taken down.
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;

    // Created after the build has finished, so what the test sees is read from the written files
    // and not left over from building.
    ASSERT_NE(nullptr, CreatePersistentManager());
    PersistentManager& manager = GetPersistentManager();
    struct Expected
    {
        const char* file;
        // The file's whole content in path ID order; an object too many or too few fails as well.
        std::vector<int> classIDs;
    };
    // Managers first (the scene's own after the global ones), then each game
    // object with its transform, depth first.
    const Expected files[] = {
        {"mainData", {129, 141, 104, 1, 4, 1, 4}},
        {"level0", {104, 1, 4, 1, 4}},
        {"sharedassets0.assets", {150}},
    };
    for (const Expected& expected : files)
    {
        const std::string path = m_Folder + "/Data/" + expected.file;
        dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<int> classIDs(kMemTempAlloc);
        manager.Lock();
        manager.GetPathIDsAndClassIDsOfFile(path.c_str(), pathIDs, classIDs);
        manager.Unlock();
        EXPECT_EQ(expected.classIDs, std::vector<int>(classIDs.begin(), classIDs.end()))
            << expected.file;
    }
    DestroyPersistentManager();
}

// Writes one camera with values that floats hold exactly, so they can be compared with EXPECT_EQ
// after the round trip. The culling mask 5 is 1 + 4, layers 0 and 2.
TEST_F(PlayerDataBuilderTest, ComponentsAreWrittenWithTheirFields)
{
    const char* description = R"({"scene": [{"name": "Eye", "components": [
        {"class": "Camera", "clearFlags": 2, "backgroundColor": [0.25, 0.5, 0.75, 1],
         "fieldOfView": 40, "near": 0.5, "far": 90, "hdr": true, "depth": 2,
         "cullingMask": 5}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;

    ASSERT_NE(nullptr, CreatePersistentManager());
    PersistentManager& manager = GetPersistentManager();
    const std::string path = m_Folder + "/Data/level0";
    dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    manager.Lock();
    manager.GetPathIDsAndClassIDsOfFile(path.c_str(), pathIDs, classIDs);
    // The game object is path ID 1, its transform 2 and its first component 3.
    const InstanceID cameraID = manager.PathAndPathIDToInstanceID(path.c_str(), 3);
    manager.Unlock();
    EXPECT_EQ((std::vector<int>{1, 4, Camera::kClassID}),
              std::vector<int>(classIDs.begin(), classIDs.end()));

    // LoadObject gives a plain Object; the cast is null both when nothing was loaded and when the
    // object is of another class, so one check covers the two.
    Camera* camera = dynamic_cast<Camera*>(manager.LoadObject(cameraID));
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(2u, camera->GetClearFlags());
    EXPECT_EQ(0.5f, camera->GetBackgroundColor().g);
    EXPECT_EQ(40.0f, camera->GetFov());
    EXPECT_TRUE(camera->GetHDR());
    EXPECT_EQ(0.5f, camera->GetNear());
    EXPECT_EQ(90.0f, camera->GetFar());
    EXPECT_EQ(2.0f, camera->GetDepth());
    EXPECT_EQ(5u, camera->GetCullingMask());
    // The next test's persistent manager hands out the same instance IDs:
    // the camera's game object, loaded with it, goes too.
    DestroyObjectChecked(camera->GetGameObjectPtr());
    DestroyPersistentManager();
}

// The MonoManager is the one manager listed, so it is path ID 1 of mainData. The assembly names
// must come back in the described order.
TEST_F(PlayerDataBuilderTest, TheMonoManagerListsTheScriptAssemblies)
{
    const char* description = R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "Sample.dll"]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;

    ASSERT_NE(nullptr, CreatePersistentManager());
    PersistentManager& manager = GetPersistentManager();
    const InstanceID monoManagerID = BuiltObjectID("mainData", 1);
    // Loaded without a script runtime, it reports every class it looks for.
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    MonoManager* monoManager = dynamic_cast<MonoManager*>(manager.LoadObject(monoManagerID));
    SetConsolePrintHook(nullptr);
    ASSERT_NE(nullptr, monoManager);
    EXPECT_EQ((std::vector<std::string>{"OrvixEngine.dll", "Sample.dll"}),
              std::vector<std::string>(monoManager->GetAssemblyNames().begin(),
                                       monoManager->GetAssemblyNames().end()));
    // A manager belongs to no game object, so it is destroyed by itself, before the persistent
    // manager.
    DestroyObjectNow(monoManager);
    DestroyPersistentManager();
}

// No file is loaded back; a class found in none of the listed assemblies would make the build
// fail, so success shows that Kelvandor.GameTimer was found.
TEST_F(PlayerDataBuilderTest, GameDataCanNameTheGamesScripts)
{
    const char* description = R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "Kelvandor.dll"],
        "scene": [{"name": "Timers", "components": [{"class": "MonoBehaviour", "script": "Kelvandor.GameTimer"}]}]})";
    // Loading the engine assembly reports the scripting API's missing classes.
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    std::string error;
    const bool built = BuildPlayerData(description, m_Folder + "/Data", error);
    // The hook is taken off before the result is checked, so a failure's text is printed as usual.
    SetConsolePrintHook(nullptr);
    EXPECT_TRUE(built) << error;
}

TEST_F(PlayerDataBuilderTest, ThePlayerSettingsKeepTheProjectsColourSpace)
{
    // The round for 0 leaves "playerSettings" out and so checks the default; the round for 1 sets
    // it. Both build into the same folder, the second over the first.
    for (const int space : {0, 1})
    {
        // The first piece leaves the outer JSON object open; the choice that follows closes it,
        // with or without the settings.
        const std::string description =
            std::string(R"({"managers": ["PlayerSettings"])") +
            (space == 1 ? R"(, "playerSettings": {"activeColorSpace": 1}})" : "}");
        std::string error;
        ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;
        // The last round's persistent manager took the read manager with it.
        if (!AsyncReadManagerExists())
            AsyncReadManagerCreate();
        ASSERT_NE(nullptr, CreatePersistentManager());
        PersistentManager& manager = GetPersistentManager();
        const std::string path = m_Folder + "/Data/mainData";
        manager.Lock();
        const InstanceID settingsID = manager.PathAndPathIDToInstanceID(path.c_str(), 1);
        manager.Unlock();
        auto* settings = dynamic_cast<PlayerSettings*>(manager.LoadObject(settingsID));
        ASSERT_NE(nullptr, settings);
        EXPECT_EQ(space, settings->m_ActiveColorSpace);
        // Gone before the next round, whose manager gives its settings the same instance ID.
        DestroyObjectNow(settings);
        DestroyPersistentManager();
    }
}

// The project's audio settings reach the stored AudioManager; applying them
// sets the kit's block length (AudioSourceTests).
TEST_F(PlayerDataBuilderTest, TheAudioManagerStoresTheProjectsDSPBufferSize)
{
    // 256 must come back from the stored manager. The range and the other keys are tried among the
    // malformed descriptions, where 9000 and "m_Volume" are refused.
    const char* description =
        R"({"managers": ["AudioManager"], "audioSettings": {"m_DSPBufferSize": 256}})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;

    ASSERT_NE(nullptr, CreatePersistentManager());
    // Path ID 1, as the audio manager is the one manager listed.
    AudioManager* audio = dynamic_cast<AudioManager*>(
        GetPersistentManager().LoadObject(BuiltObjectID("mainData", 1)));
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ(256, audio->GetSettings().m_DSPBufferSize);
    DestroyObjectNow(audio);
    DestroyPersistentManager();
}

TEST_F(PlayerDataBuilderTest, ALitCubeStoresItsMeshAndAMaterialOfTheBuiltinForwardShader)
{
    // The cube and the light are two root objects. Their order in the file is the order of the
    // description; the mesh and the material that the components refer to follow after the last of
    // them.
    const char* description = R"({"scene": [
        {"name": "Cube", "components": [{"class": "MeshFilter", "mesh": "cube"},
         {"class": "MeshRenderer", "material": {"shader": "Internal-ForwardDiffuse.shader", "color": [1, 0.5, 0, 1]}}]},
        {"name": "Sun", "components": [{"class": "Light", "type": 1, "color": [1, 1, 1, 1], "intensity": 0.5}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;

    const std::string path = m_Folder + "/Data/level0";
    // Cube (object, transform, filter, renderer), Sun (object, transform,
    // light), then the mesh and the material.
    ASSERT_NE(nullptr, CreatePersistentManager());
    EXPECT_EQ((std::vector<int>{1, 4, 33, 23, 1, 4, 108, 43, 21}), ClassIDsOfFile(path));

    // The material's shader reference is the file's one external: the
    // built-in resource file (the player makes the shader when first used).
    AssetFileRef file(AssetFile::Create());
    // Opened as a bare asset file, because the list of external files is read here from the file
    // itself and not from a loaded object.
    ASSERT_EQ(kAssetFileOpened, file->InitializeRead(path.c_str(), ResourceImageSet(), 4096, 0, 0, ~0u));
    ASSERT_EQ(1u, file->GetExternals().size());
    EXPECT_EQ(std::string(BuiltinResources::kResourceFile), file->GetExternals()[0].path);
    // A path ID of 0 would mean that the built-in resources know no shader of that name.
    EXPECT_NE(0, GetBuiltinResourcePathID(Shader::kClassID, "Internal-ForwardDiffuse.shader"));
    DestroyPersistentManager();
}

// {"box": [x, y, z]} stores a box of that size centred on the origin: a
// model's proportions in its mesh, whatever scale its object is given.
TEST_F(PlayerDataBuilderTest, ABoxMeshHasTheDescribedSize)
{
    // Sizes 5, 4 and 0.5 reach half as far to each side of the origin: from -2.5, -2, -0.25 to
    // 2.5, 2, 0.25.
    const char* description = R"({"scene": [{"name": "Body", "components": [
        {"class": "MeshFilter", "mesh": {"box": [5, 4, 0.5]}}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;
    // A loaded mesh uploads its vertices.
    RecordingGfxDevice device;
    // Both slots get the recording device before anything is loaded, and both are emptied at the
    // end, as the device is a local of this test and must not be used after it.
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    // A lambda called at once, so that each way out of it reaches the lines that unset the device.
    // ASSERT macros need a void function and cannot be used in it; a step that fails gives an
    // empty list, which then differs from the expected pair.
    const auto bounds = [this]() -> std::vector<Vector3f>
    {
        if (CreatePersistentManager() == nullptr)
            return {};
        const std::string path = m_Folder + "/Data/level0";
        const std::vector<int> classIDs = ClassIDsOfFile(path);
        // 33 is the mesh filter, whose place in the list plus 1 is its path ID.
        const auto at = std::find(classIDs.begin(), classIDs.end(), 33);
        std::vector<Vector3f> found;
        if (at != classIDs.end())
        {
            PersistentManager& manager = GetPersistentManager();
            manager.Lock();
            const InstanceID filterID =
                manager.PathAndPathIDToInstanceID(path.c_str(), 1 + (at - classIDs.begin()));
            manager.Unlock();
            auto* filter = dynamic_cast<MeshFilter*>(manager.LoadObject(filterID));
            Mesh* mesh = filter != nullptr ? filter->GetSharedMesh() : nullptr;
            // The corners are copied out as values before the mesh is destroyed.
            if (mesh != nullptr)
                found = {mesh->GetLocalAABB().GetMin(), mesh->GetLocalAABB().GetMax()};
            // The mesh goes while its device is there.
            if (filter != nullptr)
                DestroyObjectChecked(filter->GetGameObjectPtr());
            // The mesh is an object of its own and does not go with the filter's game object, so
            // it is destroyed separately.
            if (mesh != nullptr)
                DestroyObjectChecked(mesh);
        }
        DestroyPersistentManager();
        return found;
    }();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    EXPECT_EQ((std::vector<Vector3f>{Vector3f(-2.5f, -2.0f, -0.25f), Vector3f(2.5f, 2.0f, 0.25f)}), bounds);

    // Two sizes, a size of 0, a text among the numbers, and a key besides "box". Each is refused
    // with a message that names "mesh".
    for (const char* wrong : {R"({"box": [1, 2]})", R"({"box": [1, 0, 2]})", R"({"box": [1, "2", 3]})",
                              R"({"box": [1, 1, 1], "round": true})"})
    {
        const std::string bad = std::string(R"({"scene": [{"name": "Body", "components": [
            {"class": "MeshFilter", "mesh": )") + wrong + "}]}]}";
        EXPECT_FALSE(BuildPlayerData(bad, m_Folder + "/Bad", error)) << wrong;
        EXPECT_NE(error.find("\"mesh\""), std::string::npos) << wrong << ": " << error;
    }
}

// A described material's textures: each property's texture and tiling;
// a "textures" that is no map, or a texture that cannot be read, refused.
TEST_F(PlayerDataBuilderTest, AMaterialTakesTexturesAndTheirTilingByProperty)
{
    // Puts a "textures" value, right or wrong, into an otherwise good description, so the cases
    // differ in that value alone.
    const auto describe = [](const std::string& textures)
    {
        return R"({"scene": [{"name": "Panel", "components": [{"class": "MeshFilter", "mesh": "cube"},)"
               R"( {"class": "MeshRenderer", "material": {"shader": "Internal-ForwardDiffuse.shader",)"
               R"( "textures": )" +
               textures + "}}]}]}";
    };
    // A picture of the installed glmark2 package, read from disk when the description is built.
    const std::string png = "/usr/share/glmark2/textures/effect-2d.png";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(
        describe(R"({"_MainTex": {"png": ")" + png + R"(", "scale": [0.5, 0.25]}})"),
        m_Folder + "/Data", error))
        << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::vector<int> classes = ClassIDsOfFile(m_Folder + "/Data/level0");
    // Class IDs are listed from path ID 1 on, so an index of 5 in the list is path ID 6. The
    // material's place is searched for, as other objects stand around it in the file.
    const auto at = std::find(classes.begin(), classes.end(), Orvix::Material::kClassID);
    ASSERT_NE(classes.end(), at);
    auto* material = dynamic_cast<Orvix::Material*>(GetPersistentManager().LoadObject(
        BuiltObjectID("level0", (at - classes.begin()) + 1)));
    ASSERT_NE(nullptr, material);
    const auto& envs = material->GetSavedProperties().m_TexEnvs;
    const auto env = envs.find(GetPropertyNameID("_MainTex"));
    ASSERT_NE(envs.end(), env);
    // The reference is tested without following it, so this check does not load the texture. The
    // offset was not described and must be 0.
    EXPECT_FALSE(env->second.m_Texture.IsNull());
    EXPECT_EQ(0.5f, env->second.m_Scale.x);
    EXPECT_EQ(0.25f, env->second.m_Scale.y);
    EXPECT_EQ(0.0f, env->second.m_Offset.x);
    DestroyObjectNow(material);
    DestroyPersistentManager();

    // One case each: a number where a map belongs, a picture that cannot be read, and a scale with
    // one number instead of two.
    const struct
    {
        std::string textures;
        const char* reason;
    } refused[] = {
        {"3", "\"textures\" must map property names"},
        {R"({"_MainTex": {"png": "/missing.png"}})", "material texture \"_MainTex\""},
        {R"({"_MainTex": {"png": ")" + png + R"(", "scale": [1]}})", "scale"},
    };
    // Quiet while bad input is tried, so that reports printed on the way do not clutter the
    // console; set back after the loop.
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const auto& c : refused)
    {
        EXPECT_FALSE(BuildPlayerData(describe(c.textures), m_Folder + "/Data", error)) << c.textures;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.textures << "\n" << error;
    }
    SetConsolePrintHook(nullptr);
}

// Builds a good particle scene and checks the order of its objects, then tries components with one
// wrong member each.
TEST_F(PlayerDataBuilderTest, ParticleRenderersStoreAShaderOfTheirTextBeforeTheScene)
{
    // The test writes this text to Glow.shader in its own folder and passes that folder as
    // BuildPlayerData's last argument, which is where "shaderFile" is looked for.
    const std::string shaderText = "Shader \"Tests/Particle\" { SubShader { Pass { } } }";
    {
        std::FILE* file = std::fopen((m_Folder + "/Glow.shader").c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(shaderText.data(), 1, shaderText.size(), file);
        std::fclose(file);
    }
    // Two bursts, below the limit of four that the refused case of five exceeds. Each is a [time,
    // count] pair.
    const char* description = R"({"scene": [
        {"name": "Glow", "components": [
         {"class": "ParticleSystem", "rate": 0, "bursts": [[0, 1], [2.5, 7]], "playOnAwake": false},
         {"class": "ParticleSystemRenderer", "material": {"shaderFile": "Glow.shader"},
          "lengthScale": 3, "velocityScale": 0.05}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error, m_Folder)) << error;

    // The shader first (a material is read after it), then the object, its
    // transform, system and renderer, then the material.
    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::string path = m_Folder + "/Data/level0";
    // 48 is the shader, 198 and 199 the particle system and its renderer, 21 the material.
    EXPECT_EQ((std::vector<int>{48, 1, 4, 198, 199, 21}), ClassIDsOfFile(path));
    DestroyPersistentManager();

    const struct
    {
        // One component as JSON, put into a scene with a single object and built with the same
        // folder of files. "../Glow.shader" is refused by its form, with another message than
        // Missing.shader, which is a proper name with no file behind it.
        const char* component;
        const char* reason;
    } cases[] = {
        {R"({"class": "ParticleSystemRenderer", "material": {"shaderFile": "Missing.shader"}})", "cannot read"},
        {R"({"class": "ParticleSystemRenderer", "material": {"shaderFile": "../Glow.shader"}})",
         "must name a file beside the description"},
        {R"({"class": "ParticleSystemRenderer", "material": {}})", "\"material\" needs \"shaderFile\""},
        {R"({"class": "ParticleSystemRenderer", "lengthScale": -1})", "\"lengthScale\" must not be negative"},
        {R"({"class": "ParticleSystemRenderer", "velocityScale": "fast"})", "velocityScale"},
        {R"({"class": "ParticleSystem", "bursts": [[0, 1], [1, 1], [2, 1], [3, 1], [4, 1]]})",
         "at most four [time, count] pairs"},
        {R"({"class": "ParticleSystem", "bursts": [[-1, 1]]})", "must not be negative"},
        {R"({"class": "ParticleSystem", "collision": {"bounce": 0}})", "or \"world\": true"},
        {R"({"class": "ParticleSystem", "collision": {"world": true, "sendCollisionMessages": 1}})",
         "\"sendCollisionMessages\" must be a boolean"},
        {R"({"class": "ParticleSystem", "playOnAwake": 0})", "\"playOnAwake\" must be true or false"},
    };
    for (const auto& c : cases)
    {
        const std::string broken = std::string(R"({"scene": [{"name": "A", "components": [)") + c.component + "]}]}";
        EXPECT_FALSE(BuildPlayerData(broken, m_Folder + "/Data", error, m_Folder)) << c.component;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.component << "\n" << error;
    }
}

// Colour nodes, the texture entries' vectors and the mesh's Vector3f nodes
// carry kMetaFlagCompactValue (their fields too); the colour transfer once
// left it out everywhere but in the Light, and the mesh everywhere.
TEST_F(PlayerDataBuilderTest, StoredTreesMarkColoursAndTheirVectorsAsCompactValues)
{
    // The scene holds one source of each tree looked at below: render settings 104, camera 20,
    // material 21, mesh 43, light 108 and transform 4.
    const char* description = R"({"sceneManagers": ["RenderSettings"], "scene": [
        {"name": "Eye", "components": [{"class": "Camera"}]},
        {"name": "Cube", "components": [{"class": "MeshFilter", "mesh": "cube"},
         {"class": "MeshRenderer", "material": {"shader": "Internal-ForwardDiffuse.shader", "color": [1, 0.5, 0, 1]}}]},
        {"name": "Sun", "components": [{"class": "Light", "type": 1}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;

    // The type trees belong to the file, so it is opened as an asset file and no object is loaded.
    AssetFileRef file(AssetFile::Create());
    ASSERT_EQ(kAssetFileOpened, file->InitializeRead((m_Folder + "/Data/level0").c_str(),
                                                     ResourceImageSet(), 4096, 0, 0, ~0u));
    ASSERT_TRUE(file->HasTypeTrees());
    struct Node
    {
        int classID;
        // Names from below the root, joined by dots. "Array.data" leads into the type of an
        // array's elements, which the tree describes whether or not the array has any.
        const char* path;
        // The rows with false are the counter-check: a rect, a plain float, a bounding box as a
        // whole or a position must not carry the mark, even where a neighbouring field does.
        bool compact;
    };
    const Node nodes[] = {
        {20, "m_BackGroundColor", true},
        {20, "m_BackGroundColor.a", true},
        {20, "m_NormalizedViewPortRect", false},
        {21, "m_SavedProperties.m_Colors.Array.data.second", true},
        {21, "m_SavedProperties.m_Colors.Array.data.second.r", true},
        {21, "m_SavedProperties.m_TexEnvs.Array.data.second.m_Scale", true},
        {21, "m_SavedProperties.m_TexEnvs.Array.data.second.m_Offset", true},
        {21, "m_SavedProperties.m_Floats.Array.data.second", false},
        {104, "m_FogColor", true},
        {104, "m_AmbientSkyColor", true},
        {104, "m_AmbientEquatorColor", true},
        {104, "m_AmbientGroundColor.b", true},
        {104, "m_AmbientIntensity", false},
        {43, "m_SubMeshes.Array.data.localAABB.m_Center", true},
        {43, "m_SubMeshes.Array.data.localAABB.m_Extent.z", true},
        {43, "m_SubMeshes.Array.data.localAABB", false},
        {43, "m_Shapes.vertices.Array.data.vertex", true},
        {43, "m_Shapes.vertices.Array.data.normal", true},
        {43, "m_Shapes.vertices.Array.data.tangent", true},
        {43, "m_Shapes.vertices.Array.data.index", false},
        {43, "m_LocalAABB.m_Center", true},
        {43, "m_LocalAABB.m_Extent", true},
        {108, "m_Color", true},
        {4, "m_LocalPosition", false},
    };
    for (const Node& node : nodes)
    {
        const auto type = file->GetTypes().find(node.classID);
        ASSERT_NE(file->GetTypes().end(), type) << node.classID;
        ASSERT_NE(nullptr, type->second.typeTree.get()) << node.classID;
        const TypeTreeCursor found = type->second.typeTree->Root().FindChildByPath(node.path);
        // ASSERT here, so a path that names no node fails as such instead of being read as a flag
        // that is not set.
        ASSERT_FALSE(found.IsNull()) << node.classID << " " << node.path;
        // The mask leaves the one flag, so other flags of the node do not matter. The comparison
        // with 0 makes a bool of it, as the row's expectation is one.
        EXPECT_EQ(node.compact, (found.GetNode().m_MetaFlag & kMetaFlagCompactValue) != 0)
            << node.classID << " " << node.path;
    }
}

TEST_F(PlayerDataBuilderTest, ClipsAreStoredInTheSharedAssetsAndListedForPreloading)
{
    // One clip with position, rotation, scale and float curves. The events are given out of order,
    // the one at 1.5 before the one at 1, and must be stored by time, so event 0 is "OnBob". A
    // curve's "path" can be empty or left out, as in the scale curve.
    const char* description = R"({"clips": [{"name": "Bob", "legacy": true, "wrapMode": 2, "sampleRate": 30,
        "positionCurves": [{"path": "", "keys": [{"time": 0, "value": [0, 0, 0]},
                                                 {"time": 2, "value": [0, 1, 0], "inSlope": [0, 0.5, 0]}]}],
        "rotationCurves": [{"path": "Head", "keys": [{"time": 0, "value": [0, 0, 0, 1]}]}],
        "scaleCurves": [{"keys": [{"time": 1.5, "value": [2, 2, 2]}]}],
        "floatCurves": [{"path": "Lamp", "attribute": "m_Intensity", "classID": 108,
                         "keys": [{"time": 0.5, "value": 3}]}],
        "events": [{"time": 1.5, "functionName": "Late"}, {"time": 1, "functionName": "OnBob", "data": "up",
                    "floatParameter": 0.5, "intParameter": 4}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;

    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::string path = m_Folder + "/Data/sharedassets0.assets";
    EXPECT_EQ((std::vector<int>{150, AnimationClip::kClassID}), ClassIDsOfFile(path));
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    const InstanceID preloadID = manager.PathAndPathIDToInstanceID(path.c_str(), 1);
    // The preload list is path ID 1 and the clip follows as 2. The list must name that clip and
    // nothing else, itself included.
    const InstanceID clipID = manager.PathAndPathIDToInstanceID(path.c_str(), 2);
    manager.Unlock();
    auto* preload = dynamic_cast<PreloadData*>(manager.LoadObject(preloadID));
    ASSERT_NE(nullptr, preload);
    ASSERT_EQ(1u, preload->m_Assets.size());
    EXPECT_EQ(clipID, preload->m_Assets[0].GetInstanceID());

    auto* clip = dynamic_cast<AnimationClip*>(manager.LoadObject(clipID));
    ASSERT_NE(nullptr, clip);
    EXPECT_STREQ("Bob", clip->GetName());
    EXPECT_TRUE(clip->IsLegacy());
    EXPECT_EQ(2, clip->GetWrapMode());
    EXPECT_EQ(30.0f, clip->GetSampleRate());
    ASSERT_EQ(1u, clip->GetPositionCurves().size());
    // Key 1 is the one at time 2; its described inSlope is [0, 0.5, 0].
    EXPECT_EQ(0.5f, clip->GetPositionCurves()[0].curve.GetKey(1).inSlope.y);
    ASSERT_EQ(1u, clip->GetRotationCurves().size());
    EXPECT_EQ("Head", clip->GetRotationCurves()[0].path);
    ASSERT_EQ(1u, clip->GetScaleCurves().size());
    ASSERT_EQ(1u, clip->GetFloatCurves().size());
    EXPECT_EQ("m_Intensity", clip->GetFloatCurves()[0].attribute);
    EXPECT_EQ(3.0f, clip->GetFloatCurves()[0].curve.GetKey(0).value);
    ASSERT_EQ(2u, clip->GetEvents().size());
    EXPECT_EQ("OnBob", clip->GetEvents()[0].functionName) << "in ascending time";
    EXPECT_EQ("up", clip->GetEvents()[0].data);
    EXPECT_EQ(4, clip->GetEvents()[0].intParameter);
    // The range covers the keys of all the curves: 2 is the last position key, later than the
    // scale key at 1.5 and the float key at 0.5.
    EXPECT_EQ(std::make_pair(0.0f, 2.0f), clip->GetRange());
    DestroyObjectNow(clip);
    DestroyObjectNow(preload);
    DestroyPersistentManager();
}

// Checks the stored controller in three ways: its clip references by instance ID, its string table
// and size against a constant built directly, and the constant itself byte by byte.
TEST_F(PlayerDataBuilderTest, ControllersAreStoredAfterTheClipsAndReadBackAsTheBuilderMadeThem)
{
    // The text is used twice: inside the description that is built and stored, and parsed by
    // itself to make the constant the stored one is compared with.
    const char* controllerText = R"({"name": "Racer", "clips": ["Run", "Idle"],
        "parameters": [{"name": "Speed", "type": "float", "default": 0.5}, {"name": "Jump", "type": "trigger"}],
        "stateMachines": [{"name": "Base", "defaultState": "Idle",
            "states": [{"name": "Idle", "motions": [{"clip": "Idle"}], "loop": true,
                        "transitions": [{"destination": "Run", "duration": 0.25,
                                         "conditions": [{"mode": 3, "parameter": "Speed", "threshold": 0.1}]}]},
                       {"name": "Run", "motions": [{"blendType": 0, "parameter": "Speed",
                            "children": [{"clip": "Idle", "threshold": 0}, {"clip": "Run", "threshold": 1}]}]}],
            "anyStateTransitions": [{"destination": "Idle", "conditions": [{"mode": 1, "parameter": "Jump"}]}]}],
        "layers": [{"name": "Base", "skeletonMask": [{"path": "Root/Hips", "weight": 1}]}]})";
    // The clips are described as Idle, Run while the controller lists Run, Idle. The two orders
    // differ, so the references checked below show which one is kept.
    const std::string description =
        std::string(R"({"clips": [{"name": "Idle"}, {"name": "Run"}], "controllers": [)") +
        controllerText + "]}";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description.c_str(), m_Folder + "/Data", error)) << error;

    // The builder's own constant from the same description.
    ControllerDescription expected;
    std::vector<std::string> clipNames;
    ASSERT_TRUE(ReadControllerDescription(nlohmann::json::parse(controllerText), expected,
                                          clipNames, error))
        << error;
    // The expected constant is built with this allocator, which therefore has to stay until the
    // byte comparison at the end.
    kinevra::memory::ChainedAllocator allocator;
    std::map<std::uint32_t, std::string> names;
    // Fills names as well as the constant: the table from number to text that the stored
    // controller must carry too.
    const BuiltControllerConstant built =
        BuildControllerConstant(expected, allocator, names, error);
    ASSERT_NE(nullptr, built.constant) << error;

    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::string path = m_Folder + "/Data/sharedassets0.assets";
    // The preload list, the two clips, the controller.
    EXPECT_EQ((std::vector<int>{150, AnimationClip::kClassID, AnimationClip::kClassID,
                                AnimatorController::kClassID}),
              ClassIDsOfFile(path));
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    // Run is the second described clip, so path ID 3 after the preload list and Idle; the
    // controller is 4. As the controller names Run first, its reference 0 must be that ID.
    const InstanceID runID = manager.PathAndPathIDToInstanceID(path.c_str(), 3);
    const InstanceID controllerID = manager.PathAndPathIDToInstanceID(path.c_str(), 4);
    manager.Unlock();
    auto* controller = dynamic_cast<AnimatorController*>(manager.LoadObject(controllerID));
    ASSERT_NE(nullptr, controller);
    EXPECT_STREQ("Racer", controller->GetName());
    ASSERT_NE(nullptr, controller->GetControllerConstant());
    ASSERT_EQ(2u, controller->GetClipReferences().size());
    EXPECT_EQ(runID, controller->GetClipReferences()[0].GetInstanceID());
    // Both tables come from one description, so they must agree entry by entry.
    EXPECT_EQ(names, controller->GetStringTable());
    EXPECT_EQ(built.reservationSize, controller->GetControllerSize());
    EXPECT_EQ(built.reservationSize, controller->GetAllocator().GetBlockCapacity(0))
        << "the stored size holds the constant in one block";
    // After load built the clip bindings behind it.
    ASSERT_NE(nullptr, controller->GetClipBindings());
    // Two clips in the set, one for each reference of the controller, though Idle is used in both
    // states.
    EXPECT_EQ(2u, controller->GetClipBindings()->animationSet->clipCount);

    // Equal constants write equal bytes.
    const auto constantBytes =
        [](ControllerConstant& constant, kinevra::memory::ChainedAllocator& blobs)
    {
        // Comparing the written bytes covers the whole nested constant without walking its
        // members. Writing is ended before the bytes are copied out, and the array is local, so
        // the two calls do not share any bytes.
        dynamic_array<std::uint8_t> bytes;
        MemoryCacheWriter cache(bytes);
        BinaryWriter writer(kTransferNoFlags);
        writer.SetBlobAllocator(&blobs);
        EXPECT_TRUE(writer.BeginWriting(cache));
        constant.Transfer(writer);
        EXPECT_TRUE(writer.EndWriting());
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    kinevra::memory::ChainedAllocator scratch;
    // Transfer takes a constant that is not const, hence the cast for the loaded one.
    EXPECT_EQ(constantBytes(*built.constant, scratch),
              constantBytes(const_cast<ControllerConstant&>(*controller->GetControllerConstant()),
                            scratch));
    // The loaded controller may have brought its clips with it. They are separate objects, so each
    // one found in the map is destroyed while the controller's list still names it.
    for (const PPtr<AnimationClip>& clip : controller->GetClipReferences())
    {
        if (Object* loaded = FindObjectInInstanceIDMap(clip.GetInstanceID()))
            DestroyObjectNow(loaded);
    }
    DestroyObjectNow(controller);
    DestroyPersistentManager();
}

TEST_F(PlayerDataBuilderTest, AnimationComponentsNameDescribedClipsInTheSharedAssets)
{
    // The component's own clip is Hop although Bob is listed first, so "clip" and the order of
    // "clips" are checked apart from each other.
    const char* description = R"({"clips": [{"name": "Bob", "legacy": true}, {"name": "Hop", "legacy": true}],
        "scene": [{"name": "Beacon", "components": [{"class": "Animation", "clips": ["Bob", "Hop"], "clip": "Hop",
                   "wrapMode": 4, "playAutomatically": false, "animatePhysics": true, "cullingType": 2}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;

    // The scene names the shared assets file by its name in the data folder,
    // as the player resolves it.
    const std::string previousFolder = SetCurrentFolder((m_Folder + "/Data").c_str());
    ASSERT_NE(nullptr, CreatePersistentManager());
    PersistentManager& manager = GetPersistentManager();
    const std::string path = "level0";
    const std::string shared = "sharedassets0.assets";
    manager.Lock();
    // With the data folder as the current one, both files go by their bare names, the same names
    // the scene's references use, so these IDs can be compared with those in the loaded component.
    const InstanceID animationID = manager.PathAndPathIDToInstanceID(path.c_str(), 3);
    const InstanceID bobID = manager.PathAndPathIDToInstanceID(shared.c_str(), 2);
    const InstanceID hopID = manager.PathAndPathIDToInstanceID(shared.c_str(), 3);
    manager.Unlock();
    auto* animation = dynamic_cast<Animation*>(manager.LoadObject(animationID));
    ASSERT_NE(nullptr, animation);
    // No clip at all counts as ID 0, which fails the comparison without using a null pointer.
    EXPECT_EQ(hopID, animation->GetClip() != nullptr ? animation->GetClip()->GetInstanceID() : 0);
    ASSERT_EQ(2u, animation->GetClips().size());
    EXPECT_EQ(bobID, animation->GetClips()[0].GetInstanceID());
    EXPECT_EQ(hopID, animation->GetClips()[1].GetInstanceID());
    EXPECT_EQ(4, animation->GetWrapMode());
    EXPECT_FALSE(animation->GetPlayAutomatically());
    EXPECT_TRUE(animation->GetAnimatePhysics());
    EXPECT_EQ(1, animation->GetCullingType());
    DestroyObjectChecked(animation->GetGameObjectPtr());
    // The clips lie in the shared assets file and do not go with the game object, so they are
    // destroyed one by one.
    for (InstanceID clip : {bobID, hopID})
        DestroyObjectNow(FindObjectInInstanceIDMap(clip));
    DestroyPersistentManager();
    // Restored, as the current folder is shared by the whole process and this one is about to be
    // removed.
    SetCurrentFolder(previousFolder.c_str());

    // A clip name must be one of the description's own; here there is no top-level "clips" list at
    // all, and the message quotes the name.
    EXPECT_FALSE(BuildPlayerData(R"({"scene": [{"name": "A", "components": [{"class": "Animation",
        "clips": ["Missing"]}]}]})", m_Folder + "/Data", error));
    EXPECT_NE(std::string::npos, error.find("\"clips\" names no described clip: \"Missing\"")) << error;
}

TEST_F(PlayerDataBuilderTest, MalformedDescriptionsSayWhatIsWrong)
{
    struct Case
    {
        // A whole description with one thing wrong in it, so the message can be tied to that.
        const char* description;
        // A part of the message is enough to match; the rest, such as the object's name, may
        // change without touching the table.
        const char* reason;
    };
    // The rows go through managers, scene objects, settings, components, clips, scripts and
    // controllers. Several try a value just outside a range that the message states, such as clear
    // flags 5 for 1 to 4, a culling mask of -1 for 0 to 4294967295, and light type 3 for 0 to 2.
    // For what lies inside a controller the message must also give the controller's name, as the
    // name of a clip or state alone would not tell which one is meant.
    const Case cases[] = {
        {"[1, 2]", "not a JSON object"},
        {"{\"managers\": [\"Transform\"]}", "\"Transform\" is not a global manager class"},
        {"{\"managers\": [\"CloudWebServicesManager\"]}",
         "\"CloudWebServicesManager\" is not a global manager class"},
        {"{\"sceneManagers\": [\"PlayerSettings\"]}",
         "\"PlayerSettings\" is not a scene manager class"},
        {"{\"managers\": [7]}", "must list class names"},
        {"{\"scene\": [{\"position\": [0, 0, 0]}]}", "needs a \"name\""},
        {"{\"scene\": [{\"name\": \"A\", \"scale\": [1, 2]}]}",
         "\"scale\" must be an array of three numbers"},
        {"{\"scene\": [{\"name\": \"A\", \"children\": 3}]}", "\"children\" must be an array"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"GUIText\", \"fontSize\": "
         "-1}]}]}",
         "\"fontSize\" must be 0 to 500"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"GUIText\", \"font\": "
         "{\"family\": \"Serif\", \"size\": 12}}]}]}",
         "\"font\" needs \"family\": \"DejaVu Sans\""},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"GUITexture\", "
         "\"pixelInset\": [1, 2]}]}]}",
         "\"pixelInset\" must be an array of four numbers"},
        {"{\"managers\": [\"BuildSettings\"], \"buildSettings\": {\"scenes\": [1]}}",
         "\"buildSettings\""},
        {"{\"managers\": [\"PlayerSettings\"], \"playerSettings\": {\"activeColorSpace\": 2}}",
         "\"activeColorSpace\" 0 (gamma) or 1 (linear)"},
        {"{\"managers\": [\"MonoManager\"], \"scriptAssemblies\": [\"OrvixEngine.dll\", 2]}",
         "\"scriptAssemblies\" must list assembly file names"},
        {"{\"managers\": [\"AudioManager\"], \"audioSettings\": {\"m_DSPBufferSize\": 9000}}",
         "\"audioSettings\" takes only \"m_DSPBufferSize\""},
        {"{\"managers\": [\"AudioManager\"], \"audioSettings\": {\"m_Volume\": 1}}",
         "\"audioSettings\" takes only \"m_DSPBufferSize\""},
        {"{\"managers\": [\"AudioManager\"], \"audioSettings\": 256}",
         "\"audioSettings\" must be an object"},
        {"{\"audioSettings\": {\"m_DSPBufferSize\": 256}}",
         "need \"AudioManager\" among the managers"},
        {"{\"managers\": [\"QualitySettings\"], \"qualitySettings\": {\"m_CurrentQuality\": 6}}",
         "\"qualitySettings\" takes only \"m_CurrentQuality\" (a level index)"},
        {"{\"prefabs\": {}}", "\"prefabs\" must be an array of game objects"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": {}}]}", "\"components\" must be an array"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{}]}]}", "needs a \"class\""},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"SkinnedMeshRenderer\"}]}]}",
         "\"SkinnedMeshRenderer\" is not supported"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"CharacterController\", "
         "\"radius\": -1}]}]}",
         "\"radius\" must not be negative"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"MeshFilter\", \"mesh\": "
         "\"sphere\"}]}]}",
         "\"mesh\" must be \"cube\""},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"MeshRenderer\", "
         "\"material\": {\"shader\": \"Other.shader\"}}]}]}",
         "\"material\" needs \"shader\""},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"Light\", \"type\": 3}]}]}",
         "\"type\" must be 0 (spot), 1 (directional) or 2 (point)"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"Light\", \"shadows\": "
         "3}]}]}",
         "\"shadows\" must be 0 (none), 1 (hard) or 2 (soft)"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"Camera\", "
         "\"zoom\": 2}]}]}",
         "no field \"zoom\""},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"Camera\", "
         "\"backgroundColor\": [1, 0, 0]}]}]}",
         "\"backgroundColor\" must be an array of four numbers"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"Camera\", "
         "\"clearFlags\": 5}]}]}",
         "\"clearFlags\" must be an integer from 1 to 4"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"Camera\", "
         "\"hdr\": 1}]}]}",
         "\"hdr\" must be true or false"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"Camera\", "
         "\"cullingMask\": -1}]}]}",
         "\"cullingMask\" must be an integer from 0 to 4294967295"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"Camera\", "
         "\"depth\": \"front\"}]}]}",
         "\"depth\" must be a number"},
        {"{\"clips\": [{\"legacy\": true}]}", "every clip needs a \"name\""},
        {"{\"clips\": [{\"name\": \"C\", \"positionCurves\": [{\"keys\": [{\"time\": 0, \"value\": "
         "[1, 2]}]}]}]}",
         "\"value\" must be an array of three numbers"},
        {"{\"clips\": [{\"name\": \"C\", \"floatCurves\": [{\"keys\": []}]}]}",
         "needs \"attribute\" and \"classID\""},
        {"{\"clips\": [{\"name\": \"C\", \"events\": [{\"time\": 1}]}]}",
         "an event needs a \"time\" and a \"functionName\""},
        {"{\"clips\": [{\"name\": \"C\", \"sampleRate\": 0}]}",
         "\"sampleRate\" must be a positive number"},
        {"{\"scene\": [{\"name\": \"A\", \"components\": [{\"class\": \"MonoBehaviour\", "
         "\"script\": \"Sample.Spinner\"}]}]}",
         "script components need \"MonoManager\" among the managers"},
        {"{\"controllers\": {}}", "\"controllers\" must be an array"},
        {"{\"controllers\": [{\"layers\": []}]}", "every controller needs a \"name\""},
        {"{\"controllers\": [{\"name\": \"K\", \"clips\": [\"Walk\"]}]}",
         "controller \"K\": \"clips\" names no described clip: \"Walk\""},
        {"{\"controllers\": [{\"name\": \"K\", \"parameters\": [{\"name\": \"P\", \"type\": "
         "\"text\"}]}]}",
         "controller \"K\": parameter type \"text\""},
        {"{\"controllers\": [{\"name\": \"K\", \"stateMachines\": [{\"name\": \"Base\", "
         "\"states\": [{\"name\": \"Idle\", \"motions\": [{\"clip\": \"Run\"}]}]}]}]}",
         "controller \"K\": clip \"Run\" is not in \"clips\""},
        {"{\"controllers\": [{\"name\": \"K\", \"stateMachines\": [{\"name\": \"Base\", "
         "\"states\": [{\"name\": \"Idle\", \"transitions\": [{\"destination\": \"Gone\"}]}]}]}]}",
         "controller \"K\": no state \"Gone\" in \"Base\""},
    };
    // error starts empty for each case, so a message left from the last one cannot satisfy the
    // next.
    for (const Case& c : cases)
    {
        std::string error;
        // A refusal is a false result together with a message; a build that returned false without
        // a word would fail the second check.
        EXPECT_FALSE(BuildPlayerData(c.description, m_Folder + "/Data", error)) << c.description;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.description << "\n" << error;
    }
}

TEST_F(PlayerDataBuilderTest, MalformedScriptComponentsSayWhatIsWrong)
{
    struct Case
    {
        // Goes into a description that has the MonoManager and both assemblies, so the script
        // component itself is what gets refused.
        const char* component;
        const char* reason;
    };
    // The rows go from the class to its members: no class name, a class in no assembly, a field
    // the class lacks, a value of the wrong type, then the component's own switch, once misspelt
    // and once given as 0.
    const Case cases[] = {
        {R"({"class": "MonoBehaviour"})", "needs a \"script\" class name"},
        {R"({"class": "MonoBehaviour", "script": "Sample.Nothing"})",
         "\"Sample.Nothing\" is in none of the script assemblies"},
        {R"({"class": "MonoBehaviour", "script": "Sample.Spinner", "fields": {"spin": 1}})",
         "the script has no field \"spin\""},
        {R"({"class": "MonoBehaviour", "script": "Sample.Spinner", "fields": {"speed": "fast"}})",
         "the script field \"speed\" does not take that value"},
        {R"({"class": "MonoBehaviour", "script": "Sample.Spinner", "enable": false})",
         "has no field \"enable\""},
        {R"({"class": "MonoBehaviour", "script": "Sample.Spinner", "enabled": 0})",
         "\"enabled\" must be true or false"},
    };
    // Loading the engine assembly reports the scripting API's missing classes.
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const Case& c : cases)
    {
        const std::string description =
            std::string(R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll",)"
                        R"( "Sample.dll"], "scene": [{"name": "A", "components": [)") +
            c.component + "]}]}";
        std::string error;
        EXPECT_FALSE(BuildPlayerData(description, m_Folder + "/Data", error)) << c.component;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.component << "\n" << error;
    }
    SetConsolePrintHook(nullptr);
}
} // namespace

namespace
{
// A web stream of the file's bytes, fed to its end; one reference held.
class BuiltBundleStream
{
public:
    // Takes a reference for this object's lifetime, given back in the destructor, so the stream
    // stays while a test uses it. The wait at the end comes before any use: a bundle is loaded
    // from the stream after the fed bytes have been integrated.
    explicit BuiltBundleStream(const std::string& path) : m_Stream(new WebStream(nullptr, 0, 0, 0))
    {
        m_Stream->AddRef();
        std::string bytes;
        // A file that cannot be read still ends the stream, with no bytes, so the failure shows
        // when the test looks at the stream or loads a bundle from it.
        if (ReadWholeFile(bytes, path.c_str()))
            m_Stream->Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true);
        else
            m_Stream->Feed(nullptr, 0, true);
        m_Stream->WaitAndIntegrate();
    }
    ~BuiltBundleStream() { m_Stream->Release(); }
    // A copy would release the one reference a second time.
    BuiltBundleStream(const BuiltBundleStream&) = delete;
    BuiltBundleStream& operator=(const BuiltBundleStream&) = delete;
    WebStream* Get() const { return m_Stream; }

private:
    // Counted by reference: this object holds one and does not delete the stream itself.
    WebStream* m_Stream;
};

// A MonoManager of the test's script assembly in the global slot while it
// lives, so the scripts of a loaded bundle resolve and are made with their
// stored fields.
class TestScriptsResolve
{
public:
    // The slot's present manager is read before the new one is made and installed. The assembly
    // names are added before OnAfterLoad, which works on them; it is called by hand because this
    // manager was created here and not loaded from a file.
    TestScriptsResolve()
        : m_Previous(GetGlobalManagerByIndex(kManagerMonoManager)),
          m_Manager(static_cast<MonoManager*>(Object::CreateByClassID(
              MonoManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault)))
    {
        for (const char* name : {"OrvixEngine.dll", "OrvixEngine.UI.dll", "DataBuilderTests.dll"})
            m_Manager->GetAssemblyNames().push_back(name);
        // In the slot before OnAfterLoad, so code that asks for the global manager while the
        // classes are looked up finds this one.
        SetGlobalManager(kManagerMonoManager, m_Manager);
        // The scripting API is not complete: its missing classes are reported.
        SetConsolePrintHook([](int, const char*, va_list) { return false; });
        // The console hook is set around this one call, where the reports arise.
        m_Manager->OnAfterLoad(kAfterLoadDefault);
        SetConsolePrintHook(nullptr);
    }
    ~TestScriptsResolve()
    {
        // The old manager is put back first, so the slot does not point at a destroyed one at any
        // moment.
        SetGlobalManager(kManagerMonoManager, m_Previous);
        DestroyObjectNow(m_Manager);
    }
    TestScriptsResolve(const TestScriptsResolve&) = delete;
    TestScriptsResolve& operator=(const TestScriptsResolve&) = delete;

private:
    // Not owned: put back into the slot as it was found.
    GameManager* m_Previous;
    MonoManager* m_Manager;
};

// Builds a description with script components (loading the engine assembly
// reports the scripting API's missing classes: kept off the console), then
// loads the stored bundle back under the name. Get is null when either
// failed; the failure is recorded.
class BuiltScriptBundle
{
public:
    // With resolveScripts, the bundle loads with the test's scripts made.
    BuiltScriptBundle(const char* description, const std::string& folder, const char* name,
                      bool resolveScripts = false)
    {
        // The build runs before the persistent manager is made, as in the other tests. On a
        // failure the constructor returns early with m_Bundle and m_Stream null, and a test then
        // stops at its ASSERT on Get.
        SetConsolePrintHook([](int, const char*, va_list) { return false; });
        std::string error;
        const bool built = BuildPlayerData(description, folder, error);
        SetConsolePrintHook(nullptr);
        EXPECT_TRUE(built) << error;
        if (!built || CreatePersistentManager() == nullptr)
            return;
        // Before the bundle is loaded, as its scripts are looked up while its objects are read.
        if (resolveScripts)
            m_Scripts = std::make_unique<TestScriptsResolve>();
        m_Stream = std::make_unique<BuiltBundleStream>(folder + "/bundle.orvixraw");
        m_Bundle = LoadAssetBundleFromWebStream(m_Stream->Get(), name, true);
    }
    // The bundle and the objects it loaded go first, then the persistent manager, and the members
    // after this body in reverse order of declaration: the stream, then the scripts' manager. That
    // keeps the script classes in place until the loaded scripts are gone. m_Stream doubles as the
    // mark that the persistent manager was made, since it is set right after that.
    ~BuiltScriptBundle()
    {
        if (m_Bundle != nullptr)
            AssetBundle::Unload(*m_Bundle, true);
        if (m_Stream != nullptr)
            DestroyPersistentManager();
    }
    BuiltScriptBundle(const BuiltScriptBundle&) = delete;
    BuiltScriptBundle& operator=(const BuiltScriptBundle&) = delete;
    // Still owned by this object, so a test uses the bundle within this object's scope and does
    // not unload it.
    AssetBundle* Get() const { return m_Bundle; }

private:
    std::unique_ptr<TestScriptsResolve> m_Scripts;
    std::unique_ptr<BuiltBundleStream> m_Stream;
    AssetBundle* m_Bundle = nullptr;
};
} // namespace

// One build writes the bundle's inner file and two download files. The inner file is checked by
// its class IDs, the download files by feeding each through a stream and loading the bundle from
// it.
TEST_F(PlayerDataBuilderTest, BundleModeWritesAnAssetBundleAndBothDownloadForms)
{
    // Rock's path is given with capitals and its prefab has a child. The path is stored in lower
    // case, and the look-up further down takes "Rock" without folder or extension.
    const char* description = R"({"bundle": {
        "assetBundleName": "core", "dependencies": ["base"], "file": "CAB-0f2c",
        "assets": [{"path": "Assets/Rock.prefab",
                    "gameObject": {"name": "rock", "children": [{"name": "pebble"}]}},
                   {"path": "assets/tree.prefab", "gameObject": {"name": "tree"}}],
        "resource": "abcdef"}})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder, error)) << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    // The table of contents at path ID 1, then each hierarchy.
    EXPECT_EQ((std::vector<int>{142, 1, 4, 1, 4, 1, 4}), ClassIDsOfFile(m_Folder + "/CAB-0f2c"));

    // Both files must yield the same bundle. Each round unloads its bundle before the next is
    // loaded, because the two have the same archive and file names.
    for (const char* form : {"bundle.orvixraw", "bundle.orvixweb"})
    {
        SCOPED_TRACE(form);
        // Declared inside the loop: the stream is released at the end of the round, after the
        // bundle was unloaded.
        BuiltBundleStream stream(m_Folder + "/" + form);
        ASSERT_FALSE(stream.Get()->HasFailed()) << stream.Get()->GetError();
        AssetBundle* bundle = LoadAssetBundleFromWebStream(stream.Get(), form, true);
        ASSERT_NE(nullptr, bundle);
        EXPECT_EQ("core", bundle->m_AssetBundleName.view());
        ASSERT_EQ(1u, bundle->m_Dependencies.size());
        EXPECT_EQ("base", bundle->m_Dependencies[0].view());
        const AssetBundle::Range rock = bundle->GetPathRange("Rock");
        ASSERT_EQ(1u, rock.size());
        EXPECT_EQ("assets/rock.prefab", rock.first->first);
        // Four objects: rock, its transform, pebble and its transform.
        EXPECT_EQ(4, rock.first->second.preloadSize);
        Object* root = rock.first->second.asset.Get();
        ASSERT_NE(nullptr, root);
        EXPECT_STREQ("rock", root->GetName());
        // The first asset listed is the bundle's main asset.
        EXPECT_EQ(root->GetInstanceID(), bundle->m_MainAsset.asset.GetInstanceID());
        std::string resource;
        // The resource text is stored beside the bundle's file under its name with .resS, and is
        // readable through the archive path while the bundle is loaded.
        EXPECT_TRUE(ReadWholeFile(resource, "archive:/CAB-0f2c/CAB-0f2c.resS"));
        EXPECT_EQ("abcdef", resource);
        AssetBundle::Unload(*bundle, true);
    }
    DestroyPersistentManager();
}

TEST_F(PlayerDataBuilderTest, BundleAssetsShareAPathAndTheirPreloadSetsNameTheirScripts)
{
    // Two assets under one path, the first with a script component, the second without. The
    // preload sets are kept per asset and not per path: 4 objects for rock and 2 for pebble.
    const char* description = R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "Sample.dll"],
        "bundle": {"assetBundleName": "props", "dependencies": ["base"], "file": "CAB-props",
        "assets": [{"path": "Assets/Rock.prefab", "gameObject": {"name": "rock",
                        "components": [{"class": "MonoBehaviour", "script": "Sample.Spinner"}]}},
                   {"path": "Assets/Rock.prefab", "gameObject": {"name": "pebble"}}]}})";
    const BuiltScriptBundle built(description, m_Folder, "props");
    AssetBundle* bundle = built.Get();
    ASSERT_NE(nullptr, bundle);
    const AssetBundle::Range rock = bundle->GetPathRange("rock");
    ASSERT_EQ(2u, rock.size());
    // The game object, its transform and script component, then the script.
    const AssetInfo& first = rock.first->second;
    ASSERT_EQ(4, first.preloadSize);
    PersistentManager& persistent = GetPersistentManager();
    // The set is the part of the bundle's table from preloadIndex on, preloadSize entries long;
    // with 4 entries the last is at preloadIndex + 3. Its class must be 115, the script.
    const InstanceID last = bundle->m_PreloadTable[std::size_t(first.preloadIndex + 3)].GetInstanceID();
    EXPECT_EQ(115, persistent.GetSerializedClassID(last));
    EXPECT_EQ(2, rock.first[1].second.preloadSize);
    // Loading sorts the script first.
    dynamic_array<InstanceID> list(kMemDynamicArray);
    bundle->CollectPreloadList("rock", false, list);
    // 4 and not 6: with false the list holds the first asset's set alone, though the path has two
    // assets.
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ(last, list[0]);
}

// A bundle asset whose script names a material takes the material along:
// collecting the asset's dependencies follows the script's field.
TEST_F(PlayerDataBuilderTest, ABundleAssetsScriptTakesTheMaterialItNamesAlong)
{
    const char* description = R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"],
        "bundle": {"assetBundleName": "tinted", "file": "CAB-tinted",
        "assets": [{"path": "Assets/Tinted.prefab", "gameObject": {"name": "tinted",
            "components": [{"class": "MonoBehaviour", "script": "DataBuilderTests.Tinted",
                "fields": {"tint": {"material": {"shader": "Internal-ForwardDiffuse.shader",
                                                  "color": [1, 0.5, 0, 1]}}}}]}}]}})";
    std::string error;
    {
        // The block ends the bundle and its persistent manager before the next build.
        const BuiltScriptBundle built(description, m_Folder, "tinted");
        AssetBundle* bundle = built.Get();
        ASSERT_NE(nullptr, bundle);
        const AssetBundle::Range tinted = bundle->GetPathRange("tinted");
        ASSERT_EQ(1u, tinted.size());
        const AssetInfo& info = tinted.first->second;
        // The game object, its transform and script component, the material,
        // then the script.
        ASSERT_EQ(5, info.preloadSize);
        // Entry 3 of the five, counted from 0, is the material. Following the reference loads it
        // from the bundle.
        const PPtr<Object> material = bundle->m_PreloadTable[std::size_t(info.preloadIndex + 3)];
        auto* loaded = dynamic_cast<Orvix::Material*>(material.Get());
        ASSERT_NE(nullptr, loaded) << "the material loads back from the bundle";
        const auto& colors = loaded->GetSavedProperties().m_Colors;
        const auto color = colors.find(GetPropertyNameID("_Color"));
        ASSERT_NE(colors.end(), color);
        // The described colour's second value, so the material's settings came along and not just
        // an object of its class.
        EXPECT_EQ(0.5f, color->second.g);
    }

    // A texture cannot stand in a material field. The whole message is compared here: it leads
    // from the game object over the component to the field.
    EXPECT_FALSE(BuildPlayerData(R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"],
        "scene": [{"name": "a", "components": [{"class": "MonoBehaviour",
            "script": "DataBuilderTests.Tinted", "fields": {"tint": {"texture": {}}}}]}]})",
                                 m_Folder, error));
    EXPECT_EQ("game object \"a\": script component \"DataBuilderTests.Tinted\": the script field "
              "\"tint\" does not take that value",
              error);
}

// A bundle's renderer material may take a source shader: the shader is
// stored in the bundle and loads with the prefab, and the material keeps
// the named float and vector properties it was given. A property the
// shader's text does not declare, or a value of the wrong shape, is refused.
TEST_F(PlayerDataBuilderTest, ABundleMaterialTakesItsSourceShaderAndNamedProperties)
{
    // The path of a shader in the source tree; it goes into the description and is expected again
    // in the refusal that names the shader.
    const std::string theme = TestSourcePath("../../../Data/Game/Shaders/Race/ThemeBlend.shader");
    const auto describe = [&](const std::string& properties)
    {
        return R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll"],
            "bundle": {"assetBundleName": "themed", "file": "CAB-themed",
            "assets": [{"path": "Assets/Slab.prefab", "gameObject": {"name": "slab",
                "components": [{"class": "MeshFilter", "mesh": "cube"},
                    {"class": "MeshRenderer", "material": {"name": "Track_Floor",
                        "shaderSource": ")" +
               theme + R"(", "properties": )" + properties + "}}]}}]}}";
    };
    // A single number is kept among the floats and an array of four among the colours, which is
    // where the two are looked for after loading.
    const std::string good = describe(R"({"_Blend": 0.25, "_TintColor": [0.5, 0.6, 0.7, 1]})");
    {
        // The shader is parsed as it loads.
        RecordingGfxDevice device;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        {
            // Inside a block of its own, so the bundle with its shader and material is unloaded
            // before the device is unset.
            const BuiltScriptBundle built(good.c_str(), m_Folder, "themed");
            AssetBundle* bundle = built.Get();
            ASSERT_NE(nullptr, bundle);
            const AssetBundle::Range slab = bundle->GetPathRange("slab");
            ASSERT_EQ(1u, slab.size());
            const AssetInfo& info = slab.first->second;
            // The renderer among the prefab's objects gives the material, as
            // the player draws it.
            const Renderer* renderer = nullptr;
            // The renderer is looked for by type over the prefab's part of the preload table, so
            // the test does not depend on its place there.
            for (std::int32_t i = 0; i < info.preloadSize; ++i)
            {
                Object* object = bundle->m_PreloadTable[std::size_t(info.preloadIndex + i)].Get();
                if (auto* found = dynamic_cast<Renderer*>(object))
                    renderer = found;
            }
            ASSERT_NE(nullptr, renderer);
            ASSERT_EQ(1, renderer->GetMaterialCount());
            auto* material = dynamic_cast<Orvix::Material*>(
                GetPersistentManager().LoadObject(renderer->GetMaterial(0)));
            ASSERT_NE(nullptr, material);
            Shader* shader = material->GetShader();
            ASSERT_NE(nullptr, shader) << "the material's source shader is stored in the bundle";
            // A name that the source's text must contain, which shows that the text came along
            // with the shader object.
            EXPECT_NE(std::string::npos, shader->GetScript().find("_RacerPosition"));
            EXPECT_STREQ("Track_Floor", material->GetName());
            const Orvix::SavedProperties& saved = material->GetSavedProperties();
            const auto blend = saved.m_Floats.find(GetPropertyNameID("_Blend"));
            ASSERT_NE(saved.m_Floats.end(), blend);
            EXPECT_EQ(0.25f, blend->second);
            const auto tint = saved.m_Colors.find(GetPropertyNameID("_TintColor"));
            ASSERT_NE(saved.m_Colors.end(), tint);
            EXPECT_EQ(0.6f, tint->second.g);
        }
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    const struct
    {
        const char* properties;
        // A std::string and not a literal, as the first reason ends with the shader's path.
        std::string reason;
    } refused[] = {
        {R"({"_Glow": 1})", "material property \"_Glow\" is not a property of shader " + theme},
        {R"({"_TintColor": [1, 1, 1]})", "material property \"_TintColor\" must be a number or an array of four numbers"},
        {R"({"_Blend": "half"})", "material property \"_Blend\" must be a number or an array of four numbers"},
        {R"([0.5])", "a material's \"properties\" must map property names to a number or [x, y, z, w]"},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const auto& c : refused)
    {
        std::string error;
        EXPECT_FALSE(BuildPlayerData(describe(c.properties), m_Folder + "/Refused", error)) << c.properties;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.properties << ": " << error;
    }
    SetConsolePrintHook(nullptr);
}

// A renderer's material list: each material from its own source shader with
// its named properties, in the listed order, as the item prefabs carry
// their paint and decoration-fade materials. An empty list, a list beside a
// single material, and an entry the shader does not declare are refused.
TEST_F(PlayerDataBuilderTest, ABundleRendererTakesAListOfMaterialsFromSourceShaders)
{
    // Two different shaders, so a mix-up of the two materials shows in their texts and property
    // names.
    const std::string paint = TestSourcePath("../../../Data/Game/Shaders/Items/ItemPaint.shader");
    const std::string fade = TestSourcePath("../../../Data/Game/Shaders/Items/DecorFade.shader");
    // Takes the renderer's members after its class, so the refused cases can give "material",
    // "materials" or both.
    const auto describe = [&](const std::string& renderer)
    {
        return R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll"],
            "bundle": {"assetBundleName": "item", "file": "CAB-item",
            "assets": [{"path": "Assets/Item.prefab", "gameObject": {"name": "item",
                "components": [{"class": "MeshFilter", "mesh": "cube"},
                    {"class": "MeshRenderer", )" +
               renderer + "}]}}]}}";
    };
    // The first material uses "color" beside "properties"; both are allowed together. _Shine is
    // accepted for the paint shader but is not declared by the fade shader, which a refused case
    // relies on.
    const std::string good = describe(R"("materials": [
        {"name": "item_Highlight", "shaderSource": ")" + paint + R"(", "color": [0.2, 0.4, 0.6, 1],
         "properties": {"_GlowStrength": 0.5, "_GlowColor": [1, 1, 1, 0.75], "_Shine": 1}},
        {"name": "item_DecorFade", "shaderSource": ")" + fade + R"(", "properties": {"_Fade": 0.25}}])");
    {
        // The device is set before the bundle is loaded with its shaders, and unset after the
        // inner block has unloaded it.
        RecordingGfxDevice device;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        {
            const BuiltScriptBundle built(good.c_str(), m_Folder, "item");
            AssetBundle* bundle = built.Get();
            ASSERT_NE(nullptr, bundle);
            const AssetBundle::Range item = bundle->GetPathRange("item");
            ASSERT_EQ(1u, item.size());
            const AssetInfo& info = item.first->second;
            // Stays null when no object of the set is a renderer, which the ASSERT after the loop
            // catches.
            const Renderer* renderer = nullptr;
            for (std::int32_t i = 0; i < info.preloadSize; ++i)
            {
                Object* object = bundle->m_PreloadTable[std::size_t(info.preloadIndex + i)].Get();
                if (auto* found = dynamic_cast<Renderer*>(object))
                    renderer = found;
            }
            ASSERT_NE(nullptr, renderer);
            ASSERT_EQ(2, renderer->GetMaterialCount());
            const struct
            {
                const char* name;
                // A property name that must occur in the text of the material's own shader.
                const char* declared;
                const char* floatName;
                float floatValue;
            } expected[] = {{"item_Highlight", "_SwapTex", "_GlowStrength", 0.5f},
                            {"item_DecorFade", "_Band", "_Fade", 0.25f}};
            // Slot i of the renderer must hold entry i of the list: 0 the highlight material, 1
            // the fade material.
            for (int i = 0; i < 2; ++i)
            {
                auto* material = dynamic_cast<Orvix::Material*>(
                    GetPersistentManager().LoadObject(renderer->GetMaterial(i)));
                ASSERT_NE(nullptr, material) << i;
                EXPECT_STREQ(expected[i].name, material->GetName());
                Shader* shader = material->GetShader();
                ASSERT_NE(nullptr, shader) << i;
                EXPECT_NE(std::string::npos, shader->GetScript().find(expected[i].declared)) << i;
                const Orvix::SavedProperties& saved = material->GetSavedProperties();
                const auto value = saved.m_Floats.find(GetPropertyNameID(expected[i].floatName));
                ASSERT_NE(saved.m_Floats.end(), value) << i;
                EXPECT_EQ(expected[i].floatValue, value->second);
            }
        }
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    // Entries are counted from 0 in the message: in the last case the second material is the wrong
    // one, so it says "entry 1".
    const struct
    {
        std::string renderer;
        std::string reason;
    } refused[] = {
        {R"("materials": [])", "\"materials\" must list one or more materials"},
        {R"("material": {"shaderSource": ")" + fade + R"("}, "materials": [{"shaderSource": ")" + fade + R"("}])",
         "a renderer takes \"material\" or \"materials\", not both"},
        {R"("materials": [{"shaderSource": ")" + fade + R"("}, {"shaderSource": ")" + fade +
             R"(", "properties": {"_Shine": 1}}])",
         "\"materials\" entry 1: material property \"_Shine\" is not a property of shader " + fade},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const auto& c : refused)
    {
        std::string error;
        EXPECT_FALSE(BuildPlayerData(describe(c.renderer), m_Folder + "/Refused", error)) << c.renderer;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.renderer << ": " << error;
    }
    SetConsolePrintHook(nullptr);
}

// A bundle asset's script components are stored after the rest of its
// hierarchy, as a scene's are: a script field naming a later sibling
// reads it as the component loads, so it must already be read.
TEST_F(PlayerDataBuilderTest, ABundleAssetsScriptComponentsComeAfterTheObjectsTheyName)
{
    // The "first" child's script names "second", a sibling described after it. A ref is a path
    // from the root object, here "slab/second".
    const char* description = R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"],
        "bundle": {"assetBundleName": "linked", "file": "CAB-linked",
        "assets": [{"path": "Assets/Slab.prefab", "gameObject": {"name": "slab", "children": [
            {"name": "first", "components": [{"class": "MonoBehaviour", "script": "DataBuilderTests.Linked",
                "fields": {"target": {"ref": "slab/second"}}}]},
            {"name": "second"}]}}]}})";
    const BuiltScriptBundle built(description, m_Folder, "linked");
    AssetBundle* bundle = built.Get();
    ASSERT_NE(nullptr, bundle);
    const AssetBundle::Range slab = bundle->GetPathRange("slab");
    ASSERT_EQ(1u, slab.size());
    const AssetInfo& info = slab.first->second;
    // Collected in the order of the preload set. Written straight after its game object, the
    // component's 114 would stand before the last pair of 1, 4; the expected list has it after all
    // three pairs.
    std::vector<int> classes;
    for (std::int32_t i = 0; i < info.preloadSize; ++i)
        classes.push_back(GetPersistentManager().GetSerializedClassID(
            bundle->m_PreloadTable[std::size_t(info.preloadIndex + i)].GetInstanceID()));
    // The three game objects with their transforms, the script component,
    // then its script.
    EXPECT_EQ((std::vector<int>{1, 4, 1, 4, 1, 4, 114, 115}), classes);
}

// A bundle texture may come from a JPEG file as well as a PNG: both keep
// their given names and the files' sizes. A file that is not what its key
// says is refused.
TEST_F(PlayerDataBuilderTest, ABundleTextureComesFromAJpegOrAPngFile)
{
    // Varies the first texture's key and file; the second texture is a PNG throughout, so the good
    // bundle holds both kinds.
    const auto describe = [](const char* key, const char* file)
    {
        return std::string(R"({"bundle": {"assetBundleName": "themes", "file": "CAB-themes", "assets": [
            {"texture": {"name": "Track_Floor_0", ")") +
               key + R"(": "/usr/share/glmark2/textures/)" + file + R"("}},
            {"texture": {"name": "Track_Floor_1", "png": "/usr/share/glmark2/textures/jellyfish-caustics-01.png"}}]}})";
    };
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    {
        const std::string description = describe("jpg", "terrain-grasslight-512.jpg");
        const BuiltScriptBundle built(description.c_str(), m_Folder, "themes");
        AssetBundle* bundle = built.Get();
        ASSERT_NE(nullptr, bundle);
        const struct
        {
            const char* name;
            // Width and height alike, as both pictures are square.
            int side;
        } expected[] = {{"Track_Floor_0", 512}, {"Track_Floor_1", 256}};
        for (const auto& e : expected)
        {
            std::string key = e.name;
            // A texture given without a path is found by its name in lower case, while the texture
            // itself keeps the name as it was written.
            std::transform(key.begin(), key.end(), key.begin(), [](char c) { return char(std::tolower(c)); });
            const AssetBundle::Range range = bundle->GetPathRange(key);
            ASSERT_EQ(1u, range.size()) << e.name;
            // The range's entry refers to the asset; following it loads the texture, which the
            // recording device takes.
            auto* texture = dynamic_cast<Texture2D*>(range.first->second.asset.Get());
            ASSERT_NE(nullptr, texture) << e.name;
            EXPECT_STREQ(e.name, texture->GetName());
            EXPECT_EQ(e.side, texture->GetDataWidth()) << e.name;
            EXPECT_EQ(e.side, texture->GetDataHeight()) << e.name;
        }
    }
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);

    std::string error;
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    // The key says how a file is to be read, and the content has to agree: a PNG under "jpg" and a
    // JPEG under "png" are both refused, each with the file's name.
    EXPECT_FALSE(BuildPlayerData(describe("jpg", "nasa1.png"), m_Folder + "/Refused", error));
    EXPECT_NE(std::string::npos, error.find("nasa1.png is not a JPEG file")) << error;
    EXPECT_FALSE(BuildPlayerData(describe("png", "terrain-grasslight-512.jpg"), m_Folder + "/Refused", error));
    EXPECT_NE(std::string::npos, error.find("terrain-grasslight-512.jpg is not a PNG file")) << error;
    SetConsolePrintHook(nullptr);
}

// A manifest bundle goes the same way as one with assets: written, fed through a stream and
// loaded. Its main asset is the manifest, which is then asked about the bundles it lists.
TEST_F(PlayerDataBuilderTest, BundleModeWritesAManifestBundle)
{
    // The bundles are listed out of order and come back sorted by name. zeta depends on props and
    // props on base, so asking for all of zeta's dependencies gives both, and "Zeta" is found in
    // spite of its capital.
    const char* description = R"({"bundle": {"file": "CAB-manifest", "manifest": [
        {"name": "props", "hash": "000102030405060708090a0b0c0d0e0f", "dependencies": ["base"]},
        {"name": "base"}, {"name": "zeta", "variant": true, "dependencies": ["props"]}]}})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder, error)) << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    // A local of the whole test, so the stream is still held while the bundle is unloaded and the
    // persistent manager destroyed.
    BuiltBundleStream stream(m_Folder + "/bundle.orvixweb");
    AssetBundle* bundle = LoadAssetBundleFromWebStream(stream.Get(), "manifest", true);
    ASSERT_NE(nullptr, bundle);
    auto* manifest = dynamic_cast<AssetBundleManifest*>(bundle->m_MainAsset.asset.Get());
    ASSERT_NE(nullptr, manifest);
    // The manifest is reached in two ways, as the bundle's main asset and under its class name;
    // both must lead to one object.
    EXPECT_EQ(bundle->m_MainAsset.asset.GetInstanceID(),
              bundle->GetPathRange("AssetBundleManifest").first->second.asset.GetInstanceID());
    EXPECT_EQ((std::vector<std::string>{"base", "props", "zeta"}), manifest->GetAllAssetBundles());
    EXPECT_EQ((std::vector<std::string>{"zeta"}), manifest->GetAllAssetBundlesWithVariant());
    EXPECT_EQ((std::vector<std::string>{"base", "props"}), manifest->GetAllDependencies("Zeta"));
    // The hash is read as pairs of digits: the sixteenth pair is 0f, so byte 15 is 15.
    EXPECT_EQ(15, manifest->GetAssetBundleHash("props").bytes[15]);
    AssetBundle::Unload(*bundle, true);
    DestroyPersistentManager();

    // A hash of 2 digits instead of 32, a dependency on a bundle that is not listed, and an object
    // where a list belongs.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"bundle": {"file": "CAB-m", "manifest": [{"name": "a", "hash": "12"}]}})",
         "the hash of bundle \"a\" must be 32 hexadecimal digits"},
        {R"({"bundle": {"file": "CAB-m", "manifest": [{"name": "a", "dependencies": ["b"]}]}})",
         "a dependency of bundle \"a\" is not a bundle of the manifest"},
        {R"({"bundle": {"file": "CAB-m", "manifest": {}}})", "a bundle's \"manifest\" must be an array of bundles"},
    };
    for (const auto& [text, reason] : refused)
    {
        EXPECT_FALSE(BuildPlayerData(text, m_Folder, error)) << text;
        // The whole message must match. One side is a std::string, so the texts are compared and
        // not the pointers.
        EXPECT_EQ(reason, error);
    }
}

TEST_F(PlayerDataBuilderTest, BundleModeWritesAStreamedSceneBundle)
{
    // A bundle of scenes has "scenes" in place of "assets" and "file"; the stored file's name is
    // derived from the scene's: Level1 becomes BuildPlayer-Level1.
    const char* description = R"({"bundle": {
        "scenes": [{"name": "Level1", "scene": [{"name": "bundled"}]}]}})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder, error)) << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    BuiltBundleStream stream(m_Folder + "/bundle.orvixraw");
    AssetBundle* bundle = LoadAssetBundleFromWebStream(stream.Get(), "scenes", true);
    ASSERT_NE(nullptr, bundle);
    EXPECT_TRUE(bundle->m_IsStreamedSceneAssetBundle);
    // The loaded bundle makes its scene known by name to the bundle manager, and the file behind
    // the path is already open to the persistent manager, so its objects can be listed through the
    // archive path.
    const std::string scenePath = GetAssetBundleManager().GetScenePathInBundle("Level1");
    EXPECT_EQ("archive:/BuildPlayer-Level1/BuildPlayer-Level1", scenePath);
    EXPECT_TRUE(GetPersistentManager().IsStreamLoaded(scenePath.c_str()));
    EXPECT_EQ((std::vector<int>{1, 4}), ClassIDsOfFile(scenePath));
    AssetBundle::Unload(*bundle, true);
    DestroyPersistentManager();

    // Both refusals are compared as whole messages: a file name of neither allowed kind, and an
    // empty list of scenes.
    EXPECT_FALSE(BuildPlayerData(R"({"bundle": {"file": "plain.assets"}})", m_Folder, error));
    EXPECT_EQ("a bundle's \"file\" must name a \"CAB\" or \"CustomAssetBundle\" file", error);
    EXPECT_FALSE(BuildPlayerData(R"({"bundle": {"scenes": []}})", m_Folder, error));
    EXPECT_EQ("\"scenes\" must be a non-empty array", error);
}

TEST_F(PlayerDataBuilderTest, ASpringJointIsWrittenWithItsBodyAndBadSettingsAreRefused)
{
    // What is checked is that the file holds one body and one joint, by the class IDs 54 and 145;
    // their values are not read back.
    const char* description = R"({
        "managers": ["PlayerSettings", "BuildSettings"],
        "buildSettings": {"scenes": ["First"], "version": "7.4.2p3", "graphicsAPIs": [11]},
        "scene": [{"name": "Weight", "components": [
            {"class": "Rigidbody", "mass": 10},
            {"class": "SpringJoint", "spring": 1000, "damper": 100, "maxDistance": 2,
             "anchor": [0, 0.5, 0], "autoConfigureConnectedAnchor": false, "connectedAnchor": [0, 3, 0]}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::vector<int> classIDs = ClassIDsOfFile(m_Folder + "/Data/level0");
    EXPECT_EQ(std::count(classIDs.begin(), classIDs.end(), 145), 1);
    EXPECT_EQ(std::count(classIDs.begin(), classIDs.end(), 54), 1);
    DestroyPersistentManager();

    // A joint whose one setting, a spring of -1, is out of range.
    const char* negative = R"({
        "managers": ["PlayerSettings", "BuildSettings"],
        "buildSettings": {"scenes": ["First"], "version": "7.4.2p3", "graphicsAPIs": [11]},
        "scene": [{"name": "Weight", "components": [{"class": "SpringJoint", "spring": -1}]}]})";
    EXPECT_FALSE(BuildPlayerData(negative, m_Folder + "/Bad", error));
    EXPECT_NE(error.find("\"spring\" must not be negative"), std::string::npos) << error;
}

// A box collider described off is stored off (a collider the game turns on
// later); one without the field is on; a non-boolean is refused.
TEST_F(PlayerDataBuilderTest, ABoxColliderDescribedOffIsStoredOff)
{
    const char* description = R"({"scene": [
        {"name": "Off", "components": [{"class": "BoxCollider", "size": [2, 2, 2], "enabled": false}]},
        {"name": "On", "components": [{"class": "BoxCollider"}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::string path = m_Folder + "/Data/level0";
    const std::vector<int> classIDs = ClassIDsOfFile(path);
    // Filled in the file's order, so entry 0 is the object described as off and entry 1 the one
    // that leaves the field out.
    std::vector<bool> enabled;
    PersistentManager& manager = GetPersistentManager();
    for (std::size_t i = 0; i < classIDs.size(); ++i)
    {
        if (classIDs[i] != BoxCollider::kClassID)
            continue;
        manager.Lock();
        // The class list and the path IDs run side by side, from 0 and from 1.
        const InstanceID id = manager.PathAndPathIDToInstanceID(path.c_str(), 1 + i);
        manager.Unlock();
        auto* box = dynamic_cast<BoxCollider*>(manager.LoadObject(id));
        ASSERT_NE(nullptr, box);
        enabled.push_back(box->GetEnabled());
        // Each collider sits on a game object of its own, so destroying one does not touch the
        // next to be loaded.
        DestroyObjectChecked(box->GetGameObjectPtr());
    }
    EXPECT_EQ((std::vector<bool>{false, true}), enabled);
    DestroyPersistentManager();

    // 0 is a number in JSON and is not taken for false.
    const char* wrong = R"({"scene": [{"name": "Off", "components": [
        {"class": "BoxCollider", "enabled": 0}]}]})";
    EXPECT_FALSE(BuildPlayerData(wrong, m_Folder + "/Bad", error));
    EXPECT_NE(error.find("\"enabled\" must be true or false"), std::string::npos) << error;
}

// A line renderer keeps its points, widths, space and material; a single
// point is refused.
TEST_F(PlayerDataBuilderTest, ALineRendererStoresItsPointsWidthsAndMaterial)
{
    const char* description = R"({"scene": [{"name": "Beam", "components": [
        {"class": "LineRenderer", "material": {"shader": "Internal-ForwardDiffuse.shader"},
         "positions": [[0, 0, 0], [0, 0, 1], [0, 0.5, 3]], "width": [0.2, 0.1], "useWorldSpace": false}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::string path = m_Folder + "/Data/level0";
    const std::vector<int> classIDs = ClassIDsOfFile(path);
    // 120 is the line renderer's class ID; its index in the list plus 1 is its path ID.
    const auto at = std::find(classIDs.begin(), classIDs.end(), 120);
    ASSERT_NE(classIDs.end(), at);
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    const InstanceID lineID = manager.PathAndPathIDToInstanceID(path.c_str(), 1 + (at - classIDs.begin()));
    manager.Unlock();
    auto* line = dynamic_cast<LineRenderer*>(manager.LoadObject(lineID));
    ASSERT_NE(nullptr, line);
    // ASSERT, as the point with index 2 is read next.
    ASSERT_EQ(3, line->GetVertexCount());
    // The last of the three points has three different coordinates, so a swapped axis would show.
    EXPECT_EQ(Vector3f(0.0f, 0.5f, 3.0f), line->GetPosition(2));
    EXPECT_EQ(1, line->GetMaterialCount());
    // Loading the renderer loaded its game object: both go.
    DestroyObjectChecked(line->GetGameObjectPtr());
    DestroyPersistentManager();

    // A line needs two ends, so one point is the largest count that is still too few.
    const char* single = R"({"scene": [{"name": "Beam", "components": [
        {"class": "LineRenderer", "positions": [[0, 0, 0]]}]}]})";
    EXPECT_FALSE(BuildPlayerData(single, m_Folder + "/Bad", error));
    EXPECT_NE(error.find("\"positions\" needs two or more"), std::string::npos) << error;
}

// The UI's field kinds: a rect transform's values, a RectOffset, an
// enumeration and a vector by number, and a grid's constraint count of 0
// (below what its setter allows) are stored.
TEST_F(PlayerDataBuilderTest, UIComponentsAndRectValuesAreStored)
{
    // The panel carries two layout scripts with fields of several kinds. The scripts are not made
    // when this bundle loads, so the test looks at the rect transform's values and at the number
    // of script components.
    const char* description = R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "OrvixEngine.UI.dll"],
        "bundle": {"assetBundleName": "ui", "file": "CAB-ui",
        "assets": [{"path": "Assets/Panel.prefab", "gameObject": {"name": "panel",
            "rectTransform": {"anchorMin": [0, 1], "pivot": [0, 0.25], "sizeDelta": [120, 60]},
            "components": [{"class": "MonoBehaviour", "script": "OrvixEngine.UI.VerticalLayoutGroup",
                "fields": {"m_Padding": {"left": 3, "right": 4, "top": 5, "bottom": 6}, "m_ChildAnchor": 4,
                           "m_Spacing": 2.5}},
                           {"class": "MonoBehaviour", "script": "OrvixEngine.UI.GridLayoutGroup",
                "fields": {"m_CellSize": [40, 50], "m_StartCorner": 3, "m_ConstraintCount": 0}}]}}]}})";
    const BuiltScriptBundle built(description, m_Folder, "ui");
    AssetBundle* bundle = built.Get();
    ASSERT_NE(nullptr, bundle);
    const AssetBundle::Range panel = bundle->GetPathRange("panel");
    ASSERT_EQ(1u, panel.size());
    auto* root = dynamic_cast<Orvix::GameObject*>(panel.first->second.asset.Get());
    ASSERT_NE(nullptr, root);
    // The "rectTransform" member makes the object's transform a RectTransform; with a plain one
    // the cast would be null.
    auto* rect = dynamic_cast<RectTransform*>(root->GetTransform());
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(Vector2f(0, 1), rect->GetAnchorMin());
    EXPECT_EQ(Vector2f(0, 0.25f), rect->GetPivot());
    EXPECT_EQ(Vector2f(120, 60), rect->GetSizeDelta());

    // Script components of the UI's classes (with a RectOffset, an
    // enumeration and a vector among their fields) were stored: the loaded
    // object has both. Their values are read back by the player's UI tests,
    // which load the UI sample with its scripts.
    int scripts = 0;
    // ::MonoBehaviour is the engine's component, not the script class OrvixEngine::MonoBehaviour.
    // A component is counted by its own type, whether or not it has a script instance.
    for (int i = 0; i < root->GetComponentCount(); ++i)
        scripts +=
            dynamic_cast<::MonoBehaviour*>(root->GetComponentPtrAtIndex(i)) != nullptr ? 1 : 0;
    EXPECT_EQ(2, scripts);
}

// A curve field's keys, given out of time order, are stored sorted with
// their slopes (a slope left out is 0) and read back from the loaded
// bundle's script; keys in any other shape are refused naming the field.
TEST_F(PlayerDataBuilderTest, ACurveFieldStoresItsKeysInTimeOrderAndBadKeysAreRefused)
{
    const auto describe = [](const std::string& curve)
    {
        return R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"],)"
               R"( "bundle": {"assetBundleName": "eased", "file": "CAB-eased",)"
               R"( "assets": [{"path": "Assets/Eased.prefab", "gameObject": {"name": "eased",)"
               R"( "components": [{"class": "MonoBehaviour", "script": "DataBuilderTests.Eased",)"
               R"( "fields": {"curve": )" +
               curve + "}}]}}]}}";
    };
    {
        // true has the scripts made on load, as the curve is read out of the script instance. The
        // text passed is a temporary that lasts until the constructor has returned; the bundle
        // object does not keep the pointer.
        const BuiltScriptBundle built(
            describe(R"({"keys": [{"time": 2, "value": 3, "inSlope": -1},)"
                     R"( {"time": 0, "value": 1, "inSlope": 0.5, "outSlope": 1}]})")
                .c_str(),
            m_Folder, "eased", true);
        AssetBundle* bundle = built.Get();
        ASSERT_NE(nullptr, bundle);
        const AssetBundle::Range eased = bundle->GetPathRange("eased");
        ASSERT_EQ(1u, eased.size());
        // Its scripts first, as the player loads a bundle's asset.
        bundle->LoadPreloadSet(eased.first->second, false);
        auto* root = dynamic_cast<Orvix::GameObject*>(eased.first->second.asset.Get());
        ASSERT_NE(nullptr, root);
        DataBuilderTests::Eased* script = nullptr;
        // Eased is the one script on the object, so its instance can be cast to that class without
        // a check.
        for (int i = 0; i < root->GetComponentCount(); ++i)
            if (auto* behaviour = dynamic_cast<::MonoBehaviour*>(root->GetComponentPtrAtIndex(i)))
                script = static_cast<DataBuilderTests::Eased*>(behaviour->GetInstance());
        ASSERT_NE(nullptr, script) << "the script was made on load";
        ASSERT_NE(nullptr, script->curve);
        ASSERT_EQ(2, script->curve->get_length());
        // Sorted by time, the key described second comes first: 0, 1, 0.5, 1. The other gives an
        // inSlope of -1 and no outSlope, so it reads 2, 3, -1, 0.
        const OrvixEngine::Keyframe first = script->curve->get_Item(0);
        const OrvixEngine::Keyframe last = script->curve->get_Item(1);
        EXPECT_EQ(
            (std::vector<float>{0, 1, 0.5f, 1}),
            (std::vector<float>{first.m_Time, first.m_Value, first.m_InSlope, first.m_OutSlope}));
        EXPECT_EQ((std::vector<float>{2, 3, -1, 0}),
                  (std::vector<float>{last.m_Time, last.m_Value, last.m_InSlope, last.m_OutSlope}));
        // At a key's own time the curve gives that key's value.
        EXPECT_FLOAT_EQ(3.0f, script->curve->Evaluate(2.0f));
    }

    // "keys" that is no array, a key without a time, a time and then a value that is a text, and
    // last a list of keys without the object around it.
    const struct
    {
        const char* curve;
        const char* reason;
    } refused[] = {
        {R"({"keys": 3})", "the script field \"curve\": a curve needs \"keys\" (an array)"},
        {R"({"keys": [{"value": 1}]})",
         "the script field \"curve\": every key needs a \"time\" number and a \"value\""},
        {R"({"keys": [{"time": "soon", "value": 1}]})",
         "the script field \"curve\": every key needs a \"time\" number and a \"value\""},
        {R"({"keys": [{"time": 0, "value": "high"}]})",
         "the script field \"curve\": \"value\" must be"},
        {R"([{"time": 0, "value": 1}])", "the script field \"curve\" does not take that value"},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const auto& c : refused)
    {
        std::string error;
        EXPECT_FALSE(BuildPlayerData(describe(c.curve), m_Folder + "/Refused", error)) << c.curve;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.curve << "\n" << error;
    }
    SetConsolePrintHook(nullptr);
}

// A button's "onClick" list becomes its click event's stored calls: loaded
// back, a click calls each target's method in order, with the stored
// argument where one is given. A list in any other shape is refused.
TEST_F(PlayerDataBuilderTest, AButtonsClickListenersAreStoredAndCalledAfterLoading)
{
    // A prefab with two children: one with the counting script, the other with the button whose
    // "onClick" is the value passed in. The calls name the counter by its path and component
    // class.
    const auto describe = [](const std::string& calls)
    {
        return R"({"managers": ["MonoManager"],)"
               R"( "scriptAssemblies": ["OrvixEngine.dll", "OrvixEngine.UI.dll", "DataBuilderTests.dll"],)"
               R"( "bundle": {"assetBundleName": "clicked", "file": "CAB-clicked",)"
               R"( "assets": [{"path": "Assets/Clicked.prefab", "gameObject": {"name": "clicked", "children": [)"
               R"( {"name": "counter", "components": [{"class": "MonoBehaviour", "script": "DataBuilderTests.Clicked"}]},)"
               R"( {"name": "button", "components": [{"class": "MonoBehaviour", "script": "OrvixEngine.UI.Button",)"
               R"( "onClick": )" +
               calls + "}]}]}}]}}";
    };
    {
        const BuiltScriptBundle built(
            describe(R"([{"target": {"ref": "clicked/counter", "component": "DataBuilderTests.Clicked"},)"
                     R"( "method": "Count"},)"
                     R"( {"target": {"ref": "clicked/counter", "component": "DataBuilderTests.Clicked"},)"
                     R"( "method": "Switch", "argument": true}])")
                .c_str(),
            m_Folder, "clicked", true);
        AssetBundle* bundle = built.Get();
        ASSERT_NE(nullptr, bundle);
        const AssetBundle::Range clicked = bundle->GetPathRange("clicked");
        ASSERT_EQ(1u, clicked.size());
        bundle->LoadPreloadSet(clicked.first->second, false);
        auto* root = dynamic_cast<Orvix::GameObject*>(clicked.first->second.asset.Get());
        ASSERT_NE(nullptr, root);
        // Both are set in the loop below and stay null when the scripts were not made, which the
        // ASSERTs after it catch.
        DataBuilderTests::Clicked* counter = nullptr;
        OrvixEngine::UI::Button* button = nullptr;
        Transform* rootTransform = root->GetTransform();
        ASSERT_NE(nullptr, rootTransform);
        for (int c = 0; c < rootTransform->GetChildrenCount(); ++c)
        {
            Orvix::GameObject& object = *rootTransform->GetChild(c).GetGameObjectPtr();
            for (int i = 0; i < object.GetComponentCount(); ++i)
                if (auto* behaviour = dynamic_cast<::MonoBehaviour*>(object.GetComponentPtrAtIndex(i)))
                {
                    // Each child has one script component, so the child's name is enough to tell
                    // which class its instance is; the casts themselves are not checked.
                    if (object.GetName() == std::string("counter"))
                        counter = static_cast<DataBuilderTests::Clicked*>(behaviour->GetInstance());
                    else
                        button = static_cast<OrvixEngine::UI::Button*>(behaviour->GetInstance());
                }
        }
        ASSERT_NE(nullptr, counter);
        ASSERT_NE(nullptr, button);
        ASSERT_NE(nullptr, button->get_onClick());
        // Two clicks run the whole list twice: Count brings clicks to 2, and Switch sets on to its
        // stored true both times.
        button->get_onClick()->Invoke();
        button->get_onClick()->Invoke();
        EXPECT_EQ(2, counter->clicks);
        EXPECT_TRUE(counter->on);
    }

    // The refusals name the call by its place in the list, from 0. An empty method name counts as
    // none, a key that is not known is refused, and a target must be an object of the description.
    const struct
    {
        const char* calls;
        const char* reason;
    } refused[] = {
        {R"({"method": "Count"})", "\"onClick\" must be a list"},
        {R"([{"method": "Count"}])", "\"onClick\"[0] needs a \"target\" object reference and a \"method\" name"},
        {R"([{"target": {"ref": "clicked/counter"}, "method": ""}])", "\"onClick\"[0] needs a \"target\""},
        {R"([{"target": {"ref": "clicked/counter"}, "method": "Count", "when": 1}])",
         "\"onClick\"[0] has no field \"when\""},
        {R"([{"target": {"ref": "clicked/counter"}, "method": "Switch", "argument": [1]}])",
         "\"onClick\"[0]: \"argument\" must be a bool, a number or a text"},
        {R"([{"target": {"ref": "clicked/nobody"}, "method": "Count"}])", "nobody"},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const auto& c : refused)
    {
        std::string error;
        EXPECT_FALSE(BuildPlayerData(describe(c.calls), m_Folder + "/Refused", error)) << c.calls;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.calls << "\n" << error;
    }
    // Only a component with a click event takes the list.
    std::string error;
    // Even an empty list is refused for Clicked, which has no click event: the component's class
    // decides, not what the list holds.
    EXPECT_FALSE(BuildPlayerData(R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"],
        "scene": [{"name": "a", "components": [{"class": "MonoBehaviour",
            "script": "DataBuilderTests.Clicked", "onClick": []}]}]})",
                                 m_Folder + "/Refused", error));
    EXPECT_NE(std::string::npos, error.find("\"onClick\" needs a button's click event")) << error;
    SetConsolePrintHook(nullptr);
}

// Refusals for the UI's parts: the members of a rect transform, the fields of layout scripts with
// their inner members, and a script class that does not exist.
TEST_F(PlayerDataBuilderTest, UIDescriptionsNamingWhatIsNotThereAreRefused)
{
    struct Case
    {
        // Members of the object that follow its name, set into a scene with both engine
        // assemblies.
        const char* gameObject;
        const char* reason;
    };
    // Enumerations are taken by number, so "TopLeft" is refused for m_StartCorner, and a vector of
    // two does not take three numbers. A member inside a field is named together with the field
    // that holds it, as "middle" in m_Padding.
    const Case cases[] = {
        {R"("rectTransform": {"size": [1, 2]})", "\"rectTransform\" has no field \"size\""},
        {R"("rectTransform": {"pivot": [1]})", "\"pivot\" must be an array of two numbers"},
        {R"("rectTransform": true, "components": [{"class": "MonoBehaviour",
            "script": "OrvixEngine.UI.LayoutElement", "fields": {"m_Height": 20}}])",
         "the script has no field \"m_Height\""},
        {R"("rectTransform": true, "components": [{"class": "MonoBehaviour",
            "script": "OrvixEngine.UI.VerticalLayoutGroup", "fields": {"m_Padding": {"middle": 1}}}])",
         "the script field \"m_Padding\" has no field \"middle\""},
        {R"("rectTransform": true, "components": [{"class": "MonoBehaviour",
            "script": "OrvixEngine.UI.GridLayoutGroup", "fields": {"m_CellSize": [1, 2, 3]}}])",
         "the script field \"m_CellSize\" does not take that value"},
        {R"("rectTransform": true, "components": [{"class": "MonoBehaviour",
            "script": "OrvixEngine.UI.GridLayoutGroup", "fields": {"m_StartCorner": "TopLeft"}}])",
         "the script field \"m_StartCorner\" does not take that value"},
        {R"("rectTransform": true, "components": [{"class": "MonoBehaviour",
            "script": "OrvixEngine.UI.LayoutGroupOfNothing"}])",
         "\"OrvixEngine.UI.LayoutGroupOfNothing\" is in none of the script assemblies"},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const Case& c : cases)
    {
        const std::string description =
            std::string(R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll",)"
                        R"( "OrvixEngine.UI.dll"], "scene": [{"name": "A", )") +
            c.gameObject + "}]}";
        std::string error;
        EXPECT_FALSE(BuildPlayerData(description, m_Folder + "/Data", error)) << c.gameObject;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.gameObject << "\n" << error;
    }
    SetConsolePrintHook(nullptr);
}

// A raw image's texture named by its PNG file: made once for two images,
// stored in the shared assets file after the preload list that names it,
// with the file's pixels, and without any graphics device in the build.
// Files that are not PNG are refused by name.
TEST_F(PlayerDataBuilderTest, TexturesFromPngFilesAreStoredOnceInTheSharedAssets)
{
    // An icon of the installed Adwaita theme, 48 by 48 texels. The file is folder.png, and the
    // texture takes its name from it without the extension.
    const char* const kFolderIcon = "/usr/share/icons/Adwaita/48x48/places/folder.png";
    const auto image = [&](const char* name, const std::string& png)
    {
        return std::string(R"({"name": ")") + name +
               R"(", "rectTransform": true, "components": [{"class": "CanvasRenderer"},
                {"class": "MonoBehaviour", "script": "OrvixEngine.UI.RawImage",
                 "fields": {"m_Texture": {"texture": {"png": ")" +
               png + R"("}}}}]})";
    };
    const auto describe = [&](const std::string& objects)
    {
        return std::string(
                   R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll",)"
                   R"( "OrvixEngine.UI.dll"], "scene": [)") +
               objects + "]}";
    };
    std::string error;
    // Two objects name the same file, yet the list below has one texture after the preload list.
    ASSERT_TRUE(BuildPlayerData(describe(image("A", kFolderIcon) + ", " + image("B", kFolderIcon)),
                                m_Folder + "/Data", error))
        << error;

    // The player's device takes the texture as it is loaded.
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    ASSERT_NE(nullptr, CreatePersistentManager());
    PersistentManager& manager = GetPersistentManager();
    const std::string path = m_Folder + "/Data/sharedassets0.assets";
    EXPECT_EQ((std::vector<int>{PreloadData::kClassID, Texture2D::kClassID}), ClassIDsOfFile(path));
    manager.Lock();
    const InstanceID textureID = manager.PathAndPathIDToInstanceID(path.c_str(), 2);
    manager.Unlock();
    auto* texture = dynamic_cast<Texture2D*>(manager.LoadObject(textureID));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(std::string("folder"), texture->GetName());
    EXPECT_EQ(48, texture->GetDataWidth());
    EXPECT_EQ(48, texture->GetDataHeight());
    // The icon's middle is opaque; its top-left corner is not.
    EXPECT_EQ(1.0f, texture->GetPixel(0, 24, 24).a);
    // Rows count from the bottom, so y = 47 is the top row of 48 and (0, 47) the top-left corner.
    EXPECT_EQ(0.0f, texture->GetPixel(0, 0, 47).a);
    DestroyObjectChecked(texture);
    DestroyPersistentManager();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);

    {
        // The name ends in .png but the content is plain text, so the content must be looked at to
        // refuse it. The test's folder is passed as the folder of files, and the bare names are
        // looked for there.
        std::FILE* file = std::fopen((m_Folder + "/not.png").c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fputs("plain text", file);
        std::fclose(file);
    }
    const struct
    {
        std::string png;
        const char* reason;
    } refused[] = {
        {"not.png", "not.png is not a PNG file"},
        {"missing.png", "cannot read"},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const auto& c : refused)
    {
        EXPECT_FALSE(
            BuildPlayerData(describe(image("A", c.png)), m_Folder + "/Data", error, m_Folder))
            << c.png;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.png << "\n" << error;
    }
    SetConsolePrintHook(nullptr);
}

// An image's sprite cut from a PNG and a text's font: both stored in the
// scene before its game objects, which read them as they load; sprites
// that do not fit their texture are refused.
TEST_F(PlayerDataBuilderTest, AGuiTextsDescribedFontIsStoredWithTheScene)
{
    std::string error;
    ASSERT_TRUE(BuildPlayerData(
        R"({"scene": [{"name": "Readout", "components": [{"class": "GUIText", "text": "60 FPS",)"
        R"( "font": {"family": "DejaVu Sans", "size": 16}, "fontSize": 14}]}]})",
        m_Folder + "/Data", error))
        << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::vector<int> classes = ClassIDsOfFile(m_Folder + "/Data/level0");
    DestroyPersistentManager();
    // Gives the index of the first object of a class, or the length of the list when there is
    // none; comparing with the length tells whether it is there.
    const auto first = [&](int classID)
    { return std::find(classes.begin(), classes.end(), classID) - classes.begin(); };
    ASSERT_LT(first(TextRenderingPrivate::Font::kClassID), static_cast<long>(classes.size()));
    EXPECT_LT(first(TextRenderingPrivate::GUIText::kClassID), static_cast<long>(classes.size()));
}

TEST_F(PlayerDataBuilderTest, SpritesAndFontsForScriptFieldsAreStoredBeforeTheGameObjects)
{
    const char* const kFolderIcon = "/usr/share/icons/Adwaita/48x48/places/folder.png";
    // sprite holds further members that follow the "png" key, so it begins with a comma.
    const auto describe = [&](const std::string& sprite)
    {
        return std::string(
                   R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll",)"
                   R"( "OrvixEngine.UI.dll"], "scene": [{"name": "A", "rectTransform": true,)"
                   R"( "components": [{"class": "CanvasRenderer"}, {"class": "MonoBehaviour",)"
                   R"( "script": "OrvixEngine.UI.Image", "fields": {"m_Sprite": {"sprite": {"png": ")") +
               kFolderIcon + "\"" + sprite +
               R"(}}}}]}, {"name": "B", "rectTransform": true, "components": [)"
               R"({"class": "CanvasRenderer"}, {"class": "MonoBehaviour", "script": "OrvixEngine.UI.Text",)"
               R"( "fields": {"m_Settings": {"m_Font": {"font": {"family": "DejaVu Sans", "size": 20}},)"
               R"( "m_FontSize": 20}, "m_Text": "Orvix"}}]}]})";
    };
    std::string error;
    // The rect is x, y, width, height in a picture of 48 by 48: 2 + 42 = 44 and 4 + 36 = 40, both
    // inside. Borders of 8 on each side take 16 of the rect's 42 and of its 36.
    ASSERT_TRUE(BuildPlayerData(
        describe(
            R"(, "rect": [2, 4, 42, 36], "border": [8, 8, 8, 8], "pixelsPerUnit": 50, "readable": true)"),
        m_Folder + "/Data", error))
        << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::vector<int> classes = ClassIDsOfFile(m_Folder + "/Data/level0");
    const auto first = [&](int classID)
    { return std::find(classes.begin(), classes.end(), classID) - classes.begin(); };
    // Presence is asserted before order, as the index of a class that is not there is the list's
    // length.
    ASSERT_LT(first(Sprite::kClassID), static_cast<long>(classes.size()));
    ASSERT_LT(first(TextRenderingPrivate::Font::kClassID), static_cast<long>(classes.size()));
    EXPECT_LT(first(Sprite::kClassID), first(Orvix::GameObject::kClassID));
    EXPECT_LT(first(TextRenderingPrivate::Font::kClassID), first(Orvix::GameObject::kClassID));
    DestroyPersistentManager();

    // 40 + 16 = 56 leaves the 48 texels of the picture, and left and right borders of 10 + 10 = 20
    // do not fit a rect 16 wide. A key or value the sprite does not take is named in the message.
    const struct
    {
        const char* sprite;
        const char* reason;
    } refused[] = {
        {R"(, "rect": [40, 0, 16, 16])", "the rect must lie inside the texture"},
        {R"(, "rect": [0, 0, 16, 16], "border": [10, 0, 10, 0])", "the borders inside the rect"},
        {R"(, "border": [1, 2])", "\"border\" must be four numbers"},
        {R"(, "pixelsPerUnit": 0)", "does not take \"pixelsPerUnit\""},
        {R"(, "mesh": "tight")", "does not take \"mesh\""},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const auto& c : refused)
    {
        EXPECT_FALSE(BuildPlayerData(describe(c.sprite), m_Folder + "/Data", error)) << c.sprite;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.sprite << "\n" << error;
    }
    SetConsolePrintHook(nullptr);
}

namespace
{
// A scene naming a later object, one of its components, a child's transform,
// a later script component, a prefab, a clip and a material, an array of
// records holding prefabs and lists of references and numbers; the prefab
// names its own child and another prefab.
const char* const kLinkedDescription = R"({"managers": ["MonoManager"],
    "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"],
    "prefabs": [{"name": "Bolt", "children": [{"name": "Tip"}], "components": [
        {"class": "MonoBehaviour", "script": "DataBuilderTests.Linked",
         "fields": {"place": {"ref": "Bolt/Tip"}, "prefab": {"prefab": "Nut"}}}]}, {"name": "Nut"}],
    "scene": [
      {"name": "Holder", "components": [{"class": "MonoBehaviour", "script": "DataBuilderTests.Linked",
        "fields": {"target": {"ref": "Other/Inner"}, "source": {"ref": "Other", "component": "AudioSource"},
                   "place": {"ref": "Other/Inner"},
                   "peer": {"ref": "Other", "component": "DataBuilderTests.Linked"},
                   "prefab": {"prefab": "Bolt"},
                   "clip": {"clip": {"name": "Bell", "source": "/usr/share/sounds/freedesktop/stereo/bell.oga",
                                     "resource": "bell.resource", "length": 1.5}},
                   "tint": {"material": {"shader": "Internal-ForwardDiffuse.shader"}},
                   "slots": [{"label": "first", "item": {"prefab": "Bolt"}}, {"label": "second"}],
                   "items": [{"ref": "Other"}, {"prefab": "Bolt/Tip"}],
                   "numbers": [1.5, 2, 3]}}]},
      {"name": "Other", "components": [{"class": "AudioSource"},
        {"class": "MonoBehaviour", "script": "DataBuilderTests.Linked"}],
       "children": [{"name": "Inner"}]}]})";
} // namespace

// Prefabs go into the shared assets file with their script, after the
// preload list that names them; the scene's script components come after
// every other object, the one named by another first; the clip and the
// material its fields make come before the game objects.
TEST_F(PlayerDataBuilderTest, ScriptFieldsNameDescribedObjectsStoredBeforeTheComponentsReadingThem)
{
    std::string error;
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    const bool built = BuildPlayerData(kLinkedDescription, m_Folder + "/Data", error);
    SetConsolePrintHook(nullptr);
    ASSERT_TRUE(built) << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    constexpr int kMonoBehaviour = 114;
    constexpr int kMonoScript = 115;
    // The three pairs of game object and transform are Bolt, its child Tip and Nut. Bolt's script
    // component follows them all, and the script asset 115 precedes the component that needs it.
    EXPECT_EQ((std::vector<int>{PreloadData::kClassID, kMonoScript, Orvix::GameObject::kClassID, 4,
                                Orvix::GameObject::kClassID, 4, Orvix::GameObject::kClassID, 4,
                                kMonoBehaviour}),
              ClassIDsOfFile(m_Folder + "/Data/sharedassets0.assets"));
    const std::vector<int> classes = ClassIDsOfFile(m_Folder + "/Data/level0");
    const auto first = [&](int classID)
    { return std::find(classes.begin(), classes.end(), classID) - classes.begin(); };
    EXPECT_LT(first(::AudioClip::kClassID), first(Orvix::GameObject::kClassID));
    EXPECT_LT(first(Orvix::Material::kClassID), first(Orvix::GameObject::kClassID));
    // Two components, on Holder and on Other; from the first of them to the end of the file
    // nothing else may follow.
    ASSERT_EQ(2, std::count(classes.begin(), classes.end(), kMonoBehaviour));
    EXPECT_TRUE(std::all_of(classes.begin() + first(kMonoBehaviour), classes.end(),
                            [](int classID) { return classID == kMonoBehaviour; }))
        << "script components last";

    // The second script component (on "Other", named by the first) is
    // stored first.
    const std::string level0 = m_Folder + "/Data/level0";
    PersistentManager& manager = GetPersistentManager();
    dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    manager.Lock();
    // Path IDs are fetched together with the class IDs, so entry i of one array belongs to entry i
    // of the other.
    manager.GetPathIDsAndClassIDsOfFile(level0.c_str(), pathIDs, classIDs);
    manager.Unlock();
    // The names of the components' game objects in file order, which shows the order the
    // components were stored in.
    std::vector<std::string> owners;
    // Without the built script assemblies the scripts do not resolve: said, and no concern here.
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (std::size_t i = 0; i < pathIDs.size(); ++i)
    {
        if (classIDs[i] != kMonoBehaviour)
            continue;
        // The component's game object, read without making the script.
        manager.Lock();
        const InstanceID id = manager.PathAndPathIDToInstanceID(level0.c_str(), pathIDs[i]);
        manager.Unlock();
        auto* behaviour = dynamic_cast<::MonoBehaviour*>(manager.LoadObject(id));
        ASSERT_NE(nullptr, behaviour);
        ASSERT_NE(nullptr, behaviour->GetGameObjectPtr());
        owners.push_back(behaviour->GetGameObjectPtr()->GetName());
    }
    SetConsolePrintHook(nullptr);
    EXPECT_EQ((std::vector<std::string>{"Other", "Holder"}), owners);
    // Loading the components pulled in their objects, their references' and
    // the prefab's: the next test's persistent manager hands out the same
    // instance IDs, so all of it goes with this one.
    for (const std::string& file : {level0, m_Folder + "/Data/sharedassets0.assets"})
        UnloadObjectsOfFile(file);
    DestroyPersistentManager();
}

// Building runs no script of the scene: what a script's Awake or OnEnable
// does belongs to the player's load, and the stored scene is the described
// one.
TEST_F(PlayerDataBuilderTest, NoScriptRunsWhileTheSceneIsBuiltSoItIsStoredAsDescribed)
{
    // Awake would move the object to 9, 9, 9; the described position is 1, 2, 3, and that is what
    // the stored transform must still have.
    const char* description = R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"],
        "scene": [{"name": "Mover", "position": [1, 2, 3], "components": [
            {"class": "MonoBehaviour", "script": "DataBuilderTests.Restless", "fields": {"speed": 2}}]}]})";
    DataBuilderTests::Restless::s_Calls = 0;
    std::string error;
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    const bool built = BuildPlayerData(description, m_Folder + "/Data", error);
    SetConsolePrintHook(nullptr);
    ASSERT_TRUE(built) << error;
    // Checked right after the build and before anything is loaded, so the count speaks for the
    // build alone.
    EXPECT_EQ(0, DataBuilderTests::Restless::s_Calls);

    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::string level0 = m_Folder + "/Data/level0";
    const std::vector<int> classes = ClassIDsOfFile(level0);
    const auto transformAt = std::find(classes.begin(), classes.end(), 4);
    ASSERT_NE(classes.end(), transformAt);
    PersistentManager& manager = GetPersistentManager();
    dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    manager.Lock();
    manager.GetPathIDsAndClassIDsOfFile(level0.c_str(), pathIDs, classIDs);
    const InstanceID transformID = manager.PathAndPathIDToInstanceID(
        level0.c_str(), pathIDs[static_cast<std::size_t>(transformAt - classes.begin())]);
    manager.Unlock();
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    auto* transform = dynamic_cast<Transform*>(manager.LoadObject(transformID));
    SetConsolePrintHook(nullptr);
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), transform->GetLocalPosition());
    // Loading the transform may have brought its game object and component along, so whatever is
    // loaded of the file goes.
    UnloadObjectsOfFile(level0);
    DestroyPersistentManager();
}

// A round trip first, with every object of the scene's file loaded and sorted by class, then the
// values that are refused for the same members.
TEST_F(PlayerDataBuilderTest, ATagTheActiveFlagAndAScriptsExecutionOrderAreStored)
{
    // Two objects carry the same script class and give the same execution order; the first is
    // tagged and inactive, the second has its script switched off.
    const char* description = R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"],
        "scene": [{"name": "Runner", "tag": "Player", "active": false, "components": [
            {"class": "MonoBehaviour", "script": "DataBuilderTests.Restless", "executionOrder": 50}]},
            {"name": "Other", "components": [
            {"class": "MonoBehaviour", "script": "DataBuilderTests.Restless", "executionOrder": 50,
             "enabled": false}]}]})";
    std::string error;
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    const bool built = BuildPlayerData(description, m_Folder + "/Data", error);
    SetConsolePrintHook(nullptr);
    ASSERT_TRUE(built) << error;

    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::string level0 = m_Folder + "/Data/level0";
    const std::vector<int> classes = ClassIDsOfFile(level0);
    PersistentManager& manager = GetPersistentManager();
    dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    manager.Lock();
    manager.GetPathIDsAndClassIDsOfFile(level0.c_str(), pathIDs, classIDs);
    manager.Unlock();
    // Four lists, each filled in file order while the objects are loaded in turn, so entry 0 of
    // tags and of active belongs to Runner.
    std::vector<int> tags;
    std::vector<bool> active;
    std::vector<int> orders;
    std::vector<bool> enabled;
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (std::size_t i = 0; i < classes.size(); ++i)
    {
        manager.Lock();
        const InstanceID id = manager.PathAndPathIDToInstanceID(level0.c_str(), pathIDs[i]);
        manager.Unlock();
        if (classes[i] == Orvix::GameObject::kClassID)
        {
            auto* gameObject = dynamic_cast<Orvix::GameObject*>(manager.LoadObject(id));
            tags.push_back(gameObject->GetTag());
            active.push_back(gameObject->IsSelfActive());
        }
        // The execution order belongs to the script asset and not to the component. The two
        // components share one asset, so a single 50 is expected.
        if (classes[i] == MonoScript::kClassID)
            orders.push_back(
                dynamic_cast<MonoScript*>(manager.LoadObject(id))->GetExecutionOrder());
        if (classes[i] == MonoBehaviour::kClassID)
            enabled.push_back(dynamic_cast<MonoBehaviour*>(manager.LoadObject(id))->GetEnabled());
    }
    SetConsolePrintHook(nullptr);
    // "Player" is built-in tag 6; "Other" stays untagged (0).
    EXPECT_EQ((std::vector<int>{6, 0}), tags);
    EXPECT_EQ((std::vector<bool>{true, false}), enabled)
        << "the second script is stored switched off";
    EXPECT_EQ((std::vector<bool>{false, true}), active);
    EXPECT_EQ((std::vector<int>{50}), orders) << "one script asset for the class";
    UnloadObjectsOfFile(level0);
    DestroyPersistentManager();

    struct Case
    {
        const char* objects;
        const char* reason;
    };
    // Since the order is kept once per class, a second component that asks for 7 where the first
    // gave 5 is refused. The active flag must be a boolean, so 0 is not taken.
    const Case cases[] = {
        {R"({"name": "A", "tag": "Runner"})", "\"Runner\" is not a tag of the tag manager"},
        {R"({"name": "A", "tag": 5})", "\"tag\" must be a tag name"},
        {R"({"name": "A", "active": 0})", "\"active\" must be true or false"},
        {R"({"name": "A", "components": [{"class": "MonoBehaviour", "script": "DataBuilderTests.Restless",)"
         R"( "executionOrder": "late"}]})",
         "\"executionOrder\" must be an integer"},
        {R"({"name": "A", "components": [{"class": "MonoBehaviour", "script": "DataBuilderTests.Restless",)"
         R"( "executionOrder": 5}]}, {"name": "B", "components": [{"class": "MonoBehaviour",)"
         R"( "script": "DataBuilderTests.Restless", "executionOrder": 7}]})",
         "differs from the class's 5"},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const Case& c : cases)
    {
        const std::string text =
            std::string(R"({"managers": ["MonoManager"], "scriptAssemblies":)"
                        R"( ["OrvixEngine.dll", "DataBuilderTests.dll"], "scene": [)") +
            c.objects + "]}";
        EXPECT_FALSE(BuildPlayerData(text, m_Folder + "/Data", error)) << c.objects;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.objects << "\n" << error;
    }
    SetConsolePrintHook(nullptr);
}

TEST_F(PlayerDataBuilderTest, ReferencesToWhatIsNotDescribedAreRefusedByName)
{
    const struct
    {
        // The fields of one Linked component on Holder. Around it the description has the prefab
        // Bolt and the object Other with an AudioSource and the child Inner, so a case can name
        // things that are there as well as things that are not.
        const char* fields;
        // Two refusals lie close together: Light is not on Other at all, while Transform is there
        // but does not suit a field for an AudioSource. For peer no component is named, and the
        // message then says that neither Inner nor any of its components fits.
        const char* reason;
    } cases[] = {
        {R"("target": {"ref": "Nowhere"})",
         "the script field \"target\" names no object \"Nowhere\""},
        {R"("target": {"ref": "Other/Missing"})", "names no object \"Other/Missing\""},
        {R"("prefab": {"prefab": "Nut"})", "the script field \"prefab\" names no prefab \"Nut\""},
        {R"("source": {"ref": "Other", "component": "Light"})",
         "\"Other\" has no component \"Light\""},
        {R"("source": {"ref": "Other", "component": "Transform"})",
         "the script field \"source\" cannot hold the component \"Transform\""},
        {R"("peer": {"ref": "Other/Inner"})",
         "the script field \"peer\" cannot hold \"Other/Inner\" or any of its components"},
        {R"("target": {"ref": 3})", "the script field \"target\" takes {\"ref\": a path}"},
        {R"("target": {"ref": "Other", "size": 3})", "takes {\"ref\": a path}"},
        {R"("slots": [{"item": {"prefab": "Nut"}}])",
         "the script field \"slots[0].item\" names no prefab"},
        {R"("slots": [{"count": 2}])", "the script field \"slots[0]\" has no field \"count\""},
        {R"("numbers": 4)", "the script field \"numbers\" does not take that value"},
        {R"("numbers": [1, "two"])", "the script field \"numbers[1]\" does not take that value"},
        {R"("clip": {"clip": {"source": "/nowhere.oga", "resource": "a.resource"}})",
         "the audio file /nowhere.oga could not be read"},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const auto& c : cases)
    {
        // Holder is described before Other, so naming "Other" is a reference to a later object.
        // That is allowed; the cases fail for their own reasons.
        const std::string description =
            std::string(R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll",)"
                        R"( "DataBuilderTests.dll"], "prefabs": [{"name": "Bolt"}], "scene": [)"
                        R"({"name": "Holder", "components": [{"class": "MonoBehaviour",)"
                        R"( "script": "DataBuilderTests.Linked", "fields": {)") +
            c.fields +
            R"(}}]}, {"name": "Other", "components": [{"class": "AudioSource"}],)"
            R"( "children": [{"name": "Inner"}]}]})";
        std::string error;
        EXPECT_FALSE(BuildPlayerData(description, m_Folder + "/Data", error)) << c.fields;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.fields << "\n" << error;
        // Besides the reason, each message must say where: the game object and the script
        // component.
        EXPECT_NE(
            std::string::npos,
            error.find("game object \"Holder\": script component \"DataBuilderTests.Linked\""))
            << error;
    }
    std::string error;
    // Prefabs are referred to by name, so a name may stand once.
    EXPECT_FALSE(BuildPlayerData(R"({"prefabs": [{"name": "Bolt"}, {"name": "Bolt"}]})",
                                 m_Folder + "/Data", error));
    EXPECT_EQ("two prefabs are named \"Bolt\"", error);
    SetConsolePrintHook(nullptr);
}

// A script field taking a shader, given a readable shader source: built
// through the shader builder into one shader asset (named after its path
// below the Shaders folder) stored with the scene; a missing or broken
// source is refused with the builder's file and line, and no data written.
TEST_F(PlayerDataBuilderTest, ShaderSourcesForScriptFieldsAreBuiltIntoShaderAssets)
{
    const std::string shaders = TestSourcePath("../../../Data/Game/Shaders");
    // Two script components name the same source file in their shader fields, so the stored scene
    // must hold one shader for both.
    const auto describe = [&](const std::string& source)
    {
        return std::string(R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll", "Kelvandor.dll"],)"
                           R"( "scene": [{"name": "Eye", "components": [{"class": "Camera"},)"
                           R"( {"class": "MonoBehaviour", "script": "Kelvandor.ImageEffects.SepiaTone",)"
                           R"( "fields": {"shader": {"shader": ")") +
               source + R"("}}}, {"class": "MonoBehaviour", "script": "Kelvandor.ImageEffects.Twirl",)"
                        R"( "fields": {"shader": {"shader": ")" +
               source + R"("}}}]}]})";
    };
    std::string error;
    ASSERT_TRUE(BuildPlayerData(describe(shaders + "/ImageEffects/Colour/Sepia.shader"), m_Folder + "/Data", error))
        << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::vector<int> classes = ClassIDsOfFile(m_Folder + "/Data/level0");
    EXPECT_EQ(1, std::count(classes.begin(), classes.end(), Shader::kClassID)) << "one asset for one source";
    DestroyPersistentManager();

    {
        std::FILE* file = std::fopen((m_Folder + "/Broken.shader").c_str(), "wb");
        ASSERT_NE(nullptr, file);
        // The PROGRAM line is the third of this text and has no ENDPROGRAM after it, hence the
        // "Broken.shader:3" in the expected message.
        std::fputs("Shader \"Broken\" {\nPass {\nPROGRAM\n#version 300 es\n}\n", file);
        std::fclose(file);
    }
    const struct
    {
        std::string source;
        std::string reason;
    } refused[] = {
        {m_Folder + "/Missing.shader", "Missing.shader: cannot be read"},
        {m_Folder + "/Broken.shader", "Broken.shader:3: PROGRAM block without ENDPROGRAM"},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const auto& c : refused)
    {
        const std::string folder = m_Folder + "/Refused";
        EXPECT_FALSE(BuildPlayerData(describe(c.source), folder, error)) << c.source;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        // find must give 0: the message starts with the object, component and field, and the
        // shader builder's file and line come after that. SepiaTone is the first of the two
        // components and is the one reported.
        EXPECT_EQ(0u, error.find("game object \"Eye\": script component \"Kelvandor.ImageEffects.SepiaTone\": "
                                 "script field \"shader\": "))
            << error;
        // The good build above went to another folder, so a level0 found in this one would have
        // come from a refused build.
        EXPECT_FALSE(std::ifstream(folder + "/level0").good()) << "nothing written";
    }
    SetConsolePrintHook(nullptr);
}

// The top-level shader list: shaders of the main data alone, which the
// stored ScriptMapper finds by their names; bad lists are refused.
TEST_F(PlayerDataBuilderTest, ListedShaderSourcesAreMainDataShadersTheScriptMapperFindsByName)
{
    const std::string shaders = TestSourcePath("../../../Data/Game/Shaders/ImageEffects");
    // Both values are put in as JSON text, so a case can also give something that is no list.
    const auto describe = [](const std::string& managers, const std::string& sources)
    {
        return R"({"managers": [)" + managers + R"(], "shaderSources": )" + sources +
               R"(, "scene": [{"name": "A"}]})";
    };
    std::string error;
    ASSERT_TRUE(BuildPlayerData(
        describe(R"("ScriptMapper")", R"([")" + shaders + R"(/Colour/Sepia.shader", ")" + shaders +
                                          R"(/Displacement/Twirl.shader"])"),
        m_Folder + "/Data", error))
        << error;
    // The shaders are parsed as they load.
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    ASSERT_NE(nullptr, CreatePersistentManager());
    // The mapper, its two shaders, then the scene's object and transform.
    EXPECT_EQ((std::vector<int>{ScriptMapper::kClassID, Shader::kClassID, Shader::kClassID, 1, 4}),
              ClassIDsOfFile(m_Folder + "/Data/mainData"));
    EXPECT_EQ((std::vector<int>{1, 4}), ClassIDsOfFile(m_Folder + "/Data/level0"));
    auto* mapper = dynamic_cast<ScriptMapper*>(
        GetPersistentManager().LoadObject(BuiltObjectID("mainData", 1)));
    ASSERT_NE(nullptr, mapper);
    for (const char* name : {"ImageEffects/Colour/Sepia", "ImageEffects/Displacement/Twirl"})
    {
        // The name asked for is the one in the shader's own first line, which is why the text is
        // checked to begin with it.
        Shader* shader = mapper->FindShader(name);
        ASSERT_NE(nullptr, shader) << name;
        EXPECT_EQ(0u, shader->GetScript().find(std::string("Shader \"") + name + "\"")) << name;
        EXPECT_NE(std::string::npos, shader->GetScript().find("Program \"fp\""))
            << "the built text, " << name;
        // A shader is an object of its own; it is destroyed here, before the mapper, the
        // persistent manager and the device.
        DestroyObjectNow(shader);
    }
    // Grayscale was not in the list, so the mapper gives null for it.
    EXPECT_EQ(nullptr, mapper->FindShader("ImageEffects/Colour/Grayscale"));
    DestroyObjectNow(mapper);
    DestroyPersistentManager();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);

    // Sepia's path as a quoted JSON text. By itself it is no list; in brackets it is a list of
    // one, and twice in brackets a duplicate.
    const std::string sepia = R"(")" + shaders + R"(/Colour/Sepia.shader")";
    const struct
    {
        std::string managers;
        std::string sources;
        const char* reason;
    } refused[] = {
        {R"("ScriptMapper")", sepia, "\"shaderSources\" must list shader source files"},
        {R"("ScriptMapper")", "[7]", "\"shaderSources\": \"shader\" needs a shader source file"},
        {R"("MonoManager")", "[" + sepia + "]",
         "\"shaderSources\" need \"ScriptMapper\" among the managers"},
        {R"("ScriptMapper")", R"([")" + m_Folder + R"(/Missing.shader"])",
         "Missing.shader: cannot be read"},
        {R"("ScriptMapper")", "[" + sepia + ", " + sepia + "]", "Sepia.shader twice"},
    };
    for (const auto& c : refused)
    {
        const std::string folder = m_Folder + "/Refused";
        EXPECT_FALSE(BuildPlayerData(describe(c.managers, c.sources), folder, error)) << c.sources;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_FALSE(std::ifstream(folder + "/mainData").good()) << "nothing written";
    }
}

// The top-level "resources" list: textures of the main data that the
// ResourceManager files under their lower-cased paths; bad entries refused.
TEST_F(PlayerDataBuilderTest, ListedResourcesAreMainDataTexturesFiledUnderTheirPaths)
{
    const std::string png = "/usr/share/glmark2/textures/jellyfish-caustics-01.png";
    const auto describe = [](const std::string& managers, const std::string& resources)
    {
        return R"({"managers": [)" + managers + R"(], "resources": )" + resources +
               R"(, "scene": [{"name": "A"}]})";
    };
    std::string error;
    ASSERT_TRUE(BuildPlayerData(
        describe(R"("ResourceManager")", R"([{"path": "PostEffect/Grain1", "png": ")" + png +
                                             R"("}, {"path": "Other", "png": ")" + png + R"("}])"),
        m_Folder + "/Data", error))
        << error;
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    ASSERT_NE(nullptr, CreatePersistentManager());
    // The manager, the one texture both paths name, then the scene's object.
    EXPECT_EQ((std::vector<int>{ResourceManager::kClassID, Texture2D::kClassID, 1, 4}),
              ClassIDsOfFile(m_Folder + "/Data/mainData"));
    auto* manager = dynamic_cast<ResourceManager*>(
        GetPersistentManager().LoadObject(BuiltObjectID("mainData", 1)));
    ASSERT_NE(nullptr, manager);
    // Asked for in mixed case although it is filed in lower case. "Other" is found as "other" in
    // the same way, and its entry must equal this one, since both name one picture.
    ResourceManager::Range range = manager->GetPathRange("PostEffect/Grain1");
    ASSERT_FALSE(range.empty());
    // Following the reference loads the texture, hence the device set above.
    auto* texture = dynamic_cast<Texture2D*>(range.first->second.Get());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_STREQ("jellyfish-caustics-01", texture->GetName());
    EXPECT_EQ(range.first->second, manager->GetPathRange("other").first->second);
    DestroyObjectNow(texture);
    DestroyObjectNow(manager);
    DestroyPersistentManager();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);

    // One good entry, used bare to stand for a value that is no list, and in brackets as a list of
    // one.
    const std::string entry = R"({"path": "A", "png": ")" + png + R"("})";
    // Paths are compared after lower-casing, so "A" and "a" are the same path and the second entry
    // is refused.
    const struct
    {
        std::string managers;
        std::string resources;
        const char* reason;
    } refused[] = {
        {R"("ResourceManager")", entry, "\"resources\" must list"},
        {R"("ResourceManager")", R"([{"png": ")" + png + R"("}])", "needs \"path\" and \"png\""},
        {R"("ScriptMapper")", "[" + entry + "]", "need \"ResourceManager\" among the managers"},
        {R"("ResourceManager")", R"([{"path": "A", "png": "/missing.png"}])",
         "cannot read /missing.png"},
        {R"("ResourceManager")", "[" + entry + R"(, {"path": "a", "png": ")" + png + R"("}])",
         "the path a twice"},
    };
    for (const auto& c : refused)
    {
        const std::string folder = m_Folder + "/Refused";
        EXPECT_FALSE(BuildPlayerData(describe(c.managers, c.resources), folder, error))
            << c.resources;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

// A layer mask takes its bits as a number (every layer as 0xFFFFFFFF or
// -1); a value outside a field's 32 bits is refused, not wrapped.
TEST_F(PlayerDataBuilderTest, LayerMasksAndIntegersAreTakenByNumberWithinTheirRange)
{
    const auto describe = [](const std::string& fields)
    {
        return R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"],)"
               R"( "scene": [{"name": "A", "components": [{"class": "MonoBehaviour",)"
               R"( "script": "DataBuilderTests.Masked", "fields": )" +
               fields + "}]}]}";
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    // 4294967295 is 2^32 - 1, all 32 bits set, and -1 has the same bits. 1280 is 1024 + 256,
    // layers 10 and 8. The integer field takes a negative number as it is.
    for (const char* fields :
         {R"({"mask": 4294967295, "count": -7})", R"({"mask": -1})", R"({"mask": 1280})"})
    {
        std::string error;
        EXPECT_TRUE(BuildPlayerData(describe(fields), m_Folder + "/Data", error)) << fields << "\n"
                                                                                  << error;
    }
    // 4294967296 is one more than 32 bits hold and would wrap to 0; 3000000000 is above
    // 2147483647, the largest signed 32-bit integer. A text or a list is not taken for a mask.
    const struct
    {
        const char* fields;
        const char* reason;
    } refused[] = {
        {R"({"mask": "Everything"})", "the script field \"mask\" does not take that value"},
        {R"({"mask": [1]})", "the script field \"mask\" does not take that value"},
        {R"({"mask": 4294967296})", "the script field \"mask\" does not take that value"},
        {R"({"count": 3000000000})", "the script field \"count\" does not take that value"},
    };
    for (const auto& c : refused)
    {
        std::string error;
        EXPECT_FALSE(BuildPlayerData(describe(c.fields), m_Folder + "/Refused", error)) << c.fields;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.fields << "\n" << error;
    }
    SetConsolePrintHook(nullptr);
}

// A described texture's optional settings: filter, wrap, colour space and
// readability reach the stored texture, and a value out of range is refused.
TEST_F(PlayerDataBuilderTest, DescribedTextureSettingsReachTheStoredTexture)
{
    // settings follows the "png" key, so it begins with a comma.
    const auto describe = [&](const std::string& settings)
    {
        return std::string(R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll", "Kelvandor.dll"],)"
                           R"( "scene": [{"name": "Eye", "components": [{"class": "Camera"},)"
                           R"( {"class": "MonoBehaviour", "script": "Kelvandor.ImageEffects.Grayscale",)"
                           R"( "fields": {"rampTexture": {"texture": {"png": "/usr/share/glmark2/textures/effect-2d.png")") +
               settings + R"(}}}}]}]})";
    };
    std::string error;
    ASSERT_TRUE(BuildPlayerData(describe(R"(, "filter": 0, "wrap": 1, "linear": true, "readable": false)"),
                                m_Folder + "/Data", error))
        << error;
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    ASSERT_NE(nullptr, CreatePersistentManager());
    PersistentManager& manager = GetPersistentManager();
    const std::string path = m_Folder + "/Data/sharedassets0.assets";
    manager.Lock();
    // Path ID 2 is the texture, right behind the preload list.
    const InstanceID textureID = manager.PathAndPathIDToInstanceID(path.c_str(), 2);
    manager.Unlock();
    auto* texture = dynamic_cast<Texture2D*>(manager.LoadObject(textureID));
    ASSERT_NE(nullptr, texture);
    // The settings read back as given, with "linear": true stored as colour space 0.
    EXPECT_EQ(0, texture->GetFilterMode());
    EXPECT_EQ(1, texture->GetWrapMode());
    EXPECT_EQ(0, texture->GetStoredColorSpace());
    EXPECT_FALSE(texture->IsReadable());
    DestroyObjectChecked(texture);
    DestroyPersistentManager();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);

    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    // The refusal names the setting, so it can be told from one about the picture.
    EXPECT_FALSE(BuildPlayerData(describe(R"(, "filter": 5)"), m_Folder + "/Refused", error));
    EXPECT_NE(std::string::npos, error.find("\"texture\" does not take \"filter\"")) << error;
    SetConsolePrintHook(nullptr);
}

// A sound described twice (a pool and the player naming one clip) is one
// clip asset, and materials described under one name are one material; a
// second, different description of either is refused, as it would
// overwrite the first's resource file or hide which material is meant.
TEST_F(PlayerDataBuilderTest, OneClipPerResourceAndOneMaterialPerName)
{
    // The same text goes to both holders, so the two descriptions are equal to the letter.
    const std::string clip =
        R"({"clip": {"name": "Bell", "source": "/usr/share/sounds/freedesktop/stereo/bell.oga",
                                          "resource": "bell.resource", "length": 1.5}})";
    const std::string steel =
        R"({"shader": "Internal-ForwardDiffuse.shader", "color": [0.2, 0.3, 0.4, 1],
                                  "name": "Steel"})";
    // A cube with the given material; holder below makes the counterpart for clips, an object with
    // a Linked script. Each returns one object of the scene list.
    auto box = [&](const char* name, const std::string& material)
    {
        return std::string(R"({"name": ")") + name +
               R"(", "components": [{"class": "MeshFilter", "mesh": "cube"},
                   {"class": "MeshRenderer", "material": )" +
               material + "}]}";
    };
    auto holder = [&](const char* name, const std::string& value)
    {
        return std::string(R"({"name": ")") + name +
               R"(", "components": [{"class": "MonoBehaviour", "script": "DataBuilderTests.Linked",
                   "fields": {"clip": )" +
               value + "}}]}";
    };
    // Leaves the scene list open: each description adds its objects, separated by commas, and
    // closes with "]}".
    const std::string head = R"({"managers": ["MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"], "scene": [)";
    const std::string description = head + holder("Pool", clip) + "," + holder("Player", clip) +
                                    "," + box("A", steel) + "," + box("B", steel) + "]}";
    std::string error;
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    const bool built = BuildPlayerData(description.c_str(), m_Folder + "/Data", error);
    SetConsolePrintHook(nullptr);
    ASSERT_TRUE(built) << error;
    // The file is listed and nothing is loaded from it, so there is nothing to destroy but the
    // manager.
    ASSERT_NE(nullptr, CreatePersistentManager());
    const std::vector<int> classes = ClassIDsOfFile(m_Folder + "/Data/level0");
    EXPECT_EQ(1, std::count(classes.begin(), classes.end(), ::AudioClip::kClassID));
    EXPECT_EQ(1, std::count(classes.begin(), classes.end(), Orvix::Material::kClassID));
    DestroyPersistentManager();

    std::string otherClip = clip;
    // The new text is as long as the old, and find gives its first place: a length of 2.5 for the
    // clip and, further down, a red of 0.9 for the material.
    otherClip.replace(otherClip.find("1.5"), 3, "2.5");
    std::string otherSteel = steel;
    otherSteel.replace(otherSteel.find("0.2"), 3, "0.9");
    // A clip is known by its resource file and a material by its name; the other members must then
    // agree.
    const struct
    {
        std::string description;
        const char* reason;
    } refused[] = {
        {head + holder("Pool", clip) + "," + holder("Player", otherClip) + "]}",
         "two audio clips of the resource \"bell.resource\" are described differently"},
        {head + box("A", steel) + "," + box("B", otherSteel) + "]}",
         "two materials named \"Steel\" are described differently"},
        {head + box("A", R"({"shader": "Internal-ForwardDiffuse.shader", "name": 3})") + "]}",
         "a material's \"name\" must be a text"},
    };
    for (const auto& c : refused)
    {
        std::string reason;
        SetConsolePrintHook([](int, const char*, va_list) { return false; });
        EXPECT_FALSE(BuildPlayerData(c.description.c_str(), m_Folder + "/Refused", reason));
        SetConsolePrintHook(nullptr);
        EXPECT_NE(std::string::npos, reason.find(c.reason)) << reason;
    }
}

// Scenes after the first: each into the build settings' next file with a
// shared assets file of its own (its texture there, not in the first's);
// a material may take a shader built from a source file. Mismatched
// counts and a later scene's global fields are refused.
TEST_F(PlayerDataBuilderTest, LaterScenesGoIntoNumberedFilesWithSharedAssetsOfTheirOwn)
{
    const std::string splash = TestSourcePath("../../../Data/Game/Shaders/Splash/Splash.shader");
    // One scene and one later scene need two names in "buildSettings". The first scene is written
    // to mainData with shared assets file 0, the later one to level0 with shared assets file 1.
    const std::string description = R"({"managers": ["BuildSettings", "MonoManager"],
        "scriptAssemblies": ["OrvixEngine.dll", "OrvixEngine.UI.dll", "Kelvandor.dll", "DataBuilderTests.dll"],
        "sceneManagers": ["RenderSettings"],
        "buildSettings": {"scenes": ["Start", "Game"], "version": "7.4.2p3", "graphicsAPIs": [11]},
        "scene": [{"name": "Splash", "components": [{"class": "MonoBehaviour",
            "script": "DataBuilderTests.Tinted", "fields": {"tint": {"material":
                {"shaderSource": ")" + splash + R"("}}}}, {"class": "MonoBehaviour",
            "script": "Kelvandor.BootLoader", "fields": {"builtInCatalog": {"textAsset":
                {"name": "catalog", "text": "{}"}}}}]}],
        "laterScenes": [{"sceneManagers": ["RenderSettings"],
            "scene": [{"name": "Game", "children": [{"name": "Picture", "rectTransform": true,
                "components": [{"class": "CanvasRenderer"}, {"class": "MonoBehaviour",
                    "script": "OrvixEngine.UI.RawImage", "fields": {"m_Texture": {"texture":
                    {"png": "/usr/share/icons/Adwaita/48x48/legacy/starred.png"}}}}]}]}]}]})";
    std::string error;
    ASSERT_TRUE(BuildPlayerData(description, m_Folder + "/Data", error)) << error;
    ASSERT_NE(nullptr, CreatePersistentManager());
    // Counting by class keeps these checks apart from the order of the objects in a file.
    const auto count = [](const std::vector<int>& classes, int classID)
    { return std::count(classes.begin(), classes.end(), classID); };
    const std::vector<int> first = ClassIDsOfFile(m_Folder + "/Data/mainData");
    EXPECT_EQ(1, count(first, Shader::kClassID)) << "the splash shader, built from its source";
    EXPECT_EQ(1, count(first, Orvix::Material::kClassID));
    EXPECT_EQ(1, count(first, Orvix::GameObject::kClassID));
    EXPECT_EQ(1, count(first, TextAsset::kClassID)) << "the loader's text field";
    const std::vector<int> second = ClassIDsOfFile(m_Folder + "/Data/level0");
    EXPECT_EQ(1, count(second, 104)) << "the later scene's own render settings";
    // Game and its child Picture; the splash object stays in the first scene's file.
    EXPECT_EQ(2, count(second, Orvix::GameObject::kClassID)) << "the game scene alone";
    EXPECT_EQ(0, count(second, Shader::kClassID));
    // The first scene's shared file has its preload list alone; the picture is in the second one,
    // whose scene names it.
    EXPECT_EQ(std::vector<int>{150}, ClassIDsOfFile(m_Folder + "/Data/sharedassets0.assets"));
    const std::vector<int> secondShared = ClassIDsOfFile(m_Folder + "/Data/sharedassets1.assets");
    EXPECT_EQ((std::vector<int>{150, Texture2D::kClassID}), secondShared);
    DestroyPersistentManager();

    // With one later scene there must be two names, so a single name is refused. A later scene's
    // own keys are limited to four; "clips" belongs to the top level. A material takes a built-in
    // shader or a source file, not both.
    const struct
    {
        // A label for the failure message, as the descriptions are long.
        const char* name;
        std::string description;
        std::string reason;
    } refused[] = {
        {"one scene too few", R"({"buildSettings": {"scenes": ["Start"], "version": "1", "graphicsAPIs": []},
            "laterScenes": [{"scene": []}]})",
         "\"buildSettings\" must name one scene more than \"laterScenes\" describes"},
        {"clips in a later scene", R"({"buildSettings": {"scenes": ["A", "B"], "version": "1", "graphicsAPIs": []},
            "laterScenes": [{"clips": [], "scene": []}]})",
         "a later scene takes only \"sceneManagers\", \"bitmapFonts\", \"prefabs\" and \"scene\", not \"clips\""},
        {"no object", R"({"laterScenes": [3]})", "\"laterScenes\" must be an array of scene descriptions"},
        {"text without a name", R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll", "Kelvandor.dll"],
            "scene": [{"name": "a", "components": [{"class": "MonoBehaviour", "script": "Kelvandor.BootLoader",
            "fields": {"builtInCatalog": {"textAsset": {"text": "{}"}}}}]}]})",
         "script field \"builtInCatalog\": a \"textAsset\" needs a \"name\""},
        {"shader and source", R"({"managers": ["MonoManager"], "scriptAssemblies": ["OrvixEngine.dll", "DataBuilderTests.dll"],
            "scene": [{"name": "a", "components": [{"class": "MonoBehaviour", "script": "DataBuilderTests.Tinted",
            "fields": {"tint": {"material": {"shader": "Internal-ForwardDiffuse.shader", "shaderSource": "x.shader"}}}}]}]})",
         "\"shaderSource\": a shader source file (one of them)"},
    };
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    for (const auto& c : refused)
    {
        EXPECT_FALSE(BuildPlayerData(c.description, m_Folder + "/Refused", error)) << c.name;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.name << ": " << error;
    }
    SetConsolePrintHook(nullptr);
}
