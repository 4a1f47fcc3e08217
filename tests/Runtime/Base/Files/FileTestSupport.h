// Shared by the file-system tests: a temporary folder removed with everything
// in it, a capture of reported messages and console lines, and a fixture that
// creates the FileSystem for each test.
#pragma once

#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// A fresh folder (under /tmp unless told otherwise); the destructor removes it
// and its contents (also items whose permissions a test took away). Path() is
// empty when the folder could not be made.
class TempFolder
{
public:
    explicit TempFolder(const std::string& base = "/tmp")
    {
        std::string pattern = base + "/orvix-files-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        m_Path = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        if (m_Path.empty())
            return;
        nftw(m_Path.c_str(), AllowAll, 16, FTW_PHYS);
        nftw(m_Path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    static int AllowAll(const char* path, const struct stat* status, int type, FTW*)
    {
        if (type == FTW_D || type == FTW_DNR)
            chmod(path, 0700);
        (void)status;
        return 0;
    }
    static int RemoveOne(const char* path, const struct stat*, int type, FTW*)
    {
        if (type == FTW_DP)
            rmdir(path);
        else
            unlink(path);
        return 0;
    }

    std::string m_Path;
};

inline void WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool PathExists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Captures reported messages (with their mode) and console lines; nothing
// reaches stdout while it is installed. Any thread may report.
class LogCapture
{
public:
    struct Message
    {
        std::string text;
        int mode;
    };

    LogCapture()
    {
        s_Active = this;
        SetStackTraceLogType(kStackTraceScriptOnly);
        SetLogMessageHook(OnMessage);
        SetConsolePrintHook(OnConsole);
    }
    ~LogCapture()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
        s_Active = nullptr;
    }

    std::vector<Message> Messages()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Messages;
    }
    std::vector<std::string> ConsoleLines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Console;
    }
    // True when a reported message contains `part` (and has `mode`, unless -1).
    bool HasMessage(const std::string& part, int mode = -1)
    {
        for (const Message& message : Messages())
        {
            if (message.text.find(part) != std::string::npos && (mode < 0 || message.mode == mode))
                return true;
        }
        return false;
    }
    bool HasConsoleLine(const std::string& part)
    {
        for (const std::string& line : ConsoleLines())
        {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Messages.clear();
        m_Console.clear();
    }

private:
    static void OnMessage(const char* message, std::string&, std::string&, int, std::string&, int&,
                          int mode, std::int32_t)
    {
        if (LogCapture* self = s_Active)
        {
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            self->m_Messages.push_back({message, mode});
        }
    }
    static bool OnConsole(int level, const char* format, va_list args)
    {
        if (LogCapture* self = s_Active)
        {
            if (level == 5) // ConsolePrint lines; reported messages arrive above
            {
                char buffer[4096];
                std::vsnprintf(buffer, sizeof(buffer), format, args);
                std::lock_guard<std::mutex> lock(self->m_Mutex);
                self->m_Console.push_back(buffer);
            }
        }
        return false;
    }

    static inline std::atomic<LogCapture*> s_Active{nullptr};
    std::mutex m_Mutex;
    std::vector<Message> m_Messages;
    std::vector<std::string> m_Console;
};

// Each test gets a fresh FileSystem, an empty current folder and a log capture.
class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        SetCurrentFolder("");
        ASSERT_FALSE(m_Temp.Path().empty());
    }
    void TearDown() override
    {
        DestroyFileSystem();
        SetCurrentFolder("");
    }

    std::string TempPath(const std::string& name) const { return m_Temp / name; }

    LogCapture m_Log;
    TempFolder m_Temp;
};

// True when both folders exist and lie on different file systems.
inline bool OnDifferentDevices(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    return !a.empty() && !b.empty() && stat(a.c_str(), &first) == 0 &&
           stat(b.c_str(), &second) == 0 && first.st_dev != second.st_dev;
}

inline bool RunningAsRoot()
{
    return geteuid() == 0;
}

// Permission failures cannot be seen as root, which bypasses permissions.
// Runs `check` (0 means passed) as is when not root; as root, in a child
// process that became the user "nobody". Returns kCannotDropRoot when that
// is impossible here.
constexpr int kCannotDropRoot = 100;
template <class Check> int RunWithoutRoot(const std::string& folderToOpen, Check check)
{
    if (!RunningAsRoot())
        return check();
    chmod(folderToOpen.c_str(), 0711); // let "nobody" through the temporary folder
    const pid_t child = fork();
    if (child < 0)
        return kCannotDropRoot;
    if (child == 0)
    {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(kCannotDropRoot);
        _exit(check());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : kCannotDropRoot;
}
