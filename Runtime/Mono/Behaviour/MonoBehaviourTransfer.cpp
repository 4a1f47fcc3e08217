// The serialized form of a script component: the Behaviour fields,
// "m_Script", "m_Name", then the script's own fields through the
// script-field serializer of the same transfer kind.
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Transfer/TransferFlags.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryWriteCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/PPtrRemapCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"
#include "Runtime/Mono/ScriptingClassAPI.h"

#include <type_traits>

template <class TransferFunction> void MonoBehaviour::TransferScript(TransferFunction& transfer)
{
    PPtr<MonoScript> script(m_Script);
    transfer.Transfer(script, "m_Script");
    if constexpr (TransferFunction::IsReading())
    {
        // The instance that receives the fields belongs to the script just read.
        AssignScript(script.GetInstanceID(), nullptr,
                     (transfer.GetFlags() & kTransferThreadedLoad) != 0);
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
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        // The script's fields live in the managed instance: their offsets
        // are recorded inside it (bit 31), as the binding tables read them.
        const std::int32_t size = ScriptingClassGetInstanceSize(GetClass());
        transfer.SetSecondRange(instance, size > 0 ? static_cast<std::size_t>(size) : 0);
    }
    TransferScriptFields(transfer, instance, GetClass(), m_ScriptCache);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(MonoBehaviour, Behaviour)
