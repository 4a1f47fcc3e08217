/*
 * Provides the classes, files and environment that the persistent manager tests run on.
 * LinkedAsset and ScriptedAsset get their field transfers here and are entered in the class
 * registry with a creation function each. WriteLinkedFile turns plain StoredLink rows into a
 * serialized file by building a temporary asset per row and handing it to the engine's writer.
 * SetUp registers the classes, then creates the file system, the read manager, a temporary current
 * folder and the global manager, in that order.
 */
#include "PersistentManagerTestSupport.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <cstdlib>
#include <filesystem>

template <class TransferFunction> void LinkedAsset::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Link, "m_Link");
    // The hook is compiled into reading transfers only, so writing a file never triggers it. It
    // runs last, when m_Value and m_Link are already filled and a test can inspect both.
    if constexpr (TransferFunction::IsReading())
    {
        // The pointer is loaded once into a local, so the value tested is the value called even if
        // a test clears s_OnRead meanwhile.
        if (ReadHook hook = s_OnRead.load())
            hook(*this, transfer.GetFlags());
    }
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(LinkedAsset, Object)

template <class TransferFunction> void ScriptedAsset::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Value, "m_Value");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(ScriptedAsset, Object)

namespace
{
Object* CreateLinkedAsset(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<LinkedAsset>(label, mode);
}

void RegisterLinkedAsset()
{
    RegisterClassInfo(LinkedAsset::kClassID, 0, "LinkedAsset", sizeof(LinkedAsset),
                      CreateLinkedAsset, false);
}

constexpr int kScriptComponentClassID = 114;

Object* CreateScriptedAsset(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<ScriptedAsset>(label, mode);
}

void RegisterScriptedAsset()
{
    // The base must have its entry before a class is registered under it.
    EnsureClassRegistered(kScriptComponentClassID);
    RegisterClassInfo(ScriptedAsset::kClassID, kScriptComponentClassID, "ScriptedAsset",
                      sizeof(ScriptedAsset), CreateScriptedAsset, false);
}
} // namespace

void EnsurePersistentTestClassesRegistered()
{
    // Both classes are registered together, so finding one stands for both. SetUp comes here for
    // every test, and later calls skip the block.
    if (FindClassInfo(LinkedAsset::kClassID) == nullptr)
    {
        RegisterEngineClass(LinkedAsset::kClassID, RegisterLinkedAsset, nullptr, nullptr, nullptr);
        RegisterEngineClass(ScriptedAsset::kClassID, RegisterScriptedAsset, nullptr, nullptr,
                            nullptr);
    }
    EnsureTestClassesRegistered();
}

bool WriteLinkedFile(const std::string& path, const std::vector<std::string>& externals,
                     const std::vector<StoredLink>& objects)
{
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    for (const std::string& external : externals)
    {
        FileIdentifier identifier;
        identifier.path = external;
        writer.AddExternal(identifier);
    }
    // References are written through the writer's mapper: each gets a
    // made-up instance ID mapped to its stored location.
    InstanceID nextReference = -2000000;
    bool written = true;
    for (const StoredLink& stored : objects)
    {
        LinkedAsset* asset = NewObjectOfClass<LinkedAsset>(kMemBaseObject, kCreateObjectDefault);
        asset->m_Value = stored.value;
        if (stored.linkFile != -1)
        {
            // Each reference gets its own ID: -2000002 for the first, -2000004 for the next, even
            // when two rows link to the same target.
            nextReference -= 2;
            if (stored.linkFile == 0)
                writer.MapObject(nextReference, stored.linkPathID);
            else
                writer.MapExternalObject(nextReference, stored.linkFile, stored.linkPathID);
            asset->m_Link.SetInstanceID(nextReference);
        }
        // AddObject stands left of && so it still runs after an earlier failure, while one false
        // result persists to the end.
        written = writer.AddObject(*asset, stored.pathID) && written;
        DeleteObjectMemory(asset);
    }
    return writer.WriteToFile(path.c_str()) && written;
}

void PersistentManagerTest::SetUp()
{
    EnsurePersistentTestClassesRegistered();
    LinkedAsset::s_OnRead = nullptr;
    CreateFileSystem();
    AsyncReadManagerCreate();
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/orvix-persistent-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_Folder = pattern;
    m_PreviousFolder = SetCurrentFolder(m_Folder.c_str());
    ASSERT_NE(nullptr, CreatePersistentManager());
}

void PersistentManagerTest::TearDown()
{
    LinkedAsset::s_OnRead = nullptr;
    DestroyAllObjectsForTest();
    DestroyPersistentManager();
    // The previous folder is restored before the temporary one is deleted, so the current folder
    // never names a removed directory.
    SetCurrentFolder(m_PreviousFolder.c_str());
    DestroyFileSystem();
    std::filesystem::remove_all(m_Folder);
    SetPersistentIDMapper(nullptr);
}

void PersistentManagerTest::WriteBytes(const std::string& name,
                                       const std::vector<std::uint8_t>& bytes)
{
    ASSERT_TRUE(WriteWholeFile(bytes.data(), bytes.size(), PathOf(name).c_str()));
}
