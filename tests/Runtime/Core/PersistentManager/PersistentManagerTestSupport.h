// Test classes and files of the persistent manager tests: a linked asset (a
// value and one reference) whose read can run a test's hook, serialized files
// of linked assets written to a temporary folder with the engine's file
// writer, and a fixture that owns the global manager for each test.
#pragma once

#include "../SerializedFile/SerializedFileTestSupport.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/Transfer/TransferFlags.h"

#include <atomic>
#include <string>
#include <vector>

// One int and one reference. s_OnRead runs at the end of every read of one
// (on the reading thread).
class LinkedAsset : public Object
{
public:
    static constexpr int kClassID = 14;
    LinkedAsset(MemoryLabel label, ObjectCreationMode mode) : Object(label) {}
    int GetClassID() const override { return kClassID; }
    void OnAfterLoadThreaded() override { threadedReads.fetch_add(1); }
    void OnAfterLoad(int mode) override { afterLoadModes.push_back(mode); }
    ORVIX_DECLARE_OBJECT_TRANSFER

    std::int32_t m_Value = 0;
    PPtr<Object> m_Link;

    std::atomic<int> threadedReads{0};
    std::vector<int> afterLoadModes;

    typedef void (*ReadHook)(LinkedAsset& asset, TransferFlags flags);
    static inline std::atomic<ReadHook> s_OnRead{nullptr};
};

// A script component stand-in: registered under the script component class
// (its base), one int.
class ScriptedAsset : public Object
{
public:
    static constexpr int kClassID = 16;
    ScriptedAsset(MemoryLabel label, ObjectCreationMode mode) : Object(label) {}
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    std::int32_t m_Value = 0;
};

// Registers LinkedAsset and ScriptedAsset, then the serialized file tests'
// classes.
void EnsurePersistentTestClassesRegistered();

// A stored linked asset; linkFile -1 means no reference, 0 this file, n the
// n-th external file.
struct StoredLink
{
    std::int64_t pathID;
    std::int32_t value;
    std::int32_t linkFile = -1;
    std::int64_t linkPathID = 0;
};

// Writes a file of linked assets (with type trees) referencing the externals
// by path name.
bool WriteLinkedFile(const std::string& path, const std::vector<std::string>& externals,
                     const std::vector<StoredLink>& objects);

// Each test gets a temporary folder as the current folder (relative names
// resolve there), the read manager and a fresh global persistent manager.
class PersistentManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Path of a name inside the test's folder.
    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }
    void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes);
    void WriteLinked(const std::string& name, const std::vector<std::string>& externals,
                     const std::vector<StoredLink>& objects)
    {
        ASSERT_TRUE(WriteLinkedFile(PathOf(name), externals, objects));
    }
    PersistentManager& Manager() { return GetPersistentManager(); }
    InstanceID IDOf(const char* name, std::int64_t pathID)
    {
        return Manager().PathAndPathIDToInstanceID(name, pathID);
    }
    static LinkedAsset* Loaded(InstanceID instanceID)
    {
        return dynamic_cast<LinkedAsset*>(DereferencePPtr(instanceID));
    }

    std::string m_Folder;
    std::string m_PreviousFolder;
};
