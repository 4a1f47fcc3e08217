// Shared by the content layer's tests: the game tests' engine with the
// shell's transport, a loopback content server, preferences in memory, a
// replaceable platform code and reachability, and frames that run the
// transport between them.
#pragma once

#include "Runtime/Services/Prefs/PlayerPrefs.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <functional>
#include <map>
#include <string>

namespace KelvandorTests
{
// Integers and strings in memory.
class MemoryPreferenceStore : public PreferenceStore
{
public:
    bool SetInt(const char* key, int value) override
    {
        ints[key] = value;
        return true;
    }
    bool SetFloat(const char*, float) override { return false; }
    bool SetString(const char* key, const char* value) override
    {
        strings[key] = value;
        return true;
    }
    int GetInt(const char* key, int defaultValue) override
    {
        auto found = ints.find(key);
        return found != ints.end() ? found->second : defaultValue;
    }
    float GetFloat(const char*, float defaultValue) override { return defaultValue; }
    std::string GetString(const char* key, const char* defaultValue) override
    {
        auto found = strings.find(key);
        return found != strings.end() ? found->second : defaultValue;
    }
    bool HasKey(const char* key) override { return ints.count(key) + strings.count(key) > 0; }
    void DeleteKey(const char* key) override
    {
        ints.erase(key);
        strings.erase(key);
    }
    void DeleteAll() override
    {
        ints.clear();
        strings.clear();
    }
    bool Save() override { return true; }

    std::map<std::string, int> ints;
    std::map<std::string, std::string> strings;
};

class ContentTest : public GameScriptTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine's platform code and the reachability reading the scripts see.
    static void SetPlatform(int platform);
    static void SetReachability(int reachability);
    // Frames of (almost) no time, the transport run between them, until the
    // condition holds; fails after 20 s of waiting.
    static void RunUntil(const std::function<bool()>& condition);
    // Frames of 0.1 s until that much engine time has passed, the
    // transport run between them.
    static void Advance(double seconds);
    // Frames of 0.1 s, the transport run between them, until the condition
    // holds (so a wait starting at that frame can be measured from it); fails
    // after 120 s of engine time or 20 s of waiting.
    static void AdvanceUntil(const std::function<bool()>& condition);
    // Every bundle the manager holds unloaded with its objects, every list
    // and request dropped: the next test loads the same files again.
    static void ResetBundleManager();
    // How often the server was asked for that path (a query ignored).
    std::size_t Fetches(const std::string& path) const;

    std::string m_Root;
    LoopbackHttpServer m_Server;
    MemoryPreferenceStore m_Prefs;
};
} // namespace KelvandorTests
