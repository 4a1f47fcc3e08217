/*
 * Manages the lifetime of procedural material data and of what it refers to. Copying a material
 * shares its linked data, package data and shared objects by reference count and assigns the
 * remaining members. Snapshots are such copies in their own allocation, so what they share stays
 * alive until they are destroyed. Image inputs differ: their pixel buffers have a single owner and
 * are not copied.
 */
#include "Runtime/Textures/Procedural/ProceduralMaterialData.h"

#include "Platform/ProceduralEngine/ProceduralEngine.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Textures/Procedural/SubstanceSystem.h"

#include <new>

SubstanceImageInput::SubstanceImageInput(const SubstanceImageInput& other)
    : textureInstanceID(other.textureInstanceID), width(other.width), height(other.height)
{
}

// The owned images stay with their owner: a copy asks for them again.
SubstanceImageInput& SubstanceImageInput::operator=(const SubstanceImageInput& other)
{
    // Without this test, assigning an input to itself would free its own images.
    if (this != &other)
    {
        FreeImages();
        textureInstanceID = other.textureInstanceID;
        width = other.width;
        height = other.height;
    }
    return *this;
}

SubstanceImageInput::~SubstanceImageInput()
{
    FreeImages();
}

void SubstanceImageInput::FreeImages()
{
    if (decompressedImage != nullptr)
        MemoryFree(decompressedImage, kMemSubstance);
    if (pixelBuffer != nullptr)
        MemoryFree(pixelBuffer, kMemSubstance);
    decompressedImage = nullptr;
    pixelBuffer = nullptr;
}

// Gives null when memory runs out, so callers have to check. The object is built in place, which
// is why Release destroys and frees it by hand.
SubstanceLinkedData* SubstanceLinkedData::Create()
{
    void* memory = MemoryAllocateWithOptions(sizeof(SubstanceLinkedData), 32, kMemSubstance,
                                             kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) SubstanceLinkedData : nullptr;
}

void SubstanceLinkedData::Release()
{
    // fetch_sub returns the count before the decrement, so only the caller that sees 1 goes on. If
    // two threads release a count of 2, one sees 2 and leaves, the other sees 1 and cleans up.
    if (referenceCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // The system drops its record while the object is still intact. With no system present,
        // the engine handle is released directly instead.
        system->ForgetLinkedData(*this);
        system->ReleaseEngineHandle(engineHandle);
    }
    else if (engineHandle != nullptr)
    {
        substanceHandleRelease(engineHandle);
    }
    // Data marked notOwned is left alone, as its memory belongs to someone else.
    if (data != nullptr && !notOwned)
        MemoryFree(data, kMemSubstance);
    this->~SubstanceLinkedData();
    MemoryFree(this, kMemSubstance);
}

SubstancePackageData* SubstancePackageData::Create()
{
    return new (MemoryAllocate(sizeof(SubstancePackageData), kMemSubstance, alignof(SubstancePackageData),
                               __FILE__, __LINE__)) SubstancePackageData;
}

ProceduralMaterialData::ProceduralMaterialData(const ProceduralMaterialData& other)
{
    CopyFrom(other);
}

ProceduralMaterialData& ProceduralMaterialData::operator=(const ProceduralMaterialData& other)
{
    if (this != &other)
    {
        // Dropping the old references first is needed because CopyFrom overwrites the shared
        // object table without releasing it. Objects held by both sides survive, since the other
        // side keeps its own references. Self-assignment would empty the table before it was
        // copied.
        ReleaseReferences();
        CopyFrom(other);
    }
    return *this;
}

ProceduralMaterialData::~ProceduralMaterialData()
{
    ReleaseReferences();
}

void ProceduralMaterialData::CopyFrom(const ProceduralMaterialData& other)
{
    m_MaterialInstanceID = other.m_MaterialInstanceID;
    m_PrototypeName = other.m_PrototypeName;
    m_Flags = other.m_Flags;
    m_Inputs = other.m_Inputs;
    m_ImageInputs = other.m_ImageInputs;
    m_OutputInfos = other.m_OutputInfos;
    m_SharedObjects = other.m_SharedObjects;
    // Copying the table copies bare pointers, so each non-null entry needs a reference of its own
    // to balance the Release in ReleaseReferences.
    for (auto& entry : m_SharedObjects)
    {
        if (entry.second != nullptr)
            entry.second->AddRef();
    }
    m_Hash = other.m_Hash;
    m_LoadingBehavior = other.m_LoadingBehavior;
    SetLinkedData(other.m_LinkedData);
    SetPackageData(other.m_PackageData);
}

// Leaves the table empty and both pointers null, so running it again releases nothing twice.
void ProceduralMaterialData::ReleaseReferences()
{
    for (auto& entry : m_SharedObjects)
    {
        if (entry.second != nullptr)
            entry.second->Release();
    }
    m_SharedObjects.clear();
    SetLinkedData(nullptr);
    SetPackageData(nullptr);
}

// Setting the same pointer leaves the count unchanged. Otherwise the new data is retained and
// stored before the old is released, so the member never points at data that Release has
// destroyed.
void ProceduralMaterialData::SetLinkedData(SubstanceLinkedData* linked)
{
    if (linked == m_LinkedData)
        return;
    if (linked != nullptr)
        linked->Retain();
    SubstanceLinkedData* previous = m_LinkedData;
    m_LinkedData = linked;
    if (previous != nullptr)
        previous->Release();
}

void ProceduralMaterialData::SetPackageData(SubstancePackageData* package)
{
    if (package == m_PackageData)
        return;
    if (package != nullptr)
        package->AddRef();
    SubstancePackageData* previous = m_PackageData;
    m_PackageData = package;
    if (previous != nullptr)
        previous->Release();
}

// Null when memory runs out. The result must go to DestroySnapshot rather than delete, because its
// memory comes from the kMemSubstance allocator.
ProceduralMaterialData* ProceduralMaterialData::CreateSnapshot(const ProceduralMaterialData& source)
{
    void* memory = MemoryAllocateWithOptions(sizeof(ProceduralMaterialData), 16, kMemSubstance,
                                             kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) ProceduralMaterialData(source) : nullptr;
}

void ProceduralMaterialData::DestroySnapshot(ProceduralMaterialData* snapshot)
{
    if (snapshot == nullptr)
        return;
    // The destructor gives back the shared references, so it has to run before the memory is
    // freed.
    snapshot->~ProceduralMaterialData();
    MemoryFree(snapshot, kMemSubstance);
}
