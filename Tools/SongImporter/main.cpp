// orvix-song-importer <output folder> <song folder>...: imports the song
// folders as songs 1, 2, ... with their table (see SongImporter.h).
// orvix-song-importer --song <id> <output folder> <song folder>: one song;
// orvix-song-importer --table <count> <output folder>: the table alone (so a
// build imports its songs side by side). Exit status 1 on failure, 2 on a
// bad command line.
#include "Tools/SongImporter/SongImporter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: orvix-song-importer <output folder> <song folder>...\n"
                         "       orvix-song-importer --song <id> <output folder> <song folder>\n"
                         "       orvix-song-importer --table <count> <output folder>\n");
    return 2;
}

// A song id or count from 1 to kMaxSongId; 0 for anything else.
int SongNumber(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > kMaxSongId)
        return 0;
    return static_cast<int>(value);
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> warnings;
    std::string error;
    bool imported = false;
    if (argc >= 2 && (std::strcmp(argv[1], "--song") == 0 || std::strcmp(argv[1], "--table") == 0))
    {
        const bool song = std::strcmp(argv[1], "--song") == 0;
        if (argc != (song ? 5 : 4))
            return Usage();
        const int number = SongNumber(argv[2]);
        if (number == 0)
        {
            std::fprintf(stderr, "orvix-song-importer: \"%s\" is no song number from 1 to %d\n",
                         argv[2], kMaxSongId);
            return 2;
        }
        imported = song ? ImportSong(argv[4], number, argv[3], warnings, error)
                        : WriteSongTable(number, argv[3], error);
    }
    else
    {
        if (argc < 3)
            return Usage();
        imported =
            ImportSongs(std::vector<std::string>(argv + 2, argv + argc), argv[1], warnings, error);
    }
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "orvix-song-importer: warning: %s\n", warning.c_str());
    if (!imported)
    {
        std::fprintf(stderr, "orvix-song-importer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
