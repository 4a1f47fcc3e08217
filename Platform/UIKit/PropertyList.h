// Property-list values: what the phone's system hands the shell as
// dictionaries, arrays, texts, numbers and data (the information property
// list, notification payloads, URL-opening options). A dictionary keeps its
// keys in insertion order, which is the order its key enumerator walks.
//
// The information property list is read from "Info.json" in the bundle
// folder (a JSON object whose members become the dictionary). A missing or
// malformed file gives an empty list (the malformed one is reported), so every
// key reads as absent and callers take their defaults. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PlistValue
{
public:
    enum Kind : std::uint8_t
    {
        kNone,
        kBool,
        kInteger,
        kReal,
        kString,
        kData,
        kArray,
        kDictionary,
    };

    PlistValue() = default;
    static PlistValue Bool(bool value);
    static PlistValue Integer(std::int64_t value);
    static PlistValue Real(double value);
    static PlistValue String(std::string_view text);
    static PlistValue Data(const void* bytes, std::size_t size);
    static PlistValue Array();
    static PlistValue Dictionary();

    Kind GetKind() const { return m_Kind; }
    bool IsNone() const { return m_Kind == kNone; }
    bool IsDictionary() const { return m_Kind == kDictionary; }
    bool IsNumber() const { return m_Kind == kBool || m_Kind == kInteger || m_Kind == kReal; }

    // Numbers convert to each other; anything else answers the fallback.
    bool AsBool(bool fallback) const;
    std::int64_t AsInteger(std::int64_t fallback) const;
    // The text of a string (or the bytes of data); null for other kinds.
    const std::string* AsString() const;

    // Arrays.
    std::size_t Count() const;
    const PlistValue& At(std::size_t index) const;
    void Append(PlistValue value);

    // Dictionaries: a missing key (or a value that is no dictionary) answers
    // a none value. Setting an existing key replaces its value in place.
    const PlistValue* Find(std::string_view key) const;
    const PlistValue& Get(std::string_view key) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    void Set(std::string_view key, PlistValue value);
    const std::vector<std::pair<std::string, PlistValue>>& Entries() const { return m_Entries; }

private:
    Kind m_Kind = kNone;
    bool m_Bool = false;
    std::int64_t m_Integer = 0;
    double m_Real = 0.0;
    std::string m_Text;
    std::vector<PlistValue> m_Items;
    std::vector<std::pair<std::string, PlistValue>> m_Entries;
};

// Parses a JSON object into a dictionary; false (dictionary left empty) for
// text that is not a JSON object.
bool ParsePlistJSON(std::string_view text, PlistValue& dictionary);

// The information property list: loaded from "<bundle folder>/Info.json".
// Answers false when the file exists but cannot be read as a JSON object.
bool LoadInfoPropertyList(const char* bundleFolder);
// Replaces the list (tests; a dictionary, anything else empties it).
void SetInfoPropertyList(PlistValue dictionary);
const PlistValue& GetInfoPropertyList();
