// Names taken from downloaded data (asset-bundle file names, archive node
// paths) must stay inside the folder they belong to.
#pragma once

#include <string_view>

// True when the path is relative and has no ".." component; '/' and '\' both
// separate components.
inline bool IsContainedRelativePath(std::string_view path)
{
    if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
        return false;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}
