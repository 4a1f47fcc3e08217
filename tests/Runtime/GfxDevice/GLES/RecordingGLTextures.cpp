// Texture, sampler, label and barrier entry points of the recording table.
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"

#include <cstring>

// Named, not anonymous: the recording files share a program and define the
// same entry-point names.
namespace RecordingGLTextures
{
// Keeps the value: GL_TEXTURE_2D is passed on as 3553.
long long I(GLenum v)
{
    return static_cast<long long>(v);
}

// Sampler names start at 500 and go on rising across tests.
GLuint s_NextSampler = 500;

// Tells TexImage2D and TexSubImage2D how many bytes to copy from the caller, so a result that is
// too large would read past the caller's data.
int BytesPerPixel(GLenum format, GLenum type)
{
    // Packed types hold a whole pixel in 16 bits whatever the format, so they are tested first:
    // GL_RGB with 5_6_5 takes 2 bytes, not the 3 found below.
    if (type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1)
        return 2;
    // Four floats of 4 bytes make 16 for GL_RGBA; a single-channel format takes 4.
    if (type == GL_FLOAT)
        return format == GL_RGBA ? 16 : 4;
    // From here the size follows from the format alone, at one byte per channel.
    switch (format)
    {
    case GL_ALPHA:
    case GL_RED:
    case GL_LUMINANCE: return 1;
    case GL_RG: return 2;
    case GL_RGB: return 3;
    default: return 4;
    }
}

// Stores the contents of an upload beside its call record, so a test can compare bytes as well as
// arguments. size bytes must be readable at data.
void Keep(GLenum target, GLint level, const void* data, std::size_t size)
{
    // Null data means GL allocates the level without contents, so there is nothing to keep.
    // Without an active fake driver, uploads are dropped too.
    if (data == nullptr || ActiveFakeGLDriver() == nullptr)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The bytes are copied because GL lets the caller reuse or free its memory as soon as the call
    // returns.
    RecordedTextureUploads().push_back({target, level, std::vector<std::uint8_t>(bytes, bytes + size)});
}

// clang-format off
void GL_APIENTRY TexParameteri(GLenum target, GLenum name, GLint value) { RecordGLCall(Call("glTexParameteri", I(target), I(name), value)); }
// The size counts tightly packed rows: 3 x 2 pixels of GL_RGB make 18 bytes. Widening w first
// keeps the product from overflowing int on large textures.
void GL_APIENTRY TexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type, const void* data)
{ RecordGLCall(Call("glTexImage2D", I(target), level, internal, w, h, border, I(format), I(type))); Keep(target, level, data, std::size_t(w) * h * BytesPerPixel(format, type)); }
// The pixels of 3D and array textures are not kept, here or in TexSubImage3D, so
// RecordedTextureUploads has no element for them.
void GL_APIENTRY TexImage3D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLsizei d, GLint border, GLenum format, GLenum type, const void*)
{ RecordGLCall(Call("glTexImage3D", I(target), level, internal, w, h, d, border, I(format), I(type))); }
void GL_APIENTRY TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, const void* data)
{ RecordGLCall(Call("glTexSubImage2D", I(target), level, x, y, w, h, I(format), I(type))); Keep(target, level, data, std::size_t(w) * h * BytesPerPixel(format, type)); }
void GL_APIENTRY TexSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLenum format, GLenum type, const void*)
{ RecordGLCall(Call("glTexSubImage3D", I(target), level, x, y, z, w, h, d, I(format), I(type))); }
// Block formats have no whole number of bytes per pixel to multiply, so the size given by the
// caller is used as it is.
void GL_APIENTRY CompressedTexImage2D(GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border, GLsizei size, const void* data)
{ RecordGLCall(Call("glCompressedTexImage2D", I(target), level, I(internal), w, h, border, size)); Keep(target, level, data, std::size_t(size)); }
void GL_APIENTRY CompressedTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLsizei size, const void* data)
{ RecordGLCall(Call("glCompressedTexSubImage2D", I(target), level, x, y, w, h, I(format), size)); Keep(target, level, data, std::size_t(size)); }
void GL_APIENTRY TexStorage2D(GLenum target, GLsizei levels, GLenum internal, GLsizei w, GLsizei h)
{ RecordGLCall(Call("glTexStorage2D", I(target), levels, I(internal), w, h)); }
void GL_APIENTRY TexStorage3D(GLenum target, GLsizei levels, GLenum internal, GLsizei w, GLsizei h, GLsizei d)
{ RecordGLCall(Call("glTexStorage3D", I(target), levels, I(internal), w, h, d)); }
void GL_APIENTRY GenerateMipmap(GLenum target) { RecordGLCall(Call("glGenerateMipmap", I(target))); }
// The names go to the caller's array; the record has only how many were made.
void GL_APIENTRY GenSamplers(GLsizei n, GLuint* v) { for (GLsizei i = 0; i < n; ++i) v[i] = s_NextSampler++; RecordGLCall(Call("glGenSamplers", n)); }
void GL_APIENTRY SamplerParameteri(GLuint s, GLenum name, GLint value) { RecordGLCall(Call("glSamplerParameteri", s, I(name), value)); }
// Records the first name alone, so v needs at least one element.
void GL_APIENTRY DeleteTextures(GLsizei, const GLuint* v) { RecordGLCall(Call("glDeleteTextures", v[0])); }
// The bits are recorded as one combined number: texture fetch (8) with shader image access (32)
// reads 40.
void GL_APIENTRY MemoryBarrier(GLbitfield bits) { RecordGLCall(Call("glMemoryBarrier", bits)); }
// Only records the label. GetObjectLabel in RecordingGLFramebuffers.cpp reads a map that this
// version does not fill, so code that reads labels back needs that file's LabelObject.
void GL_APIENTRY LabelObjectEXT(GLenum type, GLuint name, GLsizei length, const GLchar* label)
{ RecordGLCall(Call("glLabelObjectEXT", I(type), name, length) + " " + label); }
// Ignores the target and looks the parameter up in the active driver's integers, which lets a test
// script the answer.
void GL_APIENTRY GetTexParameteriv(GLenum, GLenum name, GLint* value)
{
    const FakeGLDriver* driver = ActiveFakeGLDriver();
    *value = 0;
    // With no active driver, or no entry for the parameter, the value stays at the 0 set above.
    if (driver != nullptr)
    {
        auto found = driver->integers.find(name);
        if (found != driver->integers.end())
            *value = found->second;
    }
}
// clang-format on

struct Entry
{
    // Must be the full GL name, suffix included, since the lookup compares whole strings.
    const char* name;
    void* function;
};

#define ENTRY(glName, fn) {glName, reinterpret_cast<void*>(fn)}
const Entry kEntries[] = {
    ENTRY("glTexParameteri", TexParameteri), ENTRY("glTexImage2D", TexImage2D), ENTRY("glTexImage3D", TexImage3D),
    ENTRY("glTexSubImage2D", TexSubImage2D), ENTRY("glTexSubImage3D", TexSubImage3D),
    ENTRY("glCompressedTexImage2D", CompressedTexImage2D), ENTRY("glCompressedTexSubImage2D", CompressedTexSubImage2D),
    ENTRY("glTexStorage2D", TexStorage2D), ENTRY("glTexStorage3D", TexStorage3D),
    ENTRY("glGenerateMipmap", GenerateMipmap), ENTRY("glGenSamplers", GenSamplers),
    ENTRY("glSamplerParameteri", SamplerParameteri), ENTRY("glDeleteTextures", DeleteTextures),
    ENTRY("glMemoryBarrier", MemoryBarrier), ENTRY("glLabelObjectEXT", LabelObjectEXT),
    ENTRY("glGetTexParameteriv", GetTexParameteriv),
};
#undef ENTRY
} // namespace RecordingGLTextures

// Searches the table in order and gives null for a name it lacks; name must not be null.
void* ResolveTextureGLEntry(const char* name)
{
    for (const RecordingGLTextures::Entry& entry : RecordingGLTextures::kEntries)
    {
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    }
    return nullptr;
}

// Uploads are appended in call order, and nothing here empties the list. A test that counts them
// should clear it first through the returned reference.
std::vector<RecordedTextureData>& RecordedTextureUploads()
{
    // Built on first use, so it is ready even when an upload is recorded during static
    // initialisation.
    static std::vector<RecordedTextureData> uploads;
    return uploads;
}
