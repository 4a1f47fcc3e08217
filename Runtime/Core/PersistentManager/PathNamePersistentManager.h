// The player's persistent manager: serialized files are named by path (ASCII
// case-insensitive), each new name taking the next serialized file index.
// CreatePersistentManager makes it the global manager and installs it behind
// the seams of the libraries below (object lookups, file references of the
// transfer kinds, the converting reader's conversions); DestroyPersistentManager
// removes it at shut-down. Main thread; names change under the main mutex.
#pragma once

#include "Runtime/Core/PersistentManager/PersistentManager.h"

#include <map>
#include <string>
#include <vector>

class PathNamePersistentManager final : public PersistentManager
{
public:
    PathNamePersistentManager();
    ~PathNamePersistentManager() override;

    // The index of the path (in any letter case); a new name gets the next
    // index and an unopened entry when create is set, else -1.
    int InsertPathName(const char* path, bool create) override;
    using PersistentManager::InsertPathName;
    // The path as first inserted; empty (reported) for an invalid index.
    std::string PathIndexToPathName(int index) override;

private:
    struct CaseInsensitiveLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    std::map<std::string, int, CaseInsensitiveLess> m_NameIndex;
    std::vector<std::string> m_Names;
};

// Creates the global manager (reported and returned as it is when one
// exists) and installs it behind the seams.
PersistentManager* CreatePersistentManager();
// Uninstalls and destroys the global manager, empties the converter registry,
// then destroys the asynchronous read manager.
void DestroyPersistentManager();
