#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

void ScriptRaiseIteratorReset()
{
    ScriptRaise<System::NotSupportedException>("Specified method is not supported.");
}

System::Object* ScriptIterator::get_Current()
{
    if (m_PendingClass != nullptr)
    {
        m_Current = ScriptBox(m_PendingClass, m_PendingValue);
        m_PendingClass = nullptr;
    }
    return m_Current;
}

namespace
{

ORVIX_SCRIPT_CLASS(System::IDisposable, kCorlibImageName, "System")
{
    ORVIX_INTERFACE_METHODS(Dispose);
}

ORVIX_SCRIPT_CLASS(System::Collections::IEnumerator, kCorlibImageName, "System.Collections")
{
    ORVIX_INTERFACE_METHODS(MoveNext, get_Current, Reset);
}

ORVIX_SCRIPT_CLASS_NAMED(ScriptIterator, kCorlibImageName, "System.Runtime.CompilerServices",
                         "Iterator")
{
    builder.Flags(kScriptTypeAttrAbstract);
    builder.Interface<System::Collections::IEnumerator>();
    builder.Interface<System::IDisposable>();
    builder.Field("<>2__current", &ScriptIterator::m_Current, kScriptFieldPrivate);
    builder.Field("<>1__state", &ScriptIterator::m_State, kScriptFieldPrivate);
    ORVIX_ABSTRACTS(MoveNext);
    ORVIX_METHODS(get_Current, Reset, Dispose);
}
} // namespace
