/*
 * Builds, splits and normalises path text, and creates folders on disk from it. The text functions
 * share no state, so they can be combined freely. CanonicalizePath first lets
 * StripWindowsPathPrefix turn backslashes and cut device, server and drive heads, then collapses
 * slashes and resolves dots over the pieces from SplitPathComponents. The folder getters put their
 * parts together with JoinPath. CreateDirectoryRecursive climbs towards the root until it meets an
 * existing folder, then creates the missing ones on the way back.
 */
#include "Runtime/Base/Files/Paths/PathUtilities.h"

#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"

#include <cstring>

// An empty side gives the other side unchanged, so "a" and "" give "a", not "a/". These early
// returns also keep back() and front() from running on empty text.
std::string JoinPath(std::string_view a, std::string_view b)
{
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    const bool aEndsWithSlash = a.back() == '/';
    const bool bStartsWithSlash = b.front() == '/';
    std::string result(a);
    // "a/" with "/b", "a" with "b" and "a/" with "b" all give "a/b".
    if (aEndsWithSlash && bStartsWithSlash)
        result.append(b.substr(1)); // only one duplicate slash is removed
    else if (!aEndsWithSlash && !bStartsWithSlash)
        result.append(1, '/').append(b);
    else
        result.append(b);
    return result;
}

std::string AppendPathNameExtension(std::string_view name, std::string_view extension)
{
    std::string result(name);
    if (!extension.empty())
        result.append(1, '.').append(extension);
    return result;
}

std::string GetPathNameExtension(std::string_view path)
{
    // Scanning from the end makes the last dot win: "a.tar.gz" gives "gz". A '/' met first ends
    // the search, so the dot in "v1.2/readme" does not count. A name that ends in a dot gives the
    // same empty result as a name without one.
    for (std::size_t i = path.size(); i > 0; --i)
    {
        const char c = path[i - 1];
        if (c == '/')
            return std::string();
        if (c == '.')
            return std::string(path.substr(i));
    }
    return std::string();
}

std::string DeletePathNameExtension(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return std::string(path);
    // A '/' after the last dot means that the dot belongs to a folder, so "v1.2/readme" comes back
    // whole.
    if (path.find('/', dot) != std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string GetLastPathNameComponent(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::string DeleteLastPathNameComponent(std::string_view path)
{
    return DeleteLastPathNameComponent(path, "/");
}

// Skips trailing separators, finds the separator before the last component, then drops the whole
// run of separators there. For "/a/b//" the text shrinks to "/a/b", the separator is found at
// index 2 and "/a" is returned. A lone "a" gives an empty string, while "/a" gives "/".
std::string DeleteLastPathNameComponent(std::string_view path, std::string_view separators)
{
    auto isSeparator = [&](char c) { return separators.find(c) != std::string_view::npos; };
    std::size_t n = path.size();
    while (n > 0 && isSeparator(path[n - 1]))
        --n;
    if (n == 0)
        return std::string();
    std::size_t last = std::string_view::npos;
    for (std::size_t i = n; i > 0; --i)
    {
        if (isSeparator(path[i - 1]))
        {
            last = i - 1;
            break;
        }
    }
    if (last == std::string_view::npos)
        return std::string();
    std::size_t m = last + 1;
    while (m > 0 && isSeparator(path[m - 1]))
        --m;
    if (m == 0)
        return "/"; // the component hung from the root
    return std::string(path.substr(0, m));
}

std::vector<std::string> SplitPathComponents(const char* text, std::size_t length, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= length; ++i)
    {
        // The extra pass at i == length closes the last piece. The length test comes first, so
        // text[length] is not read and the text needs no terminator.
        if (i == length || text[i] == separator)
        {
            if (i > start)
                parts.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return parts;
}

const char* SkipPathPrefix(const char* path, const char* prefix, std::size_t prefixLength,
                           bool anchored)
{
    if (path == nullptr)
        return nullptr;
    const char* cursor = path;
    if (prefix != nullptr && prefixLength > 0)
    {
        if (anchored)
        {
            if (std::strncmp(path, prefix, prefixLength) == 0)
                cursor = path + prefixLength;
        }
        else
        {
            const std::string_view text(path);
            const std::size_t at = text.find(std::string_view(prefix, prefixLength));
            if (at != std::string_view::npos)
                cursor = path + at + prefixLength;
        }
    }
    // This also runs when the prefix was not found, so "//a" still gives "a". The loop stops at
    // the terminator at the latest, and the result may then be an empty string.
    while (*cursor == '/')
        ++cursor;
    return cursor;
}

std::string StripLeadingSlash(std::string_view path)
{
    // Only a lone leading slash goes: "/a" gives "a", while "/" and "//a" stay as they are.
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return std::string(path.substr(1));
    return std::string(path);
}

void ConvertBackslashesToSlashes(char* path)
{
    if (path == nullptr)
        return;
    for (char* c = path; *c != '\0'; ++c)
    {
        if (*c == '\\')
            *c = '/';
    }
}

namespace
{
// The index just after the n-th '/' found from the first '/' at or after
// start (after the last one found when there are fewer); start when none.
std::size_t SkipPathComponents(const std::string& path, std::size_t start, int n)
{
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos)
        return start;
    std::size_t result = start;
    for (int i = 0; i < n; ++i)
    {
        result = slash + 1;
        if (result >= path.size())
            break;
        slash = path.find('/', result);
        if (slash == std::string::npos)
            break;
    }
    return result;
}

void EraseHead(std::string& text, std::size_t skipped)
{
    if (skipped > 0)
        text.erase(0, skipped - 1); // keep the '/' before the rest
}
} // namespace

// The order of steps matters. Backslashes are turned first because the tests below look for '/'
// only. The "//?/" and "//./" heads are cut before the general "//" test, which would otherwise
// take '?' or '.' for a server name.
std::string StripWindowsPathPrefix(std::string_view path)
{
    std::string text(path);
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    if (text.starts_with("//?/"))
    {
        const bool unc = text.compare(4, 4, "UNC/") == 0;
        const bool drive = text.find(':', 4) != std::string::npos;
        // In "//?/C:/dir" the first '/' from index 5 is at 6, so 7 is returned and six characters
        // go, leaving "/dir". In "//?/UNC/server/share/dir" the second '/' from index 9 is at 20,
        // which leaves "/dir" too.
        EraseHead(text, SkipPathComponents(text, unc ? 9 : 5, drive ? 1 : 2));
    }
    if (text.starts_with("//./"))
        EraseHead(text, SkipPathComponents(text, 5, 1));
    if (text.find("//") == 0)
        EraseHead(text, SkipPathComponents(text, 3, 2)); // a server and share head goes
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos)
        text.erase(0, colon + 1); // a drive letter goes
    return text;
}

std::string CanonicalizePath(std::string_view path, bool noLeadingSlash)
{
    std::string text = StripWindowsPathPrefix(path);
    // Must follow the prefix step, which recognises a server head by its "//". Each search
    // restarts at the front, so "///" shrinks to "//" and then to "/".
    for (std::size_t at = text.find("//"); at != std::string::npos; at = text.find("//"))
        text.erase(at, 1);
    if (text.empty())
        return text;
    // Both ends are noted here because the split drops empty pieces, and with them the trace of a
    // first or last slash.
    const bool leadingSlash = text.front() == '/';
    const bool trailingSlash = text.back() == '/';

    std::vector<std::string> kept;
    // For "a/./b/../c/" the list goes from a to a, b, back to a, then a, c, and the result is
    // "a/c/".
    for (std::string& component : SplitPathComponents(text.data(), text.size(), '/'))
    {
        if (component == ".")
            continue;
        if (component == "..")
        {
            if (kept.empty())
            {
                if (!noLeadingSlash)
                    kept.push_back(std::move(component));
            }
            else
            {
                kept.pop_back(); // whatever it is, a kept ".." included
            }
            continue;
        }
        kept.push_back(std::move(component));
    }
    // A path that cancels out gives an empty string and its slashes are not put back: "/" and
    // "/a/.." both end here.
    if (kept.empty())
        return std::string();
    std::string result;
    if (leadingSlash && !noLeadingSlash)
        result.push_back('/');
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        if (i > 0)
            result.push_back('/');
        result.append(kept[i]);
    }
    if (trailingSlash)
        result.push_back('/');
    return result;
}

std::string GetDataPath()
{
    FileSystem* fileSystem = GetFileSystem();
    // Without a file system the result is the relative path "Data".
    return JoinPath(fileSystem != nullptr ? fileSystem->GetApplicationRoot() : std::string(),
                    "Data");
}

std::string GetStreamingAssetsPath()
{
    return JoinPath(GetDataPath(), "Raw");
}

std::string GetPersistentDataPath()
{
    const std::string documents = GetDocumentsPath();
    if (documents.empty())
        return std::string();
    std::string path = JoinPath(documents, "");
    if (!CreateDirectoryRecursive(path))
        return std::string();
    return path;
}

// With only "/d" present, "/d/a/b" finds its parent "/d/a" missing and calls itself on that. There
// the parent exists, so "/d/a" is created, and the outer call then creates "/d/a/b".
bool CreateDirectoryRecursive(const std::string& path)
{
    // An empty path counts as done, which ends the climb once the text before the first slash is
    // empty.
    if (path.empty() || IsDirectoryCreated(path.c_str()))
        return true;
    const std::string parent = DeleteLastPathNameComponent(path);
    if (!IsDirectoryCreated(parent.c_str()))
    {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return true; // nothing is created for a bare relative name
        if (!CreateDirectoryRecursive(path.substr(0, slash)))
            return false;
        // A relative path whose first component could not be made stays
        // without its parent: stop here instead of recursing forever.
        if (!IsDirectoryCreated(parent.c_str()))
            return false;
    }
    // By this point the parent exists, so only a file with the same name is left to rule out
    // before the folder is created.
    if (IsFileCreated(path.c_str()))
        return false;
    return CreateDirectory(path.c_str());
}
