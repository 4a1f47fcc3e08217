/*
 * Checks that values set through PlayerPrefs reach a file and come back after the store is removed
 * and installed again on the same path, as between two runs of the player. The fixture gives each
 * test a fresh temporary folder and creates the file system before anything is installed. Each
 * test installs the store itself before its first PlayerPrefs call, and tear-down removes it while
 * the file system still exists.
 */
#include "Classes/Shell/PlayerPreferences.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Services/Prefs/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
bool QuietConsole(int, const char*, va_list)
{
    return false;
}

class PlayerPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvix-prefs-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        // The fixture does not create "Documents", so the first save has to succeed without
        // finding it there.
        m_Path = m_Folder + "/Documents/PlayerPreferences";
        SetConsolePrintHook(&QuietConsole);
        // As in the player, where the file system exists from pre-init on.
        CreateFileSystem();
    }
    void TearDown() override
    {
        RemovePlayerPreferences();
        DestroyFileSystem();
        SetConsolePrintHook(nullptr);
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    std::string m_Folder;
    std::string m_Path;
};

TEST_F(PlayerPreferencesTest, ValuesSavedInOneRunAreReadBackInTheNextWithTheirKinds)
{
    ASSERT_TRUE(InstallPlayerPreferences(m_Path));
    EXPECT_TRUE(PlayerPrefs::SetInt("coins", 120));
    EXPECT_TRUE(PlayerPrefs::SetFloat("volume", 2.5f));
    EXPECT_TRUE(PlayerPrefs::SetString("save@store", "{\"level\":3}"));
    EXPECT_TRUE(PlayerPrefs::Save());
    RemovePlayerPreferences();

    ASSERT_TRUE(InstallPlayerPreferences(m_Path));
    EXPECT_EQ(120, PlayerPrefs::GetInt("coins", 0));
    EXPECT_FLOAT_EQ(2.5f, PlayerPrefs::GetFloat("volume", 0.0f));
    // "@" and "_" name one entry.
    EXPECT_EQ("{\"level\":3}", PlayerPrefs::GetString("save_store", ""));
    EXPECT_EQ("{\"level\":3}", PlayerPrefs::GetString("save@store", ""));
    // A value read as another kind gives the default.
    EXPECT_EQ(7, PlayerPrefs::GetInt("volume", 7));
    EXPECT_FLOAT_EQ(1.5f, PlayerPrefs::GetFloat("coins", 1.5f));
    EXPECT_EQ(9, PlayerPrefs::GetInt("save_store", 9));
    EXPECT_TRUE(PlayerPrefs::HasKey("save_store"));
}

TEST_F(PlayerPreferencesTest, DeletionsPersistOnlyOnceSaved)
{
    ASSERT_TRUE(InstallPlayerPreferences(m_Path));
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetInt("b", 2);
    PlayerPrefs::Save();
    PlayerPrefs::DeleteKey("a");
    // Removed without a save, so the deletion of "a" is dropped and the next install reads both
    // keys from the file.
    RemovePlayerPreferences();

    ASSERT_TRUE(InstallPlayerPreferences(m_Path));
    EXPECT_TRUE(PlayerPrefs::HasKey("a"));
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Save();
    RemovePlayerPreferences();

    ASSERT_TRUE(InstallPlayerPreferences(m_Path));
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
}
} // namespace
