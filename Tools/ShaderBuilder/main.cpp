// orvix-shader-builder <source.shader> <include folder> [<output>]: writes the
// Glintform text of one shader source (to standard output without an output
// path), for inspecting what the data build makes.
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr,
                     "usage: orvix-shader-builder <source.shader> <include folder> [<output>]\n");
        return 2;
    }
    ShaderBuildResult result;
    std::string error;
    if (!BuildShaderFile(argv[1], argv[2], result, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (argc == 3)
    {
        std::fwrite(result.glintform.data(), 1, result.glintform.size(), stdout);
        return 0;
    }
    std::ofstream output(argv[3], std::ios::binary);
    if (!output ||
        !output.write(result.glintform.data(),
                      static_cast<std::streamsize>(result.glintform.size())) ||
        !output.flush())
    {
        std::fprintf(stderr, "%s: cannot be written\n", argv[3]);
        return 1;
    }
    return 0;
}
