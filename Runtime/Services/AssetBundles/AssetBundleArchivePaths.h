// Archive paths of the files of an open asset bundle: "archive:/" and a folder
// taken from the name of the bundle's first file, then the entry name. Also
// the test for which of a bundle's files are serialized files (opened as
// persistent-manager streams) and which are streamed resource data (reached
// only through the archive file system). No state; any thread.
#pragma once

#include <string>
#include <string_view>

// "archive:/" followed by: the whole name and "/" for a name beginning with
// "CustomAssetBundle" or "CAB"; the last component without extension and "/"
// for a name beginning with "BuildPlayer"; nothing otherwise.
std::string GetArchivePathPrefix(std::string_view firstEntryName);
// The extension (after the last '.', empty when a '/' follows it) is empty,
// "assets" or "sharedAssets".
bool IsSerializedFileName(std::string_view path);
