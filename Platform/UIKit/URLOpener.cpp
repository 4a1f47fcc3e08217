/*
 * Checks a text against the URL grammar and hands it to the current opener, which is either an
 * installed one or the system one. The system opener needs a display and the program on PATH, then
 * spawns it without waiting for it to end. Since nobody waits, it remembers the child processes
 * and collects finished ones at the start of each later request.
 */
#include "Platform/UIKit/URLOpener.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
const char* const kURLOpenerProgram = "xdg-open";

bool IsSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The program's path on PATH, or empty.
std::string FindProgramOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return std::string();
    std::string_view rest(path);
    while (!rest.empty())
    {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty())
            continue;
        std::string candidate(folder);
        candidate += '/';
        candidate += program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

class SystemURLOpener final : public URLOpener
{
public:
    // True means only that the process started; whether the program then opens the URL is not
    // learned here.
    bool Run(const std::vector<std::string>& argumentVector) override
    {
        ReapFinished();
        if (argumentVector.empty())
            return false;
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((display == nullptr || display[0] == '\0') && (wayland == nullptr || wayland[0] == '\0'))
        {
            ReportLogMessage("URLs cannot be opened here: there is no display", 0, __FILE__, __LINE__,
                             kLogModeLog, 0);
            return false;
        }
        const std::string program = FindProgramOnPath(argumentVector[0].c_str());
        if (program.empty())
        {
            const std::string message = "URLs cannot be opened here: " + argumentVector[0] + " is not installed";
            ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, 0);
            return false;
        }
        // The pointers borrow the strings of argumentVector, which outlive the call. The list must
        // end with a null pointer, hence the one extra slot.
        std::vector<char*> arguments;
        arguments.reserve(argumentVector.size() + 1);
        for (const std::string& argument : argumentVector)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        pid_t child = 0;
        // posix_spawn returns its error number instead of setting errno. The child gets this
        // process's environment, and with it the display variables checked above.
        const int error = posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments.data(), environ);
        if (error != 0)
        {
            const std::string message = "Opening a URL failed: " + program + " did not start (errno " +
                                        std::to_string(error) + ")";
            ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
            return false;
        }
        m_Children.push_back(child);
        return true;
    }

private:
    // The opener exits on its own; collect it on a later request.
    void ReapFinished()
    {
        // A finished child stays a zombie until waitpid collects it; WNOHANG returns 0 for one
        // still running, so this does not block. ECHILD means there is no such child left to
        // collect.
        for (std::size_t i = 0; i < m_Children.size();)
        {
            int status = 0;
            const pid_t done = waitpid(m_Children[i], &status, WNOHANG);
            if (done == m_Children[i] || (done < 0 && errno == ECHILD))
            {
                // The last entry fills the gap and i stays put so that it is checked too: with 10
                // finished, {10, 20, 30} becomes {30, 20} and 30 is next.
                m_Children[i] = m_Children.back();
                m_Children.pop_back();
            }
            else
                ++i;
        }
    }
    std::vector<pid_t> m_Children;
};

// Not owned: an installed opener must stay alive until it is replaced or reset with null.
URLOpener* s_URLOpener = nullptr;

URLOpener& CurrentURLOpener()
{
    static SystemURLOpener s_System;
    return s_URLOpener != nullptr ? *s_URLOpener : s_System;
}
} // namespace

void SetURLOpener(URLOpener* opener)
{
    s_URLOpener = opener;
}

// The first colon ends the scheme, so later ones, as before a port, are ordinary characters. As
// the first character must be a letter, an accepted text cannot start with '-' and be read as an
// option.
bool IsOpenableURL(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    for (std::size_t i = 0; i < colon; ++i)
    {
        if (!IsSchemeCharacter(text[i], i == 0))
            return false;
    }
    if (colon + 1 == text.size())
        return false;
    for (std::size_t i = colon + 1; i < text.size(); ++i)
    {
        const char c = text[i];
        // Bytes above ASCII fail whether char is signed or not: they are negative and caught by
        // the first test, or at least 0x80 and caught by the second.
        if (c <= ' ' || c >= 0x7f)
            return false;
        switch (c)
        {
        case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
            return false;
        case '%':
            // Both digits must lie inside the text: "a:%41" passes, while "a:%4" has size 4 and i
            // + 2 is 4, so it fails.
            if (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2]))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

bool OpenURL(const char* url)
{
    // Null is tested first because building a string_view from a null pointer is undefined.
    if (url == nullptr || !IsOpenableURL(url))
    {
        ReportLogMessage("OpenURL: the text is no URL; nothing opened", 0, __FILE__, __LINE__, kLogModeLog, 0);
        return false;
    }
    return CurrentURLOpener().Run({kURLOpenerProgram, url});
}
