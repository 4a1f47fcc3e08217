/*
 * Renames a named asset and serializes its name, with one template body serving all six transfer
 * kinds.
 */
#include "Runtime/Core/Objects/NamedObject.h"

#include "Runtime/Core/Transfer/TransferKinds.h"

#include <string_view>

void NamedObject::SetName(const char* name)
{
    // Null compares as empty text, since building a string_view from a null pointer is undefined.
    const std::string_view text = name != nullptr ? std::string_view(name) : std::string_view();
    if (m_Name == text)
        return;
    m_Name.Create(name, GetMemoryLabel());
}

template <class TransferFunction> void NamedObject::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name", kMetaFlagNotEditable);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(NamedObject, EditorExtension)
