/*
 * Gives scripts file, folder and text-writing access through stdio and POSIX calls. Most entry
 * points turn the script path into checked UTF-8 with PathText, make the call and hand a failing
 * errno to RaiseFor, which picks the exception class; the two Exists methods answer false instead.
 * StreamWriter keeps its FILE* between calls, and a null m_File is the closed state its methods
 * test. The File functions that read or write contents open and close the file within one call.
 */
#include "Platform/ScriptRuntime/BaseLibrary/File.h"

#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace System::IO
{
namespace
{
// The parameter name is used only for the null case; empty text and embedded zeros raise
// ArgumentException with a fixed message.
std::string PathText(String* path, const char* parameter)
{
    if (path == nullptr)
        ScriptRaiseArgumentNull(parameter);
    std::string text = ScriptStringToUTF8(path);
    if (text.empty())
        ScriptRaise<ArgumentException>("Empty path name is not legal.");
    // C calls stop at the first zero byte, so a path "a\0b" would otherwise act on the file "a".
    if (text.find('\0') != std::string::npos)
        ScriptRaise<ArgumentException>("Illegal characters in path.");
    return text;
}

// The exception of a failed call, by errno.
[[noreturn]] void RaiseFor(int error, const char* action, const std::string& path)
{
    // Built before anything else can change the error text, for example "Could not create
    // 'x/a.txt': No such file or directory".
    const std::string text = std::string(action) + " '" + path + "': " + std::strerror(error);
    // The action text also selects the class, so callers that want FileNotFoundException must pass
    // exactly this wording. With another action ENOENT means a missing folder, as when creating a
    // file inside one that does not exist.
    if (error == ENOENT && std::strcmp(action, "Could not find file") == 0)
        ScriptRaise<FileNotFoundException>(text.c_str());
    if (error == ENOENT || error == ENOTDIR)
        ScriptRaise<DirectoryNotFoundException>(text.c_str());
    ScriptRaise<IOException>(text.c_str());
}

// stat follows symbolic links, so a link counts as what it points to; a path that cannot be
// examined counts as no match.
bool IsKind(const std::string& path, mode_t kind)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// Drops the result of fclose, which is enough after reading. WriteAllBytes releases the pointer
// and closes by hand to see that result.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
} // namespace

void StreamWriter::Ctor(String* path)
{
    const std::string text = PathText(path, "path");
    TextWriter::Ctor();
    // Binary mode, so line ends are written as given.
    std::FILE* file = std::fopen(text.c_str(), "wb");
    if (file == nullptr)
        RaiseFor(errno, "Could not create", text);
    m_File = file;
}

Text::Encoding* StreamWriter::get_Encoding_Impl()
{
    return Text::Encoding::get_UTF8();
}

void StreamWriter::Write_Impl(String* value)
{
    if (m_File == nullptr)
        ScriptRaise<InvalidOperationException>("Cannot write to a closed TextWriter.");
    const std::string bytes = ScriptStringToUTF8(value);
    // stdio buffers, so a full disk may only show up in Flush or Close. The writer does not keep
    // its path, hence "stream" in the message.
    if (std::fwrite(bytes.data(), 1, bytes.size(), static_cast<std::FILE*>(m_File)) != bytes.size())
        RaiseFor(errno, "Could not write", "stream");
}

void StreamWriter::Flush()
{
    // Flushing a closed writer does nothing, whereas writing to one raises.
    if (m_File != nullptr && std::fflush(static_cast<std::FILE*>(m_File)) != 0)
        RaiseFor(errno, "Could not write", "stream");
}

void StreamWriter::Close()
{
    auto* file = static_cast<std::FILE*>(m_File);
    // Cleared before fclose, which gives up the FILE even when it fails. If the raise below
    // happens, a later Close or the finaliser finds null and does not close it twice.
    m_File = nullptr;
    if (file != nullptr && std::fclose(file) != 0)
        RaiseFor(errno, "Could not write", "stream");
}

// Does nothing after Close; a failing fclose raises nothing here.
void StreamWriter::Finalize_Impl()
{
    if (m_File != nullptr)
        std::fclose(static_cast<std::FILE*>(m_File));
    m_File = nullptr;
}

bool File::Exists(String* path)
{
    if (path == nullptr)
        return false;
    const std::string text = ScriptStringToUTF8(path);
    return !text.empty() && IsKind(text, S_IFREG);
}

namespace
{
// The whole file's bytes; raises as the readers of File do.
std::string ReadWholeFile(const std::string& text)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(text.c_str(), "rb"));
    if (!file)
        RaiseFor(errno, "Could not find file", text);
    std::string bytes;
    char chunk[16384];
    std::size_t read = 0;
    // A count of zero means either the end or an error, which ferror tells apart afterwards. A
    // 20000-byte file usually arrives as 16384 bytes, then 3616, then 0.
    while ((read = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.append(chunk, read);
    if (std::ferror(file.get()))
        RaiseFor(errno, "Could not read", text);
    return bytes;
}
} // namespace

String* File::ReadAllText(String* path)
{
    const std::string bytes = ReadWholeFile(PathText(path, "path"));
    // compare clamps to the text's length, so a file shorter than three bytes is simply unequal
    // and starts at 0.
    const std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return ScriptStringNewUTF8(bytes.data() + start, bytes.size() - start);
}

ScriptArray<std::uint8_t>* File::ReadAllBytes(String* path)
{
    const std::string bytes = ReadWholeFile(PathText(path, "path"));
    auto* array = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(bytes.size()));
    // An empty array has no element 0 whose address could be taken.
    if (!bytes.empty())
        std::memcpy(&array->AtUnchecked(0), bytes.data(), bytes.size());
    return array;
}

void File::WriteAllBytes(String* path, ScriptArray<std::uint8_t>* bytes)
{
    const std::string text = PathText(path, "path");
    if (bytes == nullptr)
        ScriptRaiseArgumentNull("bytes");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(text.c_str(), "wb"));
    if (!file)
        RaiseFor(errno, "Could not create", text);
    const std::size_t size = static_cast<std::size_t>(bytes->Length());
    if (size > 0 && std::fwrite(&bytes->AtUnchecked(0), 1, size, file.get()) != size)
        RaiseFor(errno, "Could not write", text);
    // Buffered bytes that cannot be written are a failed write too.
    if (std::fclose(file.release()) != 0)
        RaiseFor(errno, "Could not write", text);
}

void File::Delete(String* path)
{
    const std::string text = PathText(path, "path");
    // ENOENT is also what a missing parent folder gives, so that passes quietly too.
    if (std::remove(text.c_str()) != 0 && errno != ENOENT)
        RaiseFor(errno, "Could not delete", text);
}

StreamWriter* File::CreateText(String* path)
{
    return ScriptNew<StreamWriter>(path);
}

void File::Move(String* sourceFileName, String* destFileName)
{
    const std::string source = PathText(sourceFileName, "sourceFileName");
    const std::string destination = PathText(destFileName, "destFileName");
    // A folder as source is reported like a missing file, with ENOENT supplied by hand because
    // stat may have succeeded.
    if (!IsKind(source, S_IFREG))
        RaiseFor(ENOENT, "Could not find file", source);
    // rename would silently replace an existing file, so the target is looked up first. lstat does
    // not follow links, so even a dangling link counts as existing.
    struct stat info;
    if (::lstat(destination.c_str(), &info) == 0)
        ScriptRaise<IOException>("Cannot create a file when that file already exists.");
    if (std::rename(source.c_str(), destination.c_str()) != 0)
        RaiseFor(errno, "Could not move", source);
}

void File::Replace(String* sourceFileName, String* destinationFileName,
                   String* destinationBackupFileName)
{
    if (destinationBackupFileName != nullptr)
        ScriptRaise<NotSupportedException>("A backup file is not supported.");
    const std::string source = PathText(sourceFileName, "sourceFileName");
    const std::string destination = PathText(destinationFileName, "destinationFileName");
    if (!IsKind(source, S_IFREG))
        RaiseFor(ENOENT, "Could not find file", source);
    if (!IsKind(destination, S_IFREG))
        RaiseFor(ENOENT, "Could not find file", destination);
    // rename works only within one file system; across two it fails and raises IOException.
    if (std::rename(source.c_str(), destination.c_str()) != 0)
        RaiseFor(errno, "Could not replace", destination);
}

bool Directory::Exists(String* path)
{
    if (path == nullptr)
        return false;
    const std::string text = ScriptStringToUTF8(path);
    return !text.empty() && IsKind(text, S_IFDIR);
}

void Directory::CreateDirectory(String* path)
{
    const std::string text = PathText(path, "path");
    // Each prefix that ends before a separator, then the whole path.
    for (std::size_t end = text.find('/', 1);; end = text.find('/', end + 1))
    {
        const std::string part = text.substr(0, end);
        // For "/a/b" the search starts at 1, so the parts are "/a" and "/a/b". EEXIST is accepted
        // because earlier folders usually exist, but it does not tell a folder from a file.
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            RaiseFor(errno, "Could not create the folder", part);
        if (end == std::string::npos)
            break;
    }
    // Catches a last part that exists as a file. A file in the middle already fails with ENOTDIR
    // at the next mkdir.
    if (!IsKind(text, S_IFDIR))
        RaiseFor(EEXIST, "Could not create the folder", text);
}

namespace
{
// Abstract and sealed together are how the CLI marks a static class.
constexpr std::uint32_t kStaticClass =
    kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed;

ORVIX_SCRIPT_CLASS(StreamWriter, "mscorlib.dll", "System.IO")
{
    builder.Parent<TextWriter>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Field("stream", &StreamWriter::m_File, kScriptFieldPrivate);
    builder.Constructor<&StreamWriter::Ctor>();
    ORVIX_OVERRIDES(get_Encoding, Write, Finalize);
    ORVIX_METHODS(Flush, Close, Dispose);
}
ORVIX_SCRIPT_CLASS(File, "mscorlib.dll", "System.IO")
{
    builder.Flags(kStaticClass);
    ORVIX_METHODS(Exists, ReadAllText, ReadAllBytes, WriteAllBytes, Delete, CreateText, Move, Replace);
}
ORVIX_SCRIPT_CLASS(Directory, "mscorlib.dll", "System.IO")
{
    builder.Flags(kStaticClass);
    ORVIX_METHODS(Exists, CreateDirectory);
}
} // namespace
} // namespace System::IO
