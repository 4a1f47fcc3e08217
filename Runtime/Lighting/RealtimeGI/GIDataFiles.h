// The names and opening of the scene's GI data files (one file per system or
// probe set and kind, below the scene's GI folder, in a sub-folder named by
// the hash's first two hex digits), the platform suffixes of their names,
// and the small grid record one kind holds. Main thread.
#pragma once

#include <cstdint>
#include <string>

class FileAccessor;
class OrvixGeoStream;
struct Hash128;

// "<first two hex digits>/<32 hex digits>.<extension>" (no "." when the
// extension is empty).
std::string MakeGIDataFileName(const Hash128& hash, const char* extension);

enum GIDataFileFlags : std::uint32_t
{
    kGIDataFileSilent = 1u << 0, // no message when the file cannot be opened
};
// Opens folder/name for reading; a relative folder is made absolute first. A
// folder under "archive:/" (case-sensitive) whose file is missing is retried
// two levels up, in "Lightmaps". False, with "Failed opening GI file: '%s'."
// unless silent, when neither opens.
bool OpenGIDataFile(FileAccessor& file, const std::string& folder, const std::string& name,
                    std::uint32_t flags = 0);

// The suffix of a platform-specific file's extension; -1 is this system's.
const char* GetGIPlatformName(int platform);

// width x height 32-bit values, rows one after another; values is null when
// the product is 0 or less. Allocated under the GI label, 16-byte aligned.
struct GIDataGrid
{
    std::uint32_t* values = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Null when the record cannot be allocated; values are left uninitialised.
GIDataGrid* CreateGIDataGrid(std::int32_t width, std::int32_t height);
// Width, height (int32 each), then the values. A product of 0 or less reads
// true and keeps the values. Refused before anything is allocated: two
// negative sides, a product past 2^31 - 1, or more values than the stream's
// file holds. A short read gives false and keeps what arrived; the caller
// destroys the grid.
bool ReadGIDataGrid(GIDataGrid& grid, OrvixGeoStream& stream);
// Null does nothing.
void DestroyGIDataGrid(GIDataGrid* grid);
