// The scene-loading fixture: the life-cycle tests' scene classes, a
// persistent manager over a temporary folder, and scene files written from
// live objects with the engine's file writer (their references mapped to
// path IDs 1, 2, ... in the order given). Also used by the scene benchmark.
#pragma once

#include "tests/Runtime/Core/Lifecycle/LifecycleTestSupport.h"

#include <string>
#include <vector>

struct SceneRecord;

// Writes the objects (and nothing else) to the file; object i gets path ID
// firstPathID + i. References to objects outside the list are written as none.
bool WriteObjectsToFile(const std::string& path, const std::vector<Object*>& objects,
                        std::int64_t firstPathID = 1);
// The GameObject and every object below it: GameObjects, then their
// components, in hierarchy order.
void CollectHierarchy(GameObject& root, std::vector<Object*>& objects);

// Sets up the file system, the read manager, a temporary current folder and
// the persistent manager; tears everything down again, the preload manager
// and the loaded-level state first.
class SceneFilesEnvironment
{
public:
    bool Create();
    void Destroy();
    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

private:
    std::string m_Folder;
    std::string m_PreviousFolder;
};

class SceneLoadTest : public LifecycleTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const std::string& name) const { return m_Files.PathOf(name); }
    // Installs build settings listing the scenes (file names in build order).
    void SetBuildScenes(const std::vector<std::string>& scenes);
    // Every registered GameObject's name, sorted.
    std::vector<std::string> LiveGameObjectNames() const;

    SceneFilesEnvironment m_Files;
};
