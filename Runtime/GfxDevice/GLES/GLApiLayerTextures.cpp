// The GL layer's texture helpers: sampling and swizzle parameters, storage
// allocation, level and region uploads, mipmaps, samplers and debug
// labels.
#include "Runtime/GfxDevice/GLES/Internal/GLApiLayer.h"

#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include <algorithm>

namespace
{
// Binds a texture on the active unit for the helper's work and puts the
// previous binding back when it goes out of scope.
class ScopedTextureBinding
{
public:
    // The previous binding is passed by value, so it is read from the cache before the constructor
    // replaces it. The active unit must not change during the object's life, because the
    // destructor binds on whichever unit is active then.
    ScopedTextureBinding(GLApiLayer& api, GLuint name, int dimension, GLuint previous, int previousDimension)
        : m_Api(api), m_Previous(previous), m_PreviousDimension(previousDimension)
    {
        m_Api.BindTexture(name, dimension);
    }
    // If the texture was already bound, both binds match the cache and no GL call is made.
    ~ScopedTextureBinding() { m_Api.BindTexture(m_Previous, m_PreviousDimension); }

private:
    GLApiLayer& m_Api;
    GLuint m_Previous;
    int m_PreviousDimension;
};

// GL decides on sRGB decoding from the internal format, so the same texel data needs a different
// enum for each colour space.
GLenum InternalFormat(const GLTextureFormatDesc& desc, bool sRGB)
{
    return sRGB ? desc.internalFormatSRGB : desc.internalFormat;
}

// Wrap, filters and anisotropy through a texture or sampler parameter setter.
template <class Setter>
void ApplySampling(const DeviceCaps& caps, int filter, int wrap, int anisotropy, bool hasMips, Setter set)
{
    // One wrap mode serves all axes. The setter hides whether the values go to a texture or a
    // sampler, so both follow the same rules. Anisotropy is capped at the device limit: a request
    // for 16 on a device that allows 8 sets 8.
    const GLint wrapMode = static_cast<GLint>(GetGLWrapMode(wrap));
    set(GL_TEXTURE_WRAP_S, wrapMode);
    set(GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTextures)
        set(GL_TEXTURE_WRAP_R, wrapMode);
    set(GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GetGLMagFilter(filter)));
    set(GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GetGLTextureFilter(filter, hasMips)));
    // Anisotropy refines the choice among mip levels; a texture without mips
    // (a lookup table, a run-time ramp) keeps plain filtering, which Mesa
    // would otherwise spread over neighbouring texels of its only level.
    if (anisotropy > 0 && hasMips && caps.hasAnisotropicFiltering)
        set(GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisotropy));
}

bool IsCompressedDesc(const GLTextureFormatDesc& desc)
{
    return (desc.flags & 1) != 0;
}
} // namespace

// Parameters go to the texture bound to this target on the active unit, so the caller has to bind
// it first.
void GLApiLayer::SetTextureSampling(int dimension, int filter, int wrap, int anisotropy, bool hasMips)
{
    const GLenum target = m_Tables->GetTextureTarget(dimension);
    ApplySampling(*m_Caps, filter, wrap, anisotropy, hasMips,
                  [&](GLenum name, GLint value) { m_Functions.TexParameteri(target, name, value); });
}

// A pattern outside 0 to 8 leaves the texture's swizzle alone. Otherwise its four entries say, in
// the order red, green, blue, alpha, what the shader reads for each channel.
void GLApiLayer::SetTextureSwizzle(int dimension, int swizzlePattern)
{
    if (swizzlePattern < 0 || swizzlePattern >= 9)
        return;
    const GLenum target = m_Tables->GetTextureTarget(dimension);
    const GLenum* pattern = kGLSwizzlePatterns[swizzlePattern];
    m_Functions.TexParameteri(target, GL_TEXTURE_SWIZZLE_R, static_cast<GLint>(pattern[0]));
    m_Functions.TexParameteri(target, GL_TEXTURE_SWIZZLE_G, static_cast<GLint>(pattern[1]));
    m_Functions.TexParameteri(target, GL_TEXTURE_SWIZZLE_B, static_cast<GLint>(pattern[2]));
    m_Functions.TexParameteri(target, GL_TEXTURE_SWIZZLE_A, static_cast<GLint>(pattern[3]));
}

// The direct-state-access path is never taken: the capability code keeps
// directStateAccess at 0 on GLES, and the table resolves no named-texture
// entry points.
GLuint GLApiLayer::AllocateTexture(int dimension, int mipCount, int format, bool sRGB, int width, int height,
                                   int depth, bool generateMips)
{
    const GLuint name = GenTexture(dimension);
    // An unknown format still returns a valid name, but one without storage, so the caller still
    // has to delete it.
    if (format < 0 || format >= kTexFormatCount)
        return name;
    const int unit = std::max(m_ActiveTextureUnit, 0);
    // The parameter, storage and mipmap calls below act on the bound texture. The scoped object
    // keeps it bound until the return and then restores the caller's texture.
    ScopedTextureBinding binding(*this, name, dimension, m_BoundTextures[unit], m_BoundDimensions[unit]);
    const GLenum target = m_Tables->GetTextureTarget(dimension);
    const GLTextureFormatDesc& desc = m_Tables->textureFormats[format];
    const GLenum internal = InternalFormat(desc, sRGB);
    // Texture storage allocates the whole chain in one call and fixes its size and format. The
    // other path defines each level separately and leaves the contents undefined.
    if (m_Caps->gles.hasTextureStorage)
    {
        if (dimension == 3)
            m_Functions.TexStorage3D(target, mipCount, internal, width, height, depth);
        else
            m_Functions.TexStorage2D(target, mipCount, internal, width, height);
    }
    else
    {
        for (int level = 0; level < mipCount; ++level)
        {
            // Each level halves the size and stops at 1. For 256x4, level 3 is 32 wide, while 4 >>
            // 3 gives 0 and is raised to 1.
            const int w = std::max(1, width >> level);
            const int h = std::max(1, height >> level);
            const int d = std::max(1, depth >> level);
            if (IsCompressedTextureFormat(format))
            {
                // GetMipLevelSize covers one slice, so the total is multiplied by the depth of the
                // level.
                const auto size = static_cast<GLsizei>(GetMipLevelSize(w, h, format) * d);
                m_Functions.CompressedTexImage2D(target, level, internal, w, h, 0, size, nullptr);
            }
            else if (dimension == 3)
            {
                if (m_Functions.TexImage3D != nullptr)
                    m_Functions.TexImage3D(target, level, static_cast<GLint>(internal), w, h, d, 0, desc.format,
                                           desc.type, nullptr);
            }
            else
            {
                m_Functions.TexImage2D(target, level, static_cast<GLint>(internal), w, h, 0, desc.format,
                                       desc.type, nullptr);
            }
        }
    }
    if (m_Caps->gles.hasES3TextureFeatures)
        m_Functions.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level is far above most chains, and a mipmapped texture whose chain
    // stops early counts as incomplete. With 5 levels the last index is 4.
    if (m_Caps->hasTextureMaxLevel)
        m_Functions.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    if (generateMips)
        m_Functions.GenerateMipmap(target);
    // The defaults are set while the texture is still bound. Anisotropy 0 skips that parameter,
    // and a single-level texture gets a filter that needs no mips.
    SetTextureSampling(dimension, 0, 1, 0, mipCount > 1);
    return name;
}

// Nothing is bound here: the texture must already be bound on the active unit. The target is
// passed apart from the dimension because a cube face has its own upload target.
void GLApiLayer::SpecifyTextureLevel(int dimension, GLenum target, int format, bool sRGB, int level, int x,
                                     int y, int width, int height, int depth, std::size_t dataSize,
                                     const void* data)
{
    if (format < 0 || format >= kTexFormatCount)
        return;
    const GLTextureFormatDesc& desc = m_Tables->textureFormats[format];
    const bool compressed = IsCompressedDesc(desc);
    const auto size = static_cast<GLsizei>(dataSize);
    // Sub-image calls replace texels in a level that already exists, which storage with a fixed
    // layout requires. The calls further down define the level itself, so they take no x or y.
    if (m_Caps->gles.hasTextureStorage && (desc.flags & 4) != 0)
    {
        if (compressed)
            m_Functions.CompressedTexSubImage2D(target, level, x, y, width, height, desc.internalFormat, size, data);
        else if (dimension == 2 || dimension == 4)
            m_Functions.TexSubImage2D(target, level, x, y, width, height, desc.format, desc.type, data);
        else if (m_Functions.TexSubImage3D != nullptr)
            m_Functions.TexSubImage3D(target, level, x, y, 0, width, height, depth, desc.format, desc.type, data);
        return;
    }
    // The whole level is specified anew, so the internal format has to be given again, in the
    // colour space the caller asked for.
    const GLenum internal = InternalFormat(desc, sRGB);
    if (compressed)
        m_Functions.CompressedTexImage2D(target, level, internal, width, height, 0, size, data);
    else if (dimension == 2 || dimension == 4)
        m_Functions.TexImage2D(target, level, static_cast<GLint>(internal), width, height, 0, desc.format,
                               desc.type, data);
    else if (dimension == 3 && m_Caps->has3DTextures && m_Functions.TexImage3D != nullptr)
        m_Functions.TexImage3D(target, level, static_cast<GLint>(internal), width, height, depth, 0, desc.format,
                               desc.type, data);
}

// Only the given rectangle changes, and it must fit inside the level. Rows are read with the
// unpack alignment of 1 set by ResetState. For dimension 3 the upload covers the first slice
// alone, at depth offset 0 with depth 1.
void GLApiLayer::UpdateTextureRegion(GLuint name, int dimension, int level, int format, bool sRGB, int x, int y,
                                     int width, int height, std::size_t dataSize, const void* data)
{
    if (format < 0 || format >= kTexFormatCount)
        return;
    const int unit = std::max(m_ActiveTextureUnit, 0);
    ScopedTextureBinding binding(*this, name, dimension, m_BoundTextures[unit], m_BoundDimensions[unit]);
    const GLenum target = m_Tables->GetTextureTarget(dimension);
    const GLTextureFormatDesc& desc = m_Tables->textureFormats[format];
    if (IsCompressedDesc(desc))
        m_Functions.CompressedTexSubImage2D(target, level, x, y, width, height, InternalFormat(desc, sRGB),
                                            static_cast<GLsizei>(dataSize), data);
    else if (dimension != 3)
        m_Functions.TexSubImage2D(target, level, x, y, width, height, desc.format, desc.type, data);
    else if (m_Caps->has3DTextures && m_Functions.TexSubImage3D != nullptr)
        m_Functions.TexSubImage3D(target, level, x, y, 0, width, height, 1, desc.format, desc.type, data);
}

// The levels are built from the base level, so its texels must be uploaded first; later changes to
// them need another call.
void GLApiLayer::GenerateMipmaps(GLuint name, int dimension)
{
    const int unit = std::max(m_ActiveTextureUnit, 0);
    ScopedTextureBinding binding(*this, name, dimension, m_BoundTextures[unit], m_BoundDimensions[unit]);
    m_Functions.GenerateMipmap(m_Tables->GetTextureTarget(dimension));
}

GLuint GLApiLayer::CreateSampler(int filter, int wrap, int anisotropy)
{
    GLuint sampler = 0;
    // Zero is GL's "no sampler" name. Binding it makes the unit use the texture's own parameters,
    // so callers can bind the result without a special case.
    if (m_Functions.GenSamplers == nullptr)
        return 0;
    m_Functions.GenSamplers(1, &sampler);
    ApplySampling(*m_Caps, filter, wrap, anisotropy, false,
                  [&](GLenum name, GLint value) { m_Functions.SamplerParameteri(sampler, name, value); });
    return sampler;
}

// Labels only help debugging tools, so without the extension or a text the call does nothing. A
// length of 0 tells GL that the string ends with a null character.
void GLApiLayer::LabelObject(int labelType, GLuint name, const char* label)
{
    if (!m_Caps->gles.hasDebugLabel || m_Functions.LabelObjectEXT == nullptr || label == nullptr)
        return;
    m_Functions.LabelObjectEXT(m_Tables->labelTypes[labelType], name, 0, label);
}
