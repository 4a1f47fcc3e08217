// URL opening: well-formed URLs reach the opener unchanged as the one
// argument after "xdg-open"; anything else opens nothing. The system opener
// runs its program without a shell.
#include "Platform/UIKit/URLOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
class RecordingURLOpener final : public URLOpener
{
public:
    bool Run(const std::vector<std::string>& argumentVector) override
    {
        calls.push_back(argumentVector);
        return true;
    }
    std::vector<std::vector<std::string>> calls;
};

TEST(URLOpener, WellFormedURLsReachTheOpenerUnchanged)
{
    RecordingURLOpener opener;
    SetURLOpener(&opener);
    const char* const urls[] = {
        "https://example.com/path?q=a+b&x=%20#frag",
        "mailto:someone@example.com",
        "itms-apps://itunes.example.com/app/id123",
        "http://example.com/$(touch%20x);a=1",
        "tel:+1-555-0100",
    };
    for (const char* url : urls)
    {
        EXPECT_TRUE(OpenURL(url)) << url;
        ASSERT_FALSE(opener.calls.empty());
        EXPECT_EQ(opener.calls.back(), (std::vector<std::string>{"xdg-open", url}));
    }
    EXPECT_EQ(opener.calls.size(), std::size(urls));
    SetURLOpener(nullptr);
}

TEST(URLOpener, TextThatIsNoURLOpensNothing)
{
    RecordingURLOpener opener;
    SetURLOpener(&opener);
    const char* const texts[] = {
        nullptr, "", "example.com", "http:", ":http", "1http://x", "-e http://x", "--help",
        "http://a b", "http://a\nb", "http://a\tb", "http://x/\"q\"", "http://x/<y>", "http://x/`id`",
        "http://x/a|b", "http://x/%zz", "http://x/%2", "http://x/\xc3\xa9", "ht tp://x", "h*p://x",
    };
    for (const char* text : texts)
        EXPECT_FALSE(OpenURL(text)) << (text != nullptr ? text : "(null)");
    EXPECT_TRUE(opener.calls.empty());
    SetURLOpener(nullptr);
}

class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_Had = old != nullptr;
        if (m_Had)
            m_Old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_Had)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_Old;
    bool m_Had = false;
};

TEST(URLOpener, WithoutADisplayTheSystemOpenerOpensNothing)
{
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(OpenURL("https://example.com/"));
}

// A stand-in "xdg-open" first on PATH writes its arguments to a file.
TEST(URLOpener, SystemOpenerPassesTheURLAsOneArgumentWithoutAShell)
{
    char folderTemplate[] = "/tmp/orvix-url-opener-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    ASSERT_NE(folder, nullptr);
    const std::string script = std::string(folder) + "/xdg-open";
    const std::string record = std::string(folder) + "/args";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << record << ".tmp\"\n/bin/mv \""
            << record << ".tmp\" \"" << record << "\"\n";
    }
    ASSERT_EQ(0, chmod(script.c_str(), 0755));
    ScopedEnvironment display("DISPLAY", ":99");
    ScopedEnvironment path("PATH", folder);
    const std::string url = "http://example.com/;touch$IFS" + std::string(folder) + "/pwned";
    ASSERT_TRUE(IsOpenableURL(url));
    ASSERT_TRUE(OpenURL(url.c_str()));

    std::string recorded;
    for (int attempt = 0; attempt < 500 && recorded.empty(); ++attempt)
    {
        std::ifstream in(record);
        if (in)
        {
            std::stringstream text;
            text << in.rdbuf();
            recorded = text.str();
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(recorded, url + "\n");
    EXPECT_NE(0, access((std::string(folder) + "/pwned").c_str(), F_OK));
    unlink(record.c_str());
    unlink(script.c_str());
    rmdir(folder);
}
} // namespace
