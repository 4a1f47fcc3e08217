#include "Platform/UIKit/UserDefaults.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool QuietConsole(int, const char*, va_list)
{
    return false;
}

class UserDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvix-defaults-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        SetConsolePrintHook(&QuietConsole);
    }
    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    std::string m_Folder;
};

TEST_F(UserDefaultsTest, HandWrittenFileReadsEveryKindWithItsEscapes)
{
    UserDefaults defaults(ORVIX_UIKIT_FIXTURES "/typed.prefs");
    ASSERT_TRUE(defaults.Load());
    ASSERT_EQ(4u, defaults.GetCount());

    const UserDefaults::Value* coins = defaults.Find("coins");
    ASSERT_NE(nullptr, coins);
    EXPECT_EQ(UserDefaults::kInteger, coins->kind);
    EXPECT_EQ(-42, coins->integer);
    const UserDefaults::Value* volume = defaults.Find("volume");
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ(UserDefaults::kFloat, volume->kind);
    EXPECT_EQ(0.3f, volume->real);
    const UserDefaults::Value* name = defaults.Find("name");
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(UserDefaults::kString, name->kind);
    EXPECT_EQ("Racer\tOne\nSecond line \\ done", name->text);
}

TEST_F(UserDefaultsTest, SynchronizeWritesWhatTheFixtureHolds)
{
    UserDefaults defaults(m_Folder + "/prefs");
    defaults.SetInteger("OrvixGraphicsQuality", 2);
    defaults.SetString("name", "Racer\tOne\nSecond line \\ done");
    defaults.SetFloat("volume", 0.3f);
    defaults.SetInteger("coins", -42);
    ASSERT_TRUE(defaults.Synchronize());
    // Keys in byte order: the same bytes as the hand-written file.
    EXPECT_EQ(ReadFile(ORVIX_UIKIT_FIXTURES "/typed.prefs"), ReadFile(m_Folder + "/prefs"));
    EXPECT_NE(0, access((m_Folder + "/prefs.tmp").c_str(), F_OK))
        << "the temporary file was renamed";
}

TEST_F(UserDefaultsTest, ValuesRoundTripWithTheirKinds)
{
    UserDefaults first(m_Folder + "/prefs");
    first.SetFloat("f", -1.17549435e-38f);
    first.SetInteger("i", 2147483647);
    first.SetString("s", "");
    first.SetString("key\twith tab", "x");
    ASSERT_TRUE(first.Synchronize());

    UserDefaults second(m_Folder + "/prefs");
    ASSERT_TRUE(second.Load());
    ASSERT_EQ(4u, second.GetCount());
    EXPECT_EQ(-1.17549435e-38f, second.Find("f")->real);
    EXPECT_EQ(UserDefaults::kFloat, second.Find("f")->kind);
    EXPECT_EQ(2147483647, second.Find("i")->integer);
    EXPECT_EQ(UserDefaults::kString, second.Find("s")->kind);
    EXPECT_EQ("x", second.Find("key\twith tab")->text);
}

TEST_F(UserDefaultsTest, DamagedFilesAreReportedAndKeepTheEntriesBeforeTheFault)
{
    struct Case
    {
        const char* text;
        std::size_t kept;
    };
    const Case cases[] = {
        {"Wrong header\ni\ta\t1\n", 0},
        {"OrvixUserDefaults 1\ni\ta\t1\ni\tb\tseven\n", 1},
        {"OrvixUserDefaults 1\ni\ta\t99999999999\n", 0},
        {"OrvixUserDefaults 1\nf\ta\t1.5x\n", 0},
        {"OrvixUserDefaults 1\ns\ta\tbad escape \\q\n", 0},
        {"OrvixUserDefaults 1\nx\ta\t1\n", 0},
        {"OrvixUserDefaults 1\ni\ta\n", 0},
        {"OrvixUserDefaults 1\ns\ta\tb\ti\tc\t1\n", 0},
    };
    for (const Case& c : cases)
    {
        UserDefaults defaults(m_Folder + "/prefs");
        EXPECT_FALSE(defaults.Deserialize(c.text)) << c.text;
        EXPECT_EQ(c.kept, defaults.GetCount()) << c.text;
    }
}

TEST_F(UserDefaultsTest, SynchronizeWritesOnlyWhatTheFileDoesNotHoldYet)
{
    const std::string path = m_Folder + "/prefs";
    {
        UserDefaults first(path);
        first.SetInteger("coins", 120);
        ASSERT_TRUE(first.Synchronize());
    }
    // A write renames a new file over the old one: the inode changes (the new
    // file is made while the old one still holds its number).
    const auto inode = [&path] {
        struct stat now = {};
        return stat(path.c_str(), &now) == 0 ? now.st_ino : 0;
    };
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.Load());
    const auto loaded = inode();
    ASSERT_TRUE(defaults.Synchronize());
    EXPECT_EQ(loaded, inode()) << "an unchanged store wrote its file";

    // A change is written; so is an unchanged store whose file went away or
    // was changed by someone else.
    defaults.SetInteger("coins", 121);
    ASSERT_TRUE(defaults.Synchronize());
    EXPECT_NE(loaded, inode());
    EXPECT_NE(std::string::npos, ReadFile(path).find("coins\t121"));
    std::remove(path.c_str());
    ASSERT_TRUE(defaults.Synchronize());
    EXPECT_NE(std::string::npos, ReadFile(path).find("coins\t121"));
    {
        std::ofstream other(path, std::ios::binary);
        other << "OrvixUserDefaults 1\n";
    }
    ASSERT_TRUE(defaults.Synchronize());
    EXPECT_NE(std::string::npos, ReadFile(path).find("coins\t121"));
}

TEST_F(UserDefaultsTest, MissingFileIsAnEmptySetAndAnUnwritableFolderFails)
{
    UserDefaults missing(m_Folder + "/none");
    EXPECT_TRUE(missing.Load());
    EXPECT_EQ(0u, missing.GetCount());

    UserDefaults unwritable(m_Folder + "/no/such/folder/prefs");
    unwritable.SetInteger("a", 1);
    EXPECT_FALSE(unwritable.Synchronize());
}
} // namespace
