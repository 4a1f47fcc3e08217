// Turning Glintform text into a runtime shader: the parse, then the
// conversion of the parsed records into subshaders, passes, programs and
// variants, with fall-backs, used passes and dependencies resolved by name.
// Main thread; one conversion at a time (the parser's state is process-wide).
#pragma once

#include "Runtime/Core/Objects/PPtr.h"

#include <cstddef>
#include <vector>

class Shader;
class ShaderMessageSet;
namespace Glintform
{
class ShaderRuntime;
struct ParserShader;
} // namespace Glintform

typedef std::vector<PPtr<Shader>> ShaderDependencyList;

// Parses and converts. parsedOut receives the parsed shader (or null), which
// the caller destroys. Null when the text fails, has errors, or no subshader
// survives (with the warning unless the text says Fallback Off).
Glintform::ShaderRuntime* ParseAndConvertShader(const char* text, std::size_t length,
                                                ShaderDependencyList& dependencies, bool baked,
                                                Glintform::ParserShader** parsedOut,
                                                ShaderMessageSet& messages, int rendererType,
                                                Shader* shader);

// The conversion half. Unless baked, the dependency list is emptied and
// refilled with every shader resolved by name.
Glintform::ShaderRuntime* ConvertParsedShader(const Glintform::ParserShader& parsed,
                                              ShaderDependencyList& dependencies, bool baked,
                                              ShaderMessageSet& messages, Shader* shader);

enum
{
    // The shader part of a UsePass name is at most this long.
    kMaxUsePassShaderNameLength = 255,
};
