// Shared by the settings tests: the manager fixture of the time tests, the
// transfer helpers, and fakes behind the interfaces the settings reach
// upwards through (preference store, texture settings, screen).
#pragma once

#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"

#include "Runtime/Services/Prefs/PlayerPrefs.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Services/Settings/TextureSettingsInterface.h"

#include <map>
#include <string>
#include <vector>

// Integers and strings in memory, as the platform store keeps them.
class FakePreferenceStore : public PreferenceStore
{
public:
    // Counts the write even when the value is unchanged. A string under the same key stays in its
    // own map.
    bool SetInt(const char* key, int value) override
    {
        ++writes;
        m_Ints[key] = value;
        return true;
    }
    // Floats are not kept: storing one reports failure, and GetFloat hands back the caller's
    // default.
    bool SetFloat(const char*, float) override { return false; }
    // String writes are not added to the write counter. The value must not be null, because it is
    // copied into a std::string.
    bool SetString(const char* key, const char* value) override
    {
        m_Strings[key] = value;
        return true;
    }
    // A key holding a string reads as the default.
    int GetInt(const char* key, int defaultValue) override
    {
        const auto found = m_Ints.find(key);
        return found != m_Ints.end() ? found->second : defaultValue;
    }
    float GetFloat(const char*, float defaultValue) override { return defaultValue; }
    std::string GetString(const char* key, const char* defaultValue) override
    {
        const auto found = m_Strings.find(key);
        // The default is turned into a std::string here, so it must not be null when the key is
        // missing.
        return found != m_Strings.end() ? found->second : defaultValue;
    }
    bool HasKey(const char* key) override
    {
        return m_Ints.count(key) != 0 || m_Strings.count(key) != 0;
    }
    void DeleteKey(const char* key) override
    {
        // One key can be present in both maps, so both are erased. A missing key is no error.
        m_Ints.erase(key);
        m_Strings.erase(key);
    }
    void DeleteAll() override
    {
        m_Ints.clear();
        m_Strings.clear();
    }
    bool Save() override { return true; }

    // Number of SetInt calls. Deleting keys does not set it back.
    int writes = 0;

private:
    std::map<std::string, int> m_Ints;
    std::map<std::string, std::string> m_Strings;
};

// Keeps the mode and mip limit calls in order, so a test can check both the values and how often
// they were sent.
class FakeTextureSettings : public TextureSettingsInterface
{
public:
    void SetGlobalAnisotropicMode(int mode) override { anisotropicModes.push_back(mode); }
    void SetTextureMipSkipLimit(int limit, bool reload) override
    {
        mipSkipLimits.push_back(limit);
        // Holds the flag of the latest call only, unlike the limits, which are all kept.
        reloaded = reload;
    }
    void GetGlobalAnisotropyRange(int& minimum, int& maximum) const override
    {
        minimum = 1;
        maximum = 16;
    }
    // Ignored, so GetGlobalAnisotropyRange reports 1 to 16 whatever was set.
    void SetGlobalAnisotropyRange(int, int) override {}

    std::vector<int> anisotropicModes;
    std::vector<int> mipSkipLimits;
    bool reloaded = false;
};

struct ResolutionChange
{
    int width, height;
    bool fullScreen;
    int refreshRate;
    // Compares all four fields, which lets a test compare whole vectors of changes in one
    // expectation.
    bool operator==(const ResolutionChange&) const = default;
};

// A 640 x 480 screen at 60 Hz that records what it is asked to do.
class FakeScreen : public ScreenManager
{
public:
    // The reported size stays fixed even after a recorded change, so a test can apply several
    // changes against the same current mode.
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    ScreenDisplayMode DisplayMode() const override { return {640, 480, 60}; }
    // Records and reports success, but leaves the full-screen state of the base class alone. A
    // test that needs that state changed uses SetFullScreenForTest.
    bool ChangeResolutionNow(int width, int height, bool fullScreen, int refreshRate) override
    {
        changes.push_back({width, height, fullScreen, refreshRate});
        return true;
    }
    bool IsCursorVisible() const override { return cursorVisible; }
    void SetCursorVisible(bool visible) override
    {
        cursorVisible = visible;
        // Counts calls that set the same value again, so a repeated apply can be noticed.
        ++visibilityCalls;
    }
    int GetCursorLockMode() const override { return lockMode; }
    void SetCursorLockMode(int mode) override { lockMode = mode; }
    void SetFullScreenForTest(bool fullScreen) { SetFullScreenState(fullScreen); }

    std::vector<ResolutionChange> changes;
    bool cursorVisible = true;
    int visibilityCalls = 0;
    int lockMode = 1;
    int rotationAttempts = 0;

protected:
    void AttemptRotationToDeviceOrientation() override { ++rotationAttempts; }
};

// The manager fixture with a fake preference store and texture settings
// installed and a fake screen as the process's screen manager.
class SettingsTest : public ManagerTest
{
protected:
    // The base fixture goes first because it registers the engine classes and creates the time
    // manager.
    void SetUp() override
    {
        ManagerTest::SetUp();
        SetPreferenceStore(&m_Prefs);
        SetTextureSettingsInterface(&m_Textures);
        auto screen = std::make_unique<FakeScreen>();
        // Taken before the move, since the unique_ptr is empty afterwards.
        m_Screen = screen.get();
        InitScreenManager(std::move(screen));
    }
    // Undoes SetUp in reverse order. The two fakes are members of the fixture, so the global
    // pointers to them must be cleared before the fixture is destroyed.
    void TearDown() override
    {
        ReleaseScreenManager();
        SetTextureSettingsInterface(nullptr);
        SetPreferenceStore(nullptr);
        ManagerTest::TearDown();
    }

    FakePreferenceStore m_Prefs;
    FakeTextureSettings m_Textures;
    // Not owned: the screen was handed to InitScreenManager, so this must not be used after
    // ReleaseScreenManager.
    FakeScreen* m_Screen = nullptr;
};
