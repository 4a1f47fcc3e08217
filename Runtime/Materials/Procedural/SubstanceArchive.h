// SubstanceArchive: the asset a procedural material's package comes from. It
// holds the package's shared record (the assembly bytes, and the linked data
// kept per prototype name) that materials and their request snapshots count
// references to. The package's stored form belongs to its importer; here the
// assembly is given by code. Main thread; the shared record is read by the
// system's worker through the snapshots.
#pragma once

#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Textures/Procedural/ProceduralMaterialData.h"

#include <cstddef>
#include <string>

class SubstanceArchive : public NamedObject
{
public:
    // Not in the engine's class table; the ID only names the reference type.
    static constexpr int kClassID = 184;

    SubstanceArchive(MemoryLabel label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    static SubstanceArchive* Create(MemoryLabel label);
    int GetClassID() const override { return kClassID; }

    SubstancePackageData* GetPackageData() const { return m_PackageData; }
    void SetAssembly(const std::uint8_t* bytes, std::size_t size);

    // Linked data kept per prototype name; worker side while linking.
    static bool HasLinkedData(const SubstancePackageData& package, const std::string& prototypeName);
    // Null when none is kept.
    static const SubstanceVector<std::uint8_t>* GetLinkedData(const SubstancePackageData& package,
                                                             const std::string& prototypeName);
    // Copies the data under the name; false (with a warning) when the name
    // has data already or memory is short.
    static bool SaveLinkedData(SubstancePackageData& package, const std::string& prototypeName, const void* data,
                               std::size_t size);

private:
    SubstancePackageData* m_PackageData = nullptr;
};
