// A GL entry-point table for tests that check exact call sequences without
// pixels: every state call is recorded as "glName(arg, arg...)" (integers in
// decimal), queries answer from a small configurable fake driver.
#pragma once

#include "Runtime/GfxDevice/GLES/Internal/GLApiLayer.h"

#include <map>
#include <string>
#include <vector>

struct FakeGLDriver
{
    std::string vendor = "FakeVendor";
    std::string renderer = "FakeRenderer";
    std::string version = "OpenGL ES 3.0 FakeDriver 1.0";
    std::vector<std::string> extensions;
    std::map<GLenum, GLint> integers;
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;

    FakeGLDriver();
};

class RecordingGL
{
public:
    RecordingGL();
    ~RecordingGL();

    static void* Resolve(const char* name, void* user);

    FakeGLDriver driver;
    std::vector<std::string> calls;

    void Clear() { calls.clear(); }
    // Calls whose name starts with the prefix, in order.
    std::vector<std::string> Filter(const char* prefix) const;
    int Count(const std::string& call) const;
};

// For entry points recorded outside RecordingGL.cpp.
void RecordGLCall(std::string call);
const FakeGLDriver* ActiveFakeGLDriver();

// Texture entry points (RecordingGLTextures.cpp); pixel data handed to GL is
// kept in order of the calls.
struct RecordedTextureData
{
    GLenum target;
    GLint level;
    std::vector<std::uint8_t> bytes;
};
void* ResolveTextureGLEntry(const char* name);
std::vector<RecordedTextureData>& RecordedTextureUploads();

// Framebuffer, renderbuffer, read-back and label entry points
// (RecordingGLFramebuffers.cpp), and shader entry points a test installs
// into a device's table: shaders compile and programs link as the scripted
// compiler says, uniform locations are fixed per name.
struct FakeShaderCompiler
{
    bool compiles = true;
    bool links = true;
    std::string log = "0:1(1): error: scripted failure";
    // Every shader text handed to glShaderSource, in order.
    std::vector<std::string> sources;
};
FakeShaderCompiler& RecordedShaders();
// Labels given through glLabelObjectEXT, answered by glGetObjectLabelEXT.
void ClearRecordedLabels();
void* ResolveFramebufferGLEntry(const char* name);
void InstallScriptedShaderEntries(GLFunctions& functions);

// "glName(a, b, ...)" with integers in decimal, as recorded.
std::string Call(const char* name);
template <class... Args> std::string Call(const char* name, Args... args)
{
    std::string text = std::string(name) + "(";
    bool first = true;
    ((text += (first ? "" : ", ") + std::to_string(args), first = false), ...);
    return text + ")";
}
