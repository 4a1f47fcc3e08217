// The registry half of a handler that serves archive paths straight from
// loaded bundle archives: the mounted archives and a map from full node path
// (archive name + node path) to node. Serving the contents belongs to the
// asset-bundle loader's subclass; this system creates none, so archive paths
// without a redirect fall to the local handler.
//
// Threads: one recursive lock guards the list and the map.
#pragma once

#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <map>
#include <string>
#include <vector>

class BundleArchive;
struct BundleArchiveNode;

class ArchiveBackedHandler : public FileSystemHandler
{
public:
    // Appends the archive and maps its nodes. Node paths that would leave the
    // archive (absolute, or with a ".." component) are reported and not mapped.
    void AddArchive(BundleArchive* archive);
    // Unmaps the archive's nodes and removes it, keeping the order of the rest;
    // an archive that is not mounted changes nothing.
    void RemoveArchive(BundleArchive* archive);
    bool HasArchives();
    // The node of a full node path, or null.
    const BundleArchiveNode* FindNode(const std::string& fullPath);

protected:
    Mutex m_Lock;
    std::vector<BundleArchive*> m_Archives; // not owned, in mount order
    std::map<std::string, const BundleArchiveNode*> m_NodesByPath;
};
