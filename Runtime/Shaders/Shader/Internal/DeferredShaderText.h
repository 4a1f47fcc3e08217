// What the deferred paths' shader texts share: GLSL ES 3 programs turned
// into GLSL ES 1.00, Program blocks with a subprogram per GLES level for
// each keyword variant, and the hidden shader object made from a text.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <string>
#include <vector>

class Object;

struct DeferredProgramVariant
{
    std::string keywords;
    std::string gles3;
    // Empty: made from gles3.
    std::string gles;
};

void ReplaceAllText(std::string& text, const std::string& from, const std::string& to);
// The same program in GLSL ES 1.00: attributes and varyings, no version
// line, the built-in fragment colour and texture2D.
std::string ToGLES2Program(const std::string& gles3);
// Every variant for both GLES levels in each stage's Program block.
std::string DeferredPrograms(const std::vector<DeferredProgramVariant>& variants, const char* binds);
Object* MakeDeferredShaderObject(InstanceID instanceID, const char* name, const std::string& text);
