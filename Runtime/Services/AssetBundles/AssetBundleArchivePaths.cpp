/*
 * Derives the archive folder for a bundle's files from the name of its first file, and sorts file
 * names into serialized and other files by extension; both work on the text alone.
 */
#include "Runtime/Services/AssetBundles/AssetBundleArchivePaths.h"

namespace
{
constexpr std::string_view kArchiveRoot = "archive:/";

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}
} // namespace

std::string GetArchivePathPrefix(std::string_view firstEntryName)
{
    std::string prefix(kArchiveRoot);
    if (StartsWithText(firstEntryName, "CustomAssetBundle") || StartsWithText(firstEntryName, "CAB"))
    {
        prefix.append(firstEntryName);
        prefix.push_back('/');
    }
    else if (StartsWithText(firstEntryName, "BuildPlayer"))
    {
        // "BuildPlayer-Level1.sharedAssets" has no slash and loses its extension, giving
        // "archive:/BuildPlayer-Level1/", so names that differ only in extension share a folder.
        std::string_view last = firstEntryName;
        const std::size_t slash = last.rfind('/');
        if (slash != std::string_view::npos)
            last = last.substr(slash + 1);
        const std::size_t dot = last.rfind('.');
        if (dot != std::string_view::npos)
            last = last.substr(0, dot);
        prefix.append(last);
        prefix.push_back('/');
    }
    return prefix;
}

bool IsSerializedFileName(std::string_view path)
{
    // A '.' before the last '/' belongs to a folder, so "v1.2/data" counts as having no extension.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return true;
    const std::string_view extension = path.substr(dot + 1);
    return extension.empty() || extension == "assets" || extension == "sharedAssets";
}
