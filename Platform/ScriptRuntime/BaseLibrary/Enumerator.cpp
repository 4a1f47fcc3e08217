/*
 * Registers the non-generic enumeration interfaces and the iterator base class with the script
 * runtime, and lets arrays be enumerated. Array::GetEnumerator creates an ArrayEnumerator, which
 * derives from ScriptIterator and stores each element in the inherited m_Current. A new enumerator
 * stands before the first element, so MoveNext has to succeed before Current is read.
 */
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"

#include "Platform/ScriptRuntime/BaseLibrary/CollectionInterfaces.h"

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
        // With the class cleared, CurrentAs no longer takes the raw bytes and converts from the
        // box instead.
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

ORVIX_SCRIPT_CLASS(System::Collections::IEnumerable, kCorlibImageName, "System.Collections")
{
    ORVIX_INTERFACE_METHODS(GetEnumerator);
}

ORVIX_SCRIPT_CLASS(System::Collections::ICollection, kCorlibImageName, "System.Collections")
{
    builder.Interface<System::Collections::IEnumerable>();
    ORVIX_INTERFACE_METHODS(get_Count);
}

// The elements of any one-dimensional array, value types boxed.
struct ArrayEnumerator : ScriptIterator
{
    System::Array* m_Array;
    std::int32_t m_Index;

    void Ctor(System::Array* array)
    {
        m_Array = array;
        // -1 means not started; the first MoveNext steps to element 0.
        m_Index = -1;
    }
    bool MoveNext_Impl()
    {
        if (m_Index + 1 >= m_Array->GetLength())
        {
            // Parking the index at the length keeps further calls returning false and lets
            // GetCurrent report the end. An empty array gets here on its first step, as -1 + 1 >=
            // 0.
            m_Index = m_Array->GetLength();
            return false;
        }
        ++m_Index;
        ScriptClass* element = m_Array->GetClass()->elementClass;
        void* address = m_Array->GetElementAddress(m_Index, static_cast<std::size_t>(m_Array->GetClass()->elementSize));
        // Value types are boxed at once, without SetCurrent, so no value waits in the pending
        // bytes. For reference types the slot itself holds the object pointer, which may be null.
        m_Current = element->isValueType ? ScriptBox(element, address) : *static_cast<System::Object**>(address);
        return true;
    }
    System::Object* GetCurrent()
    {
        if (m_Index < 0)
            ScriptRaise<System::InvalidOperationException>("Enumeration has not started. Call MoveNext.");
        if (m_Index >= m_Array->GetLength())
            ScriptRaise<System::InvalidOperationException>("Enumeration already finished.");
        return m_Current;
    }
    // Arrays can restart, unlike the base iterator, whose Reset raises. The old m_Current stays,
    // but GetCurrent refuses to return it until the next MoveNext.
    void Reset() { m_Index = -1; }
};

ORVIX_SCRIPT_CLASS_NAMED(ArrayEnumerator, kCorlibImageName, "System", "SZArrayEnumerator")
{
    builder.Flags(kScriptTypeAttrSealed | kScriptTypeAttrSerializable);
    builder.Parent<ScriptIterator>();
    builder.Field("_array", &ArrayEnumerator::m_Array, kScriptFieldPrivate);
    builder.Field("_index", &ArrayEnumerator::m_Index, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR(System::Array*);
    ORVIX_OVERRIDES(MoveNext);
    // The registered name differs from the C++ one; this version adds the position checks that the
    // inherited get_Current lacks.
    builder.Method<&ArrayEnumerator::GetCurrent>("get_Current");
    ORVIX_METHODS(Reset);
}

ORVIX_SCRIPT_CLASS_NAMED(ScriptIterator, kCorlibImageName, "System.Runtime.CompilerServices",
                         "Iterator")
{
    builder.Flags(kScriptTypeAttrAbstract);
    builder.Interface<System::Collections::IEnumerator>();
    builder.Interface<System::IDisposable>();
    builder.Field("<>2__current", &ScriptIterator::m_Current, kScriptFieldPrivate);
    builder.Field("<>1__state", &ScriptIterator::m_State, kScriptFieldPrivate);
    // Each concrete iterator supplies its own body, registered with ORVIX_OVERRIDES as
    // ArrayEnumerator does.
    ORVIX_ABSTRACTS(MoveNext);
    ORVIX_METHODS(get_Current, Reset, Dispose);
}
} // namespace

System::Collections::IEnumerator* System::Array::GetEnumerator()
{
    // The cast goes through Object because the two structs are unrelated in C++ and share only
    // that base.
    return static_cast<System::Collections::IEnumerator*>(
        static_cast<System::Object*>(ScriptNew<ArrayEnumerator>(this)));
}
