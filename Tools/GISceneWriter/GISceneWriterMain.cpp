// orvix-gi-scene-writer <folder>: writes the planar GI test scene's data files.
#include "Tools/GISceneWriter/GISceneWriter.h"

#include "Runtime/Base/Files/FileSystem/FileSystem.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Wrong usage exits with 2, a failed write with 1.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: orvix-gi-scene-writer <folder>\n");
        return 2;
    }
    // The file system has to exist before the scene is written; the result is examined only after
    // it is destroyed, so both outcomes tear it down.
    CreateFileSystem();
    const bool written = WriteGIPlaneScene(argv[1]);
    DestroyFileSystem();
    if (!written)
        std::fprintf(stderr, "orvix-gi-scene-writer: could not write the scene below '%s'\n",
                     argv[1]);
    return written ? 0 : 1;
}
