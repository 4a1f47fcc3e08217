/*
 * Defines how a preload list is stored and registers its class, so that the object can be created
 * by class ID and filled through TransferFields.
 */
#include "Runtime/Services/SceneManager/PreloadData.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

// The order of these calls is the order of the fields in the stored data.
template <class TransferFunction> void PreloadData::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(PreloadData, NamedObject)

namespace
{
Object* CreatePreloadData(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<PreloadData>(label, mode);
}

void RegisterPreloadDataClass()
{
    // The base class is registered first because the registration below names it as the parent.
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(PreloadData::kClassID, NamedObject::kClassID, "PreloadData",
                      sizeof(PreloadData), &CreatePreloadData, false);
}

const EngineClassRegistration s_PreloadData(PreloadData::kClassID, &RegisterPreloadDataClass,
                                            nullptr, nullptr, nullptr);
} // namespace
