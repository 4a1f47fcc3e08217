// Render passes of one GL context: framebuffers per attachment set, the
// default, current and pending passes, lazy binding with load actions,
// store actions, clears, discards and surface destruction.
#include "Runtime/GfxDevice/GLES/Internal/FramebufferCacheGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <string>

namespace
{
// Limit for one label read back from GL; the buffer in LabelFramebuffer has one char more for the
// terminator.
constexpr int kMaxLabelLength = 128;

bool HasStencilFormat(GLenum format)
{
    return format == GL_DEPTH_STENCIL || format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8;
}

// Matches the surface in either role, depth or colour. Null never matches, so empty colour slots
// and a missing depth surface do not count as a hit.
bool Contains(const AttachmentSetup& set, const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return false;
    if (set.depth == surface)
        return true;
    for (int i = 0; i < set.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (set.colors[i] == surface)
            return true;
    }
    return false;
}

// Stricter than Contains: the surface's own isColor flag picks the side that is searched, so a
// depth surface is never looked for among the colour slots.
bool ContainsAsItsKind(const AttachmentSetup& set, const RenderSurfaceBase& surface)
{
    if (!surface.isColor)
        return set.depth == &surface;
    for (int i = 0; i < set.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (set.colors[i] == &surface)
            return true;
    }
    return false;
}
} // namespace

AttachmentSetup::AttachmentSetup()
{
    std::memset(this, 0, sizeof(*this));
}

// Orders sets as framebuffer keys. The load actions are left out, so passes that differ only in
// them share one framebuffer. Every colour slot is compared, even those past colorCount, so unused
// slots must stay null or equal sets would get separate entries. std::less gives unrelated
// pointers a total order, which a plain < does not promise.
bool AttachmentSetupLess::operator()(const AttachmentSetup& a, const AttachmentSetup& b) const
{
    if (a.colorCount != b.colorCount)
        return a.colorCount < b.colorCount;
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
    {
        if (a.colors[i] != b.colors[i])
            return std::less<const RenderSurfaceBase*>()(a.colors[i], b.colors[i]);
    }
    if (a.depth != b.depth)
        return std::less<const RenderSurfaceBase*>()(a.depth, b.depth);
    if (a.mipLevel != b.mipLevel)
        return a.mipLevel < b.mipLevel;
    return a.cubeFace < b.cubeFace;
}

// Starts from a zeroed set so that no stale slot leaks into the key. A null colour gives
// colorCount 0, a depth-only set. The face is -1 here but 0 in a set fresh from the constructor,
// and the two compare as different keys.
void InitAttachmentSetup(AttachmentSetup& set, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    set = AttachmentSetup();
    if (color != nullptr)
    {
        set.colors[0] = color;
        set.colorCount = 1;
    }
    set.depth = depth;
    set.mipLevel = 0;
    set.cubeFace = -1;
}

bool IsPlaceholderSurface(const RenderSurfaceBase& surface)
{
    return surface.IsPlaceholder();
}

FramebufferCacheGLES::FramebufferCacheGLES()
{
    m_DefaultColor.isColor = 1;
    m_DefaultColor.isDefault = 1;
    m_DefaultColor.samples = 1;
    m_DefaultDepth.isDefault = 1;
    m_DefaultDepth.samples = 1;
}

// Leaves all three passes empty, with framebuffer 0, until ResetDefaultSetup or SetDefaultSurfaces
// fills in the default one. Needed before other calls, since Api() goes through m_Device without a
// check.
void FramebufferCacheGLES::Init(GfxDeviceGLES& owner)
{
    m_Device = &owner;
    m_Framebuffers.clear();
    m_Default = m_Current = m_Pending = AttachmentSetup();
    m_DefaultFramebuffer = m_CurrentFramebuffer = m_PendingFramebuffer = 0;
    m_Viewport = m_Scissor = m_AppliedViewport = m_AppliedScissor = GfxRectInt();
    m_Applied = false;
}

void FramebufferCacheGLES::Destroy()
{
    m_Framebuffers.clear();
    m_Blitter.Release();
}

GLApiLayer& FramebufferCacheGLES::Api() const
{
    return m_Device->GetApi();
}

// Runs the blitter's Init on each call and returns null when it fails, so callers must be ready
// for no blitter.
BlitterGLES* FramebufferCacheGLES::GetBlitter()
{
    return m_Blitter.Init(*m_Device, 1) ? &m_Blitter : nullptr;
}

// Rebuilds the default records in place, keeping only their size, and points the default, current
// and pending passes at them. Unlike SetDefaultSurfaces it does not go through SetPendingPass, so
// no store action of the pass being left is carried out and the stored viewport and scissor stay
// as they were.
void FramebufferCacheGLES::ResetDefaultSetup(RenderSurfaceBase** outColor, RenderSurfaceBase** outDepth,
                                             GLuint framebuffer)
{
    const int width = m_DefaultColor.width;
    const int height = m_DefaultColor.height;
    m_DefaultColor = RenderSurfaceBase();
    m_DefaultDepth = RenderSurfaceBase();
    m_DefaultColor.isColor = 1;
    for (RenderSurfaceBase* surface : {&m_DefaultColor, &m_DefaultDepth})
    {
        surface->samples = 1;
        surface->isDefault = 1;
    }
    SetDefaultSize(width, height);
    InitAttachmentSetup(m_Default, &m_DefaultColor, &m_DefaultDepth);
    m_DefaultFramebuffer = framebuffer;
    // Entered in the table even when the name is 0, so that a later lookup of the default set
    // finds it and does not generate a new framebuffer.
    m_Framebuffers[m_Default] = framebuffer;
    m_Current = m_Pending = m_Default;
    m_CurrentFramebuffer = m_PendingFramebuffer = framebuffer;
    m_Applied = false;
    if (outColor != nullptr)
        *outColor = &m_DefaultColor;
    if (outDepth != nullptr)
        *outDepth = &m_DefaultDepth;
}

// Copies the given records into the cache's own two, whose addresses stay the same, so the default
// set keeps the same surface pointers in its key. A null argument leaves that record's previous
// values in place.
void FramebufferCacheGLES::SetDefaultSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth,
                                              GLuint framebuffer)
{
    if (color != nullptr && color != &m_DefaultColor)
        m_DefaultColor = *color;
    if (depth != nullptr && depth != &m_DefaultDepth)
        m_DefaultDepth = *depth;
    m_DefaultColor.isColor = 1;
    m_DefaultColor.isDefault = m_DefaultDepth.isDefault = 1;
    InitAttachmentSetup(m_Default, &m_DefaultColor, &m_DefaultDepth);
    m_DefaultFramebuffer = framebuffer;
    // Must come before SetPendingPass, which looks the set up and would create a framebuffer for
    // it if it were missing.
    m_Framebuffers[m_Default] = framebuffer;
    SetPendingPass(m_Default);
}

// Changes only the records. The viewport and scissor of a pass already chosen keep the old size
// until SetPendingPass next runs.
void FramebufferCacheGLES::SetDefaultSize(int width, int height)
{
    m_DefaultColor.width = m_DefaultDepth.width = width;
    m_DefaultColor.height = m_DefaultDepth.height = height;
}

// Enters a framebuffer made elsewhere, replacing an earlier entry for the same set, so
// GetOrCreateFramebuffer returns it instead of building one. A non-zero name entered here is
// deleted by DestroyRenderSurface when one of the set's surfaces goes; ForgetSurfaceRecord drops
// the entry without deleting it.
void FramebufferCacheGLES::RegisterFramebuffer(const AttachmentSetup& set, GLuint framebuffer)
{
    m_Framebuffers[set] = framebuffer;
}

// A result of 0 is ambiguous: the set is unknown, or it was registered with framebuffer 0.
GLuint FramebufferCacheGLES::FindFramebuffer(const AttachmentSetup& set) const
{
    auto found = m_Framebuffers.find(set);
    return found != m_Framebuffers.end() ? found->second : 0;
}

// Values other than default and pending fall through to the current pass. The result refers to the
// live set, so writing to it changes the pass itself.
AttachmentSetup& FramebufferCacheGLES::SetOf(int which)
{
    if (which == kPassDefault)
        return m_Default;
    return which == kPassPending ? m_Pending : m_Current;
}

void FramebufferCacheGLES::SelectPass(int which, bool markForClearing)
{
    // Works on a copy, so the marks below do not end up in the stored default or current set.
    AttachmentSetup set = SetOf(which);
    if (markForClearing)
    {
        set.colorLoadAction = kSurfaceLoadDontCare;
        set.depthLoadAction = kSurfaceLoadDontCare;
        // The mark on the surface record is the one PrepareForDraw acts on. Records are shared by
        // all sets that name them, so it lasts until a bind consumes it, whichever pass that is.
        if (set.colorCount > 0 && set.colors[0] != nullptr)
            set.colors[0]->loadAction = kSurfaceLoadDontCare;
        if (set.depth != nullptr)
            set.depth->loadAction = kSurfaceLoadDontCare;
    }
    SetPendingPass(set);
}

// Only records the request; PrepareForDraw does the binding, so choosing several passes in a row
// without drawing costs no framebuffer switches. Viewport and scissor are reset to the whole first
// colour surface, so a caller's own rectangles must be set after this call. Without a colour
// surface both become 0 by 0.
void FramebufferCacheGLES::SetPendingPass(const AttachmentSetup& set)
{
    // Runs first, while m_Current still describes the bound framebuffer and m_Pending still holds
    // the previous request, because it reads both.
    ApplyStoreActions();
    m_Pending = set;
    m_Applied = false;
    const RenderSurfaceBase* color = PendingColor();
    const GfxRectInt full{0, 0, color != nullptr ? color->width : 0, color != nullptr ? color->height : 0};
    m_Viewport = full;
    m_Scissor = full;
    if (m_Device != nullptr)
        m_Device->OnPassRectanglesReset(*this, full);
    m_PendingFramebuffer = GetOrCreateFramebuffer(m_Pending);
}

// Returns the cached framebuffer for the set, or builds one, attaches the surfaces and stores it.
// The framebuffer bound on entry is bound again at the end, so this can run in the middle of
// another pass.
GLuint FramebufferCacheGLES::GetOrCreateFramebuffer(const AttachmentSetup& set)
{
    auto found = m_Framebuffers.find(set);
    if (found != m_Framebuffers.end())
        return found->second;

    GLApiLayer& api = Api();
    const GLFunctions& f = api.Functions();
    const DeviceCaps& caps = api.Caps();
    GLuint framebuffer = 0;
    f.GenFramebuffers(1, &framebuffer);
    const GLuint previous = api.GetBinding(0);
    api.BindFramebuffer(0, framebuffer);

    for (int i = 0; i < set.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        const RenderSurfaceBase* surface = set.colors[i];
        if (surface == nullptr)
            continue;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        const GLTextureRecord* record = m_Device->FindTextureRecord(surface->textureID);
        // Surfaces without a usable texture are attached through their renderbuffer. A
        // renderbuffer of 0 simply leaves the attachment point empty.
        if (record == nullptr || record->name == 0 || surface->glFormat == 0)
        {
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, surface->renderbuffer);
            continue;
        }
        int level = set.mipLevel;
        if (level != 0 && !caps.gles.canRenderToMipLevels)
        {
            ReportLogMessage("Warning: Rendering to mipmap levels other than zero is not supported on this device",
                             0, __FILE__, __LINE__, kLogModeWarning, 0);
            level = 0;
        }
        if (surface->dimension == 4)
        {
            // Cube faces are consecutive enums, so face 3 gives GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
            // The clamp turns the -1 of InitAttachmentSetup into face 0, positive X.
            const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(set.cubeFace, 0, 5);
            f.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, face, record->name, level);
        }
        else if (surface->samples > 1 && caps.hasMultisampleRenderToTexture &&
                 f.FramebufferTexture2DMultisampleEXT != nullptr)
        {
            // With this extension the driver keeps the samples itself and resolves them into the
            // single-sampled texture, so no separate multisampled renderbuffer is attached here.
            f.FramebufferTexture2DMultisampleEXT(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, record->name, level,
                                                 surface->samples);
        }
        else
        {
            f.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, record->name, level);
        }
    }

    if (const RenderSurfaceBase* depth = set.depth)
    {
        const bool stencil = caps.hasRenderTargetStencil && HasStencilFormat(depth->glFormat);
        const GLTextureRecord* record = m_Device->FindTextureRecord(depth->textureID);
        if (record != nullptr && record->name != 0)
        {
            const GLenum target = depth->dimension == 4
                                      ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(set.cubeFace, 0, 5))
                                      : GLenum(GL_TEXTURE_2D);
            f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, record->name, 0);
            // A packed depth-stencil texture is attached a second time at the stencil point.
            // Otherwise the stencil point is explicitly emptied.
            if (stencil && caps.hasDepthStencilTextures)
                f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, target, record->name, 0);
            else
                f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        else
        {
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            if (stencil)
                f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                          depth->renderbuffer);
        }
    }

    if (caps.gles.hasDebugLabel)
        LabelFramebuffer(set, framebuffer);
    api.BindFramebuffer(0, previous);
    m_Framebuffers.emplace(set, framebuffer);
    return framebuffer;
}

// Names the framebuffer after its attachments, but only when they all carry the same label: colour
// "Shadow" with depth "Shadow" gives "Shadow", while a differing or unlabelled depth surface gives
// none. Placeholders are not asked.
void FramebufferCacheGLES::LabelFramebuffer(const AttachmentSetup& set, GLuint framebuffer)
{
    const GLFunctions& f = Api().Functions();
    if (f.GetObjectLabelEXT == nullptr)
        return;
    bool first = true;
    std::string common;
    // Returns false at the first label that differs from the first one seen, which ends the whole
    // search. A surface with neither texture nor renderbuffer counts as having an empty label.
    auto visit = [&](const RenderSurfaceBase* surface) {
        if (surface == nullptr || surface->IsPlaceholder())
            return true;
        char label[kMaxLabelLength + 1] = {};
        GLsizei length = 0;
        const GLTextureRecord* record = m_Device->FindTextureRecord(surface->textureID);
        if (record != nullptr && record->name != 0)
            f.GetObjectLabelEXT(GL_TEXTURE, record->name, kMaxLabelLength, &length, label);
        else if (surface->renderbuffer != 0)
            f.GetObjectLabelEXT(GL_RENDERBUFFER, surface->renderbuffer, kMaxLabelLength, &length, label);
        const std::string text(label, static_cast<std::size_t>(std::clamp(length, 0, kMaxLabelLength)));
        if (first)
        {
            common = text;
            first = false;
            return true;
        }
        return text == common;
    };
    for (int i = 0; i < set.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (!visit(set.colors[i]))
            return;
    }
    if (!visit(set.depth))
        return;
    if (!first && !common.empty())
        f.LabelObjectEXT(GL_FRAMEBUFFER, framebuffer, 0, common.c_str());
}

// Makes the chosen pass current and binds it at once, with its draw buffers and rectangles.
// Returns false when a pass that is not the default one has no framebuffer; 0 is bound even then.
// Load actions and m_Applied are left to the caller.
bool FramebufferCacheGLES::BindPass(int which)
{
    GLApiLayer& api = Api();
    GLuint framebuffer = 0;
    if (which == kPassDefault)
        framebuffer = m_DefaultFramebuffer;
    else if (which == kPassPending)
        framebuffer = m_PendingFramebuffer;
    else
        framebuffer = m_CurrentFramebuffer;
    m_Current = SetOf(which);
    m_CurrentFramebuffer = framebuffer;
    // Framebuffer 0 is only right for the default framebuffer's surfaces:
    // anything else without a name could not be made.
    const RenderSurfaceBase* color = m_Current.colorCount > 0 ? m_Current.colors[0] : nullptr;
    const RenderSurfaceBase* surface = color != nullptr ? color : m_Current.depth;
    const bool bound = framebuffer != 0 || surface == nullptr || surface->isDefault;
    api.BindFramebuffer(0, framebuffer);
    if (bound && framebuffer != 0 && api.Caps().gles.hasDrawBuffers && api.Functions().DrawBuffers != nullptr)
    {
        // Entry i may only be GL_COLOR_ATTACHMENT0 + i or GL_NONE in OpenGL ES 3, so a placeholder
        // keeps its position. Three targets with a placeholder in the middle give attachment 0,
        // none, attachment 2.
        GLenum buffers[kMaxColorRenderTargets];
        const int count = std::clamp(m_Current.colorCount, 0, static_cast<int>(kMaxColorRenderTargets));
        for (int i = 0; i < count; ++i)
        {
            const RenderSurfaceBase* attached = m_Current.colors[i];
            buffers[i] = attached == nullptr || attached->IsPlaceholder() ? GLenum(GL_NONE)
                                                                           : GLenum(GL_COLOR_ATTACHMENT0 + i);
        }
        if (count > 0)
            api.Functions().DrawBuffers(count, buffers);
    }
    ApplyRectangles();
    return bound;
}

// Viewport and scissor belong to the context, not to the framebuffer, so they survive a bind and
// are sent only when they differ from the last values sent.
void FramebufferCacheGLES::ApplyRectangles()
{
    const GLFunctions& f = Api().Functions();
    if (!(m_Viewport == m_AppliedViewport))
    {
        f.Viewport(m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height);
        m_AppliedViewport = m_Viewport;
    }
    if (!(m_Scissor == m_AppliedScissor))
    {
        f.Scissor(m_Scissor.x, m_Scissor.y, m_Scissor.width, m_Scissor.height);
        m_AppliedScissor = m_Scissor;
    }
}

// Turns the pending pass into the bound one just before drawing: bind, carry out load actions,
// then build mipmaps for the target that was left. Returns at once while m_Applied says the
// pending pass is already in place.
void FramebufferCacheGLES::PrepareForDraw()
{
    if (m_Applied)
        return;
    // Must be read before BindPass, which overwrites m_Current with the pending set.
    RenderSurfaceBase* previousColor = m_Current.colorCount > 0 ? m_Current.colors[0] : nullptr;
    if (BindPass(kPassPending))
    {
        // Every colour target of the pass, not just the first: a load
        // action left pending on another would discard it when it is bound
        // again later.
        std::uint32_t colorLoads = 0;
        for (int i = 0; i < m_Pending.colorCount && i < kMaxColorRenderTargets; ++i)
        {
            RenderSurfaceBase* color = m_Pending.colors[i];
            if (color == nullptr)
                continue;
            // Bit i stands for colour attachment i: marks on targets 0 and 2 give 5. Placeholders
            // set no bit, but their mark is cleared all the same.
            if (color->loadAction == kSurfaceLoadDontCare && !color->IsPlaceholder())
                colorLoads |= 1u << i;
            color->loadAction = kSurfaceLoadKeep;
        }
        RenderSurfaceBase* depth = PendingDepth();
        const bool depthLoad = depth != nullptr && depth->loadAction == kSurfaceLoadDontCare && !depth->IsPlaceholder();
        if (colorLoads != 0 || depthLoad)
        {
            // Invalidating is preferred to clearing where the device asks for both. If it asks for
            // neither, the old contents simply stay.
            const DeviceCapsGLES& gles = Api().Caps().gles;
            if (gles.invalidateOnLoad)
                InvalidateAttachments(colorLoads, depthLoad);
            else if (gles.clearOnLoad)
                LoadClear(colorLoads != 0, depthLoad);
        }
        if (depth != nullptr)
            depth->loadAction = kSurfaceLoadKeep;
        m_Pending.colorLoadAction = m_Pending.depthLoadAction = kSurfaceLoadKeep;
    }
    const std::uint32_t autoMips = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
    // Both flags must be set; a surface with mipmaps but no automatic generation is left alone.
    // This waits until the target is left because its top level is complete only then.
    if (previousColor != nullptr && (previousColor->flags & autoMips) == autoMips)
    {
        if (const GLTextureRecord* record = m_Device->FindTextureRecord(previousColor->textureID))
            Api().GenerateMipmaps(record->name, previousColor->dimension != 0 ? previousColor->dimension : 2);
    }
    m_Applied = true;
}

void FramebufferCacheGLES::LoadClear(bool color, bool depth)
{
    GLApiLayer& api = Api();
    const GLFunctions& f = api.Functions();
    GLbitfield bits = 0;
    if (color)
        bits |= GL_COLOR_BUFFER_BIT;
    if (depth)
        bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    // The load clear writes everything: masks and scissor must not limit it,
    // and the device's cached state must stay true afterwards.
    const bool scissor = api.IsEnabled(kGLCapScissorTest);
    // Switched off with the raw GL call, bypassing the API layer, so the Enable at the end must
    // stay paired with it for GL to match the layer again.
    if (scissor)
        f.Disable(GL_SCISSOR_TEST);
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask = GL_TRUE;
    GLint stencilMask = 0xFF;
    f.GetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    f.GetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    f.GetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f.DepthMask(GL_TRUE);
    f.StencilMask(0xFF);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    api.ClearBuffers(bits, black, 0, 1.0f);
    f.ColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    f.DepthMask(depthMask);
    f.StencilMask(static_cast<GLuint>(stencilMask));
    if (scissor)
        f.Enable(GL_SCISSOR_TEST);
}

// Discards the contents of the pass being left where a surface asks for it. Each request works
// once: it is set back to keep as soon as it is collected, so the next use of the surface stores
// normally.
void FramebufferCacheGLES::ApplyStoreActions()
{
    std::uint32_t mask = 0;
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = i < m_Current.colorCount ? m_Current.colors[i] : nullptr;
        // A colour slot is considered only when both the current and the pending set fill it; a
        // request in another slot stays on its surface.
        if (i >= m_Pending.colorCount || m_Pending.colors[i] == nullptr || surface == nullptr)
            continue;
        if (surface->storeAction == kSurfaceStoreDontCare)
        {
            mask |= 1u << i;
            surface->storeAction = kSurfaceStoreKeep;
        }
    }
    bool depth = false;
    if (m_Current.depth != nullptr && m_Current.depth->storeAction == kSurfaceStoreDontCare)
    {
        depth = true;
        m_Current.depth->storeAction = kSurfaceStoreKeep;
    }
    if (mask != 0 || depth)
        InvalidateAttachments(mask, depth);
}

// Acts on m_Current and on the framebuffer bound at that moment, so the two must agree.
// PrepareForDraw therefore calls it only after BindPass. Does nothing where the device cannot
// invalidate.
void FramebufferCacheGLES::InvalidateAttachments(std::uint32_t colorMask, bool depth)
{
    GLApiLayer& api = Api();
    if (!api.Caps().gles.hasInvalidateFramebuffer || api.Functions().InvalidateFramebuffer == nullptr)
        return;
    // GL names the buffers of framebuffer 0 differently from attachments. The test is on the name,
    // not on the default pass, because a default pass with a non-zero framebuffer has ordinary
    // attachments.
    const bool defaultFramebuffer = m_CurrentFramebuffer == 0;
    // Room for every colour target plus depth and stencil, which are discarded together.
    GLenum attachments[kMaxColorRenderTargets + 2];
    int count = 0;
    for (int i = 0; i < m_Current.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if ((colorMask & (1u << i)) != 0)
            attachments[count++] = defaultFramebuffer ? GLenum(GL_COLOR) : GLenum(GL_COLOR_ATTACHMENT0 + i);
    }
    if (depth)
    {
        attachments[count++] = defaultFramebuffer ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT);
        attachments[count++] = defaultFramebuffer ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT);
    }
    // On OpenGL ES 2 the slot holds the discard extension's entry, same arguments.
    if (count > 0)
        api.Functions().InvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void FramebufferCacheGLES::ClearPass(int clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    RenderSurfaceBase* colorSurface = PendingColor();
    RenderSurfaceBase* depthSurface = PendingDepth();
    // Only a viewport over the whole surface makes the load clear redundant. On a 1024 by 768
    // target, a 512 by 768 viewport leaves the mark set, and PrepareForDraw clears everything
    // first.
    if (Api().Caps().gles.clearOnLoad && colorSurface != nullptr && m_Viewport.x == 0 && m_Viewport.y == 0 &&
        m_Viewport.width == colorSurface->width && m_Viewport.height == colorSurface->height)
    {
        // The clear replaces the load clear.
        colorSurface->loadAction = kSurfaceLoadKeep;
        if (depthSurface != nullptr)
            depthSurface->loadAction = kSurfaceLoadKeep;
    }
    // The pass must be bound before clearing, and the marks above must be changed before this, as
    // it consumes them.
    PrepareForDraw();
    const bool colorOn = (clearFlags & kGfxClearColor) != 0 && colorSurface != nullptr &&
                         !colorSurface->IsPlaceholder();
    const bool depthReal = depthSurface != nullptr && !depthSurface->IsPlaceholder();
    const bool depthOn = (clearFlags & kGfxClearDepth) != 0 && depthReal;
    // The default depth surface is taken to have stencil whatever its glFormat says; other
    // surfaces must show a packed format.
    const bool stencilOn = (clearFlags & kGfxClearStencil) != 0 && depthReal &&
                           (depthSurface->isDefault || HasStencilFormat(depthSurface->glFormat) ||
                            depthSurface->glFormat == GL_UNSIGNED_INT_24_8);
    m_Device->ClearCurrentTarget(colorOn, depthOn, stencilOn, color, stencil, depth);
}

// Always remembered, but sent to GL only while the pending pass is bound. Before that, GL still
// has another pass's framebuffer, and BindPass sends the rectangle later.
void FramebufferCacheGLES::SetViewportRect(const GfxRectInt& rect)
{
    m_Viewport = rect;
    if (m_Applied && !(m_Viewport == m_AppliedViewport))
    {
        Api().Functions().Viewport(rect.x, rect.y, rect.width, rect.height);
        m_AppliedViewport = rect;
    }
}

void FramebufferCacheGLES::SetScissorRect(const GfxRectInt& rect)
{
    m_Scissor = rect;
    if (m_Applied && !(m_Scissor == m_AppliedScissor))
    {
        Api().Functions().Scissor(rect.x, rect.y, rect.width, rect.height);
        m_AppliedScissor = rect;
    }
}

// Empty rectangles stand for "unknown", so the next real rectangle differs from them and is sent
// again.
void FramebufferCacheGLES::ForgetAppliedRectangles()
{
    m_AppliedViewport = GfxRectInt();
    m_AppliedScissor = GfxRectInt();
}

// For use after GL state was changed behind the cache: the next draw binds the pending pass again
// and resends its rectangles.
void FramebufferCacheGLES::Invalidate()
{
    m_Applied = false;
    ForgetAppliedRectangles();
}

// Marks the surface instead of touching GL. The load mark takes effect when the surface is next
// bound for drawing; the store mark, set only for a surface of the pending pass, when
// ApplyStoreActions leaves that pass.
void FramebufferCacheGLES::DiscardSurfaceContents(RenderSurfaceBase& surface)
{
    const DeviceCaps& caps = Api().Caps();
    surface.loadAction = caps.clearDiscardedSurfaces ? kSurfaceLoadDontCare : kSurfaceLoadKeep;
    surface.storeAction = ContainsAsItsKind(m_Pending, surface) && caps.gles.hasInvalidateFramebuffer
                              ? kSurfaceStoreDontCare
                              : kSurfaceStoreKeep;
}

// Works from the outside in: framebuffers that use the surface, then the passes that name it, then
// its texture and renderbuffer, and last the record. The record must outlive the pass changes,
// which still read it.
void FramebufferCacheGLES::DestroyRenderSurface(RenderSurfaceBase* surface, bool freeRecord)
{
    if (surface == nullptr)
        return;
    GLApiLayer& api = Api();
    const GLFunctions& f = api.Functions();
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        const AttachmentSetup& set = it->first;
        // Entries with name 0 are skipped because framebuffer 0 belongs to the window system and
        // cannot be deleted.
        if (!Contains(set, surface) || it->second == 0)
        {
            ++it;
            continue;
        }
        GLuint framebuffer = it->second;
        const GLuint previous = api.GetBinding(0);
        api.BindFramebuffer(0, framebuffer);
        for (int i = 0; i < set.colorCount && i < kMaxColorRenderTargets; ++i)
            f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
        if (set.depth != nullptr)
        {
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        // Goes back to the earlier binding, unless that was the framebuffer about to be deleted.
        api.BindFramebuffer(0, previous == framebuffer ? 0 : previous);
        api.DeleteFramebuffer(framebuffer);
        // GL may hand a deleted name out again, so the passes must not hold on to it.
        if (m_CurrentFramebuffer == it->second)
            m_CurrentFramebuffer = 0;
        if (m_PendingFramebuffer == it->second)
            m_PendingFramebuffer = 0;
        it = m_Framebuffers.erase(it);
    }

    const bool inPending = Contains(m_Pending, surface);
    const bool inCurrent = Contains(m_Current, surface);
    if (inPending)
    {
        ReportLogMessage("RenderTexture warning: Destroying active render texture. Switching to main context.", 0,
                         __FILE__, __LINE__, kLogModeError, 0);
        // The pass being left must not invalidate into a framebuffer that is gone.
        if (inCurrent)
        {
            m_Applied = false;
            BindPass(kPassDefault);
            m_Pending = m_Default;
            m_PendingFramebuffer = m_DefaultFramebuffer;
            m_Applied = true;
        }
        else
        {
            // The bound pass does not use the surface, so the ordinary switch with its store
            // actions can be used.
            SetPendingPass(m_Default);
        }
    }
    else if (inCurrent)
    {
        // Moves off the surface at once. BindPass does not set m_Applied, so a pending pass not
        // yet prepared still gets its load actions at the next draw.
        BindPass(kPassPending);
    }

    if (surface->textureID != 0)
        m_Device->DeleteTexture(surface->textureID);
    GLuint renderbuffer = surface->renderbuffer;
    api.DeleteRenderbuffer(renderbuffer);
    surface->renderbuffer = 0;
    // Only for records allocated with new. The two default records are members of this cache and
    // must not be freed this way.
    if (freeRecord)
        delete surface;
}

// Removes every mention of a record that is going away, without any GL call. A stale key would be
// dangerous: a new record at the same address would match it and get the old framebuffer.
void FramebufferCacheGLES::ForgetSurfaceRecord(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
        it = Contains(it->first, surface) ? m_Framebuffers.erase(it) : std::next(it);
    if (Contains(m_Pending, surface))
    {
        m_Pending = m_Default;
        m_PendingFramebuffer = m_DefaultFramebuffer;
        m_Applied = false;
    }
    if (Contains(m_Current, surface))
    {
        // What stays bound is no pass of ours any more: the next draw binds.
        m_Current = AttachmentSetup();
        m_Applied = false;
    }
}

// Framebuffer with this colour surface alone, at mip level 0, for work outside the passes. It is
// cached like the others and the binding is left unchanged.
GLuint FramebufferCacheGLES::GetColorFramebuffer(RenderSurfaceBase* color)
{
    AttachmentSetup set;
    InitAttachmentSetup(set, color, nullptr);
    return GetOrCreateFramebuffer(set);
}

// Depth counterpart of GetColorFramebuffer: the set has no colour targets at all, so its key
// differs from that of a pass pairing the same depth with a colour surface.
GLuint FramebufferCacheGLES::GetDepthOnlyFramebuffer(RenderSurfaceBase* depth)
{
    AttachmentSetup set;
    InitAttachmentSetup(set, nullptr, depth);
    return GetOrCreateFramebuffer(set);
}
