// orvix-data-builder <description.json> <output folder> [<files folder>]:
// writes the player's data files (see PlayerDataBuilder.h). The files the
// description names are read beside it, or from the files folder when one is
// given (a description written into the build folder from a source one).
#include "Tools/DataBuilder/PlayerDataBuilder.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf(
            stderr,
            "usage: orvix-data-builder <description.json> <output folder> [<files folder>]\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file)
    {
        std::fprintf(stderr, "orvix-data-builder: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    StartPlayerDataBuilderEngine();
    std::string error;
    const std::string description = argv[1];
    const std::size_t slash = description.find_last_of('/');
    const std::string folder = argc == 4                    ? std::string(argv[3])
                               : slash == std::string::npos ? std::string(".")
                                                            : description.substr(0, slash);
    const bool built = BuildPlayerData(text.str(), argv[2], error, folder);
    ReleaseUnreachableScriptValues();
    if (!built)
    {
        std::fprintf(stderr, "orvix-data-builder: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
