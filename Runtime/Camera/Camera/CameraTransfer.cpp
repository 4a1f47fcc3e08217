// The Camera's stored form, class version 2, after the Behaviour fields:
// clear flags, background colour, viewport rectangle (node version 2), near,
// far, field of view, orthographic flag (then alignment), orthographic size,
// depth, culling mask as a bit field (node version 2), rendering path,
// target texture, target display and eye, HDR and occlusion flags (then
// alignment), stereo convergence, separation and mirror mode. Old data named
// the orthographic flag "is ortho graphic" (a registered name conversion).
#include "Runtime/Camera/Camera/Camera.h"

#include "Runtime/Core/Transfer/TransferBitField.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"

namespace
{
// Editor-facing marks the type tree carries.
constexpr TransferMetaFlags kMetaFlagHideInInspector = 0x800;

// The viewport, stored as a version-2 "Rectf".
struct StoredViewportRect
{
    Rectf& rect;
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};
} // namespace

template <class TransferFunction> void Camera::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", kMetaFlagHideInInspector);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", kMetaFlagHideInInspector);
    StoredViewportRect viewport{m_NormalizedViewPortRect};
    transfer.Transfer(viewport, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kMetaFlagHideInInspector);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    StoredBitField cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTextureReference, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Camera, Behaviour)
