/*
 * Holds tagged values and turns JSON text into trees of them. A factory sets the kind and the
 * member that carries its content; readers check the kind first and answer a fallback, null or a
 * shared none value on a mismatch. The information list is one dictionary for the whole program:
 * LoadInfoPropertyList fills it through ParsePlistJSON and FromJSON, SetInfoPropertyList swaps it,
 * and GetInfoPropertyList hands out a reference to it.
 */
#include "Platform/UIKit/PropertyList.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace
{
// Stays a dictionary whatever is loaded or set, so callers can look up keys without checking its
// kind.
PlistValue s_InfoList = PlistValue::Dictionary();

// Get and At return references, so a miss needs an object that outlives the call; all misses share
// this one.
const PlistValue& NoneValue()
{
    static const PlistValue s_None;
    return s_None;
}

// Recurses once per nesting level. A JSON null becomes a none value that is still stored under its
// key: Has then answers true, while Get looks the same as for an absent key.
PlistValue FromJSON(const nlohmann::ordered_json& json)
{
    if (json.is_boolean())
        return PlistValue::Bool(json.get<bool>());
    // Tested before is_number, which is true for integers too and would turn 3 into the real 3.0.
    if (json.is_number_integer())
        return PlistValue::Integer(json.get<std::int64_t>());
    if (json.is_number())
        return PlistValue::Real(json.get<double>());
    if (json.is_string())
        return PlistValue::String(json.get_ref<const std::string&>());
    if (json.is_array())
    {
        PlistValue array = PlistValue::Array();
        for (const nlohmann::ordered_json& item : json)
            array.Append(FromJSON(item));
        return array;
    }
    if (json.is_object())
    {
        PlistValue dictionary = PlistValue::Dictionary();
        for (auto it = json.begin(); it != json.end(); ++it)
            dictionary.Set(it.key(), FromJSON(it.value()));
        return dictionary;
    }
    return PlistValue();
}
} // namespace

PlistValue PlistValue::Bool(bool value)
{
    PlistValue result;
    result.m_Kind = kBool;
    result.m_Bool = value;
    return result;
}

PlistValue PlistValue::Integer(std::int64_t value)
{
    PlistValue result;
    result.m_Kind = kInteger;
    result.m_Integer = value;
    return result;
}

PlistValue PlistValue::Real(double value)
{
    PlistValue result;
    result.m_Kind = kReal;
    result.m_Real = value;
    return result;
}

PlistValue PlistValue::String(std::string_view text)
{
    PlistValue result;
    result.m_Kind = kString;
    result.m_Text = text;
    return result;
}

// Bytes share m_Text with strings, and only the kind tells them apart. The explicit size keeps
// zero bytes inside the data.
PlistValue PlistValue::Data(const void* bytes, std::size_t size)
{
    PlistValue result;
    result.m_Kind = kData;
    result.m_Text.assign(static_cast<const char*>(bytes), size);
    return result;
}

PlistValue PlistValue::Array()
{
    PlistValue result;
    result.m_Kind = kArray;
    return result;
}

PlistValue PlistValue::Dictionary()
{
    PlistValue result;
    result.m_Kind = kDictionary;
    return result;
}

// A number other than zero is true, 0.5 included. Text is not parsed: the string "1" answers the
// fallback.
bool PlistValue::AsBool(bool fallback) const
{
    switch (m_Kind)
    {
    case kBool:
        return m_Bool;
    case kInteger:
        return m_Integer != 0;
    case kReal:
        return m_Real != 0.0;
    default:
        return fallback;
    }
}

std::int64_t PlistValue::AsInteger(std::int64_t fallback) const
{
    switch (m_Kind)
    {
    case kBool:
        return m_Bool ? 1 : 0;
    case kInteger:
        return m_Integer;
    case kReal:
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(m_Real);
    default:
        return fallback;
    }
}

const std::string* PlistValue::AsString() const
{
    return m_Kind == kString || m_Kind == kData ? &m_Text : nullptr;
}

std::size_t PlistValue::Count() const
{
    // Other kinds count 0, so a loop over them simply makes no step.
    return m_Kind == kArray ? m_Items.size() : m_Kind == kDictionary ? m_Entries.size() : 0;
}

const PlistValue& PlistValue::At(std::size_t index) const
{
    return m_Kind == kArray && index < m_Items.size() ? m_Items[index] : NoneValue();
}

// A value that is no array ignores the call, a default-made one included, so start from Array().
void PlistValue::Append(PlistValue value)
{
    if (m_Kind == kArray)
        m_Items.push_back(std::move(value));
}

// Searches linearly. The pointer leads into m_Entries: a later Set that adds a key may move the
// entries and leave it dangling.
const PlistValue* PlistValue::Find(std::string_view key) const
{
    if (m_Kind != kDictionary)
        return nullptr;
    for (const auto& entry : m_Entries)
    {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

// Lookups can be chained: Get("a").Get("b") answers none when "a" is absent, because the none
// value answers none in turn.
const PlistValue& PlistValue::Get(std::string_view key) const
{
    const PlistValue* value = Find(key);
    return value != nullptr ? *value : NoneValue();
}

void PlistValue::Set(std::string_view key, PlistValue value)
{
    if (m_Kind != kDictionary)
        return;
    for (auto& entry : m_Entries)
    {
        if (entry.first == key)
        {
            entry.second = std::move(value);
            return;
        }
    }
    // Only a key the loop did not find gets here, which keeps keys unique and puts new ones last.
    m_Entries.emplace_back(std::string(key), std::move(value));
}

bool ParsePlistJSON(std::string_view text, PlistValue& dictionary)
{
    dictionary = PlistValue::Dictionary();
    // The final argument turns exceptions off: malformed text comes back as a discarded value,
    // tested next.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return false;
    dictionary = FromJSON(json);
    return true;
}

bool LoadInfoPropertyList(const char* bundleFolder)
{
    // Reset before anything can fail, so entries of an earlier load do not survive.
    s_InfoList = PlistValue::Dictionary();
    const std::string path = std::string(bundleFolder != nullptr ? bundleFolder : ".") + "/Info.json";
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return true; // No list: every key is absent.
    std::ostringstream text;
    text << file.rdbuf();
    if (!ParsePlistJSON(text.str(), s_InfoList))
    {
        ConsolePrint("Info.json in %s is not a JSON object; the information property list is empty\n",
                     bundleFolder);
        return false;
    }
    return true;
}

// Pointers and references to entries of the former list are invalid after this; the reference to
// the list itself stays good.
void SetInfoPropertyList(PlistValue dictionary)
{
    s_InfoList = dictionary.IsDictionary() ? std::move(dictionary) : PlistValue::Dictionary();
}

const PlistValue& GetInfoPropertyList()
{
    return s_InfoList;
}
