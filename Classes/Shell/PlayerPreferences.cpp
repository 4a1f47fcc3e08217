/*
 * Keeps player preferences in a user defaults file and serves them to the engine through the
 * PreferenceStore interface. InstallPlayerPreferences creates the single store, loads it, then
 * publishes raw pointers to it in two global places. RemovePlayerPreferences withdraws those
 * pointers before freeing it.
 */
#include "Classes/Shell/PlayerPreferences.h"

#include "Platform/UIKit/UserDefaults.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Services/Prefs/PlayerPrefs.h"

#include <memory>

namespace
{
// Every keyed method passes its key through MangledPreferenceKey; a new one must do the same or it
// will miss entries stored under the changed key.
class UserDefaultsPreferenceStore final : public PreferenceStore
{
public:
    explicit UserDefaultsPreferenceStore(const std::string& path) : m_Defaults(path) {}

    UserDefaults& Defaults() { return m_Defaults; }

    bool SetInt(const char* key, int value) override
    {
        m_Defaults.SetInteger(MangledPreferenceKey(key), value);
        return true;
    }
    bool SetFloat(const char* key, float value) override
    {
        m_Defaults.SetFloat(MangledPreferenceKey(key), value);
        return true;
    }
    bool SetString(const char* key, const char* value) override
    {
        m_Defaults.SetString(MangledPreferenceKey(key), value != nullptr ? value : "");
        return true;
    }
    int GetInt(const char* key, int defaultValue) override
    {
        // The kind must match exactly, with no conversion: after SetFloat("a", 1.5f), GetInt("a",
        // 7) answers 7 although HasKey("a") is true.
        const UserDefaults::Value* value = m_Defaults.Find(MangledPreferenceKey(key));
        return value != nullptr && value->kind == UserDefaults::kInteger ? value->integer
                                                                         : defaultValue;
    }
    float GetFloat(const char* key, float defaultValue) override
    {
        const UserDefaults::Value* value = m_Defaults.Find(MangledPreferenceKey(key));
        return value != nullptr && value->kind == UserDefaults::kFloat ? value->real : defaultValue;
    }
    std::string GetString(const char* key, const char* defaultValue) override
    {
        const UserDefaults::Value* value = m_Defaults.Find(MangledPreferenceKey(key));
        if (value != nullptr && value->kind == UserDefaults::kString)
            return value->text;
        return defaultValue != nullptr ? defaultValue : "";
    }
    bool HasKey(const char* key) override
    {
        return m_Defaults.Find(MangledPreferenceKey(key)) != nullptr;
    }
    void DeleteKey(const char* key) override { m_Defaults.Remove(MangledPreferenceKey(key)); }
    void DeleteAll() override { m_Defaults.RemoveAll(); }
    bool Save() override { return m_Defaults.Synchronize(); }

private:
    UserDefaults m_Defaults;
};

// The only owner of the store; the engine and the platform layer hold plain pointers to it.
std::unique_ptr<UserDefaultsPreferenceStore> s_Store;
} // namespace

std::string GetPlayerPreferencesPath()
{
    return JoinPath(GetDocumentsPath(), "PlayerPreferences");
}

// "a@b@c" becomes "a_b_c", and a null key becomes the empty key.
std::string MangledPreferenceKey(const char* key)
{
    std::string mangled = key != nullptr ? key : "";
    for (char& c : mangled)
    {
        if (c == '@')
            c = '_';
    }
    return mangled;
}

bool InstallPlayerPreferences(const std::string& path)
{
    // Any earlier store goes first, so after a failure below no store from this file is installed.
    RemovePlayerPreferences();
    const std::string folder = DeleteLastPathNameComponent(path);
    // A bare file name has no folder part, and nothing is created for it.
    if (!folder.empty() && !CreateDirectoryRecursive(folder))
    {
        ConsolePrint("Player preferences: cannot create the folder '%s'\n", folder.c_str());
        return false;
    }
    s_Store = std::make_unique<UserDefaultsPreferenceStore>(path);
    s_Store->Defaults().Load();
    SetPreferenceStore(s_Store.get());
    SetStandardUserDefaults(&s_Store->Defaults());
    return true;
}

bool SavePlayerPreferences()
{
    return PlayerPrefs::Save();
}

void RemovePlayerPreferences()
{
    if (s_Store == nullptr)
        return;
    // Each global is cleared only if it still points at this store, so a replacement installed by
    // someone else stays. Freeing the store first would leave dangling pointers.
    if (GetPreferenceStore() == s_Store.get())
        SetPreferenceStore(nullptr);
    if (GetStandardUserDefaults() == &s_Store->Defaults())
        SetStandardUserDefaults(nullptr);
    s_Store.reset();
}
