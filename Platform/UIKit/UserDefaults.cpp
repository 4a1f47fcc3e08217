/*
 * Keeps typed values in memory and stores them as text: a header line, then one line per entry
 * with type letter, key and value separated by tabs. Load reads the file through Deserialize;
 * setters and removals change memory only, and Synchronize writes the result of Serialize.
 * m_StoredText holds the text last known to be in the file, which lets Synchronize skip a write
 * that would change nothing.
 */
#include "Platform/UIKit/UserDefaults.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kHeader = "OrvixUserDefaults 1";

// Tabs separate fields and newlines separate entries, so neither may appear raw in a key or text.
// The backslash is escaped too; otherwise a backslash followed by 't' in the original would read
// back as a tab.
std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Inverse of Escape. A lone backslash at the end or an unknown escape fails, and out then holds
// only the part decoded so far.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i])
        {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// The whole of the text must be the number.
bool ParseInteger(const std::string& text, std::int32_t& value)
{
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // The parse is 64 bits wide, so the range test can see values just outside: 2147483647 passes
    // and 2147483648 fails.
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

// May write value even when it fails, so use it only on true. Range errors are not tested, so a
// subnormal number loads even where strtof reports one.
bool ParseFloat(const std::string& text, float& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return *end == '\0';
}

// Gives one field more than there are tabs, empty ones included. An entry with an empty text, "s",
// tab, key, tab, thus still has its three fields.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}
} // namespace

UserDefaults::UserDefaults(std::string path) : m_Path(std::move(path)) {}

// A missing file is a normal first start and leaves no values. After damage the entries before the
// bad line remain, and m_StoredText stays empty, so the next Synchronize writes the file anew.
bool UserDefaults::Load()
{
    m_Values.clear();
    m_StoredText.clear();
    std::ifstream file(m_Path, std::ios::binary);
    if (!file)
        return true;
    std::ostringstream text;
    text << file.rdbuf();
    if (!Deserialize(text.str()))
    {
        ConsolePrint("UserDefaults: '%s' is damaged; the entries after the bad line are lost\n",
                     m_Path.c_str());
        return false;
    }
    m_StoredText = text.str();
    return true;
}

// Writes a temporary file beside the real one and renames it over the old one, so a failed write
// leaves the stored file as it was.
bool UserDefaults::Synchronize()
{
    const std::string temporary = m_Path + ".tmp";
    const std::string text = Serialize();
    // Quitting mostly finds nothing changed: the disk flush, which can take
    // a long time on a busy disk, is then skipped (unless the file went or
    // changed size meanwhile).
    struct stat stored = {};
    // Serialize always yields at least the header, so an empty m_StoredText means that nothing has
    // been loaded or stored yet.
    if (!m_StoredText.empty() && text == m_StoredText && stat(m_Path.c_str(), &stored) == 0 &&
        static_cast<std::size_t>(stored.st_size) == text.size())
        return true;
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
    {
        ConsolePrint("UserDefaults: cannot write '%s': %s\n", temporary.c_str(),
                     std::strerror(errno));
        return false;
    }
    // The order matters: fflush passes the buffered text to the system, fsync asks for it to reach
    // the disk, and only then may the rename put it in place.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                         std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // Closed on its own line so that the file is closed even when writing failed; closing can
    // report an error of its own.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), m_Path.c_str()) != 0)
    {
        ConsolePrint("UserDefaults: cannot store '%s': %s\n", m_Path.c_str(), std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    // Set only after the rename succeeded, so a failed store is tried again by the next call.
    m_StoredText = text;
    return true;
}

void UserDefaults::SetInteger(const std::string& key, std::int32_t value)
{
    Value& entry = m_Values[key];
    // Resets the entry, so a key that changes its type keeps nothing of the old value. The other
    // setters do the same.
    entry = Value();
    entry.kind = kInteger;
    entry.integer = value;
}

void UserDefaults::SetFloat(const std::string& key, float value)
{
    Value& entry = m_Values[key];
    entry = Value();
    entry.kind = kFloat;
    entry.real = value;
}

void UserDefaults::SetString(const std::string& key, const std::string& value)
{
    Value& entry = m_Values[key];
    entry = Value();
    entry.kind = kString;
    entry.text = value;
}

// Null for an absent key. The pointer leads into m_Values, so it must not be used after the key is
// removed or the values are loaded again.
const UserDefaults::Value* UserDefaults::Find(const std::string& key) const
{
    const auto found = m_Values.find(key);
    return found == m_Values.end() ? nullptr : &found->second;
}

void UserDefaults::Remove(const std::string& key)
{
    m_Values.erase(key);
}

// The file keeps its entries until the next Synchronize.
void UserDefaults::RemoveAll()
{
    m_Values.clear();
}

std::string UserDefaults::Serialize() const
{
    std::string text = kHeader;
    text += '\n';
    char number[48];
    for (const auto& [key, value] : m_Values)
    {
        switch (value.kind)
        {
        case kInteger:
            std::snprintf(number, sizeof(number), "%d", value.integer);
            text += "i\t" + Escape(key) + '\t' + number;
            break;
        case kFloat:
            // Nine significant digits are enough to get the same float back: 0.1f is written as
            // 0.100000001 and reads as 0.1f again.
            std::snprintf(number, sizeof(number), "%.9g", static_cast<double>(value.real));
            text += "f\t" + Escape(key) + '\t' + number;
            break;
        case kString:
            text += "s\t" + Escape(key) + '\t' + Escape(value.text);
            break;
        }
        text += '\n';
    }
    return text;
}

// Stops at the first bad line and keeps the entries before it. When a key occurs twice, the later
// line wins.
bool UserDefaults::Deserialize(const std::string& text)
{
    m_Values.clear();
    std::istringstream lines(text);
    std::string line;
    // The match is exact: with Windows line ends a carriage return stays on the line, and the
    // whole text is refused.
    if (!std::getline(lines, line) || line != kHeader)
    {
        ConsolePrint("UserDefaults: line 1 is not \"%s\"\n", kHeader);
        return false;
    }
    int lineNumber = 1;
    while (std::getline(lines, line))
    {
        ++lineNumber;
        if (line.empty())
            continue;
        const std::vector<std::string> fields = SplitTabs(line);
        std::string key;
        // The tests run left to right: the count comes before the fields are indexed, and the
        // one-character type makes fields[0][0] valid below.
        bool good = fields.size() == 3 && fields[0].size() == 1 && Unescape(fields[1], key);
        if (good)
        {
            switch (fields[0][0])
            {
            case 'i':
            {
                std::int32_t value = 0;
                good = ParseInteger(fields[2], value);
                if (good)
                    SetInteger(key, value);
                break;
            }
            case 'f':
            {
                float value = 0.0f;
                good = ParseFloat(fields[2], value);
                if (good)
                    SetFloat(key, value);
                break;
            }
            case 's':
            {
                std::string value;
                good = Unescape(fields[2], value);
                if (good)
                    SetString(key, value);
                break;
            }
            default:
                good = false;
                break;
            }
        }
        if (!good)
        {
            ConsolePrint("UserDefaults: line %d is not a typed entry\n", lineNumber);
            return false;
        }
    }
    return true;
}

namespace
{
// Not owned, and null until set: whoever destroys the object must first set another one or null,
// and callers must expect null.
UserDefaults* s_StandardUserDefaults = nullptr;
} // namespace

void SetStandardUserDefaults(UserDefaults* defaults)
{
    s_StandardUserDefaults = defaults;
}

UserDefaults* GetStandardUserDefaults()
{
    return s_StandardUserDefaults;
}
