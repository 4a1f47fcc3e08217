// System.IO File, Directory and StreamWriter: the script layer's file access,
// straight on the C library (paths as the caller gives them, UTF-8 on disk).
// Failures raise IOException or one of its subclasses naming the path and
// the system's reason.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/StringWriter.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"

#include <cstdint>

namespace System::IO
{
// Text written to a file as UTF-8 (no byte-order mark). The file is closed by
// Close, Dispose or, when neither ran, the finaliser.
struct StreamWriter : TextWriter
{
    void* m_File; // FILE*, owned

    // Creates the file or empties an existing one.
    void Ctor(String* path);
    Text::Encoding* get_Encoding_Impl();
    // Raises IOException when the bytes cannot be written.
    void Write_Impl(String* value);
    void Flush();
    // Raises IOException when buffered bytes cannot be written; closed either way.
    void Close();
    void Dispose() { Close(); }
    void Finalize_Impl();
};

struct File : Object
{
    // False for a folder, a missing file or a null or empty path.
    static bool Exists(String* path);
    // The whole file as UTF-8 text (a leading byte-order mark dropped).
    static String* ReadAllText(String* path);
    // The whole file; a missing one raises FileNotFoundException naming it.
    static ScriptArray<std::uint8_t>* ReadAllBytes(String* path);
    // Creates the file, or empties an existing one, and writes the bytes.
    // Null bytes raise ArgumentNullException before the file is touched.
    static void WriteAllBytes(String* path, ScriptArray<std::uint8_t>* bytes);
    // A missing file is no error.
    static void Delete(String* path);
    static StreamWriter* CreateText(String* path);
    // Renames sourceFileName to destFileName, which must not exist yet.
    static void Move(String* sourceFileName, String* destFileName);
    // Puts sourceFileName in place of the existing destinationFileName in one
    // step (a rename), so readers see the old file or the new one, never
    // neither. A backup is not supported: non-null raises NotSupportedException.
    static void Replace(String* sourceFileName, String* destinationFileName,
                        String* destinationBackupFileName);
};

struct Directory : Object
{
    static bool Exists(String* path);
    // Creates every missing folder of the path.
    static void CreateDirectory(String* path);
};
} // namespace System::IO
