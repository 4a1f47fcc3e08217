// How the JSON writer turns values that are not JSON primitives into text:
// known types (date-times, identifiers, addresses, enumerations) directly, any other object as a
// dictionary of its readable public members, found once per type through
// reflection and kept in thread-safe copy-on-write caches.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/CollectionInterfaces.h"
#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct Type;
}

namespace OrvixEngine
{
struct JsonGetDelegate : ScriptDelegate<System::Object*(System::Object*)>
{
};
struct JsonSetDelegate : ScriptDelegate<void(System::Object*, System::Object*)>
{
};
// Makes an object from the constructor's arguments.
struct JsonConstructorDelegate : ScriptDelegate<System::Object*(ScriptArray<System::Object*>*)>
{
};

// A setter with the member's type.
struct JsonMemberSetter : System::Object
{
    System::Type* m_MemberType;
    JsonSetDelegate* m_Setter;
};

// Builds the value stored for a type on its first request.
struct ThreadSafeTypeCacheFactory : ScriptDelegate<System::Object*(System::Type*)>
{
};

// A type-keyed cache read without locks: a writer builds the value outside
// the lock, then swaps in a copy of the dictionary holding it; the first
// value stored for a type wins. Readers see the old or the new dictionary.
// The key test, count, key and value lists and the enumerator raise
// NullReferenceException before the first value is stored; changing entries
// directly is not supported.
struct ThreadSafeTypeCache : System::Object
{
    using Entries = System::Collections::Generic::Dictionary<System::Type*, System::Object*>;
    using Pair = System::Collections::Generic::KeyValuePair<System::Type*, System::Object*>;
    template <class T> using Collection = System::Collections::Generic::ICollection<T>;

    System::Object* m_Lock;
    ThreadSafeTypeCacheFactory* m_Factory;
    Entries* m_Entries;

    void Ctor(ThreadSafeTypeCacheFactory* factory);
    System::Object* get_Item(System::Type* key);
    // Always true: a missing value is added.
    bool TryGetValue(System::Type* key, System::Object*& value);
    bool ContainsKey(System::Type* key);
    std::int32_t get_Count();
    void Add(System::Type* key, System::Object* value);
    bool Remove(System::Type* key);
    void set_Item(System::Type* key, System::Object* value);
    void Clear();
    Collection<System::Type*>* get_Keys();
    Collection<System::Object*>* get_Values();
    System::Collections::IEnumerator* GetEnumerator();
    void Add(Pair pair);
    bool Remove(Pair pair);
    bool Contains(Pair pair);
    void CopyTo(ScriptArray<Pair>* array, std::int32_t index);
    bool get_IsReadOnly();

private:
    System::Object* AddValue(System::Type* key);
};

struct JsonMemberStrategy : System::Object
{
    // Per type: member name -> JsonGetDelegate.
    ThreadSafeTypeCache* m_GetCache;
    // Per type: member name -> JsonMemberSetter.
    ThreadSafeTypeCache* m_SetCache;
    // Per type: a JsonConstructorDelegate, null when the type has no such
    // constructor.
    ThreadSafeTypeCache* m_ConstructorCache;

    // The parameter lists constructors are looked up by: none, and one
    // integer for arrays.
    static inline ScriptStatic<ScriptArray<System::Type*>*, JsonMemberStrategy> s_EmptyTypes;
    static inline ScriptStatic<ScriptArray<System::Type*>*, JsonMemberStrategy> s_ArrayConstructorParameterTypes;
    // The first one writes date-times; the others are the shorter forms of
    // the same universal time.
    static inline ScriptStatic<ScriptArray<System::String*>*, JsonMemberStrategy> s_Iso8601Format;

    void Ctor();
    // Known types first, then the public members of anything else.
    bool TrySerializeNonPrimitiveObject(System::Object* input, System::Object*& output);
    bool TrySerializeKnownTypes(System::Object* input, System::Object*& output);
    bool TrySerializeUnknownTypes(System::Object* input, System::Object*& output);
    System::String* MapMemberNameToJsonFieldName(System::String* memberName) { return memberName; }
    // The enumeration's value as a boxed double.
    System::Object* SerializeEnum(System::Object* value);

    // The getter and setter maps of a type, built on first request.
    static System::Object* GetterValueFactory(JsonMemberStrategy* strategy, System::Type* type);
    static System::Object* SetterValueFactory(JsonMemberStrategy* strategy, System::Type* type);
    static void StaticCtor();
    // The constructor without parameters (with one integer for an array type).
    static System::Object* ConstructorValueFactory(System::Type* type);
};
} // namespace OrvixEngine
