// orvix-beatmap-convert <notes.mid> <out folder> <song id>: writes the four
// beat maps of a chart (see BeatMapConverter.h). Exit status 1 on failure,
// 2 on a bad command line.
#include "Tools/BeatMapConverter/BeatMapConverter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: orvix-beatmap-convert <notes.mid> <out folder> <song id>\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long songId = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || errno != 0 || songId < 0 || songId > 0x7FFFFFFF)
    {
        std::fprintf(stderr, "orvix-beatmap-convert: the song id \"%s\" is not a number\n",
                     argv[3]);
        return 2;
    }
    std::vector<std::string> warnings;
    std::string error;
    const bool converted =
        ConvertChartFile(argv[1], argv[2], static_cast<int>(songId), warnings, error);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "orvix-beatmap-convert: warning: %s: %s\n", argv[1], warning.c_str());
    if (!converted)
    {
        std::fprintf(stderr, "orvix-beatmap-convert: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
