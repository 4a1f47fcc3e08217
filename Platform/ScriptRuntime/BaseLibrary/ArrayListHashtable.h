// The object collections of System.Collections: IList and IDictionary (its
// keys and values as collections), and ArrayList and Hashtable implementing them over the generic List and
// Dictionary of objects (keys compare through Equals and GetHashCode, so
// boxed numbers and strings match by value); Stack over the generic stack of
// objects.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/StackAndQueue.h"

#include <cstdint>

namespace System::Collections
{
struct IList : Object
{
    ORVIX_INTERFACE_METHOD(get_Count, std::int32_t())
    ORVIX_INTERFACE_METHOD(get_Item, Object*(std::int32_t))
    ORVIX_INTERFACE_METHOD(set_Item, void(std::int32_t, Object*))
    ORVIX_INTERFACE_METHOD(Add, std::int32_t(Object*))
    ORVIX_INTERFACE_METHOD(Contains, bool(Object*))
    ORVIX_INTERFACE_METHOD(Clear, void())
};

struct IDictionary : Object
{
    ORVIX_INTERFACE_METHOD(get_Count, std::int32_t())
    ORVIX_INTERFACE_METHOD(get_Item, Object*(Object*))
    ORVIX_INTERFACE_METHOD(set_Item, void(Object*, Object*))
    ORVIX_INTERFACE_METHOD(Add, void(Object*, Object*))
    ORVIX_INTERFACE_METHOD(Contains, bool(Object*))
    ORVIX_INTERFACE_METHOD(Remove, void(Object*))
    ORVIX_INTERFACE_METHOD(Clear, void())
    ORVIX_INTERFACE_METHOD(get_Keys, ICollection*())
    ORVIX_INTERFACE_METHOD(get_Values, ICollection*())
};

struct ArrayList : Object
{
    Generic::List<Object*>* m_Items;

    void Ctor() { m_Items = ScriptNew<Generic::List<Object*>>(); }
    std::int32_t get_Count() { return m_Items->get_Count(); }
    Object* get_Item(std::int32_t index) { return m_Items->get_Item(index); }
    void set_Item(std::int32_t index, Object* value) { m_Items->set_Item(index, value); }
    // The index of the added item.
    std::int32_t Add(Object* value)
    {
        m_Items->Add(value);
        return m_Items->get_Count() - 1;
    }
    bool Contains(Object* value) { return m_Items->Contains(value); }
    void Remove(Object* value) { m_Items->Remove(value); }
    void RemoveAt(std::int32_t index) { m_Items->RemoveAt(index); }
    void Clear() { m_Items->Clear(); }
    Generic::List<Object*>::Iterator begin() { return m_Items->begin(); }
    Generic::List<Object*>::Iterator end() { return m_Items->end(); }
    IEnumerator* GetEnumerator() { return m_Items->GetEnumerator(); }
};

struct Hashtable : Object
{
    Generic::Dictionary<Object*, Object*>* m_Table;

    void Ctor() { m_Table = ScriptNew<Generic::Dictionary<Object*, Object*>>(); }
    std::int32_t get_Count() { return m_Table->get_Count(); }
    // Null for a missing key (no exception, unlike Dictionary).
    Object* get_Item(Object* key)
    {
        Object* value = nullptr;
        m_Table->TryGetValue(key, value);
        return value;
    }
    void set_Item(Object* key, Object* value) { m_Table->set_Item(key, value); }
    void Add(Object* key, Object* value) { m_Table->Add(key, value); }
    bool Contains(Object* key) { return m_Table->ContainsKey(key); }
    bool ContainsKey(Object* key) { return m_Table->ContainsKey(key); }
    void Remove(Object* key) { m_Table->Remove(key); }
    void Clear() { m_Table->Clear(); }
    Generic::Dictionary<Object*, Object*>::Iterator begin() { return m_Table->begin(); }
    Generic::Dictionary<Object*, Object*>::Iterator end() { return m_Table->end(); }
    ICollection* get_Keys() { return static_cast<ICollection*>(static_cast<Object*>(m_Table->get_Keys())); }
    ICollection* get_Values() { return static_cast<ICollection*>(static_cast<Object*>(m_Table->get_Values())); }
};

// Last in, first out; Pop and Peek on an empty stack raise
// InvalidOperationException.
struct Stack : Object
{
    Generic::Stack<Object*>* m_Items;

    void Ctor() { m_Items = ScriptNew<Generic::Stack<Object*>>(); }
    std::int32_t get_Count() { return m_Items->get_Count(); }
    void Push(Object* value) { m_Items->Push(value); }
    Object* Pop() { return m_Items->Pop(); }
    Object* Peek() { return m_Items->Peek(); }
    bool Contains(Object* value) { return m_Items->Contains(value); }
    void Clear() { m_Items->Clear(); }
};
} // namespace System::Collections
