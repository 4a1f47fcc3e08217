/*
 * Keeps a package's assembly bytes and linked data in one reference-counted record. The archive
 * holds a single reference from construction to destruction, so the record can outlive it. Linked
 * data is stored at most once per prototype name, and lookups hand out pointers into the record
 * instead of copies.
 */
#include "Runtime/Materials/Procedural/SubstanceArchive.h"

#include "Runtime/Base/Log/LogAssert.h"

SubstanceArchive::SubstanceArchive(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PackageData(SubstancePackageData::Create())
{
}

SubstanceArchive::~SubstanceArchive()
{
    // Snapshots still in flight keep their own references.
    m_PackageData->Release();
}

SubstanceArchive* SubstanceArchive::Create(MemoryLabel label)
{
    SubstanceArchive* archive = NewObjectOfClass<SubstanceArchive>(label, kCreateObjectDefault);
    // A failed allocation takes no instance ID; the null goes on to the caller.
    if (archive != nullptr)
        archive->AllocateInstanceID();
    return archive;
}

void SubstanceArchive::SetAssembly(const std::uint8_t* bytes, std::size_t size)
{
    m_PackageData->assembly.assign(bytes, bytes + size);
}

bool SubstanceArchive::HasLinkedData(const SubstancePackageData& package, const std::string& prototypeName)
{
    return package.linkedData.count(prototypeName) != 0;
}

const SubstanceVector<std::uint8_t>* SubstanceArchive::GetLinkedData(const SubstancePackageData& package,
                                                                    const std::string& prototypeName)
{
    auto found = package.linkedData.find(prototypeName);
    // The pointer leads into the stored vector, so it is good only while the package keeps that
    // entry.
    return found != package.linkedData.end() ? &found->second : nullptr;
}

bool SubstanceArchive::SaveLinkedData(SubstancePackageData& package, const std::string& prototypeName,
                                      const void* data, std::size_t size)
{
    // The first data saved under a name stays, because linked records may already point into its
    // bytes.
    if (HasLinkedData(package, prototypeName))
    {
        ReportLogMessage("Trying to save linked substance data to a package that already has it", 0, __FILE__,
                         __LINE__, kLogModeWarning, 0);
        return false;
    }
    // The engine reads linked data in 8-byte words; the labelled allocator
    // aligns every block to 16.
    SubstanceVector<std::uint8_t> copy;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    copy.assign(bytes, bytes + size);
    package.linkedData.emplace(prototypeName, std::move(copy));
    return true;
}
