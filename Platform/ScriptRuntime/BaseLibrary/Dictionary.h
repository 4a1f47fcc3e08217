// System.Collections.Generic.Dictionary<K,V> and HashSet<T>: hash tables in
// managed arrays (buckets, chain links, hashes, keys, values), so the
// collector sees every key and value. Adding or removing while a foreach
// runs raises InvalidOperationException at the next step. Each instance
// used by C++ code registers itself.
//
//   auto* scores = ScriptNew<Dictionary<System::String*, std::int32_t>>();
//   scores->set_Item(ORVIX_STR("ann"), 3);
//   for (auto pair : *scores) Use(pair.Key, pair.Value);      // foreach
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/CollectionInterfaces.h"
#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include <cstdint>

namespace System::Collections::Generic
{
// The pair a foreach over a dictionary yields. It holds its own copies of the key and the value,
// so assigning to its Value leaves the table as it was; set_Item is the way to change an entry.
template <class K, class V> struct KeyValuePair
{
    K Key;
    V Value;
    K get_Key() { return Key; }
    V get_Value() { return Value; }

private:
    // The managed field names are private "key" and "value", while C++ reads the public members
    // directly and script code goes through the two getters.
    static void Register(ScriptClassBuilder<KeyValuePair>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
        builder.template GenericArguments<K, V>();
        builder.Field("key", &KeyValuePair::Key, kScriptFieldPrivate);
        builder.Field("value", &KeyValuePair::Value, kScriptFieldPrivate);
        builder.template Method<&KeyValuePair::get_Key>("get_Key");
        builder.template Method<&KeyValuePair::get_Value>("get_Value");
    }

public:
    static inline const ScriptClassRegistration<KeyValuePair> s_ScriptRegistration{
        "mscorlib.dll", "System.Collections.Generic", "KeyValuePair`2", &Register};
};

// Chained hash table over parallel arrays: one entry index addresses the same slot in m_Next,
// m_Hashes, m_Keys and m_Values, while m_Buckets is indexed by hash modulo its length. With 3
// buckets, hash 7 put in entry 0 sets bucket 1 to 1. Hash 4 put in entry 1 then lands in the same
// bucket, so m_Next[1] becomes 0 and the bucket becomes 2; a lookup walks entries 1, 0 and stops
// at -1.
template <class K, class V> struct Dictionary : Object
{
    // The offset of 1 lets a zeroed array stand for a table of empty chains, so nothing has to be
    // filled after allocation.
    ScriptArray<std::int32_t>* m_Buckets; // 1 + first entry of the chain, 0 when empty
    // For a free entry the same slot links to the next free one instead, again with -1 at the end.
    ScriptArray<std::int32_t>* m_Next;    // next entry of the chain, -1 at its end
    ScriptArray<std::int32_t>* m_Hashes;  // -1 for a free entry
    ScriptArray<K>* m_Keys;
    ScriptArray<V>* m_Values;
    // Entries handed out so far, including those freed since; slots from here on have never been
    // used. The live count is this minus m_FreeCount.
    std::int32_t m_Used;
    // Most recently freed entry, or -1 when there is none. Insert takes from here before it
    // touches a fresh slot.
    std::int32_t m_FreeList;
    std::int32_t m_FreeCount;
    // Goes up with each insertion, overwrite, removal and non-trivial Clear. Iterators compare it
    // with the value they started with.
    std::int32_t m_Version;
    // Typed as Object because View is only declared, not yet defined, at this point of the class;
    // get_Keys casts it back.
    Object* m_KeyCollection;
    Object* m_ValueCollection;
    // Null: the default equality of K.
    IEqualityComparer<K>* m_Comparer;

    void Ctor() { Ctor(0); }
    void Ctor(std::int32_t capacity)
    {
        if (capacity < 0)
            ScriptRaise<ArgumentOutOfRangeException>("Non-negative number required.");
        // Never fewer than 3 slots, because lookups take the hash modulo the bucket count and a
        // length of 0 would divide by zero.
        Allocate(capacity < 3 ? 3 : capacity);
        // Zero is a valid entry index, so the empty free list needs an explicit -1. The remaining
        // counters are not set here and rely on the object starting out zeroed.
        m_FreeList = -1;
    }
    void Ctor(IEqualityComparer<K>* comparer) { Ctor(0, comparer); }
    void Ctor(std::int32_t capacity, IEqualityComparer<K>* comparer)
    {
        // The comparer can be set after this call because allocating the arrays hashes no keys. It
        // must not change once entries exist, since their stored hashes and chains depend on it.
        Ctor(capacity);
        m_Comparer = comparer;
    }

    std::int32_t get_Count() { return m_Used - m_FreeCount; }

    V get_Item(K key)
    {
        // FindEntry raises for a null key, so the exception below means only that a valid key is
        // absent.
        const std::int32_t entry = FindEntry(key);
        if (entry < 0)
            ScriptRaise<KeyNotFoundException>("The given key was not present in the dictionary.");
        return m_Values->AtUnchecked(entry);
    }
    void set_Item(K key, V value) { Insert(key, value, false); }
    void Add(K key, V value) { Insert(key, value, true); }
    bool TryGetValue(K key, V& value)
    {
        const std::int32_t entry = FindEntry(key);
        // A missing key overwrites the caller's variable with the default value instead of leaving
        // it alone.
        value = entry >= 0 ? m_Values->AtUnchecked(entry) : V{};
        return entry >= 0;
    }
    bool ContainsKey(K key) { return FindEntry(key) >= 0; }
    // Linear scan over the used slots, since values are not hashed. Freed slots have to be
    // skipped: they hold V{}, and a search for a default value would otherwise match them.
    bool ContainsValue(V value)
    {
        for (std::int32_t i = 0; i < m_Used; ++i)
        {
            if (m_Hashes->AtUnchecked(i) >= 0 &&
                ScriptEquality<V>::Equal(m_Values->AtUnchecked(i), value))
                return true;
        }
        return false;
    }
    // Unlinks the entry from its chain and pushes its slot onto the free list. No other entry
    // moves, so the remaining indexes and the enumeration order hold. Returns false, with the
    // version unchanged, when the key is absent.
    bool Remove(K key)
    {
        CheckKey(key);
        const std::int32_t hash = HashOf(key);
        // A reference, so that removing the first entry of the chain can write the new head
        // straight into the bucket.
        std::int32_t& head = m_Buckets->AtUnchecked(hash % m_Buckets->Length());
        std::int32_t previous = -1;
        for (std::int32_t i = head - 1; i >= 0; previous = i, i = m_Next->AtUnchecked(i))
        {
            // Comparing the stored hash first avoids a key comparison, possibly a call into a
            // script comparer, for entries that merely share the bucket.
            if (m_Hashes->AtUnchecked(i) != hash || !KeysEqual(m_Keys->AtUnchecked(i), key))
                continue;
            // The bucket stores index plus 1 while m_Next stores the plain index. Removing the
            // sole entry of a chain gives -1 + 1 = 0, the empty mark.
            if (previous < 0)
                head = m_Next->AtUnchecked(i) + 1;
            else
                m_Next->AtUnchecked(previous) = m_Next->AtUnchecked(i);
            // From here on scans and iterators pass over the slot.
            m_Hashes->AtUnchecked(i) = -1;
            // Clearing the key and the value drops the references the arrays hold, so the
            // collector can reclaim those objects while the slot waits for reuse.
            m_Keys->AtUnchecked(i) = K{};
            m_Values->AtUnchecked(i) = V{};
            // The chain link may be overwritten only now, after the unlinking above has read it.
            // Freeing entry 2 and then entry 0 leaves m_FreeList at 0, m_Next[0] at 2 and
            // m_Next[2] at -1, so entry 0 is reused first.
            m_Next->AtUnchecked(i) = m_FreeList;
            m_FreeList = i;
            ++m_FreeCount;
            ++m_Version;
            return true;
        }
        return false;
    }
    void Clear()
    {
        // Clearing a table that never held anything is no change: the version stays, and a running
        // foreach goes on.
        if (m_Used == 0)
            return;
        // Fresh arrays replace the old ones, which empties the buckets and drops the references to
        // keys and values at once. The capacity stays as it had grown.
        Allocate(m_Buckets->Length());
        m_Used = 0;
        m_FreeList = -1;
        m_FreeCount = 0;
        ++m_Version;
    }
    // Live views of the keys and of the values, in enumeration order: they
    // see every later change, and a change while one is enumerated raises at
    // the next step. One of each per dictionary, made on first request.
    template <class E, bool kKeys> struct View;
    using KeyCollection = View<K, true>;
    using ValueCollection = View<V, false>;
    KeyCollection* get_Keys()
    {
        // Keeping the view in a field gives repeated calls the same object. It never goes stale,
        // because it holds the dictionary and not a copy of the entries.
        if (m_KeyCollection == nullptr)
            m_KeyCollection = ScriptNew<KeyCollection>(this);
        return static_cast<KeyCollection*>(m_KeyCollection);
    }
    ValueCollection* get_Values()
    {
        if (m_ValueCollection == nullptr)
            m_ValueCollection = ScriptNew<ValueCollection>(this);
        return static_cast<ValueCollection*>(m_ValueCollection);
    }

    // foreach: entries in insertion order (slots reused after removals).
    struct Iterator
    {
        Dictionary* m_Owner;
        std::int32_t m_Index;
        // The dictionary's version when begin() ran.
        std::int32_t m_Version;

        KeyValuePair<K, V> operator*() const
        {
            return {m_Owner->m_Keys->AtUnchecked(m_Index), m_Owner->m_Values->AtUnchecked(m_Index)};
        }
        Iterator& operator++()
        {
            // Checked before moving on, because a change may have freed or refilled slots or
            // raised m_Used past the index that end() captured. A loop that changes the table and
            // breaks out at once never reaches this check.
            if (m_Version != m_Owner->m_Version)
                ScriptRaiseCollectionModified();
            m_Index = m_Owner->NextUsed(m_Index + 1);
            return *this;
        }
        // Only the index is compared, which is enough for iterators of the same dictionary.
        bool operator!=(const Iterator& other) const { return m_Index != other.m_Index; }
    };
    // Starts at the first live entry, not at slot 0, which may be free. With no live entries
    // NextUsed returns m_Used, so begin equals end and the loop body does not run.
    Iterator begin() { return {this, NextUsed(0), m_Version}; }
    Iterator end() { return {this, m_Used, m_Version}; }
    // Keys and Values as IDictionary<K,V> hands them out.
    ICollection<K>* GetKeysCollection() { return static_cast<ICollection<K>*>(static_cast<Object*>(get_Keys())); }
    // View derives in C++ from Object alone and implements the collection interface through its
    // registration, so the cast has to go by way of Object.
    ICollection<V>* GetValuesCollection()
    {
        return static_cast<ICollection<V>*>(static_cast<Object*>(get_Values()));
    }
    // Its pairs, boxed when read as objects.
    Collections::IEnumerator* GetEnumerator() { return ScriptNewCollectionEnumerator<Dictionary, K, V>(this); }

    // Returns index itself if that slot is live, otherwise the next live one, or m_Used when none
    // is left, which is the position end() has.
    std::int32_t NextUsed(std::int32_t index)
    {
        while (index < m_Used && m_Hashes->AtUnchecked(index) < 0)
            ++index;
        return index;
    }

private:
    static void CheckKey(const K& key)
    {
        // Only reference types can be null; for other key types the check compiles to nothing.
        if constexpr (kScriptIsReference<K>)
        {
            if (key == nullptr)
                ScriptRaiseArgumentNull("key");
        }
    }
    std::int32_t HashOf(const K& key)
    {
        const std::int32_t hash =
            m_Comparer != nullptr ? m_Comparer->GetHashCode(key) : ScriptEquality<K>::Hash(key);
        // Dropping the sign bit keeps the modulo from giving a negative bucket and reserves -1 for
        // free entries. A raw hash of -1 becomes 2147483647.
        return hash & 0x7FFFFFFF;
    }
    bool KeysEqual(const K& a, const K& b)
    {
        // Has to use the same source of equality as HashOf: keys that compare equal must hash
        // alike, or lookups would search the wrong chain.
        return m_Comparer != nullptr ? m_Comparer->Equals(a, b) : ScriptEquality<K>::Equal(a, b);
    }

    // Shared lookup behind reads, key tests and Insert. Returns the entry's index, or -1 when the
    // key is absent, and raises for a null reference key.
    std::int32_t FindEntry(const K& key)
    {
        CheckKey(key);
        const std::int32_t hash = HashOf(key);
        for (std::int32_t i = m_Buckets->AtUnchecked(hash % m_Buckets->Length()) - 1; i >= 0;
             i = m_Next->AtUnchecked(i))
        {
            if (m_Hashes->AtUnchecked(i) == hash && KeysEqual(m_Keys->AtUnchecked(i), key))
                return i;
        }
        return -1;
    }

    // Serves both Add and set_Item; the add flag decides whether an existing key is an error or
    // gets its value replaced.
    void Insert(const K& key, const V& value, bool add)
    {
        const std::int32_t existing = FindEntry(key);
        if (existing >= 0)
        {
            if (add)
                ScriptRaiseArgument("An item with the same key has already been added.");
            m_Values->AtUnchecked(existing) = value;
            // Replacing a value counts as a change too, so assigning to an existing key inside a
            // foreach raises at the next step.
            ++m_Version;
            return;
        }
        std::int32_t entry;
        // Freed slots go first, so the arrays grow only when every slot is live. The last freed
        // slot links to -1, which leaves the free list properly empty.
        if (m_FreeCount > 0)
        {
            entry = m_FreeList;
            m_FreeList = m_Next->AtUnchecked(entry);
            --m_FreeCount;
        }
        else
        {
            // Grows 3, 7, 15, 31 and so on.
            if (m_Used == m_Keys->Length())
                Resize(m_Used * 2 + 1);
            entry = m_Used++;
        }
        const std::int32_t hash = HashOf(key);
        // Taken only after a possible Resize, which replaces m_Buckets; a reference obtained
        // earlier would write into the old array.
        std::int32_t& head = m_Buckets->AtUnchecked(hash % m_Buckets->Length());
        m_Hashes->AtUnchecked(entry) = hash;
        // The new entry goes to the front of its chain. An empty bucket holds 0, which turns into
        // the end mark -1 here.
        m_Next->AtUnchecked(entry) = head - 1;
        m_Keys->AtUnchecked(entry) = key;
        m_Values->AtUnchecked(entry) = value;
        head = entry + 1;
        ++m_Version;
    }

    // Replaces the arrays without copying anything and leaves the counters to the caller. An empty
    // table depends on the new bucket array being all zero.
    void Allocate(std::int32_t capacity)
    {
        m_Buckets = ScriptArrayNew<std::int32_t>(capacity);
        m_Next = ScriptArrayNew<std::int32_t>(capacity);
        m_Hashes = ScriptArrayNew<std::int32_t>(capacity);
        m_Keys = ScriptArrayNew<K>(capacity);
        m_Values = ScriptArrayNew<V>(capacity);
    }

    // Moves the entries into larger arrays at the same indexes, so enumeration order survives, and
    // rebuilds the chains, because a new bucket count sends hashes elsewhere: hash 7 is in bucket
    // 1 of 3 but bucket 0 of 7. Free-list links are not carried over, so call this only while
    // m_FreeCount is 0, as Insert does.
    void Resize(std::int32_t capacity)
    {
        ScriptArray<std::int32_t>* hashes = m_Hashes;
        ScriptArray<K>* keys = m_Keys;
        ScriptArray<V>* values = m_Values;
        Allocate(capacity);
        for (std::int32_t i = 0; i < m_Used; ++i)
        {
            // The stored hash is reused, so growing calls neither the comparer nor the keys' own
            // hash function.
            const std::int32_t hash = hashes->AtUnchecked(i);
            m_Hashes->AtUnchecked(i) = hash;
            m_Keys->AtUnchecked(i) = keys->AtUnchecked(i);
            m_Values->AtUnchecked(i) = values->AtUnchecked(i);
            if (hash < 0)
                continue;
            std::int32_t& head = m_Buckets->AtUnchecked(hash % capacity);
            m_Next->AtUnchecked(i) = head - 1;
            head = i + 1;
        }
    }

    static void Register(ScriptClassBuilder<Dictionary>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
        builder.template GenericArguments<K, V>();
        builder.template Interface<Collections::IEnumerable>();
        builder.template Interface<IDictionary<K, V>>();
        builder.Field("_buckets", &Dictionary::m_Buckets, kScriptFieldPrivate);
        builder.Field("_next", &Dictionary::m_Next, kScriptFieldPrivate);
        builder.Field("_hashes", &Dictionary::m_Hashes, kScriptFieldPrivate);
        builder.Field("_keys", &Dictionary::m_Keys, kScriptFieldPrivate);
        builder.Field("_values", &Dictionary::m_Values, kScriptFieldPrivate);
        builder.Field("_count", &Dictionary::m_Used, kScriptFieldPrivate);
        builder.Field("_freeList", &Dictionary::m_FreeList, kScriptFieldPrivate);
        builder.Field("_freeCount", &Dictionary::m_FreeCount, kScriptFieldPrivate);
        builder.Field("_version", &Dictionary::m_Version, kScriptFieldPrivate);
        builder.Field("_keyCollection", &Dictionary::m_KeyCollection, kScriptFieldPrivate);
        builder.Field("_valueCollection", &Dictionary::m_ValueCollection, kScriptFieldPrivate);
        builder.Field("_comparer", &Dictionary::m_Comparer, kScriptFieldPrivate);
        // Ctor is overloaded, so the casts name the signature to register.
        builder.template Constructor<static_cast<void (Dictionary::*)()>(&Dictionary::Ctor)>();
        builder.template Constructor<static_cast<void (Dictionary::*)(IEqualityComparer<K>*)>(
            &Dictionary::Ctor)>();
        builder.template Method<&Dictionary::get_Count>("get_Count");
        builder.template Method<&Dictionary::get_Item>("get_Item");
        builder.template Method<&Dictionary::set_Item>("set_Item");
        builder.template Method<&Dictionary::Add>("Add");
        builder.template Method<&Dictionary::ContainsKey>("ContainsKey");
        builder.template Method<&Dictionary::Remove>("Remove");
        builder.template Method<&Dictionary::Clear>("Clear");
        builder.template Method<&Dictionary::get_Keys>("get_Keys");
        builder.template Method<&Dictionary::get_Values>("get_Values");
        builder.template Method<&Dictionary::GetEnumerator>("GetEnumerator");
        // Registered under the interface-qualified name because the public get_Keys returns the
        // concrete view type, while IDictionary's get_Keys has to return an ICollection. The
        // ExplicitImplementation lines below tie these methods to the interface's slots.
        builder.template Method<&Dictionary::GetKeysCollection>("System.Collections.Generic.IDictionary.get_Keys",
                                                                kScriptMethodPrivate);
        builder.template Method<&Dictionary::GetValuesCollection>("System.Collections.Generic.IDictionary.get_Values",
                                                                  kScriptMethodPrivate);
        builder.template ExplicitImplementation<IDictionary<K, V>, &Dictionary::GetKeysCollection>("get_Keys");
        builder.template ExplicitImplementation<IDictionary<K, V>, &Dictionary::GetValuesCollection>("get_Values");
    }

public:
    // Defined outside the class and not inline, because an extern template declaration does not
    // hold back the instantiation of an inline variable.
    static const ScriptClassRegistration<Dictionary> s_ScriptRegistration;
};

template <class K, class V>
const ScriptClassRegistration<Dictionary<K, V>> Dictionary<K, V>::s_ScriptRegistration{
    "mscorlib.dll", "System.Collections.Generic", "Dictionary`2", &Register};

// The instances most sources use register once, in the script runtime
// (GenericInstances.cpp), instead of in every source that names them.
extern template const ScriptClassRegistration<Dictionary<Object*, Object*>>
    Dictionary<Object*, Object*>::s_ScriptRegistration;
extern template const ScriptClassRegistration<Dictionary<std::int32_t, Object*>>
    Dictionary<std::int32_t, Object*>::s_ScriptRegistration;

// Dictionary<K,V>.KeyCollection (kKeys) and .ValueCollection: a view that
// reads the dictionary's entries each time.
template <class K, class V>
template <class E, bool kKeys>
struct Dictionary<K, V>::View : Object
{
    Dictionary* m_Dictionary;

    void Ctor(Dictionary* dictionary)
    {
        if (dictionary == nullptr)
            ScriptRaiseArgumentNull("dictionary");
        m_Dictionary = dictionary;
    }
    std::int32_t get_Count() { return m_Dictionary->get_Count(); }
    bool Contains(E item)
    {
        // A key is found through its hash chain, a value by scanning the whole table. A null key
        // raises, while a null value is simply searched for.
        if constexpr (kKeys)
            return m_Dictionary->ContainsKey(item);
        else
            return m_Dictionary->ContainsValue(item);
    }
    // Copies the elements into array from index on.
    void CopyTo(ScriptArray<E>* array, std::int32_t index)
    {
        if (array == nullptr)
            ScriptRaiseArgumentNull("array");
        // An index equal to the length is allowed, so an empty view can be copied to the very end
        // of an array.
        if (index < 0 || index > array->Length())
            ScriptRaiseArgumentOutOfRange("index");
        // Checked up front so that a short array is left untouched: length 5 and index 3 leave 2
        // places, and a view of 3 elements raises before the first write.
        if (array->Length() - index < get_Count())
            ScriptRaiseArgument("Destination array is not long enough to copy all the items in "
                                "the collection. Check array index and length.");
        for (E item : *this)
            array->AtUnchecked(index++) = item;
    }

    // Wraps the dictionary's iterator and picks one half of its pair, so it shares the order, the
    // skipping of free slots and the version check.
    struct Iterator
    {
        typename Dictionary::Iterator m_Inner;
        E operator*() const
        {
            if constexpr (kKeys)
                return (*m_Inner).Key;
            else
                return (*m_Inner).Value;
        }
        Iterator& operator++()
        {
            ++m_Inner;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_Inner != other.m_Inner; }
    };
    Iterator begin() { return {m_Dictionary->begin()}; }
    Iterator end() { return {m_Dictionary->end()}; }
    Collections::IEnumerator* GetEnumerator() { return ScriptNewCollectionEnumerator<View, K, V>(this); }

private:
    static void Register(ScriptClassBuilder<View>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
        builder.template DeclaredIn<Dictionary>();
        builder.template GenericArguments<K, V>();
        builder.template Interface<Collections::IEnumerable>();
        builder.template Interface<Collections::ICollection>();
        builder.template Interface<ICollection<E>>();
        builder.Field("_dictionary", &View::m_Dictionary, kScriptFieldPrivate);
        builder.template Constructor<&View::Ctor>();
        builder.template Method<&View::get_Count>("get_Count");
        builder.template Method<&View::Contains>("Contains");
        builder.template Method<&View::CopyTo>("CopyTo");
        builder.template Method<&View::GetEnumerator>("GetEnumerator");
    }

public:
    static inline const ScriptClassRegistration<View> s_ScriptRegistration{
        "mscorlib.dll", "System.Collections.Generic", kKeys ? "KeyCollection" : "ValueCollection",
        &Register};
};

// A set: the keys of a dictionary.
template <class T> struct HashSet : Object
{
    // Only the keys matter; Add stores true for each. Changes go through the table, so its version
    // also guards a foreach over the set.
    Dictionary<T, bool>* m_Table;

    void Ctor() { m_Table = ScriptNew<Dictionary<T, bool>>(); }
    std::int32_t get_Count() { return m_Table->get_Count(); }
    // False when the item was there already.
    bool Add(T item)
    {
        // Tested first because the table's own Add raises on a duplicate. An item already present
        // changes nothing, so a running foreach is not disturbed. For reference types a null item
        // raises here.
        if (m_Table->ContainsKey(item))
            return false;
        m_Table->Add(item, true);
        return true;
    }
    bool Contains(T item) { return m_Table->ContainsKey(item); }
    bool Remove(T item) { return m_Table->Remove(item); }
    void Clear() { m_Table->Clear(); }

    // foreach: the keys of the table.
    using Iterator = typename Dictionary<T, bool>::KeyCollection::Iterator;
    // Wraps the table's iterator directly, without creating the key view object that get_Keys
    // would allocate.
    Iterator begin() { return {m_Table->begin()}; }
    Iterator end() { return {m_Table->end()}; }
    Collections::IEnumerator* GetEnumerator() { return ScriptNewCollectionEnumerator<HashSet, T>(this); }

private:
    static void Register(ScriptClassBuilder<HashSet>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
        builder.template GenericArguments<T>();
        builder.template Interface<Collections::IEnumerable>();
        builder.template Interface<ICollection<T>>();
        builder.Field("_table", &HashSet::m_Table, kScriptFieldPrivate);
        builder.template Constructor<&HashSet::Ctor>();
        builder.template Method<&HashSet::get_Count>("get_Count");
        builder.template Method<&HashSet::Add>("Add");
        builder.template Method<&HashSet::Contains>("Contains");
        builder.template Method<&HashSet::Remove>("Remove");
        builder.template Method<&HashSet::Clear>("Clear");
        builder.template Method<&HashSet::GetEnumerator>("GetEnumerator");
    }

public:
    static inline const ScriptClassRegistration<HashSet> s_ScriptRegistration{
        "mscorlib.dll", "System.Collections.Generic", "HashSet`1", &Register};
};
} // namespace System::Collections::Generic
