/*
 * Arranges canvases in a tree and turns the renderers below each one into batches, drawn as an
 * overlay or handed to cameras. UpdateCanvasRecursive drives the work: layout, then instructions
 * if the order is dirty, then batches, then the child canvases. A nested canvas leaves a
 * placeholder among its parent's instructions; drawing pairs placeholder groups with m_Children by
 * position, so both must keep the same order. Jobs may still be using the batch data, so methods
 * wait for them before touching it. Scale, camera and render mode come from the root canvas.
 */
#include "Runtime/UI/Canvas/Canvas.h"

#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderers/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Core/Scene/Transform/TransformTypes.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/Core/GfxBuffer.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/Canvas/CanvasRenderer.h"
#include "Runtime/UI/CanvasGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace UI
{
namespace
{
// Floor for values set from code; it keeps the divisions by the scale factor in the layout away
// from zero. CheckConsistency applies the larger floor below.
constexpr float kMinScaleFactor = 0.0001f;
constexpr float kMinLoadedScaleFactor = 0.001f;
constexpr int kDefaultCanvasMaterialHideFlags = 61;
constexpr TransferMetaFlags kCanvasCameraFlags = 0x800;
constexpr TransferMetaFlags kCanvasSortingFlags = 1;

Transform* CanvasTransformOf(const Object* component)
{
    // The cast is not checked, so callers must pass a component. One without a game object gives
    // null.
    const auto* owner = static_cast<const Orvix::Component*>(component);
    return owner->GetGameObjectPtr() != nullptr ? owner->GetGameObjectPtr()->GetTransform() : nullptr;
}

void ScreenSize(float& width, float& height)
{
    // Without a screen manager the size is 0 x 0, which callers use as it is.
    const ScreenManager* screen = GetScreenManager();
    width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
}

Canvas* NearestCanvasOf(const Orvix::GameObject& gameObject)
{
    return static_cast<Canvas*>(gameObject.FindAncestorComponentExact(Canvas::kClassID));
}

// The renderers on the way down from the transform, not below a game object
// that carries another canvas.
void MarkRenderersCanvasMoved(Transform& transform, const Canvas& canvas, bool first)
{
    Orvix::GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        Object* other = gameObject->QueryComponentExactClassID(Canvas::kClassID);
        if (!first && other != nullptr && other != &canvas)
            return;
        if (auto* renderer = static_cast<CanvasRenderer*>(gameObject->QueryComponentExactClassID(CanvasRenderer::kClassID)))
            renderer->MarkCanvasMoved();
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        MarkRenderersCanvasMoved(transform.GetChild(i), canvas, false);
}

// By ID: a later object registry may hand the same ID to another object.
KeptInstanceID s_DefaultCanvasMaterial;
} // namespace

Canvas::Canvas(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // Both flags start set, so the first update builds instructions and batches. The render data
    // keeps a pointer to this object's own batch list.
    m_RenderData.dirty = kCanvasBatchesDirty | kCanvasOrderDirty;
    m_RenderData.batchList = &m_BatchList;
}

// Runs on the batch-delete thread for canvases destroyed together: only what
// the canvas owns is released here. Everything that points at it let go in
// PrepareForDelete, on the main thread.
Canvas::~Canvas()
{
    m_BatchList.Release();
}

template <class TransferFunction> void Canvas::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Starts from the member, so a writer stores the current mode, and a reader's value is copied
    // back afterwards.
    std::int32_t renderMode = m_RenderMode;
    transfer.Transfer(renderMode, "m_RenderMode");
    m_RenderMode = renderMode;
    transfer.Transfer(m_Camera, "m_Camera", kCanvasCameraFlags);
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kCanvasSortingFlags);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kCanvasSortingFlags);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Canvas, Behaviour)

// --- derived settings -------------------------------------------------------

Canvas* Canvas::GetRootCanvas()
{
    // Follows parents past canvases that override sorting, since those keep their parent. In A > B
    // > C with B overriding, the root of C is A.
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

Canvas* Canvas::GetSortingRoot()
{
    // Stops at the first canvas that sorts on its own. In A > B > C with B overriding, the sorting
    // root of C is B.
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

int Canvas::GetRenderMode() const
{
    const Canvas* root = this;
    while (root->m_ParentCanvas != nullptr)
        root = root->m_ParentCanvas;
    // Camera mode without a camera behaves as an overlay. The stored mode does not change, so
    // setting a camera later brings camera mode back.
    if (root->m_RenderMode == kCanvasScreenSpaceCamera && root->m_Camera.Get() == nullptr)
        return kCanvasScreenSpaceOverlay;
    return root->m_RenderMode;
}

bool Canvas::GetPixelPerfect() const
{
    const Canvas* canvas = this;
    // The nearest canvas with its own setting decides, and otherwise the root.
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

float Canvas::GetInheritedAlpha() const
{
    const Transform* transform = CanvasTransformOf(this);
    if (transform == nullptr)
        return 1.0f;
    if (m_ParentCanvas == nullptr)
        return ComputeCanvasGroupAlpha(*transform, nullptr, nullptr);
    bool ended = false;
    // Covers the groups up to the parent canvas. If the walk reports that it ended there, the
    // parent's alpha is left out: 0.5 here under a parent of 0.5 gives 0.25, or 0.5 when ended.
    float alpha = ComputeCanvasGroupAlpha(*transform, CanvasTransformOf(m_ParentCanvas), &ended);
    if (!ended)
        alpha *= m_ParentCanvas->GetInheritedAlpha();
    return alpha;
}

Camera* Canvas::GetCamera() const
{
    const Canvas* root = this;
    while (root->m_ParentCanvas != nullptr)
        root = root->m_ParentCanvas;
    return root->m_Camera.Get();
}

// --- settings ----------------------------------------------------------------

void Canvas::SetRenderMode(int mode)
{
    // The mode belongs to the whole tree, so setting it on a nested canvas changes the root. The
    // comparison uses the stored mode, not the one GetRenderMode falls back to.
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == mode)
        return;
    root->m_RenderMode = mode;
    root->UpdateCanvasRectTransform(true);
}

void Canvas::SetCamera(Camera* camera)
{
    // No layout happens here; the next UpdateCanvasRectTransform of the root reads the new camera.
    GetRootCanvas()->m_Camera = PPtr<Camera>(camera);
}

float Canvas::GetScaleFactor() const
{
    const Canvas* root = this;
    while (root->m_ParentCanvas != nullptr)
        root = root->m_ParentCanvas;
    return root->m_ScaleFactor;
}

void Canvas::DeliverToHierarchy(const EngineMessageInfo& message)
{
    if (Transform* transform = CanvasTransformOf(this))
        transform->DeliverMessageToChildren(message);
}

void Canvas::SetScaleFactor(float factor)
{
    // NaN has to go first: std::max would return it unchanged, and it would compare as different
    // on every call.
    if (std::isnan(factor))
        return;
    Canvas* root = GetRootCanvas();
    // Zero and negative factors become 0.0001.
    factor = std::max(factor, kMinScaleFactor);
    if (factor == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = factor;
    // Laid out before the message goes out, so its receivers find the new size.
    root->UpdateCanvasRectTransform(true);
    root->DeliverToHierarchy(kMessageOnRectTransformDimensionsChange);
}

float Canvas::GetReferencePixelsPerUnit() const
{
    const Canvas* root = this;
    while (root->m_ParentCanvas != nullptr)
        root = root->m_ParentCanvas;
    return root->m_ReferencePixelsPerUnit;
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    if (std::isnan(value))
        return;
    Canvas* root = GetRootCanvas();
    value = std::max(value, kMinScaleFactor);
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    // No layout before this message, unlike in SetScaleFactor, because UpdateCanvasRectTransform
    // does not use this value.
    root->DeliverToHierarchy(kMessageOnRectTransformDimensionsChange);
}

int Canvas::GetRenderOrder() const
{
    const CanvasManager* manager = GetCanvasManagerPtr();
    return manager != nullptr ? manager->GetRenderOrder(*this) : 0;
}

void Canvas::SetOverrideSorting(bool value)
{
    // A root canvas already sorts on its own, so the call is ignored there.
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    // An overriding canvas keeps m_ParentCanvas but is listed with the manager's roots and not
    // among the parent's children. The flag changes first, so LeaveCurrentPlace would look in the
    // wrong list; the two moves are therefore written out.
    m_OverrideSorting = value;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (value)
    {
        m_ParentCanvas->RemoveChildCanvas(*this);
        if (manager != nullptr)
            manager->AddRootCanvas(*this);
    }
    else
    {
        if (manager != nullptr)
            manager->RemoveRootCanvas(*this);
        m_ParentCanvas->AddChildCanvas(*this);
    }
    DeliverToHierarchy(kMessageOnCanvasHierarchyChanged);
    RecomputeCanvasMatrix();
}

int Canvas::GetSortingOrder() const
{
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_SortingOrder;
}

void Canvas::SetSortingOrder(int order)
{
    // The order of such a canvas comes from its sorting root, so its own value cannot be set.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    // Keeps the low 16 bits: 40000 becomes -25536 and 65536 becomes 0. CanvasSortingKey relies on
    // this range.
    m_SortingOrder = std::int16_t(std::uint16_t(std::uint32_t(order)));
    // Just the overlay needs the manager's list sorted again. In the other modes AddGroupRenderer
    // reads the order when it makes the sort key.
    if (GetRenderMode() == kCanvasScreenSpaceOverlay)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->SortRootCanvases();
    }
}

int Canvas::GetSortingLayerID() const
{
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_SortingLayerID;
}

void Canvas::SetSortingLayerID(int id)
{
    if (GetRenderMode() == kCanvasScreenSpaceOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    // An unknown layer turns into layer 0 before the comparison, so passing one to a canvas
    // already on layer 0 changes nothing.
    if (id != 0 && !IsValidSortingLayerID(std::uint32_t(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RecomputeSortingLayerValue();
}

void Canvas::RecomputeSortingLayerValue()
{
    const TagManager* tags = GetTagManager();
    // A cached value that comparisons and sort keys read directly, so it must be recomputed
    // whenever the layer ID changes. Without a tag manager it is 0.
    m_SortingLayerValue = std::int16_t(tags != nullptr ? tags->GetSortingLayerValue(std::uint32_t(m_SortingLayerID)) : 0);
}

Orvix::Material* Canvas::GetDefaultCanvasMaterial()
{
    // The dynamic cast checks the type of whatever object now has the kept ID; if it is no
    // material, a new one is made.
    if (auto* existing = dynamic_cast<Orvix::Material*>(s_DefaultCanvasMaterial.Find()))
        return existing;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("UI/Default") : nullptr;
    // Nothing is kept on this path, so a later call looks for the shader again.
    if (shader == nullptr)
        return nullptr;
    Orvix::Material* material = Orvix::Material::CreateMaterial(shader, kDefaultCanvasMaterialHideFlags);
    if (material == nullptr)
        return nullptr;
    material->SetName("Default UI Material");
    s_DefaultCanvasMaterial.Set(material);
    return material;
}

void Canvas::ForgetDefaultCanvasMaterial()
{
    s_DefaultCanvasMaterial.Clear();
}

void Canvas::AddChildCanvas(Canvas& child)
{
    // Appended without regard to order; the dirty flag makes the next RebuildInstructions sort it
    // into place.
    m_Children.push_back(&child);
    SetOrderDirty();
}

void Canvas::RemoveChildCanvas(Canvas& child)
{
    const auto found = std::find(m_Children.begin(), m_Children.end(), &child);
    // A child that is not listed is no error, which lets PrepareForDelete call this for an
    // overriding canvas too.
    if (found != m_Children.end())
        m_Children.erase(found);
    SetOrderDirty();
}

void Canvas::RecomputeCanvasMatrix()
{
    // The matrix leads from world space into the root's space, not this canvas's own, so it has to
    // be renewed when the parent changes. Without a transform the previous matrix stays.
    Transform* transform = CanvasTransformOf(GetRootCanvas());
    if (transform != nullptr)
        m_RenderData.canvasMatrix = transform->GetWorldToLocalMatrix();
}

// --- layout ------------------------------------------------------------------

void Canvas::UpdateCanvasRectTransform(bool placeInFrontOfCamera)
{
    RectTransform* rect = AsRectTransform(CanvasTransformOf(this));
    // Just a root in a screen mode has its rectangle driven; for others the method goes straight
    // to the children. The test takes the stored mode, so camera mode without a camera enters too
    // and is laid out as an overlay.
    if (m_ParentCanvas == nullptr && rect != nullptr &&
        (m_RenderMode == kCanvasScreenSpaceOverlay || m_RenderMode == kCanvasScreenSpaceCamera))
    {
        // Taken now, because the rectangle may be gone by the time it is checked below.
        const InstanceID rectID = rect->GetInstanceID();
        // With both anchors on one point, the size delta set below is the full size of the
        // rectangle.
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        const int mode = GetRenderMode();
        float width = 0.0f;
        float height = 0.0f;
        float scale = m_ScaleFactor;
        if (mode == kCanvasScreenSpaceOverlay)
        {
            ScreenSize(width, height);
        }
        else if (const Camera* camera = m_Camera.Get())
        {
            const Rectf viewport = camera->GetScreenViewportRect();
            width = viewport.width;
            height = viewport.height;
            // An empty or NaN viewport height keeps the plain scale factor instead of dividing by
            // it.
            if (height != 0.0f && !std::isnan(height))
            {
                // Height of the camera's view at the plane. Orthographic size 5 gives 10; a field
                // of view of 90 degrees at distance 100 gives 2 x 100 x tan(45 degrees) = 200.
                const float viewHeight =
                    camera->GetOrthographic()
                        ? 2.0f * camera->GetOrthographicSize()
                        : 2.0f * m_PlaneDistance *
                              std::tan(camera->GetFov() * 0.5f / 360.0f * 2.0f * 3.14159265358979f);
                // World units per pixel, times the factor: a view height of 10 over 1000 pixels at
                // factor 1 gives 0.01, so the canvas just fills the view.
                scale = viewHeight / height * m_ScaleFactor;
            }
        }
        // Handlers of the layout notices may have destroyed the rectangle.
        if (FindObjectInInstanceIDMap(rectID) != rect)
            return;
        // A larger factor leaves fewer canvas units: 1920 pixels at factor 2 make a width of 960.
        rect->SetSizeDelta(Vector2f(width / m_ScaleFactor, height / m_ScaleFactor));
        // Gathers the kinds of change, so that one notification at the end covers scale, rotation
        // and position.
        int mask = 0;
        const Vector3f& localScale = rect->GetLocalScale();
        if (localScale.x != scale || localScale.y != scale || localScale.z != scale)
        {
            rect->SetLocalScaleDeferred(Vector3f(scale, scale, scale));
            rect->RecalculateScaleType();
            mask |= kTransformChangeScale;
        }
        if (mode == kCanvasScreenSpaceOverlay)
        {
            // The pivot is the middle, so half the size places the lower left corner at the
            // origin.
            rect->SetAnchoredPosition(Vector2f(width * 0.5f, height * 0.5f));
            const Quaternionf rotation = rect->GetRotation();
            if (!(rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && rotation.w == 1.0f))
            {
                rect->SetRotationWithoutNotification(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
                mask |= kTransformChangeRotation;
            }
        }
        else if (placeInFrontOfCamera)
        {
            mask |= PlaceInFrontOfCamera();
        }
        // A false result ends the method before m_Children is read.
        if (mask != 0 && !rect->NotifyTransformChanged(mask))
            return;
    }
    // A copy, because the child layouts send notices whose handlers can change m_Children during
    // the loop.
    const std::vector<Canvas*> children = m_Children;
    for (Canvas* child : children)
        child->UpdateCanvasRectTransform(true);
}

int Canvas::PlaceInFrontOfCamera()
{
    // Moves the transform without telling anyone; the caller must pass the returned mask to
    // NotifyTransformChanged.
    if (m_ParentCanvas != nullptr || GetRenderMode() != kCanvasScreenSpaceCamera)
        return 0;
    const Camera* camera = m_Camera.Get();
    Transform* own = CanvasTransformOf(this);
    Transform* cameraTransform = camera != nullptr ? CanvasTransformOf(camera) : nullptr;
    // A camera below the canvas would move along with it, so the target would shift again on each
    // update.
    if (own == nullptr || cameraTransform == nullptr || cameraTransform->IsChildOf(*own))
        return 0;
    const Quaternionf rotation = cameraTransform->GetRotation();
    // The point m_PlaneDistance along the camera's forward axis: an unrotated camera at (0, 1,
    // -10) with distance 100 gives (0, 1, 90).
    const Vector3f target =
        cameraTransform->GetPosition() + RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f)) * m_PlaneDistance;
    int mask = 0;
    // Written only on a difference, so a camera at rest leaves the mask at 0 and causes no
    // notification.
    if (!(own->GetPosition() == target))
    {
        own->SetPositionWithoutNotification(target);
        mask |= kTransformChangePosition;
    }
    const Quaternionf current = own->GetRotation();
    if (!(current.x == rotation.x && current.y == rotation.y && current.z == rotation.z && current.w == rotation.w))
    {
        own->SetRotationWithoutNotification(rotation);
        mask |= kTransformChangeRotation;
    }
    return mask;
}

void Canvas::LeaveCurrentPlace()
{
    // The list is chosen from m_ParentCanvas and m_OverrideSorting, so this must run before either
    // of them changes.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveRootCanvas(*this);
    }
    else
    {
        m_ParentCanvas->RemoveChildCanvas(*this);
    }
}

void Canvas::UpdateParentCanvas()
{
    Canvas* parent = nullptr;
    Transform* own = CanvasTransformOf(this);
    // Climbs from canvas to canvas until it meets one that is in the manager; others on the way
    // are stepped over, and the search goes on above them.
    for (Transform* transform = own != nullptr ? own->GetParent() : nullptr; transform != nullptr;)
    {
        Orvix::GameObject* gameObject = transform->GetGameObjectPtr();
        Canvas* found = gameObject != nullptr ? NearestCanvasOf(*gameObject) : nullptr;
        if (found == nullptr)
            break;
        if (found->IsAddedToManager())
        {
            parent = found;
            break;
        }
        Transform* foundTransform = CanvasTransformOf(found);
        transform = foundTransform != nullptr ? foundTransform->GetParent() : nullptr;
    }
    // An unchanged parent ends it here, so repeated hierarchy messages do not shuffle the lists.
    if (parent == m_ParentCanvas)
        return;
    m_BoundsDirty = 1;
    // Cached bounds include those of the children, so both the old chain and the new one are out
    // of date. The old chain has to be walked while m_ParentCanvas still points to it.
    for (Canvas* c = m_ParentCanvas; c != nullptr; c = c->m_ParentCanvas)
        c->m_BoundsDirty = 1;
    for (Canvas* c = parent; c != nullptr; c = c->m_ParentCanvas)
        c->m_BoundsDirty = 1;
    LeaveCurrentPlace();
    m_ParentCanvas = parent;
    if (parent == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->AddRootCanvas(*this);
    }
    else
    {
        parent->AddChildCanvas(*this);
    }
    // The new parent may belong to a different root, whose space the matrix has to lead to.
    RecomputeCanvasMatrix();
}

// --- instructions -----------------------------------------------------------

namespace
{
// A depth-first walk below one canvas that fills its instructions in hierarchy order. It also
// numbers the nested canvases in the order in which it first meets them.
struct InstructionWalk
{
    Canvas& canvas;
    int placeholders = 0;

    void AddPlaceholder(Canvas& nested)
    {
        CanvasRenderData& data = canvas.GetRenderData();
        // Reserves the place of a nested canvas among the instructions; the canvas keeps its own
        // instructions and batches.
        CanvasDrawRequest& placeholder = data.instructions.emplace_back();
        placeholder.index = std::int32_t(data.instructions.size() - 1);
        placeholder.nestedCanvas = 1;
        Matrix4x4f matrix = data.canvasMatrix;
        CanvasBounds local;
        if (Transform* transform = CanvasTransformOf(&nested))
        {
            // Takes the nested canvas's local space through the world into the root's space.
            // Without a transform, the matrix set above is used with the default bounds.
            MultiplyMatrices3x4(data.canvasMatrix, transform->GetLocalToWorldMatrix(), matrix);
            if (RectTransform* rect = AsRectTransform(transform))
            {
                const Rectf r = rect->GetRect();
                // A width or height may be negative, so the corners are ordered: x 10 with width
                // -4 runs from 6 to 10.
                local.min = Vector3f(std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), 0.0f);
                local.max = Vector3f(std::max(r.x, r.x + r.width), std::max(r.y, r.y + r.height), 0.0f);
            }
        }
        placeholder.SetMatrixAndBounds(matrix, local);
    }

    void Visit(Transform& transform)
    {
        Orvix::GameObject* gameObject = transform.GetGameObjectPtr();
        CanvasRenderer* mine = nullptr;
        if (gameObject != nullptr)
        {
            if (auto* renderer =
                    static_cast<CanvasRenderer*>(gameObject->QueryComponentExactClassID(CanvasRenderer::kClassID)))
            {
                Canvas* nearest = NearestCanvasOf(*gameObject);
                if (nearest == &canvas)
                {
                    renderer->RegisterInCanvas(canvas, false);
                    mine = renderer;
                }
                else
                {
                    // The renderer belongs to some canvas further down. Climbs to the one directly
                    // below this canvas, since that one gets the placeholder.
                    Canvas* child = nearest;
                    while (child != nullptr && child->GetParentCanvas() != &canvas)
                        child = child->GetParentCanvas();
                    const std::vector<Canvas*>& children = canvas.GetChildren();
                    // An index of -1 means not met yet, so many renderers under one child still
                    // yield one placeholder. The search in the list leaves out overriding
                    // canvases, which are not among the children.
                    if (child != nullptr && child->GetOrderIndex() == -1.0f &&
                        std::find(children.begin(), children.end(), child) != children.end())
                    {
                        AddPlaceholder(*child);
                        child->SetOrderIndex(float(placeholders++));
                    }
                }
            }
        }
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            Visit(transform.GetChild(i));
        // After the children, so that the pop instruction closes over all that was registered
        // beneath this renderer.
        if (mine != nullptr && mine->GetHasPopInstruction())
            mine->RegisterInCanvas(canvas, true);
    }
};
} // namespace

bool CompareChildCanvases(Canvas* a, Canvas* b)
{
    // Overlay canvases ignore layers and start with the sorting order.
    if (a->GetRenderMode() != kCanvasScreenSpaceOverlay)
    {
        const int layerA = a->GetSortingRoot()->GetSortingLayerValue();
        const int layerB = b->GetSortingRoot()->GetSortingLayerValue();
        if (layerA != layerB)
            return layerA < layerB;
    }
    if (a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    // A child without a placeholder has index -1 and goes last among equals: indices 2, -1, 0 sort
    // as 0, 2, -1.
    if (a->GetOrderIndex() == -1.0f)
        return false;
    return a->GetOrderIndex() < b->GetOrderIndex() || b->GetOrderIndex() == -1.0f;
}

void Canvas::RebuildInstructions()
{
    // Jobs may still be reading the instructions that are cleared next.
    m_BatchList.WaitForJobs();
    m_RenderData.Clear();
    // Must precede the walk, which takes any other value as a sign that the child already has its
    // placeholder.
    for (Canvas* child : m_Children)
        child->m_OrderIndex = -1.0f;
    if (Transform* transform = CanvasTransformOf(this))
    {
        InstructionWalk walk{*this};
        walk.Visit(*transform);
    }
    // Puts the children in drawing order after the walk has numbered them. Being stable, it keeps
    // the previous order of children that compare equal.
    std::stable_sort(m_Children.begin(), m_Children.end(), &CompareChildCanvases);
    int counter = 0;
    // Depths count through the whole tree of the sorting root, so a change in one canvas renumbers
    // from the top.
    GetSortingRoot()->AssignAbsoluteDepths(counter);
    // New instructions make the old batches useless, so the batch flag is raised as the order flag
    // is cleared.
    m_RenderData.dirty = std::uint16_t((m_RenderData.dirty & ~kCanvasOrderDirty) | kCanvasBatchesDirty);
}

void Canvas::AssignAbsoluteDepths(int& counter)
{
    // The counter is shared through the recursion, so a nested canvas takes its depths between
    // those of the renderers around it.
    std::int32_t position = 0;
    std::size_t child = 0;
    for (CanvasDrawRequestHandle* handle : m_RenderData.handles)
    {
        if (handle == nullptr || handle->renderData != &m_RenderData)
            continue;
        // A gap between the expected position and the next handle's index is filled by
        // placeholders. Handles at 0 and 2 leave position 1 to the first child: if that child uses
        // depths 1 and 2, the second handle gets 3.
        while (position < handle->instructionIndex && child < m_Children.size())
        {
            m_Children[child++]->AssignAbsoluteDepths(counter);
            ++position;
        }
        handle->depth = counter++;
        position = handle->instructionIndex + 1;
    }
    // Children whose placeholders come after the last handle, or that have none.
    while (child < m_Children.size())
        m_Children[child++]->AssignAbsoluteDepths(counter);
}

const CanvasBounds& Canvas::GetBounds()
{
    if (m_BoundsDirty != 0)
    {
        // The batch list's bounds may still be in the making by its jobs.
        m_BatchList.WaitForJobs();
        CanvasBounds bounds = m_BatchList.bounds;
        for (Canvas* child : m_Children)
            bounds.Encapsulate(child->GetBounds());
        m_Bounds = bounds;
        m_BoundsDirty = 0;
    }
    return m_Bounds;
}

void Canvas::MarkBoundsDirtyUpwards()
{
    // Each ancestor's cached bounds contain this canvas, so the whole chain has to be computed
    // again.
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = 1;
}

// --- the frame ----------------------------------------------------------------

void Canvas::UpdateCanvasRecursive(bool updateRect)
{
    if (updateRect)
        UpdateCanvasRectTransform(true);
    // Taken on every pass, but it reaches the batches only when they are rebuilt below.
    const float alpha = GetInheritedAlpha();
    // The previous jobs read the instructions that change below.
    m_BatchList.WaitForJobs();
    if (m_RenderData.dirty & kCanvasOrderDirty)
        RebuildInstructions();
    // Before the batch flag is tested, so that a flag raised while syncing takes effect in this
    // same pass.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SyncDirtyRenderers(*this);
    if (m_RenderData.dirty & kCanvasBatchesDirty)
    {
        m_BatchList.WaitForJobs();
        // A fully transparent canvas is rebuilt with no instructions, so it gets nothing to draw
        // while its instruction list stays complete.
        const int count = alpha > 0.0f ? int(m_RenderData.instructions.size()) : 0;
        RebuildBatches(m_BatchList, count, m_RenderData.instructions.data(), m_RenderData.vertexTotal,
                       m_RenderData.indexTotal, alpha);
        m_RenderData.dirty = std::uint16_t(m_RenderData.dirty & ~kCanvasBatchesDirty);
        // The rebuilt batches may cover a different area, which the parents' bounds include.
        MarkBoundsDirtyUpwards();
    }
    // A copy, since layout handlers further down may change the list while it is walked.
    const std::vector<Canvas*> children = m_Children;
    for (Canvas* child : children)
        child->UpdateCanvasRecursive(updateRect);
}

void Canvas::SetupOverlayMatrices()
{
    float width = 0.0f;
    float height = 0.0f;
    ScreenSize(width, height);
    Matrix4x4f ortho;
    // Maps screen pixels to the projection: 0 to the width across and 0 to the height upwards.
    ortho.SetOrtho(0.0f, width, 0.0f, height, -1000.0f, 1000.0f);
    Matrix4x4f rootToWorld;
    rootToWorld.SetIdentity();
    if (Transform* root = CanvasTransformOf(GetRootCanvas()))
        rootToWorld = root->GetLocalToWorldMatrix();
    Matrix4x4f projection;
    // The vertices are in the root's space, so the root's transform is folded into the projection;
    // world and view can then stay identity.
    MulMatrix4x4(ortho, rootToWorld, projection);
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
}

void Canvas::DrawGroup(const UIBatchGroup& group)
{
    // The group holds an ID, so a material destroyed since the batches were built gives null and
    // the group is skipped.
    Orvix::Material* material = PPtr<Orvix::Material>(group.material).Get();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    VertexStreamSource stream;
    stream.buffer = m_BatchList.vertexBuffer;
    stream.stride = sizeof(UIVertex);
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        const ChannelAssigns* channels = material->SetPass(pass, GetGlobalShaderState(), 0);
        if (channels == nullptr || m_BatchList.vertexBuffer == nullptr || m_BatchList.indexBuffer == nullptr)
            continue;
        // All batches of the group share the material, so they are drawn together under one pass
        // before the next is set. Each brings its own property block.
        for (int b = group.firstBatch; b < group.firstBatch + group.batchCount; ++b)
        {
            const UIDrawBatch& batch = m_BatchList.batches[std::size_t(b)];
            device.ApplyShaderPropertyBlock(*batch.properties);
            device.DrawBuffers(m_BatchList.indexBuffer, &stream, 1, &batch.range, 1, m_BatchList.vertexDeclaration,
                               *channels);
        }
    }
}

void Canvas::DrawOverlay()
{
    m_BatchList.WaitForJobs();
    // Counts the nested groups met so far; the n-th one stands for the n-th entry of m_Children,
    // as sorted by RebuildInstructions.
    std::size_t child = 0;
    for (const UIBatchGroup& group : m_BatchList.groups)
    {
        if (group.kind == kUIBatchGroupNestedCanvas)
        {
            // The list may have become shorter since the batches were built; a group without a
            // child is passed over.
            if (child < m_Children.size())
                m_Children[child++]->DrawOverlay();
            continue;
        }
        SetupOverlayMatrices();
        DrawGroup(group);
    }
}

std::int32_t CanvasSortingKey(int layerValue, int sortingOrder)
{
    // The layer fills the high 16 bits and the order, shifted to 0 to 65535, the low ones, so any
    // layer step outweighs any order. Read as unsigned, layer 0 with order 32767 gives 2147549183
    // and layer 1 with order -32768 gives 2147549184. Subtracting 2147483648 flips the top bit,
    // which places negative layers below layer 0.
    const std::uint32_t key = std::uint32_t(layerValue) * 65536u + std::uint32_t(sortingOrder + 32768) - 2147483648u;
    return std::int32_t(key);
}

void Canvas::AddGroupRenderer(const UIBatchGroup& group, const Matrix4x4f& matrix, int layer, Camera* camera,
                              std::uint16_t counter)
{
    // The bounds of the whole canvas with its children, not of this group alone.
    const CanvasBounds& bounds = GetBounds();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Infinite limits of this kind mean that nothing was ever added to the bounds; their middle
    // would be NaN.
    if ((bounds.min.x == kInf && bounds.min.y == kInf && bounds.min.z == kInf) ||
        (bounds.max.x == -kInf && bounds.max.y == -kInf && bounds.max.z == -kInf))
        return;
    const Vector3f center = (bounds.min + bounds.max) * 0.5f;
    const Vector3f extent = (bounds.max - bounds.min) * 0.5f;
    CanvasBatchIntermediateRenderer* record = CanvasBatchIntermediateRenderer::Create(
        m_BatchList.vertexBuffer, m_BatchList.vertexDeclaration, int(sizeof(UIVertex)), m_BatchList.indexBuffer,
        matrix, counter, AABB(center, extent), group.material, layer, 0, false,
        camera != nullptr ? &camera->GetIntermediateRenderers() : nullptr);
    if (record == nullptr)
        return;
    Canvas* sortingRoot = GetSortingRoot();
    // Layer and order come from the sorting root, so all canvases beneath it share one key and the
    // counter passed to Create tells their groups apart.
    record->SetSortKey(std::uint32_t(CanvasSortingKey(sortingRoot->GetSortingLayerValue(), sortingRoot->GetSortingOrder())));
    for (int b = group.firstBatch; b < group.firstBatch + group.batchCount; ++b)
    {
        const UIDrawBatch& batch = m_BatchList.batches[std::size_t(b)];
        record->AddDraw(batch.range, batch.properties.get());
    }
}

void Canvas::AddBatchRenderers(Camera* camera, std::uint16_t& counter, bool onRequest)
{
    m_BatchList.WaitForJobs();
    // A camera outside the manager gets renderers just on request.
    if (camera != nullptr && !onRequest && !camera->IsAddedToManager())
        return;
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    const int layer = gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (Transform* root = CanvasTransformOf(GetRootCanvas()))
        matrix = root->GetLocalToWorldMatrix();
    // The same pairing of nested groups and children by position as in DrawOverlay.
    std::size_t child = 0;
    for (const UIBatchGroup& group : m_BatchList.groups)
    {
        if (group.kind == kUIBatchGroupNestedCanvas)
        {
            if (child < m_Children.size())
                m_Children[child++]->AddBatchRenderers(camera, counter, onRequest);
            continue;
        }
        // Shared with the nested canvases by reference, so groups are numbered in drawing order
        // across the whole tree.
        ++counter;
        AddGroupRenderer(group, matrix, layer, camera, counter);
    }
}

// --- messages and life cycle -------------------------------------------------

void Canvas::OnTransformChanged(int mask)
{
    // Outside the manager there is nothing to keep up to date; AddToManager computes the matrix
    // later.
    if (!IsAddedToManager())
        return;
    // The parent comes first, because the sibling test and the matrix below depend on
    // m_ParentCanvas.
    if (mask & kTransformChangeParent)
        UpdateParentCanvas();
    if ((mask & kTransformChangeSiblingOrder) && m_ParentCanvas != nullptr)
        m_ParentCanvas->SetOrderDirty();
    if (Transform* transform = CanvasTransformOf(this))
        MarkRenderersCanvasMoved(*transform, *this, true);
    RecomputeCanvasMatrix();
}

void Canvas::OnCanvasHierarchyChanged()
{
    // A change in the hierarchy can move renderers from one canvas to another, so every canvas is
    // told to rebuild its order.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->MarkAllOrderDirty();
    if (IsAddedToManager())
        UpdateParentCanvas();
}

void Canvas::OnAfterLoad(int mode)
{
    Behaviour::OnAfterLoad(mode);
    SetBatchesAndOrderDirty();
    if ((mode & ~kAfterLoadCreatedAtRuntime) == 0 && IsAddedToManager())
    {
        UpdateCanvasRectTransform(true);
        DeliverToHierarchy(kMessageOnRectTransformDimensionsChange);
    }
    if (mode & 0xD)
        RecomputeSortingLayerValue();
}

void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // Written as a negation so that NaN fails the comparison and is replaced as well.
    if (!(m_ScaleFactor >= kMinLoadedScaleFactor))
        m_ScaleFactor = kMinLoadedScaleFactor;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (m_ParentCanvas != nullptr)
    {
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_Children;
        // Loading can change m_OverrideSorting without going through SetOverrideSorting. The two
        // branches move the canvas to the list that matches the flag: the manager's roots when it
        // overrides, the parent's children when it does not.
        const bool listed = std::find(siblings.begin(), siblings.end(), this) != siblings.end();
        if (listed && m_OverrideSorting)
        {
            m_ParentCanvas->RemoveChildCanvas(*this);
            if (manager != nullptr)
                manager->AddRootCanvas(*this);
        }
        else if (!listed && !m_OverrideSorting)
        {
            m_ParentCanvas->AddChildCanvas(*this);
            if (manager != nullptr)
                manager->RemoveRootCanvas(*this);
        }
    }
    if (GetRenderMode() == kCanvasScreenSpaceOverlay && manager != nullptr)
        manager->SortRootCanvases();
    // A canvas places itself through a RectTransform: a plain Transform is replaced.
    if (Orvix::GameObject* gameObject = GetGameObjectPtr();
        gameObject != nullptr && AsRectTransform(gameObject->GetTransform()) == nullptr)
        AddComponentChecked(*gameObject, RectTransform::kClassID, nullptr, nullptr);
    DeliverToHierarchy(kMessageOnCanvasHierarchyChanged);
    SetBatchesAndOrderDirty();
}

void Canvas::AddToManager()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddRootCanvas(*this);
    // A nested canvas finds its parent here and leaves the root list.
    DeliverToHierarchy(kMessageOnCanvasHierarchyChanged);
    // After the message, since the parent it may have found decides which root the matrix refers
    // to.
    RecomputeCanvasMatrix();
    SetBatchesAndOrderDirty();
    // The parent has to walk its hierarchy again to give this canvas a placeholder.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetBatchesAndOrderDirty();
}

void Canvas::RemoveFromManager()
{
    // Must come first: it needs m_ParentCanvas, which is cleared below, to find the list that
    // holds this canvas.
    LeaveCurrentPlace();
    DeliverToHierarchy(kMessageOnCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    // The instructions must not be freed while jobs still read them.
    m_BatchList.WaitForJobs();
    m_RenderData.Clear();
    m_RenderData.handles.clear_dealloc();
    m_RenderData.instructions.clear_dealloc();
}

void Canvas::PrepareForDelete()
{
    Behaviour::PrepareForDelete();
    // Nothing keeps pointing here: the manager, the parent, the children and
    // the renderers drawn by this canvas are main-thread state, out of the
    // destructor's reach.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->ForgetCanvas(*this);
    // Done whether or not the canvas is in the parent's list, as RemoveChildCanvas tolerates both.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->RemoveChildCanvas(*this);
    m_ParentCanvas = nullptr;
    // Goes through the direct children in the list and clears their way back, so none of them
    // climbs to this canvas afterwards.
    for (Canvas* child : m_Children)
        child->m_ParentCanvas = nullptr;
    m_Children.clear();
    dynamic_array<Object*> renderers(kMemTempAlloc);
    // Searches all canvas renderers, not just those below this transform, so one that has moved
    // elsewhere but still names this canvas is found too.
    ListObjectsOfClass(CanvasRenderer::kClassID, renderers, false);
    for (Object* object : renderers)
    {
        auto* renderer = static_cast<CanvasRenderer*>(object);
        if (renderer->GetCanvas() == this)
            renderer->SetCanvas(nullptr);
    }
    m_BatchList.WaitForJobs();
    m_RenderData.Clear();
    m_BatchList.Release();
}

void Canvas::ReleaseDeviceResources()
{
    m_BatchList.Release();
    // Without these flags the next update would find nothing to do and leave the canvas without
    // batches.
    SetBatchesAndOrderDirty();
}
} // namespace UI
