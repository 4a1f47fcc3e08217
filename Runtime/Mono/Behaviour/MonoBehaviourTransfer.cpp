// The serialized form of a script component: the Behaviour fields,
// "m_Script", "m_Name", then the script's own fields through the
// script-field serializer of the same transfer kind.
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryWriteCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/PPtrRemapCommands.h"

#include <type_traits>

template <class TransferFunction> void MonoBehaviour::TransferScript(TransferFunction& transfer)
{
    PPtr<MonoScript> script(m_Script);
    transfer.Transfer(script, "m_Script");
    if constexpr (TransferFunction::IsReading())
    {
        // The instance that receives the fields belongs to the script just read.
        SetScript(script.GetInstanceID());
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        if (transfer.WritesBack())
            SetScript(script.GetInstanceID());
    }
}

template <class TransferFunction> void MonoBehaviour::TransferFields(TransferFunction& transfer)
{
    TransferScript(transfer);
    transfer.Transfer(m_Name, "m_Name", kMetaFlagNotEditable);
    // The kinds the script-field serializer has. The type-tree kind joins
    // with the converting one: a file's stored tree of a script component
    // then differs from the class's tree made without a script, and only the
    // converting reader can read its fields back.
    if constexpr (std::is_same_v<TransferFunction, BinaryWriter> ||
                  std::is_same_v<TransferFunction, BinaryReader> ||
                  std::is_same_v<TransferFunction, SwappedBinaryReader> ||
                  std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        if (ScriptingObjectPtr instance = GetInstance())
            TransferScriptFields(transfer, instance, GetClass(), m_ScriptCache);
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(MonoBehaviour, Behaviour)
