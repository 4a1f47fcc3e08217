// Delegate creation, equality, Combine and Remove.
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"

#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <string>

#include <cstring>

namespace
{
// The delegate type's Invoke, whose signature every bound method must have.
const ScriptMethod* FindInvoke(const ScriptClass* delegateClass)
{
    return ScriptClassFindMethod(delegateClass, "Invoke", -1, kScriptMethodSearchInstanceOnly);
}

// Invoke's signature, or reference parameters the method reads as a base.
bool MethodFitsInvoke(const ScriptMethod* invoke, const ScriptMethod* method)
{
    if (invoke->signature == method->signature)
        return true;
    // The return type has to be the same class; a method returning a subclass is refused. Only
    // parameters may differ.
    if (invoke->parameterCount != method->parameterCount ||
        invoke->returnType->klass != method->returnType->klass ||
        invoke->returnType->byRef != method->returnType->byRef)
        return false;
    for (std::int32_t i = 0; i < invoke->parameterCount; ++i)
    {
        const ScriptType* given = invoke->parameters[i];
        const ScriptType* taken = method->parameters[i];
        if (given->klass == taken->klass && given->byRef == taken->byRef)
            continue;
        // An Invoke taking String accepts a method taking Object, since every String is an Object;
        // the reverse is refused. By-reference and value-type parameters must match exactly,
        // because the thunk receives the arguments as Invoke passes them, without conversion.
        if (given->byRef || taken->byRef || given->klass->isValueType ||
            taken->klass->isValueType || !ScriptClassIsSubclassOf(given->klass, taken->klass))
            return false;
    }
    return true;
}

System::Delegate* NewDelegate(ScriptClass* delegateClass, System::Object* target,
                              const ScriptMethod* method, void* thunk)
{
    // m_InvocationList is not set here and must come back null from ScriptObjectNew, since null
    // marks a delegate that is its own single entry.
    auto* result = static_cast<System::Delegate*>(ScriptObjectNew(delegateClass));
    result->m_Target = target;
    result->m_Method = method;
    result->m_Thunk = thunk;
    return result;
}

// The entries of a delegate: its invocation list, or itself.
std::int32_t EntryCount(System::Delegate* source)
{
    // The cast needs every delegate class to derive from MulticastDelegate, as those built on
    // ScriptDelegate do.
    auto* multicast = static_cast<System::MulticastDelegate*>(source);
    return multicast->m_InvocationList != nullptr ? multicast->m_InvocationList->Length() : 1;
}

// A single delegate ignores the index and a list is read without a bounds check, so callers keep
// it below EntryCount.
System::Delegate* Entry(System::Delegate* source, std::int32_t index)
{
    auto* multicast = static_cast<System::MulticastDelegate*>(source);
    return multicast->m_InvocationList != nullptr ? multicast->m_InvocationList->AtUnchecked(index)
                                                  : source;
}

bool SameEntry(const System::Delegate* a, const System::Delegate* b)
{
    // The thunk stands for the method, because m_Method may be null for delegates bound without
    // registration. Two closures made from the same lambda differ here, as each has its own target
    // object.
    return a->m_Class == b->m_Class && a->m_Target == b->m_Target && a->m_Thunk == b->m_Thunk;
}

// A delegate of `source`'s type made of entries [0, count) of the given list.
System::Delegate* FromEntries(System::Delegate* source, System::Delegate* const* entries,
                              std::int32_t count)
{
    // No entries means a null delegate, and one entry is handed back as the existing object.
    // Sharing it works because delegates are never changed.
    if (count == 0)
        return nullptr;
    if (count == 1)
        return entries[0];
    auto* result = static_cast<System::MulticastDelegate*>(ScriptObjectNew(source->m_Class));
    // The combined delegate shows the target, method and thunk of its last entry. GetHashCode_Impl
    // reads these fields, so two delegates with equal lists also hash alike.
    result->m_Target = entries[count - 1]->m_Target;
    result->m_Method = entries[count - 1]->m_Method;
    result->m_Thunk = entries[count - 1]->m_Thunk;
    ScriptArray<System::Delegate*>* list = ScriptArrayNew<System::Delegate*>(count);
    for (std::int32_t i = 0; i < count; ++i)
        list->AtUnchecked(i) = entries[i];
    result->m_InvocationList = list;
    return result;
}
} // namespace

System::Delegate* ScriptDelegateNew(ScriptClass* delegateClass, System::Object* target,
                                    const ScriptMethod* method)
{
    if (method == nullptr)
        ScriptRaiseArgumentNull("method");
    const ScriptMethod* invoke = FindInvoke(delegateClass);
    if (invoke == nullptr || !MethodFitsInvoke(invoke, method))
        ScriptRaiseArgument("Method arguments are incompatible.");
    const bool isStatic = (method->flags & kScriptMethodStatic) != 0;
    if (!isStatic && target == nullptr)
        ScriptRaiseArgument("Delegate to an instance method cannot have null 'this'.");
    // The thunk runs on the target as if it were of the method's class, so another class has to be
    // refused before binding.
    if (!isStatic && !ScriptIsInstanceOf(target, method->klass))
        ScriptRaiseDelegateTargetMismatch(target, method->klass);
    // The override is chosen once, here, from the target's class; later invocations call the
    // stored thunk directly.
    const ScriptMethod* bound = isStatic ? method : ScriptResolveVirtualMethod(target, method);
    // A target passed along with a static method is dropped, so it plays no part in comparing
    // delegates.
    return NewDelegate(delegateClass, isStatic ? nullptr : target, bound, bound->thunk);
}

void ScriptRaiseDelegateTargetMismatch(const System::Object* target, const ScriptClass* methodClass)
{
    // Reads the target's class, so callers must have ruled out a null target.
    const std::string message = "Cannot bind to the target method: the target is a " +
                                ScriptClassFullName(target->m_Class) + ", not a " +
                                ScriptClassFullName(methodClass) + ".";
    ScriptRaiseArgument(message.c_str());
}

System::Delegate* ScriptDelegateNewFromThunk(ScriptClass* delegateClass, System::Object* target,
                                             void* thunk, bool isStatic)
{
    if (!isStatic && target == nullptr)
        ScriptRaiseArgument("Delegate to an instance method cannot have null 'this'.");
    // Null for an unregistered thunk, such as a lambda's; the delegate then keeps the given thunk
    // and has no metadata. The signature is not checked here, which is left to the static_assert
    // in the ScriptDelegateNew template.
    const ScriptMethod* method = ScriptFindMethodByThunk(thunk);
    // A registered virtual method binds to the target's override.
    if (method != nullptr && !isStatic)
    {
        method = ScriptResolveVirtualMethod(target, method);
        thunk = method->thunk;
    }
    return NewDelegate(delegateClass, isStatic ? nullptr : target, method, thunk);
}

System::Delegate* ScriptDelegateCombine(System::Delegate* a, System::Delegate* b)
{
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    // Invoke calls all entries through one function type, so lists of different delegate types
    // cannot be joined.
    if (a->m_Class != b->m_Class)
        ScriptRaiseArgument("Delegates must be of the same type.");
    const std::int32_t countA = EntryCount(a);
    const std::int32_t countB = EntryCount(b);
    // Entries are flattened, so a list holds no combined delegates: [A, B] plus [C] gives 3 slots,
    // with C at index 2 + 0. The sum is at least 2, so FromEntries builds a new delegate here.
    ScriptArray<System::Delegate*>* entries = ScriptArrayNew<System::Delegate*>(countA + countB);
    for (std::int32_t i = 0; i < countA; ++i)
        entries->AtUnchecked(i) = Entry(a, i);
    for (std::int32_t i = 0; i < countB; ++i)
        entries->AtUnchecked(countA + i) = Entry(b, i);
    return FromEntries(a, entries->Data(), countA + countB);
}

System::Delegate* ScriptDelegateRemove(System::Delegate* source, System::Delegate* value)
{
    if (source == nullptr || value == nullptr)
        return source;
    if (source->m_Class != value->m_Class)
        ScriptRaiseArgument("Delegates must be of the same type.");
    // Removing [A, B] from [A, B, A, B] starts at 4 - 2 = 2, matches at once and leaves the first
    // [A, B]. When value has more entries than source the start is negative, the loop does not run
    // and source comes back unchanged.
    const std::int32_t count = EntryCount(source);
    const std::int32_t removeCount = EntryCount(value);
    // The last place where value's entries appear as one run.
    for (std::int32_t start = count - removeCount; start >= 0; --start)
    {
        bool matches = true;
        for (std::int32_t i = 0; i < removeCount && matches; ++i)
            matches = SameEntry(Entry(source, start + i), Entry(value, i));
        if (!matches)
            continue;
        ScriptArray<System::Delegate*>* kept =
            ScriptArrayNew<System::Delegate*>(count - removeCount);
        std::int32_t next = 0;
        for (std::int32_t i = 0; i < count; ++i)
        {
            // Copies everything outside [start, start + removeCount), keeping the order. If one
            // entry is left, FromEntries returns that entry itself; if none is left, null.
            if (i < start || i >= start + removeCount)
                kept->AtUnchecked(next++) = Entry(source, i);
        }
        return FromEntries(source, kept->Data(), next);
    }
    return source;
}

// System.Delegate --------------------------------------------------------------------

bool System::Delegate::Equals_Impl(Object* other)
{
    auto* that = ScriptAs<Delegate>(other);
    if (that == nullptr || that->m_Class != m_Class)
        return false;
    // Order counts: [A, B] and [B, A] are not equal, though they hold the same entries.
    const std::int32_t count = EntryCount(this);
    if (count != EntryCount(that))
        return false;
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (!SameEntry(Entry(this, i), Entry(that, i)))
            return false;
    }
    return true;
}

std::int32_t System::Delegate::GetHashCode_Impl()
{
    // Uses only fields that SameEntry compares, so equal delegates get equal hashes. Addresses
    // work as input because the collector does not move objects. Thunk 0x1000 and target 0x200
    // give 0x1000 ^ 0x20 = 0x1020; the last step folds the upper 32 bits into the lower.
    const std::uintptr_t mix = reinterpret_cast<std::uintptr_t>(m_Thunk) ^
                               (reinterpret_cast<std::uintptr_t>(m_Target) >> 4);
    return static_cast<std::int32_t>(mix ^ (mix >> 32));
}

// Closures ----------------------------------------------------------------------------

namespace System::Runtime::CompilerServices
{
// The captures follow the header.
struct Closure : Object
{
};
} // namespace System::Runtime::CompilerServices

namespace
{
ORVIX_SCRIPT_CLASS(System::Runtime::CompilerServices::Closure, "mscorlib.dll",
                   "System.Runtime.CompilerServices")
{
    builder.Flags(kScriptTypeAttrSealed);
}
} // namespace

System::Object* ScriptClosureNew(std::size_t captureBytes)
{
    ScriptClass* klass = ScriptClassOf<System::Runtime::CompilerServices::Closure>();
    ScriptRequireAttachedThread("allocated a closure");
    // The size depends on the lambda, so the object is allocated here directly instead of from its
    // class. GC_MALLOC is used because the collector must scan the captures for references. They
    // are still zero on return, and the caller constructs the lambda in place.
    void* memory = GC_MALLOC(kScriptObjectHeaderSize + captureBytes);
    if (memory == nullptr)
        ScriptRaiseOutOfMemory();
    ScriptNoteAllocation(memory);
    auto* closure = static_cast<System::Object*>(memory);
    closure->m_Class = klass;
    return closure;
}

void* ScriptClosureCaptures(System::Object* closure)
{
    // ScriptClosureNew reserves the capture bytes from this same offset, so the two must change
    // together.
    return reinterpret_cast<char*>(closure) + kScriptObjectHeaderSize;
}
