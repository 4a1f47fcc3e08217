// Text operations on engine paths: UTF-8 byte strings with '/' as the only
// separator. Every operation returns a new string and none touches the disk,
// except CreateDirectoryRecursive and the folder getters at the end.
// Any thread may call them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Joining and extensions.
std::string JoinPath(std::string_view a, std::string_view b);
std::string AppendPathNameExtension(std::string_view name, std::string_view extension);
std::string GetPathNameExtension(std::string_view path);
std::string DeletePathNameExtension(std::string_view path);

// Components.
std::string GetLastPathNameComponent(std::string_view path);
std::string DeleteLastPathNameComponent(std::string_view path);
// The general form: any character of `separators` separates components.
std::string DeleteLastPathNameComponent(std::string_view path, std::string_view separators);
// The pieces between separators, empty pieces dropped.
std::vector<std::string> SplitPathComponents(const char* text, std::size_t length, char separator);
// Skips `prefix` (at the start when anchored, else up to the end of its first
// occurrence anywhere), then every '/' that follows. Returns a pointer into path.
const char* SkipPathPrefix(const char* path, const char* prefix, std::size_t prefixLength,
                           bool anchored);
std::string StripLeadingSlash(std::string_view path);
// In place: every '\' becomes '/'.
void ConvertBackslashesToSlashes(char* path);

// Normalising.
std::string StripWindowsPathPrefix(std::string_view path);
// Resolves "." and ".." and removes duplicate slashes. With noLeadingSlash the
// result never starts with '/' and a leading ".." is dropped.
std::string CanonicalizePath(std::string_view path, bool noLeadingSlash);

// Folders.
std::string GetDataPath();
std::string GetStreamingAssetsPath();
// The documents folder, created when missing; empty when there is none or it
// cannot be created.
std::string GetPersistentDataPath();
// Creates the folder and every missing parent. False when a component is a
// file or cannot be created; the file system prints the cause.
bool CreateDirectoryRecursive(const std::string& path);
