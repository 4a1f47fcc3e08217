// The engine's own lenient JSON reader and writer, independent of the game's
// JSON library (its one client is the ads wrapper, which parses a downloaded
// text into a dictionary). Text becomes a tree of JsonDictionary, JsonList,
// strings, 64-bit integers, doubles, booleans and null; trees and plain
// objects become compact text. Pure script code; any attached thread (the
// strategy's caches are the only shared state).
//
// Leniencies kept on purpose: stray commas anywhere in objects and arrays,
// keywords matched by their letters only, text after the first value
// ignored, a key's opening character not checked. The writer emits control
// characters other than \b \t \n \f \r raw (the reader takes them back).
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/CollectionInterfaces.h"
#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/Serialization.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System::Text
{
struct StringBuilder;
}

namespace OrvixEngine
{
struct JsonMemberStrategy;

// A JSON object: a string-keyed dictionary (ordinal keys) forwarding to its
// inner dictionary; IDictionary<string, object> to code that takes any.
struct JsonDictionary : System::Object
{
    using Members = System::Collections::Generic::Dictionary<System::String*, System::Object*>;
    using Pair = System::Collections::Generic::KeyValuePair<System::String*, System::Object*>;
    template <class T> using Collection = System::Collections::Generic::ICollection<T>;

    Members* m_Members;

    void Ctor();
    std::int32_t get_Count() { return m_Members->get_Count(); }
    System::Object* get_Item(System::String* key) { return m_Members->get_Item(key); }
    void set_Item(System::String* key, System::Object* value) { m_Members->set_Item(key, value); }
    void Add(System::String* key, System::Object* value) { m_Members->Add(key, value); }
    bool ContainsKey(System::String* key) { return m_Members->ContainsKey(key); }
    bool Remove(System::String* key) { return m_Members->Remove(key); }
    bool TryGetValue(System::String* key, System::Object*& value) { return m_Members->TryGetValue(key, value); }
    Collection<System::String*>* get_Keys() { return m_Members->GetKeysCollection(); }
    Collection<System::Object*>* get_Values() { return m_Members->GetValuesCollection(); }
    void Clear() { m_Members->Clear(); }
    bool get_IsReadOnly() { return false; }
    // The key is present and holds this very object (reference equality).
    bool Contains(Pair pair);
    // Removes the key whatever its value.
    bool Remove(Pair pair) { return m_Members->Remove(pair.Key); }
    // At most Count pairs from index on, in enumeration order; a null array
    // raises ArgumentNullException.
    void CopyTo(ScriptArray<Pair>* array, std::int32_t index);
    // The pairs, boxed.
    System::Collections::IEnumerator* GetEnumerator() { return m_Members->GetEnumerator(); }
    // The serialized text; null when serialization fails.
    System::String* ToString_Impl();

    Members::Iterator begin() { return m_Members->begin(); }
    Members::Iterator end() { return m_Members->end(); }
};

// A JSON array.
struct JsonList : System::Collections::Generic::List<System::Object*>
{
    void Ctor() { List::Ctor(); }
    // The serialized text; "" when serialization fails.
    System::String* ToString_Impl();
};

struct JsonCodec : System::Object
{
    static inline JsonMemberStrategy* s_CurrentStrategy = nullptr;
    static inline JsonMemberStrategy* s_DefaultStrategy = nullptr;

    // The value of the text; malformed text raises SerializationException.
    static System::Object* DeserializeObject(System::String* json);
    // Null text: true with null. Otherwise the first value of the text; false
    // (and a null value) when it is malformed. A lone low-surrogate escape
    // raises ArgumentOutOfRangeException.
    static bool TryDeserializeObject(System::String* json, System::Object*& value);
    // Compact text, null when something in the value cannot be written.
    static System::String* SerializeObject(System::Object* value);
    static System::String* SerializeObject(System::Object* value, JsonMemberStrategy* strategy);
    // The strategy set, else the default one (made once).
    static JsonMemberStrategy* get_CurrentStrategy();
    static void set_CurrentStrategy(JsonMemberStrategy* strategy) { s_CurrentStrategy = strategy; }

    // The reader: a copy of the text and an index moved past what was read.
    static System::Object* ParseValue(ScriptArray<char16_t>* json, std::int32_t& index, bool& success);
    static JsonDictionary* ParseObject(ScriptArray<char16_t>* json, std::int32_t& index, bool& success);
    static JsonList* ParseArray(ScriptArray<char16_t>* json, std::int32_t& index, bool& success);
    static System::String* ParseString(ScriptArray<char16_t>* json, std::int32_t& index, bool& success);
    static System::Object* ParseNumber(ScriptArray<char16_t>* json, std::int32_t& index, bool& success);
    static std::int32_t LookAhead(ScriptArray<char16_t>* json, std::int32_t index);
    static std::int32_t NextToken(ScriptArray<char16_t>* json, std::int32_t& index);

    // The writer; false when a value cannot be written.
    static bool SerializeValue(JsonMemberStrategy* strategy, System::Object* value,
                               System::Text::StringBuilder* builder);
    static bool SerializeString(System::String* text, System::Text::StringBuilder* builder);
    static bool SerializeNumber(System::Object* number, System::Text::StringBuilder* builder);
};
} // namespace OrvixEngine
