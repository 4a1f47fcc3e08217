// orvix-song-importer <output folder> <song folder>...: imports the song
// folders as songs 1, 2, ... (see SongImporter.h). Exit status 1 on failure,
// 2 on a bad command line.
#include "Tools/SongImporter/SongImporter.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: orvix-song-importer <output folder> <song folder>...\n");
        return 2;
    }
    const std::vector<std::string> folders(argv + 2, argv + argc);
    std::vector<std::string> warnings;
    std::string error;
    const bool imported = ImportSongs(folders, argv[1], warnings, error);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "orvix-song-importer: warning: %s\n", warning.c_str());
    if (!imported)
    {
        std::fprintf(stderr, "orvix-song-importer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
