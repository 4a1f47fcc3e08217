// Player preferences held in memory for the game's tests: install with
// SetPreferenceStore for the test's length, remove at its end.
#pragma once

#include "Runtime/Services/Prefs/PlayerPrefs.h"

#include <map>
#include <string>

namespace KelvandorTests
{
// Strings only, as the stores use them; a refused write answers false.
class MemoryPreferences : public PreferenceStore
{
public:
    bool SetInt(const char*, int) override { return false; }
    bool SetFloat(const char*, float) override { return false; }
    bool SetString(const char* key, const char* value) override
    {
        if (refuseWrites)
            return false;
        values[key] = value;
        return true;
    }
    int GetInt(const char*, int defaultValue) override { return defaultValue; }
    float GetFloat(const char*, float defaultValue) override { return defaultValue; }
    std::string GetString(const char* key, const char* defaultValue) override
    {
        const auto found = values.find(key);
        return found == values.end() ? defaultValue : found->second;
    }
    bool HasKey(const char* key) override { return values.count(key) != 0; }
    void DeleteKey(const char* key) override { values.erase(key); }
    void DeleteAll() override { values.clear(); }
    bool Save() override { return true; }

    std::map<std::string, std::string> values;
    bool refuseWrites = false;
};

} // namespace KelvandorTests
