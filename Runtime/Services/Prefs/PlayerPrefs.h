// Player preferences: small values kept across runs under text keys. The
// engine reads and writes them through PlayerPrefs; where they are stored is
// the platform's business: the application shell installs its
// PreferenceStore at start-up (SetPreferenceStore) and removes it at
// shut-down. Until a store is installed nothing is kept: reads give the
// caller's default, writes answer false, and the first such call reports
// that preferences are unavailable. Main thread.
#pragma once

#include <string>

class PreferenceStore
{
public:
    virtual ~PreferenceStore() = default;

    // Writes answer false when the store refuses the value.
    virtual bool SetInt(const char* key, int value) = 0;
    virtual bool SetFloat(const char* key, float value) = 0;
    virtual bool SetString(const char* key, const char* value) = 0;
    // Reads give the default when the key is absent or holds another kind
    // of value (an integer read as a float gives the default, and so on).
    virtual int GetInt(const char* key, int defaultValue) = 0;
    virtual float GetFloat(const char* key, float defaultValue) = 0;
    virtual std::string GetString(const char* key, const char* defaultValue) = 0;
    virtual bool HasKey(const char* key) = 0;
    virtual void DeleteKey(const char* key) = 0;
    virtual void DeleteAll() = 0;
    // Asks the store to write what it holds to storage.
    virtual bool Save() = 0;
};

// Installs the store (not owned); null removes it.
void SetPreferenceStore(PreferenceStore* store);
PreferenceStore* GetPreferenceStore();

namespace PlayerPrefs
{
bool SetInt(const char* key, int value);
bool SetFloat(const char* key, float value);
bool SetString(const char* key, const char* value);
int GetInt(const char* key, int defaultValue);
float GetFloat(const char* key, float defaultValue);
std::string GetString(const char* key, const char* defaultValue);
bool HasKey(const char* key);
void DeleteKey(const char* key);
void DeleteAll();
bool Save();
} // namespace PlayerPrefs
