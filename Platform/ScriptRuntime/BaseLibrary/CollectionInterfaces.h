// The collection interfaces code reaches a collection through when it does
// not know its class: ICollection (a count over IEnumerable), ICollection<T>,
// IDictionary<K,V> (its keys and values as collections), IEqualityComparer<T>
// (a key equality given to a dictionary), and
// ScriptCollectionEnumerator, the managed enumerator the base collections
// hand out from GetEnumerator over their own foreach order.
//
//   if (auto* items = ScriptAs<System::Collections::IEnumerable>(value))
//       for (System::Object* item : ScriptEnumerate(items->GetEnumerator())) ...
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include <cstdint>

namespace System::Collections
{
// Extends IEnumerable.
struct ICollection : Object
{
    ORVIX_INTERFACE_METHOD(get_Count, std::int32_t())
};

namespace Generic
{
// Extends IEnumerable.
template <class T> struct ICollection : Object
{
    ORVIX_INTERFACE_METHOD(get_Count, std::int32_t())
    ORVIX_INTERFACE_METHOD(Contains, bool(T))

private:
    static void Register(ScriptClassBuilder<ICollection>& builder)
    {
        builder.InterfaceType();
        builder.template GenericArguments<T>();
        builder.template Interface<Collections::IEnumerable>();
        builder.template AbstractMethod<std::int32_t()>("get_Count", &s_Slotget_Count);
        builder.template AbstractMethod<bool(T)>("Contains", &s_SlotContains);
    }

public:
    static inline const ScriptClassRegistration<ICollection> s_ScriptRegistration{
        "mscorlib.dll", "System.Collections.Generic", "ICollection`1", &Register};
};

// Equality and hash of keys, for collections given one instead of the
// default equality.
template <class T> struct IEqualityComparer : Object
{
    ORVIX_INTERFACE_METHOD(Equals, bool(T, T))
    ORVIX_INTERFACE_METHOD(GetHashCode, std::int32_t(T))

private:
    static void Register(ScriptClassBuilder<IEqualityComparer>& builder)
    {
        builder.InterfaceType();
        builder.template GenericArguments<T>();
        builder.template AbstractMethod<bool(T, T)>("Equals", &s_SlotEquals);
        builder.template AbstractMethod<std::int32_t(T)>("GetHashCode", &s_SlotGetHashCode);
    }

public:
    static inline const ScriptClassRegistration<IEqualityComparer> s_ScriptRegistration{
        "mscorlib.dll", "System.Collections.Generic", "IEqualityComparer`1", &Register};
};

// Its keys and values are collections enumerated in the same entry order.
template <class K, class V> struct IDictionary : Object
{
    ORVIX_INTERFACE_METHOD(get_Count, std::int32_t())
    ORVIX_INTERFACE_METHOD(get_Item, V(K))
    ORVIX_INTERFACE_METHOD(set_Item, void(K, V))
    ORVIX_INTERFACE_METHOD(Add, void(K, V))
    ORVIX_INTERFACE_METHOD(ContainsKey, bool(K))
    ORVIX_INTERFACE_METHOD(Remove, bool(K))
    ORVIX_INTERFACE_METHOD(get_Keys, ICollection<K>*())
    ORVIX_INTERFACE_METHOD(get_Values, ICollection<V>*())

private:
    static void Register(ScriptClassBuilder<IDictionary>& builder)
    {
        builder.InterfaceType();
        builder.template GenericArguments<K, V>();
        builder.template Interface<Collections::IEnumerable>();
        builder.template AbstractMethod<std::int32_t()>("get_Count", &s_Slotget_Count);
        builder.template AbstractMethod<V(K)>("get_Item", &s_Slotget_Item);
        builder.template AbstractMethod<void(K, V)>("set_Item", &s_Slotset_Item);
        builder.template AbstractMethod<void(K, V)>("Add", &s_SlotAdd);
        builder.template AbstractMethod<bool(K)>("ContainsKey", &s_SlotContainsKey);
        builder.template AbstractMethod<bool(K)>("Remove", &s_SlotRemove);
        builder.template AbstractMethod<ICollection<K>*()>("get_Keys", &s_Slotget_Keys);
        builder.template AbstractMethod<ICollection<V>*()>("get_Values", &s_Slotget_Values);
    }

public:
    static inline const ScriptClassRegistration<IDictionary> s_ScriptRegistration{
        "mscorlib.dll", "System.Collections.Generic", "IDictionary`2", &Register};
};
} // namespace Generic
} // namespace System::Collections

// The enumerator of a collection C with a foreach order (begin, end and an
// Iterator whose step raises when the collection changed): "Enumerator"
// declared in C, generic over C's arguments Args. Current is an element
// (value types boxed when read as an object); Reset starts over.
template <class C, class... Args> struct ScriptCollectionEnumerator : ScriptIterator
{
    C* m_Collection;
    // Plain indices and the collection's own storage owner, which
    // m_Collection keeps alive.
    typename C::Iterator m_At;

    void Ctor(C* collection)
    {
        if (collection == nullptr)
            ScriptRaiseArgumentNull("collection");
        m_Collection = collection;
    }
    bool MoveNext_Impl()
    {
        if (m_State < 0)
            return false;
        if (m_State == 0)
        {
            m_At = m_Collection->begin();
            m_State = 1;
        }
        else
        {
            ++m_At;
        }
        if (!(m_At != m_Collection->end()))
        {
            m_State = -1;
            ClearCurrent();
            return false;
        }
        SetCurrent(*m_At);
        return true;
    }
    void Reset()
    {
        m_State = 0;
        ClearCurrent();
    }

private:
    static void Register(ScriptClassBuilder<ScriptCollectionEnumerator>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
        builder.template Parent<ScriptIterator>();
        builder.template DeclaredIn<C>();
        builder.template GenericArguments<Args...>();
        builder.Field("_collection", &ScriptCollectionEnumerator::m_Collection, kScriptFieldPrivate);
        builder.template Constructor<&ScriptCollectionEnumerator::Ctor>();
        builder.template Override<&ScriptCollectionEnumerator::MoveNext_Impl>("MoveNext");
        builder.template Method<&ScriptCollectionEnumerator::Reset>("Reset");
    }

public:
    static inline const ScriptClassRegistration<ScriptCollectionEnumerator> s_ScriptRegistration{
        "mscorlib.dll", "System.Collections.Generic", "Enumerator", &Register};
};

// GetEnumerator of a collection class C<Args...>.
template <class C, class... Args> System::Collections::IEnumerator* ScriptNewCollectionEnumerator(C* collection)
{
    return static_cast<System::Collections::IEnumerator*>(
        static_cast<System::Object*>(ScriptNew<ScriptCollectionEnumerator<C, Args...>>(collection)));
}
