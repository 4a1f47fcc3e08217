// The user defaults the phone keeps for an application, on Linux: one file of
// typed values (32-bit integers, 32-bit floats, UTF-8 strings) under text
// keys. Synchronize writes the whole set to a temporary file beside the
// target and renames it over the target, so a crash mid-write leaves the
// previous file whole. Loading a damaged file reports the first bad line and
// keeps the entries read before it.
//
// File form (text, one entry a line, fields separated by one tab):
//   "OrvixUserDefaults 1"            first line
//   i <key> <decimal int32>
//   f <key> <float as %.9g>           (reads back bit-exact for finite values)
//   s <key> <text>
// Keys and texts escape backslash, tab, line feed and carriage return as
// \\ \t \n \r. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class UserDefaults
{
public:
    enum ValueKind : std::uint8_t
    {
        kInteger,
        kFloat,
        kString,
    };

    struct Value
    {
        ValueKind kind = kInteger;
        std::int32_t integer = 0;
        float real = 0.0f;
        std::string text;
    };

    // Binds the store to its file; nothing is read until Load.
    explicit UserDefaults(std::string path);

    const std::string& GetPath() const { return m_Path; }
    // Replaces the entries with the file's. A missing file is an empty set
    // (true); a damaged one is reported and answers false.
    bool Load();
    // Writes every entry (temporary file, flushed to the disk, then rename).
    // Nothing is written when the file already holds exactly these entries
    // as this store last read or wrote them. False after a report.
    bool Synchronize();

    void SetInteger(const std::string& key, std::int32_t value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    // Null when absent.
    const Value* Find(const std::string& key) const;
    void Remove(const std::string& key);
    void RemoveAll();
    std::size_t GetCount() const { return m_Values.size(); }

    // The file text of the current entries (what Synchronize writes).
    std::string Serialize() const;
    // Parses file text into the entries (replacing them). False after a
    // report naming the first bad line; entries before it are kept.
    bool Deserialize(const std::string& text);

private:
    std::string m_Path;
    std::map<std::string, Value> m_Values;
    // The file's text as this store last read or wrote it; empty when unknown.
    std::string m_StoredText;
};

// The application's own defaults, as the system hands them to every part of
// the application: the shell installs the store it loaded (the player
// preferences' file) and removes it at shut-down. Null while none is
// installed.
void SetStandardUserDefaults(UserDefaults* defaults);
UserDefaults* GetStandardUserDefaults();
