/*
 * Turns live objects into scene files and builds the surroundings in which a test can load them.
 * The environment creates the file system and read manager, moves into a fresh temporary folder
 * and then creates the persistent manager, so a bare name such as level0 is looked up in that
 * folder. Teardown removes the preload manager and level state before the life-cycle fixture
 * cleans up, and the persistent manager and file system after it.
 */
#include "SceneLoadTestSupport.h"

#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/Settings/BuildSettings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

bool WriteObjectsToFile(const std::string& path, const std::vector<Object*>& objects,
                        std::int64_t firstPathID)
{
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    // Every object gets its path ID before the first one is added, so a reference to an object
    // later in the list already has a target. With firstPathID 1 and three objects, the IDs are 1,
    // 2 and 3.
    for (std::size_t i = 0; i < objects.size(); ++i)
        writer.MapObject(objects[i]->GetInstanceID(), firstPathID + static_cast<std::int64_t>(i));
    bool written = true;
    // AddObject stands left of the && so that it still runs for the remaining objects after one
    // has failed.
    for (std::size_t i = 0; i < objects.size(); ++i)
        written = writer.AddObject(*objects[i], firstPathID + static_cast<std::int64_t>(i)) &&
                  written;
    return writer.WriteToFile(path.c_str()) && written;
}

void CollectHierarchy(GameObject& root, std::vector<Object*>& objects)
{
    // The list doubles as the work queue of a breadth-first walk. It grows while it is read, so
    // the loop uses an index, which stays valid when push_back reallocates. A root with children A
    // and B, where A has child C, gives root, A, B, C.
    std::vector<GameObject*> gameObjects = {&root};
    for (std::size_t i = 0; i < gameObjects.size(); ++i)
    {
        Transform* transform = gameObjects[i]->GetTransform();
        for (int child = 0; transform != nullptr && child < transform->GetChildrenCount(); ++child)
            gameObjects.push_back(transform->GetChild(child).GetGameObjectPtr());
    }
    for (GameObject* gameObject : gameObjects)
        objects.push_back(gameObject);
    for (GameObject* gameObject : gameObjects)
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            objects.push_back(gameObject->GetComponentPtrAtIndex(i));
    }
}

bool SceneFilesEnvironment::Create()
{
    CreateFileSystem();
    AsyncReadManagerCreate();
    // mkdtemp replaces the six X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/orvix-scenes-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    m_Folder = pattern;
    m_PreviousFolder = SetCurrentFolder(m_Folder.c_str());
    return CreatePersistentManager() != nullptr;
}

void SceneFilesEnvironment::Destroy()
{
    DestroyPreloadManager();
    DestroyLoadedLevelState();
}

void SceneLoadTest::SetUp()
{
    LifecycleTest::SetUp();
    ASSERT_TRUE(m_Files.Create());
}

void SceneLoadTest::TearDown()
{
    m_Files.Destroy();
    LifecycleTest::TearDown();
    DestroyPersistentManager();
    DestroyFileSystem();
}

void SceneLoadTest::SetBuildScenes(const std::vector<std::string>& scenes)
{
    BuildSettings* settings = static_cast<BuildSettings*>(Object::CreateByClassID(
        BuildSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    for (const std::string& scene : scenes)
        settings->scenes.push_back(scene);
    settings->OnAfterLoad(0);
    SetGlobalManager(kManagerBuildSettings, settings);
}

std::vector<std::string> SceneLoadTest::LiveGameObjectNames() const
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    ListObjectsOfClass(GameObject::kClassID, gameObjects, false);
    std::vector<std::string> names;
    for (Object* object : gameObjects)
        names.push_back(object->GetName());
    std::sort(names.begin(), names.end());
    return names;
}
