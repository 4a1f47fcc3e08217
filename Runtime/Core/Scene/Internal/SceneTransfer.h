// Shared by the scene classes' Transfer routines (only their .cpp files and
// this library's tests include it): the transfer option and meta flags of the
// hierarchy fields, and object references held as plain pointers in memory.
#pragma once

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <type_traits>

// With this option the hierarchy fields ("m_Component" of a GameObject,
// "m_GameObject" of a component, "m_Children" and "m_Father" of a Transform)
// are neither written, read nor remapped.
constexpr TransferFlags kTransferIgnoreHierarchy = 0x40;

// Meta flags of the hierarchy's references: the component list, a
// component's GameObject and a Transform's children are strong references
// (kMetaFlagStrongReference), the parent is not.
constexpr TransferMetaFlags kHierarchyReferenceMetaFlags = 0x10041;
constexpr TransferMetaFlags kParentReferenceMetaFlags = 0x10001;
// Meta flags of a Transform's local values and of the TagManager's lists.
constexpr TransferMetaFlags kSceneValueMetaFlags = 0x800;

// The object a read or remapped reference names, when it is a T: on the
// loading thread also among the objects being loaded; null for 0 and for
// anything else.
template <class T> T* ResolveTransferredReference(InstanceID instanceID, TransferFlags flags)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    Object* object = ResolveInstanceID(instanceID, (flags & kTransferThreadedLoad) != 0);
    return dynamic_cast<T*>(object);
}

// Whether a transfer kind may change references: the readers, and a
// remapper that writes back.
template <class TransferFunction> bool ChangesReferences(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
        return true;
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return transfer.WritesBack();
    else
        return false;
}

// A reference kept as a pointer: transferred as PPtr<T>, resolved again when
// the transfer changed it (a field the stored data lacks stays as it was).
template <class T, class TransferFunction>
void TransferObjectPointer(TransferFunction& transfer, T*& pointer, const char* name,
                           TransferMetaFlags metaFlags)
{
    const InstanceID before = pointer != nullptr ? pointer->GetInstanceID() : kInstanceIDNone;
    PPtr<T> reference(before);
    transfer.Transfer(reference, name, metaFlags);
    if (ChangesReferences(transfer) && reference.GetInstanceID() != before)
        pointer = ResolveTransferredReference<T>(reference.GetInstanceID(), transfer.GetFlags());
}
