/*
 * Finds the resource files lying beside a serialized file and loads each into its slot of a
 * ResourceImageSet. The slot is reset before anything is tried, so a file that is absent or
 * unreadable does not leave an earlier image behind.
 */
#include "Runtime/Core/SerializedFile/ResourceImageFiles.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <string>

bool LoadResourceImage(ResourceImage& image, const char* path, bool streamed)
{
    image.Reset();
    if (!IsFileCreated(path))
        return false;
    if (streamed)
    {
        image.AssignStreamed(path);
        return true;
    }
    FileAccessor file;
    if (!file.Open(path, kFileModeRead))
        return false;
    const std::uint64_t size = file.Size();
    std::uint8_t* data = image.Allocate(static_cast<std::size_t>(size), path);
    if (data == nullptr)
    {
        const std::string message =
            std::string("Not enough memory to load the resource image '") + path + "'";
        ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
        return false;
    }
    std::uint64_t read = 0;
    // An empty file needs no read and counts as loaded. A short read is a failure, and the partly
    // filled image is dropped.
    if (size != 0 && (!file.ReadAt(0, size, data, &read) || read != size))
    {
        image.Reset();
        return false;
    }
    return true;
}

int OpenCompanionResourceImages(const char* serializedFilePath, ResourceImageSet& images)
{
    static const char* const kSuffixes[kResourceImageCount] = {".resG", ".res", ".resS"};
    int found = 0;
    for (int i = 0; i < kResourceImageCount; ++i)
    {
        // For "level0" this tries level0.resG, level0.res and level0.resS; the suffix's index is
        // also the image's index.
        const std::string path = std::string(serializedFilePath) + kSuffixes[i];
        if (LoadResourceImage(images.images[i], path.c_str(), i == 2))
            ++found;
    }
    return found;
}
