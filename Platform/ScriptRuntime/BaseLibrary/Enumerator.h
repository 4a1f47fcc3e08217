// IEnumerator, IEnumerator<T> and IDisposable, and the compact form of an
// iterator method (`IEnumerator Run() { ... yield return x; ... }`), the
// shape of coroutines: a class deriving from ScriptIterator (IEnumerator) or
// ScriptIteratorOf<T> (IEnumerator<T>) whose fields are the method's locals
// (so the collector sees them between steps) and whose MoveNext_Impl is the
// body between ORVIX_ITERATOR_BEGIN and ORVIX_ITERATOR_END, each
// `yield return x` an ORVIX_YIELD(x).
//
//   struct Countdown : ScriptIterator {                 // or ScriptIteratorOf<std::int32_t>
//       std::int32_t m_From; std::int32_t m_Left;
//       bool MoveNext_Impl() {
//           ORVIX_ITERATOR_BEGIN
//           for (m_Left = m_From; m_Left > 0; --m_Left) ORVIX_YIELD(m_Left);
//           ORVIX_ITERATOR_END
//       }
//   };
//   ORVIX_SCRIPT_CLASS(Countdown, ...) { builder.Parent<ScriptIterator>();
//   ORVIX_OVERRIDES(MoveNext); }
//
//   for (System::Object* step : ScriptEnumerate(iterator)) ...        // foreach (object step in ...)
//   for (std::int32_t step : ScriptEnumerate<std::int32_t>(iterator)) // foreach (int step in ...)
//
// A value yielded by a non-generic iterator stays unboxed until something
// reads Current as an object, so stepping to the end allocates nothing and a
// typed foreach reads the value directly.
#pragma once

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace System
{
struct IDisposable : Object
{
    ORVIX_INTERFACE_METHOD(Dispose, void())
};

namespace Collections
{
struct IEnumerator : Object
{
    ORVIX_INTERFACE_METHOD(MoveNext, bool())
    ORVIX_INTERFACE_METHOD(get_Current, Object*())
    ORVIX_INTERFACE_METHOD(Reset, void())
};

// What foreach asks of a collection it knows only by interface (arrays and
// the base collections implement it).
struct IEnumerable : Object
{
    ORVIX_INTERFACE_METHOD(GetEnumerator, IEnumerator*())
};

namespace Generic
{
// Extends IEnumerator and IDisposable; Current is typed.
template <class T> struct IEnumerator : Object
{
    ORVIX_INTERFACE_METHOD(get_Current, T())
    // The members it extends, as `e.MoveNext()` on an IEnumerator<T> reads.
    bool MoveNext() { return AsEnumerator()->MoveNext(); }
    void Reset() { AsEnumerator()->Reset(); }
    void Dispose() { static_cast<IDisposable*>(static_cast<Object*>(this))->Dispose(); }

private:
    Collections::IEnumerator* AsEnumerator()
    {
        return static_cast<Collections::IEnumerator*>(static_cast<Object*>(this));
    }

    static void Register(ScriptClassBuilder<IEnumerator>& builder)
    {
        builder.InterfaceType();
        builder.template GenericArguments<T>();
        builder.template Interface<Collections::IEnumerator>();
        builder.template Interface<IDisposable>();
        builder.template AbstractMethod<T()>("get_Current", &s_Slotget_Current);
    }

public:
    static inline const ScriptClassRegistration<IEnumerator> s_ScriptRegistration{
        "mscorlib.dll", "System.Collections.Generic", "IEnumerator`1", &Register};
};
} // namespace Generic
} // namespace Collections
} // namespace System

// Iterators cannot restart: NotSupportedException.
[[noreturn]] void ScriptRaiseIteratorReset();

// The iterator of a method returning IEnumerator.
struct ScriptIterator : System::Object
{
    // Current as an object; null while a yielded value waits unboxed.
    System::Object* m_Current;
    // 0 before the first step, then where the body stopped; -1 when done.
    std::int32_t m_State;
    // The class of the value-type Current not boxed yet (null when none) and
    // its bytes. Collector memory, scanned like the rest of the object.
    ScriptClass* m_PendingClass;
    alignas(8) unsigned char m_PendingValue[16];

    ORVIX_ABSTRACT(MoveNext, bool())
    // Boxes a waiting value once; later reads give the same box.
    System::Object* get_Current();
    void Reset() { ScriptRaiseIteratorReset(); }
    void Dispose() { m_State = -1; }

    template <class V> void SetCurrent(const V& value)
    {
        if constexpr (std::is_null_pointer_v<V> || kScriptIsReference<V>)
        {
            m_Current = value;
            m_PendingClass = nullptr;
        }
        else if constexpr (sizeof(V) <= sizeof(m_PendingValue) && alignof(V) <= 8 &&
                           std::is_trivially_copyable_v<V>)
        {
            std::memcpy(m_PendingValue, &value, sizeof(V));
            m_PendingClass = ScriptClassOf<V>();
            m_Current = nullptr;
        }
        else
        {
            m_Current = ScriptBoxValue(value);
            m_PendingClass = nullptr;
        }
    }
    void ClearCurrent()
    {
        m_Current = nullptr;
        m_PendingClass = nullptr;
    }
    // `(T)Current` without boxing when the waiting value is exactly a T.
    template <class T> T CurrentAs()
    {
        if constexpr (std::is_trivially_copyable_v<T> && !kScriptIsReference<T>)
        {
            if (m_PendingClass == ScriptClassOf<T>())
            {
                T value;
                std::memcpy(&value, m_PendingValue, sizeof(T));
                return value;
            }
        }
        return ScriptCurrentAs<T>(get_Current());
    }

    // `(T)object` as foreach converts each element.
    template <class T> static T ScriptCurrentAs(System::Object* object)
    {
        if constexpr (std::is_same_v<T, System::Object*>)
            return object;
        else if constexpr (kScriptIsReference<T>)
            return ScriptCast<std::remove_pointer_t<T>>(object);
        else
            return ScriptUnbox<T>(object);
    }
};

// The iterator of a method returning IEnumerator<T>: Current is a T, boxed
// only when read through the non-generic IEnumerator.
template <class T> struct ScriptIteratorOf : System::Object
{
    T m_Current;
    std::int32_t m_State;

    ORVIX_ABSTRACT(MoveNext, bool())
    T get_Current() { return m_Current; }
    System::Object* GetCurrentObject() { return ScriptBoxValue(m_Current); }
    void Reset() { ScriptRaiseIteratorReset(); }
    void Dispose() { m_State = -1; }

    template <class V> void SetCurrent(const V& value) { m_Current = value; }
    void ClearCurrent() { m_Current = T{}; }
    template <class U> U CurrentAs()
    {
        if constexpr (std::is_same_v<U, T>)
            return m_Current;
        else
            return ScriptIterator::ScriptCurrentAs<U>(GetCurrentObject());
    }

private:
    static void Register(ScriptClassBuilder<ScriptIteratorOf>& builder)
    {
        builder.Flags(kScriptTypeAttrAbstract);
        builder.template GenericArguments<T>();
        builder.template Interface<System::Collections::Generic::IEnumerator<T>>();
        builder.template Interface<System::Collections::IEnumerator>();
        builder.template Interface<System::IDisposable>();
        builder.Field("<>2__current", &ScriptIteratorOf::m_Current, kScriptFieldPrivate);
        builder.Field("<>1__state", &ScriptIteratorOf::m_State, kScriptFieldPrivate);
        builder.template AbstractMethod<bool()>("MoveNext", &s_SlotMoveNext);
        builder.template Method<&ScriptIteratorOf::get_Current>("get_Current");
        builder.template Method<&ScriptIteratorOf::GetCurrentObject>(
            "System.Collections.IEnumerator.get_Current", kScriptMethodPrivate);
        builder.template ExplicitImplementation<System::Collections::IEnumerator,
                                                &ScriptIteratorOf::GetCurrentObject>(
            "get_Current");
        builder.template Method<&ScriptIteratorOf::Reset>("Reset");
        builder.template Method<&ScriptIteratorOf::Dispose>("Dispose");
    }

public:
    static inline const ScriptClassRegistration<ScriptIteratorOf> s_ScriptRegistration{
        "mscorlib.dll", "System.Runtime.CompilerServices", "Iterator`1", &Register};
};

#define ORVIX_ITERATOR_BEGIN                                                                       \
    switch (this->m_State)                                                                         \
    {                                                                                              \
    case 0:
#define ORVIX_YIELD(value)                                                                         \
    do                                                                                             \
    {                                                                                              \
        this->SetCurrent(value);                                                                   \
        this->m_State = __LINE__;                                                                  \
        return true;                                                                               \
    case __LINE__:;                                                                                \
    } while (0)
#define ORVIX_ITERATOR_END                                                                         \
    default:                                                                                       \
        break;                                                                                     \
        }                                                                                          \
        this->m_State = -1;                                                                        \
        this->ClearCurrent();                                                                      \
        return false;

// foreach over an enumerator, each element converted to T as `(T)Current`.
// An iterator of this runtime steps through its virtual MoveNext and hands
// its Current over without boxing; any other enumerator goes through
// IEnumerator<T> when it implements it, else through IEnumerator.
template <class T> struct ScriptEnumeration
{
    enum Kind : std::uint8_t
    {
        kIterator,
        kGenericIterator,
        kGenericEnumerator,
        kEnumerator,
    };

    System::Object* m_Enumerator;
    Kind m_Kind;

    bool Step()
    {
        switch (m_Kind)
        {
        case kIterator:
            return static_cast<ScriptIterator*>(m_Enumerator)->MoveNext();
        case kGenericIterator:
            return static_cast<ScriptIteratorOf<T>*>(m_Enumerator)->MoveNext();
        default:
            return static_cast<System::Collections::IEnumerator*>(m_Enumerator)->MoveNext();
        }
    }
    T Current()
    {
        switch (m_Kind)
        {
        case kIterator:
            return static_cast<ScriptIterator*>(m_Enumerator)->template CurrentAs<T>();
        case kGenericIterator:
            return static_cast<ScriptIteratorOf<T>*>(m_Enumerator)->m_Current;
        case kGenericEnumerator:
            return static_cast<System::Collections::Generic::IEnumerator<T>*>(m_Enumerator)
                ->get_Current();
        default:
            return ScriptIterator::ScriptCurrentAs<T>(
                static_cast<System::Collections::IEnumerator*>(m_Enumerator)->get_Current());
        }
    }

    struct Iterator
    {
        ScriptEnumeration* m_Owner;
        bool m_HasCurrent;
        T operator*() const { return m_Owner->Current(); }
        Iterator& operator++()
        {
            m_HasCurrent = m_Owner->Step();
            return *this;
        }
        bool operator!=(const Iterator&) const { return m_HasCurrent; }
    };
    Iterator begin() { return {this, Step()}; }
    Iterator end() { return {this, false}; }
};

// `foreach (T x in enumerator)`; T defaults to object. Null raises
// NullReferenceException, an object that is no enumerator
// InvalidCastException.
template <class T = System::Object*> ScriptEnumeration<T> ScriptEnumerate(System::Object* enumerator)
{
    using Enumeration = ScriptEnumeration<T>;
    ScriptNullCheck(enumerator);
    if (ScriptAs<ScriptIterator>(enumerator) != nullptr)
        return {enumerator, Enumeration::kIterator};
    if constexpr (!std::is_same_v<T, System::Object*>)
    {
        if (ScriptAs<ScriptIteratorOf<T>>(enumerator) != nullptr)
            return {enumerator, Enumeration::kGenericIterator};
    }
    if (ScriptAs<System::Collections::Generic::IEnumerator<T>>(enumerator) != nullptr)
        return {enumerator, Enumeration::kGenericEnumerator};
    return {ScriptCast<System::Collections::IEnumerator>(enumerator), Enumeration::kEnumerator};
}
