// Render passes of one GL context. A pass is an attachment set (colour
// surfaces, depth surface, mip level, cube face); each distinct set gets one
// GL framebuffer, made on first use and kept until one of its surfaces is
// destroyed. Setting render targets only records the pending set: it binds
// lazily before the next draw, clear, resolve or read-back, honouring the
// surfaces' load actions then; leaving a pass applies their store actions.
// Viewport and scissor are re-given to GL only when they change.
// Used by the thread that owns the device; no locks.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GLES/Internal/BlitterGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GLIncludes.h"

#include <cstdint>
#include <map>

class GfxDeviceGLES;
class GLApiLayer;

// 112 bytes, compared and copied by value.
struct AttachmentSetup
{
    RenderSurfaceBase* colors[kMaxColorRenderTargets];
    RenderSurfaceBase* depth;
    std::int32_t colorCount;
    std::int32_t mipLevel;
    // 0 to 5; -1 none.
    std::int32_t cubeFace;
    std::uint8_t colorLoadAction;
    std::uint8_t depthLoadAction;
    // Further per-pass values of the interface; zero in every set built here.
    std::uint8_t reserved[26];

    // All bytes zero.
    AttachmentSetup();
};
static_assert(sizeof(AttachmentSetup) == 112, "attachment sets are 112 bytes");

// By colour count, each colour pointer, depth pointer, mip level, cube face.
struct AttachmentSetupLess
{
    bool operator()(const AttachmentSetup& a, const AttachmentSetup& b) const;
};

// Zeroes the set; one colour attachment when a colour surface is given.
void InitAttachmentSetup(AttachmentSetup& set, RenderSurfaceBase* color, RenderSurfaceBase* depth);
bool IsPlaceholderSurface(const RenderSurfaceBase& surface);

class FramebufferCacheGLES
{
public:
    enum Pass
    {
        kPassDefault = 0,
        kPassPending = 1,
        kPassCurrent = 2,
    };

    FramebufferCacheGLES();

    // Attaches the cache to its device; zeroed state, empty map.
    void Init(GfxDeviceGLES& owner);
    bool IsInitialized() const { return m_Device != nullptr; }
    GfxDeviceGLES& Device() const { return *m_Device; }
    // Forgets every framebuffer without deleting it (the context takes its
    // objects with it) and releases the blitter.
    void Destroy();
    // The grab blitter (variant 1), built on first use; null when it cannot be built.
    BlitterGLES* GetBlitter();

    // Default surfaces: samples 1, marked default; their size is kept.
    void ResetDefaultSetup(RenderSurfaceBase** outColor, RenderSurfaceBase** outDepth, GLuint framebuffer);
    // The view's own surfaces and framebuffer become the default pass (pending).
    void SetDefaultSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth, GLuint framebuffer);
    void SetDefaultSize(int width, int height);
    RenderSurfaceBase& DefaultColor() { return m_DefaultColor; }
    RenderSurfaceBase& DefaultDepth() { return m_DefaultDepth; }
    void RegisterFramebuffer(const AttachmentSetup& set, GLuint framebuffer);
    // The framebuffer mapped to a set; 0 when there is none.
    GLuint FindFramebuffer(const AttachmentSetup& set) const;

    // Which pass; with the mark, colour 0 and depth load "contents undefined".
    void SelectPass(int which, bool markForClearing);
    void SetPendingPass(const AttachmentSetup& set);
    GLuint GetOrCreateFramebuffer(const AttachmentSetup& set);
    bool BindPass(int which);
    void PrepareForDraw();
    // Flags: bit 0 colour, bit 1 depth, bit 2 stencil.
    void ClearPass(int clearFlags, const ColorRGBAf& color, float depth, int stencil);

    void SetViewportRect(const GfxRectInt& rect);
    void SetScissorRect(const GfxRectInt& rect);
    void ForgetAppliedRectangles();
    // The next draw binds the pending pass and gives viewport and scissor again.
    void Invalidate();

    void DiscardSurfaceContents(RenderSurfaceBase& surface);
    void InvalidateAttachments(std::uint32_t colorMask, bool depth);
    // Leaving the current pass: attachments not needed afterwards are invalidated.
    void ApplyStoreActions();
    // Detaches the surface from every framebuffer that uses it, deletes
    // those, leaves a pass that uses it, then deletes its storage.
    void DestroyRenderSurface(RenderSurfaceBase* surface, bool freeRecord);
    // A record about to be freed whose storage someone else owns (a shell's
    // buffer): the map forgets the sets that name it (their framebuffers stay
    // with their owner), and a current or pending pass that names it is left,
    // so no later pass change reads the freed record.
    void ForgetSurfaceRecord(const RenderSurfaceBase* surface);
    GLuint GetColorFramebuffer(RenderSurfaceBase* color);
    GLuint GetDepthOnlyFramebuffer(RenderSurfaceBase* depth);

    const AttachmentSetup& Pending() const { return m_Pending; }
    const AttachmentSetup& Current() const { return m_Current; }
    const AttachmentSetup& Default() const { return m_Default; }
    GLuint GetCurrentFramebuffer() const { return m_CurrentFramebuffer; }
    GLuint GetPendingFramebuffer() const { return m_PendingFramebuffer; }
    bool IsApplied() const { return m_Applied; }
    int GetFramebufferCount() const { return static_cast<int>(m_Framebuffers.size()); }
    // The pending pass's colour 0 and depth surface (null when absent).
    RenderSurfaceBase* PendingColor() const { return m_Pending.colorCount > 0 ? m_Pending.colors[0] : nullptr; }
    RenderSurfaceBase* PendingDepth() const { return m_Pending.depth; }

private:
    void ApplyRectangles();
    void LoadClear(bool color, bool depth);
    void LabelFramebuffer(const AttachmentSetup& set, GLuint framebuffer);
    AttachmentSetup& SetOf(int which);
    GLApiLayer& Api() const;

    GfxDeviceGLES* m_Device = nullptr;
    std::map<AttachmentSetup, GLuint, AttachmentSetupLess> m_Framebuffers;
    AttachmentSetup m_Default;
    AttachmentSetup m_Current;
    AttachmentSetup m_Pending;
    GLuint m_DefaultFramebuffer = 0;
    GLuint m_CurrentFramebuffer = 0;
    GLuint m_PendingFramebuffer = 0;
    GfxRectInt m_Viewport = {};
    GfxRectInt m_Scissor = {};
    GfxRectInt m_AppliedViewport = {};
    GfxRectInt m_AppliedScissor = {};
    bool m_Applied = false;
    RenderSurfaceBase m_DefaultColor;
    RenderSurfaceBase m_DefaultDepth;
    BlitterGLES m_Blitter;
};
