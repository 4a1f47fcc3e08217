/*
 * Reads the file in one pass, appending positions as v lines arrive and checking each face against
 * the vertices read so far, so a face must come after its vertices. The first bad index ends the
 * loop, and the contents of out count only when the result is true.
 */
#include "tests/Support/ObjTriangles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool ReadObjTriangles(const std::string& path, ObjTriangles& out)
{
    out = ObjTriangles();
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    char line[512];
    bool ok = true;
    while (ok && std::fgets(line, sizeof(line), file) != nullptr)
    {
        if (line[0] == 'v' && line[1] == ' ')
        {
            char* at = line + 2;
            for (int k = 0; k < 3; ++k)
                out.positions.push_back(std::strtof(at, &at));
        }
        else if (line[0] == 'f' && line[1] == ' ')
        {
            char* at = line + 2;
            for (int k = 0; k < 3; ++k)
            {
                const long index = std::strtol(at, &at, 10);
                // "a/b/c" corners: only the position index is read.
                while (*at != '\0' && *at != ' ' && *at != '\n')
                    ++at;
                // With 4 vertices, positions holds 12 floats and indices 1 to 4 pass. Text that is
                // no number parses as 0 and fails here.
                if (index < 1 || std::size_t(index) > out.positions.size() / 3)
                    ok = false;
                out.indices.push_back(std::uint32_t(index - 1));
            }
        }
    }
    std::fclose(file);
    return ok && !out.indices.empty();
}
