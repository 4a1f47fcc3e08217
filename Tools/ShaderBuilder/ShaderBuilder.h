// Turns a readable shader source into the engine's Glintform text. The source
// is a Glintform shader whose passes carry, in place of Program blocks, one
// PROGRAM ... ENDPROGRAM block of GLSL ES 3.00 text with "#ifdef VERTEX" and
// "#ifdef FRAGMENT" sections, optional `#include "Name.glsl"` lines (read from
// one include folder) and optional "#pragma multi_compile A B ..." lines ("__"
// stands for no keyword). Each block becomes Program "vp" and Program "fp",
// each with one "gles3 " sub-program per keyword combination. Only GLES 3
// programs are made: on a GLES 2 device these shaders report unsupported.
// Runs on the calling thread; no shared state.
#pragma once

#include <string>
#include <vector>

struct ShaderBuildProgram
{
    // The combination's keywords, "__" left out, in multi_compile line order.
    std::vector<std::string> keywords;
    // The GLSL text of the sub-program: includes inlined, the keywords'
    // #define lines after #version, both stage sections kept.
    std::string text;
    int programIndex = 0;
};

struct ShaderBuildResult
{
    std::string glintform;
    // Every program written, once per combination (the vp and fp blocks hold
    // the same text), for checks such as compiling them.
    std::vector<ShaderBuildProgram> programs;
};

// Builds source text; sourceName is the file name the errors carry. On a
// refused source returns false with error = "<file>:<line>: <what>" and
// leaves result empty.
bool BuildShaderText(const std::string& source, const std::string& sourceName,
                     const std::string& includeFolder, ShaderBuildResult& result,
                     std::string& error);

// Reads sourcePath and builds it.
bool BuildShaderFile(const std::string& sourcePath, const std::string& includeFolder,
                     ShaderBuildResult& result, std::string& error);

// The shader's name from its source path: the path below the first
// "Shaders/" folder without the extension ("ImageEffects/Colour/Grayscale"),
// or the file name without extension when there is no such folder.
std::string ShaderNameFromSourcePath(const std::string& sourcePath);
