/*
 * Keeps the mounted archives in order and an index from full path to node, both under one lock.
 * The index stores pointers into each archive's own node array, so an archive must be removed here
 * before it is destroyed, and its nodes must not be moved while it is mounted.
 */
#include "Runtime/Base/Files/Archive/ArchiveBackedHandler.h"

#include "Runtime/Base/Files/Archive/BundleArchive.h"
#include "Runtime/Base/Files/Paths/ContainedPath.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <algorithm>

void ArchiveBackedHandler::AddArchive(BundleArchive* archive)
{
    if (archive == nullptr)
        return;
    AutoLock lock(m_Lock);
    m_Archives.push_back(archive);
    for (const BundleArchiveNode& node : archive->m_Nodes)
    {
        if (!IsContainedRelativePath(node.path))
        {
            const std::string message = FormatString(
                "Asset bundle '%s' names a file outside the bundle: '%s'; it is ignored",
                archive->m_Name.c_str(), node.path.c_str());
            ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
            continue;
        }
        // The two parts are joined without a separator: name "x/" and path "a.bin" give "x/a.bin".
        // If the key is already mapped, the newer node takes its place.
        m_NodesByPath[archive->m_Name + node.path] = &node;
    }
}

void ArchiveBackedHandler::RemoveArchive(BundleArchive* archive)
{
    AutoLock lock(m_Lock);
    std::vector<BundleArchive*>::iterator it =
        std::find(m_Archives.begin(), m_Archives.end(), archive);
    if (it == m_Archives.end())
        return;
    // Builds the same keys as AddArchive; erasing the key of a node that was never mapped does
    // nothing.
    for (const BundleArchiveNode& node : archive->m_Nodes)
        m_NodesByPath.erase(archive->m_Name + node.path);
    m_Archives.erase(it);
}

bool ArchiveBackedHandler::HasArchives()
{
    AutoLock lock(m_Lock);
    return !m_Archives.empty();
}

// The lock ends with the call, so the caller may use the node only while its archive stays mounted
// and alive.
const BundleArchiveNode* ArchiveBackedHandler::FindNode(const std::string& fullPath)
{
    AutoLock lock(m_Lock);
    std::map<std::string, const BundleArchiveNode*>::iterator it = m_NodesByPath.find(fullPath);
    return it != m_NodesByPath.end() ? it->second : nullptr;
}
