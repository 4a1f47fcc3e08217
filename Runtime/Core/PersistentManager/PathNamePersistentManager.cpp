/*
 * Gives each path a serialized file index, which is its position in m_Names, while m_NameIndex
 * finds that position from the path in any letter case. Each new name also adds one stream entry,
 * all under the main mutex. The rest of the code builds the single global manager in raw memory,
 * publishes it and connects it, and shutting down undoes those steps.
 */
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Core/PersistentManager/Internal/PersistentManagerSeams.h"
#include "Runtime/Core/Transfer/Kinds/Converters.h"

#include <new>

bool PathNamePersistentManager::CaseInsensitiveLess::operator()(const std::string& a,
                                                                const std::string& b) const
{
    return CompareStringsIgnoreCase(a.c_str(), b.c_str()) < 0;
}

PathNamePersistentManager::PathNamePersistentManager() = default;

PathNamePersistentManager::~PathNamePersistentManager()
{
    // Done while this class is still whole: the base destructor closes files too, but by then
    // virtual calls no longer reach this class.
    CloseAllFiles();
}

int PathNamePersistentManager::InsertPathName(const char* path, bool create)
{
    ORVIX_PRECONDITION(path != nullptr, -1, "InsertPathName: null path");
    AutoLock lock(m_Mutex);
    // Paths differing only in case share an entry: after "Data.assets" got index 0, "data.ASSETS"
    // also returns 0 and the first spelling stays.
    const auto found = m_NameIndex.find(path);
    if (found != m_NameIndex.end())
        return found->second;
    if (!create)
        return -1;
    const int index = static_cast<int>(m_Names.size());
    m_NameIndex.emplace(path, index);
    m_Names.emplace_back(path);
    AddStreamEntry();
    return index;
}

std::string PathNamePersistentManager::PathIndexToPathName(int index)
{
    AutoLock lock(m_Mutex);
    ORVIX_PRECONDITION(index >= 0 && index < static_cast<int>(m_Names.size()), std::string(),
                       "Serialized file index %d is not known", index);
    // Returned as a copy, since a later insertion may move the strings once the mutex is released.
    return m_Names[index];
}

PersistentManager* CreatePersistentManager()
{
    if (PersistentManager* existing = GetPersistentManagerPtr())
    {
        ORVIX_PRECONDITION(false, existing, "The persistent manager exists already");
    }
    void* memory = MemoryAllocate(sizeof(PathNamePersistentManager), kMemManager,
                                  alignof(PathNamePersistentManager), __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    PathNamePersistentManager* manager = ::new (memory) PathNamePersistentManager();
    SetPersistentManager(manager);
    RegisterDefaultConverters();
    InstallPersistentManagerSeams();
    return manager;
}

void DestroyPersistentManager()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager != nullptr)
    {
        UninstallPersistentManagerSeams();
        ClearConverters();
        // Placement new built the object in memory from MemoryAllocate, so it is destroyed by hand
        // and freed under the same label. The global pointer stays set while the destructor runs.
        manager->~PersistentManager();
        MemoryFree(manager, kMemManager);
        SetPersistentManager(nullptr);
    }
    if (AsyncReadManagerExists())
        AsyncReadManagerDestroy();
}
