/*
 * Builds the names of GI data files, opens them with a second attempt for archive folders, and
 * makes, reads and frees the small value grid. A name from MakeGIDataFileName is relative and is
 * joined to the scene's folder only when OpenGIDataFile runs. A grid consists of two allocations,
 * the record and its values, so it has to go back through DestroyGIDataGrid, not delete.
 */
#include "Runtime/Lighting/RealtimeGI/GIDataFiles.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Lighting/RealtimeGI/OrvixGeoStream.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"

#include <cstring>
#include <limits>

namespace
{
constexpr const char kArchivePrefix[] = "archive:/";

std::string MakeFullGIPath(const std::string& folder, const std::string& name)
{
    std::string path = JoinPath(folder, name);
    if (!PathIsAbsolute(folder.c_str()))
        path = PathToAbsolutePath(path.c_str());
    return path;
}
} // namespace

std::string MakeGIDataFileName(const Hash128& hash, const char* extension)
{
    // Digits starting "3fa0" with the extension "iws" give a file in sub-folder "3f" whose name
    // starts "3fa0" and ends ".iws".
    const std::string digits = Hash128ToString(hash);
    const std::string file = JoinPath(digits.substr(0, 2), digits);
    return AppendPathNameExtension(file, extension != nullptr ? extension : "");
}

bool OpenGIDataFile(FileAccessor& file, const std::string& folder, const std::string& name,
                    std::uint32_t flags)
{
    if (file.Open(MakeFullGIPath(folder, name).c_str(), kFileModeRead))
        return true;
    // Scenes from an archive keep their GI files beside their lightmaps.
    if (folder.compare(0, sizeof(kArchivePrefix) - 1, kArchivePrefix) == 0)
    {
        // Two components are dropped before "Lightmaps" is added: "archive:/a/b/c" is retried in
        // "archive:/a/Lightmaps", under the same relative name.
        const std::string lightmaps =
            JoinPath(DeleteLastPathNameComponent(DeleteLastPathNameComponent(folder)), "Lightmaps");
        if (file.Open(MakeFullGIPath(lightmaps, name).c_str(), kFileModeRead))
            return true;
    }
    if ((flags & kGIDataFileSilent) == 0)
    {
        const std::string message = FormatString("Failed opening GI file: '%s'.\n", name.c_str());
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
    }
    return false;
}

const char* GetGIPlatformName(int platform)
{
    // -1 shares the result of 5, so files of this system end in ".neo". Numbers without a case,
    // such as 2 and 4, give "nil".
    switch (platform)
    {
    case -1:
    case 5:
        return "neo";
    case 0:
        return "ref";
    case 1:
        return "sse";
    case 3:
        return "ps3";
    default:
        return "nil";
    }
}

GIDataGrid* CreateGIDataGrid(std::int32_t width, std::int32_t height)
{
    void* memory = MemoryAllocateWithOptions(sizeof(GIDataGrid), 16, kMemGI,
                                             kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (memory == nullptr)
        return nullptr;
    // Built in place in raw memory, which is why DestroyGIDataGrid runs the destructor by hand and
    // frees under the same label.
    GIDataGrid* grid = new (memory) GIDataGrid;
    // Multiplied in 64 bits: 65536 x 65536 does not fit 32 bits, but here it is seen as too large
    // and no values are allocated. The record still comes back with the sides as asked, so values
    // can be null in a non-null grid.
    const std::int64_t count = std::int64_t(width) * height;
    if (count > 0 && count <= std::numeric_limits<std::int32_t>::max())
        grid->values = static_cast<std::uint32_t*>(
            MemoryAllocateWithOptions(std::size_t(count) * 4, 16, kMemGI,
                                      kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    grid->width = width;
    grid->height = height;
    return grid;
}

bool ReadGIDataGrid(GIDataGrid& grid, OrvixGeoStream& stream)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (stream.ReadElements(&width, 4, 1) < 1 || stream.ReadElements(&height, 4, 1) < 1)
        return false;
    // The product alone cannot vouch for the sides: -2 x -3 gives 6. Once the product is known to
    // be positive, a negative width means both sides are negative, so testing the width is enough.
    const std::int64_t count = std::int64_t(width) * height;
    if (count <= 0)
        return true;
    // Outside data: sizes the file cannot back are refused before allocating.
    if (width < 0 || count > std::numeric_limits<std::int32_t>::max() ||
        std::uint64_t(count) * 4 > stream.GetRemainingBytes())
        return false;
    // The old values are freed only after the sizes have passed, so a refused header leaves the
    // grid as it was. From here on a failure leaves the new sides in place, with null or partly
    // read values.
    MemoryFree(grid.values, kMemGI);
    grid.values = nullptr;
    grid.width = width;
    grid.height = height;
    grid.values = static_cast<std::uint32_t*>(MemoryAllocateWithOptions(
        std::size_t(count) * 4, 16, kMemGI, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (grid.values == nullptr)
        return false;
    return stream.ReadElements(grid.values, 4, std::size_t(count)) == std::size_t(count);
}

void DestroyGIDataGrid(GIDataGrid* grid)
{
    if (grid == nullptr)
        return;
    // The values go first, because their pointer lives in the record freed last.
    MemoryFree(grid->values, kMemGI);
    grid->~GIDataGrid();
    MemoryFree(grid, kMemGI);
}
