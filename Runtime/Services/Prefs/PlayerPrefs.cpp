/*
 * Forwards each preference call to the one installed store and supplies the fallback answer when
 * there is none. The calls below fetch the store through StoreOrReport, so its absence is reported
 * in one place, while GetPreferenceStore looks it up without a report.
 */
#include "Runtime/Services/Prefs/PlayerPrefs.h"

#include "Runtime/Base/Log/LogAssert.h"

namespace
{
// constinit makes the pointer null before any dynamic initializer runs, so start-up code cannot
// have its store overwritten by a later initialization.
constinit PreferenceStore* s_Store = nullptr;

// The store, or null after a report that there is none (reported once until
// the once-only messages are forgotten).
PreferenceStore* StoreOrReport()
{
    if (s_Store == nullptr)
        ReportLogMessageOnce("Player preferences are unavailable: no preference store is installed",
                             kLogModeError, 0);
    return s_Store;
}
} // namespace

void SetPreferenceStore(PreferenceStore* store)
{
    s_Store = store;
}

PreferenceStore* GetPreferenceStore()
{
    return s_Store;
}

namespace PlayerPrefs
{
bool SetInt(const char* key, int value)
{
    PreferenceStore* store = StoreOrReport();
    // False means either that no store is installed or that the store refused the value; the
    // caller cannot tell which.
    return store != nullptr && store->SetInt(key, value);
}

bool SetFloat(const char* key, float value)
{
    PreferenceStore* store = StoreOrReport();
    return store != nullptr && store->SetFloat(key, value);
}

bool SetString(const char* key, const char* value)
{
    PreferenceStore* store = StoreOrReport();
    return store != nullptr && store->SetString(key, value);
}

int GetInt(const char* key, int defaultValue)
{
    PreferenceStore* store = StoreOrReport();
    return store != nullptr ? store->GetInt(key, defaultValue) : defaultValue;
}

float GetFloat(const char* key, float defaultValue)
{
    PreferenceStore* store = StoreOrReport();
    return store != nullptr ? store->GetFloat(key, defaultValue) : defaultValue;
}

std::string GetString(const char* key, const char* defaultValue)
{
    // Replaced before either use below: constructing a std::string from a null pointer is
    // undefined, and the store gets a valid text too.
    if (defaultValue == nullptr)
        defaultValue = "";
    PreferenceStore* store = StoreOrReport();
    return store != nullptr ? store->GetString(key, defaultValue) : std::string(defaultValue);
}

bool HasKey(const char* key)
{
    PreferenceStore* store = StoreOrReport();
    return store != nullptr && store->HasKey(key);
}

void DeleteKey(const char* key)
{
    // Without a store there is nothing to delete, so the call ends after the report.
    if (PreferenceStore* store = StoreOrReport())
        store->DeleteKey(key);
}

void DeleteAll()
{
    if (PreferenceStore* store = StoreOrReport())
        store->DeleteAll();
}

bool Save()
{
    PreferenceStore* store = StoreOrReport();
    return store != nullptr && store->Save();
}
} // namespace PlayerPrefs
