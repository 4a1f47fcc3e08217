/*
 * Tears down a loaded bundle archive and lists the files in it. The destructor releases the
 * objects that work on the archive explicitly and leaves the rest to member order, while ListNodes
 * relies on the nodes being sorted by path.
 */
#include "Runtime/Base/Files/Archive/BundleArchive.h"

#include "Runtime/Base/Files/Paths/ContainedPath.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <cstring>

BundleArchive::~BundleArchive()
{
    m_Processor.reset();
    for (LabelledPtr<BundleArchiveOwnedObject, kMemFile>& object : m_OwnedObjects)
        object.reset();
    // Clearing destroys the blocks but keeps the table's memory; the second call asks for that to
    // be given back too.
    m_CachedBlocks.clear();
    m_CachedBlocks.shrink_to_fit();
    // The locks, the accessor (closing the archive's file), the arrays and the
    // texts follow as members, in that order.
}

bool BundleArchive::ListNodes(const char* prefix, FolderEntryList* listing, int skipFlags) const
{
    if (listing == nullptr)
        return false;
    const std::size_t prefixLength = prefix != nullptr ? std::strlen(prefix) : 0;
    bool matchedBefore = false;
    for (const BundleArchiveNode& node : m_Nodes)
    {
        if (prefixLength > 0 && node.path.compare(0, prefixLength, prefix) != 0)
        {
            // With prefix "b/" and nodes "a/1", "b/1", "b/2", "c/1", the first is skipped and the
            // loop ends at "c/1".
            if (matchedBefore)
                break; // the matching nodes form one run
            continue;
        }
        // Set before the path check, so that a refused node still counts as part of the run.
        matchedBefore = true;
        if (!IsContainedRelativePath(node.path))
        {
            const std::string message = FormatString(
                "Asset bundle '%s' names a file outside the bundle: '%s'; it is ignored",
                m_Name.c_str(), node.path.c_str());
            ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
            continue;
        }
        // The record is filled in place at the end of the listing and taken off again if its path
        // is refused or the flags skip it.
        FolderEntryInfo& record = listing->emplace_back();
        if (!record.entry.SetPathText(node.path.c_str()))
        {
            listing->pop_back();
            continue;
        }
        const char* name = record.entry.LastComponent();
        if (IsSkippedByFlags(record, name, skipFlags))
            listing->pop_back();
    }
    return true;
}
