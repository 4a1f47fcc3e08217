// Shader, program and uniform entry points of the recording table: shaders
// always compile, programs always link, and reflection answers from a fake
// list of active uniforms. Sources handed to GL are kept in call order.
#pragma once

#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"

#include <string>
#include <vector>

struct FakeGLUniform
{
    std::string name;
    GLint size;
    GLenum type;
    GLint location;
};

struct FakeGLProgramDriver
{
    std::vector<FakeGLUniform> uniforms;
    GLint geometryInputType = GL_TRIANGLES;
    // (stage enum, source) of every glShaderSource.
    std::vector<std::pair<GLenum, std::string>> sources;
    // (name, binding) of each active shader storage block.
    std::vector<std::pair<std::string, GLint>> storageBlocks;
};

FakeGLProgramDriver& FakeGLPrograms();
void* ResolveProgramGLEntry(const char* name);
// Images, dispatches, indirect draws, program uniforms and the storage-block
// queries (RecordingGLCompute.cpp).
void* ResolveComputeGLEntry(const char* name);
