// A map from a primary key K to a value V in which each primary key may also
// be named by one secondary key S. A reader-writer lock guards it, so worker
// threads may read while one thread writes; every operation releases its
// lock mode when an error leaves it.
//
// The secondary-key forms are named apart (`TryGetBySecondary`,
// `GetBySecondary`, ...) so that K and S may be one type.
//
// Invariant: the two key maps are mirror images, and a secondary key names a
// primary key that had a value when it was associated.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/ReaderWriterLock.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"

#include <cstdint>
#include <string>

namespace Kelvandor
{
inline constexpr const char* kPrimaryKeyNotFound = "Primary key not found: ";
inline constexpr const char* kSecondaryKeyNotFound = "Secondary key not found: ";

template <class K, class S, class V> struct DualKeyMap : System::Object
{
    using Lock = System::Threading::ReaderWriterLockSlim;
    template <class A, class B> using Map = System::Collections::Generic::Dictionary<A, B>;

    Map<K, V>* values;
    Map<S, K>* secondaryToPrimary;
    Map<K, S>* primaryToSecondary;
    Lock* rwLock;

    void Ctor()
    {
        values = ScriptNew<Map<K, V>>();
        secondaryToPrimary = ScriptNew<Map<S, K>>();
        primaryToSecondary = ScriptNew<Map<K, S>>();
        rwLock = ScriptNew<Lock>();
    }

    // A key already present raises ArgumentException.
    void Add(K key, V value)
    {
        WriteScope scope(rwLock);
        values->Add(key, value);
    }

    void Add(K key, S secondary, V value)
    {
        Add(key, value);
        Associate(secondary, key);
    }

    // Names `key` by `secondary` as well, dropping the key's former secondary
    // key and detaching `secondary` from the primary key it named before. A
    // key without a value raises KeyNotFoundException and changes nothing.
    void Associate(S secondary, K key)
    {
        UpgradeableScope scope(rwLock);
        if (!values->ContainsKey(key))
            RaiseNotFound(kPrimaryKeyNotFound, key);
        WriteScope write(rwLock);
        S former{};
        if (primaryToSecondary->TryGetValue(key, former))
        {
            secondaryToPrimary->Remove(former);
            primaryToSecondary->Remove(key);
        }
        // Without this the old primary key would keep its mirror entry, and
        // removing it later would delete the new association.
        K formerPrimary{};
        if (secondaryToPrimary->TryGetValue(secondary, formerPrimary))
            primaryToSecondary->Remove(formerPrimary);
        secondaryToPrimary->set_Item(secondary, key);
        primaryToSecondary->set_Item(key, secondary);
    }

    bool TryGet(K key, V& value)
    {
        ReadScope scope(rwLock);
        return values->TryGetValue(key, value);
    }

    bool TryGetBySecondary(S secondary, V& value)
    {
        ReadScope scope(rwLock);
        K key{};
        if (secondaryToPrimary->TryGetValue(secondary, key))
            return values->TryGetValue(key, value);
        value = V{};
        return false;
    }

    V get_Item(K key)
    {
        V value{};
        if (!TryGet(key, value))
            RaiseNotFound(kPrimaryKeyNotFound, key);
        return value;
    }

    V GetBySecondary(S secondary)
    {
        V value{};
        if (!TryGetBySecondary(secondary, value))
            RaiseNotFound(kSecondaryKeyNotFound, secondary);
        return value;
    }

    bool ContainsKey(K key)
    {
        V value{};
        return TryGet(key, value);
    }

    bool ContainsSecondaryKey(S secondary)
    {
        V value{};
        return TryGetBySecondary(secondary, value);
    }

    void Remove(K key)
    {
        WriteScope scope(rwLock);
        S secondary{};
        if (primaryToSecondary->TryGetValue(key, secondary))
        {
            secondaryToPrimary->Remove(secondary);
            primaryToSecondary->Remove(key);
        }
        values->Remove(key);
    }

    // An unknown secondary key raises KeyNotFoundException and changes
    // nothing.
    void RemoveBySecondary(S secondary)
    {
        WriteScope scope(rwLock);
        K key = secondaryToPrimary->get_Item(secondary);
        values->Remove(key);
        primaryToSecondary->Remove(key);
        secondaryToPrimary->Remove(secondary);
    }

    void Clear()
    {
        WriteScope scope(rwLock);
        values->Clear();
        secondaryToPrimary->Clear();
        primaryToSecondary->Clear();
    }

    std::int32_t get_Count()
    {
        ReadScope scope(rwLock);
        return values->get_Count();
    }

    ScriptArray<V>* get_Values()
    {
        ReadScope scope(rwLock);
        return CopyOf<V>(values->get_Values());
    }

    ScriptArray<K>* get_PrimaryKeys()
    {
        ReadScope scope(rwLock);
        return CopyOf<K>(values->get_Keys());
    }

    ScriptArray<S>* get_SecondaryKeys()
    {
        ReadScope scope(rwLock);
        return CopyOf<S>(secondaryToPrimary->get_Keys());
    }

    System::Collections::Generic::List<V>* get_ValueList()
    {
        ReadScope scope(rwLock);
        auto* list = ScriptNew<System::Collections::Generic::List<V>>();
        for (auto pair : *values)
            list->Add(pair.Value);
        return list;
    }

    // Over a copy taken under the lock, so it may be used after the lock is
    // released and while the map changes.
    System::Collections::IEnumerator* GetEnumerator()
    {
        ReadScope scope(rwLock);
        auto* snapshot = ScriptNew<Map<K, V>>();
        for (auto pair : *values)
            snapshot->Add(pair.Key, pair.Value);
        return snapshot->GetEnumerator();
    }

    static void Register(ScriptClassBuilder<DualKeyMap>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic);
        builder.template GenericArguments<K, S, V>();
        builder.Field("values", &DualKeyMap::values, kScriptFieldPrivate);
        builder.Field("secondaryToPrimary", &DualKeyMap::secondaryToPrimary, kScriptFieldPrivate);
        builder.Field("primaryToSecondary", &DualKeyMap::primaryToSecondary, kScriptFieldPrivate);
        builder.Field("rwLock", &DualKeyMap::rwLock, kScriptFieldPrivate);
    }
    static inline const void* const s_ScriptRegistration =
        RegisterGameGenericClass<DualKeyMap>("DualKeyMap`3", &DualKeyMap::Register);

private:
    template <class T> [[noreturn]] static void RaiseNotFound(const char* prefix, T key)
    {
        const std::string text = ScriptStringToUTF8(System::String::Concat(prefix, key));
        ScriptRaise<System::Collections::Generic::KeyNotFoundException>(text.c_str());
    }

    template <class E, class C> static ScriptArray<E>* CopyOf(C* collection)
    {
        ScriptArray<E>* array = ScriptArrayNew<E>(collection->get_Count());
        collection->CopyTo(array, 0);
        return array;
    }

    // One lock mode for a scope, released however the scope is left.
    struct ReadScope
    {
        explicit ReadScope(Lock* lock) : m_Lock(lock) { lock->EnterReadLock(); }
        ~ReadScope() { m_Lock->ExitReadLock(); }
        Lock* m_Lock;
    };
    struct WriteScope
    {
        explicit WriteScope(Lock* lock) : m_Lock(lock) { lock->EnterWriteLock(); }
        ~WriteScope() { m_Lock->ExitWriteLock(); }
        Lock* m_Lock;
    };
    struct UpgradeableScope
    {
        explicit UpgradeableScope(Lock* lock) : m_Lock(lock) { lock->EnterUpgradeableReadLock(); }
        ~UpgradeableScope() { m_Lock->ExitUpgradeableReadLock(); }
        Lock* m_Lock;
    };
};
} // namespace Kelvandor
