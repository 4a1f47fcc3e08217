/*
 * Holds the drawing state of one UI element and copies its changes into the draw requests that a
 * canvas keeps for it. Setters store a value and call Mark, which gathers bits in m_DirtyMask and
 * queues the renderer with the canvas manager; SyncToCanvas later lets CopyInto write the marked
 * fields through the main handle and the pop handle. RegisterInCanvas ties a handle to a canvas
 * and UnregisterHandle unties it. A change of parent or sibling order sets kCanvasOrderDirty on
 * the canvas instead, which asks it to register its renderers anew. PrepareForDelete must run on
 * the main thread before the destructor.
 */
#include "Runtime/UI/Canvas/CanvasRenderer.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Scene/Transform/TransformTypes.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/CanvasGroup.h"

#include <algorithm>

namespace UI
{
namespace
{
constexpr int kAlphaOnlyTextureFormat = 1;

// Takes the pointer by reference and leaves it null, so a second call, as from the destructor
// after PrepareForDelete, releases nothing twice.
void ReleaseRendererMeshData(SharedMeshData*& data)
{
    if (data != nullptr)
        data->Release(kMemVertexData);
    data = nullptr;
}

// Sets the order-dirty bit on the canvas and its parents up to and including
// the first one that already has instructions.
void MarkOrderDirtyUpwards(Canvas* canvas)
{
    for (; canvas != nullptr; canvas = canvas->GetParentCanvas())
    {
        canvas->SetOrderDirty();
        if (!canvas->GetRenderData().instructions.empty())
            break;
    }
}
} // namespace

CanvasRenderer::CanvasRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_SubMeshes(label), m_Materials(label), m_PopMaterials(label)
{
}

// May run on the batch-delete thread: the manager's dirty set, main-thread
// state, was left in PrepareForDelete, which also unregistered the handles.
CanvasRenderer::~CanvasRenderer()
{
    // After PrepareForDelete both handles are unregistered and these calls return at once,
    // touching no canvas data.
    UnregisterHandle(m_MainHandle);
    UnregisterHandle(m_PopHandle);
    ReleaseRendererMeshData(m_MeshData);
}

void CanvasRenderer::Mark(std::uint16_t bits)
{
    // Bits add up until SyncToCanvas clears them, so several changes in a frame cost one copy.
    // They are kept even when there is no manager or canvas to queue the renderer with.
    m_DirtyMask |= bits;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddDirtyRenderer(m_Canvas, *this);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    if (!(color == m_Color))
        m_Color = color;
    // Scripts rely on a colour set every frame reaching the canvas.
    Mark(kRendererDirtyStructural | kRendererDirtyColor);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    // The rectangle counts as unchanged only while clipping is on. Turning clipping on again with
    // the old rectangle still has to mark the renderer.
    if (m_RectClipping != 0 && rect == m_ClipRect)
        return;
    m_ClipRect = rect;
    m_RectClipping = 1;
    Mark(kRendererDirtyStructural | kRendererDirtyClipping);
}

void CanvasRenderer::DisableRectClipping()
{
    if (m_RectClipping == 0)
        return;
    m_RectClipping = 0;
    Mark(kRendererDirtyStructural | kRendererDirtyClipping);
}

void CanvasRenderer::SetHasPopInstruction(bool hasPop)
{
    if ((m_HasPopInstruction != 0) == hasPop)
        return;
    // A second request has to appear in the canvas or vanish from it, which copying fields into
    // existing requests cannot do. So the canvas is asked to re-register and Mark is not used.
    m_HasPopInstruction = hasPop ? 1 : 0;
    // The canvas re-registers everything, the pop request included or not.
    if (m_Canvas != nullptr)
        m_Canvas->SetOrderDirty();
}

void CanvasRenderer::ResizeMaterials(dynamic_array<InstanceID>& list, int count)
{
    if (count < 0)
    {
        ReportLogMessage("Material count cannot be negative.", 0, __FILE__, __LINE__, kLogModeError,
                         GetInstanceID());
        return;
    }
    if (std::size_t(count) == list.size())
        return;
    // New slots are filled with kInstanceIDNone. Growing from 1 to 3 keeps the first material and
    // adds two empty slots; shrinking drops the last ones.
    list.resize(std::size_t(count), kInstanceIDNone);
    Mark(kRendererDirtyStructural | kRendererDirtyMaterials);
}

void CanvasRenderer::SetMaterialCount(int count)
{
    ResizeMaterials(m_Materials, count);
}

void CanvasRenderer::SetPopMaterialCount(int count)
{
    ResizeMaterials(m_PopMaterials, count);
}

void CanvasRenderer::SetMaterialIn(dynamic_array<InstanceID>& list, Orvix::Material* material, int index)
{
    // Setting a material does not grow the list: SetMaterialCount or SetPopMaterialCount has to
    // make room first.
    if (index < 0 || std::size_t(index) >= list.size())
    {
        ReportLogMessage("Failed setting material. Index is out of bounds.", 0, __FILE__, __LINE__,
                         kLogModeError, GetInstanceID());
        return;
    }
    // The list holds instance IDs and not pointers, so it does not keep a material alive. A null
    // material empties the slot.
    const InstanceID id = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    if (list[std::size_t(index)] == id)
        return;
    list[std::size_t(index)] = id;
    Mark(kRendererDirtyStructural | kRendererDirtyMaterials);
}

void CanvasRenderer::SetMaterial(Orvix::Material* material, int index)
{
    SetMaterialIn(m_Materials, material, index);
}

void CanvasRenderer::SetPopMaterial(Orvix::Material* material, int index)
{
    SetMaterialIn(m_PopMaterials, material, index);
}

InstanceID CanvasRenderer::GetMaterialID(int index) const
{
    // An index out of range gives kInstanceIDNone without a log message, the same answer as an
    // empty slot.
    return index >= 0 && std::size_t(index) < m_Materials.size() ? m_Materials[std::size_t(index)] : kInstanceIDNone;
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const InstanceID id = texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
    // Set for a Texture2D in the alpha-only format. It is compared along with the ID below, so a
    // texture that keeps its ID but changes its format still marks the renderer.
    std::uint8_t alpha = 0;
    if (texture != nullptr && texture->GetClassID() == Texture2D::kClassID &&
        static_cast<Texture2D*>(texture)->GetTextureFormat() == kAlphaOnlyTextureFormat)
        alpha = 1;
    if (id == m_Texture && alpha == m_AlphaTexture)
        return;
    m_Texture = id;
    m_AlphaTexture = alpha;
    Mark(kRendererDirtyStructural | kRendererDirtyMaterials);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    // The old data is released and the copies are reset first, so a null mesh leaves an empty
    // renderer. There is no early return for the same mesh, because its contents may have changed
    // since the last call.
    ReleaseRendererMeshData(m_MeshData);
    m_SubMeshes.clear();
    m_LocalBounds = CanvasBounds();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedMeshData();
        const AABB& bounds = mesh->GetLocalAABB();
        // The mesh gives a centre and half sizes, the canvas wants corners: centre 5 and extent 2
        // on an axis become 3 and 7.
        m_LocalBounds.min = bounds.m_Center - bounds.m_Extent;
        m_LocalBounds.max = bounds.m_Center + bounds.m_Extent;
        for (std::uint32_t i = 0; i < mesh->GetSubMeshCount(); ++i)
            m_SubMeshes.push_back(mesh->GetSubMesh(i));
    }
    Mark(kRendererDirtyStructural | kRendererDirtyMesh | kRendererDirtyLocalBounds | kRendererDirtyBounds);
}

void CanvasRenderer::Clear()
{
    // Resets the mesh, the colour, the main materials and the texture. Clipping, the cull flag and
    // the pop settings stay as they are.
    SetMesh(nullptr);
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Materials.clear();
    m_Texture = kInstanceIDNone;
    m_AlphaTexture = 0;
    // The cleared bit reaches the canvas even while inactive.
    Mark(0xc6d);
}

void CanvasRenderer::SetCull(bool cull)
{
    if ((m_Cull != 0) == cull)
        return;
    m_Cull = cull ? 1 : 0;
    Mark(kRendererDirtyStructural | kRendererDirtyCull);
}

int CanvasRenderer::GetAbsoluteDepth() const
{
    // The depth belongs to the registration, so a renderer in no canvas answers -1.
    return m_MainHandle.IsRegistered() ? m_MainHandle.depth : -1;
}

bool CanvasRenderer::GetHasMoved() const
{
    // Reads bits that are still pending, so it turns false once SyncToCanvas has sent them.
    return (m_DirtyMask & (kRendererDirtyBounds | kRendererDirtyTransform | kRendererDirtyCleared)) != 0;
}

void CanvasRenderer::RegisterInCanvas(Canvas& canvas, bool pop)
{
    m_Canvas = &canvas;
    canvas.GetRenderData().Register(pop ? m_PopHandle : m_MainHandle);
    // The totals of the canvas hold no share of this renderer yet. With the reported counts at
    // zero, the next UpdateTotals adds the full counts and not a difference from an earlier
    // registration.
    m_ReportedVertexCount = 0;
    m_ReportedIndexCount = 0;
    Mark(0xbff);
}

void CanvasRenderer::UpdateTotals()
{
    if (m_Canvas == nullptr)
        return;
    // A culled renderer counts as zero, so culling takes its share back out of the totals.
    int vertices = 0;
    int indices = 0;
    if (m_Cull == 0)
    {
        // Submeshes beyond kCanvasMaxSubMeshes are not copied into a request either, so they must
        // not count here.
        const std::size_t count = std::min<std::size_t>(m_SubMeshes.size(), kCanvasMaxSubMeshes);
        for (std::size_t i = 0; i < count; ++i)
        {
            vertices += int(m_SubMeshes[i].vertexCount);
            indices += int(m_SubMeshes[i].indexCount);
        }
        if (m_HasPopInstruction != 0)
        {
            // The pop request draws the same mesh a second time.
            vertices *= 2;
            indices *= 2;
        }
    }
    CanvasRenderData& data = m_Canvas->GetRenderData();
    if (vertices != m_ReportedVertexCount)
    {
        // Adds the difference alone, as the total is shared with the canvas's other renderers. A
        // quad of 4 vertices that gains a pop request goes from 4 to 8, so the total grows by 4.
        data.vertexTotal += vertices - m_ReportedVertexCount;
        m_ReportedVertexCount = vertices;
    }
    if (indices != m_ReportedIndexCount)
    {
        data.indexTotal += indices - m_ReportedIndexCount;
        m_ReportedIndexCount = indices;
    }
}

void CanvasRenderer::CopyInto(CanvasDrawRequest& instruction, CanvasRenderData& data, bool pop, std::uint16_t mask)
{
    // Tells a change of the element itself from a move of the whole canvas. Without this bit,
    // matrix, bounds and clipping are copied but the batches are left as they are.
    const bool structural = (mask & kRendererDirtyStructural) != 0;
    const dynamic_array<InstanceID>& materials = pop ? m_PopMaterials : m_Materials;
    const CanvasDrawRequestHandle& handle = pop ? m_PopHandle : m_MainHandle;
    auto batchesDirty = [&data](bool when) {
        if (when)
            data.dirty |= kCanvasBatchesDirty;
    };
    auto drawnSubMeshes = [&]() {
        // A submesh needs a material to be drawn: 3 submeshes with 1 material give 1. The count
        // depends on both lists, so the mesh step and the materials step each work it out.
        const int copied = int(std::min<std::size_t>(m_SubMeshes.size(), kCanvasMaxSubMeshes));
        return std::min({copied, int(materials.size()), kCanvasMaxSubMeshes});
    };
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;

    if (mask & kRendererDirtyRegistration)
    {
        instruction.index = handle.instructionIndex;
        batchesDirty(true);
    }
    if ((mask & kRendererDirtyTransform) && transform != nullptr)
    {
        // The matrix goes from the element's space to the canvas's. It must be written before the
        // bounds step below, which reads it back from the request.
        MultiplyMatrices3x4(data.canvasMatrix, transform->GetLocalToWorldMatrix(), instruction.matrix);
        batchesDirty(structural);
    }
    if (mask & kRendererDirtyCull)
    {
        instruction.cull = m_Cull;
        batchesDirty(true);
    }
    if (mask & kRendererDirtyMesh)
    {
        // Both requests are given the same shared mesh data; UnregisterHandle takes it out of them
        // again.
        instruction.SetMeshData(m_MeshData);
        const std::size_t copied = std::min<std::size_t>(m_SubMeshes.size(), kCanvasMaxSubMeshes);
        for (std::size_t i = 0; i < copied; ++i)
            instruction.subMeshes[i] = m_SubMeshes[i];
        instruction.subMeshCount = drawnSubMeshes();
        batchesDirty(true);
    }
    if (mask & kRendererDirtyLocalBounds)
    {
        instruction.localBounds = m_LocalBounds;
        batchesDirty(true);
    }
    if (mask & kRendererDirtyBounds)
    {
        // Uses the matrix and the local bounds as the steps above left them in the request, so
        // this step has to come after both.
        instruction.SetMatrixAndBounds(instruction.matrix, instruction.localBounds);
        batchesDirty(structural);
    }
    if (mask & kRendererDirtyClipping)
    {
        instruction.rectClipping = m_RectClipping;
        instruction.clipRect = CanvasClipRect{m_ClipRect.x, m_ClipRect.y, m_ClipRect.width, m_ClipRect.height};
        batchesDirty(structural);
    }
    if (mask & kRendererDirtyColor)
    {
        instruction.color = m_Color;
        batchesDirty(true);
    }
    if (mask & kRendererDirtyGroupAlpha)
    {
        const Transform* stopAt = nullptr;
        if (m_Canvas != nullptr && m_Canvas->GetGameObjectPtr() != nullptr)
            stopAt = m_Canvas->GetGameObjectPtr()->GetTransform();
        // The canvas's own transform is passed as the stopping point of the group walk. An element
        // without a transform counts as fully opaque.
        instruction.groupAlpha = transform != nullptr ? ComputeCanvasGroupAlpha(*transform, stopAt, nullptr) : 1.0f;
        batchesDirty(true);
    }
    if (mask & kRendererDirtyMaterials)
    {
        // Slots without a material are written as kInstanceIDNone, so a shorter list leaves no old
        // IDs behind in the request.
        for (int k = 0; k < kCanvasMaxSubMeshes; ++k)
            instruction.materials[k] = std::size_t(k) < materials.size() ? materials[std::size_t(k)] : kInstanceIDNone;
        instruction.subMeshCount = drawnSubMeshes();
        instruction.texture = m_Texture;
        instruction.alphaTexture = m_AlphaTexture;
        batchesDirty(true);
    }
}

void CanvasRenderer::SyncToCanvas()
{
    if (!m_MainHandle.IsRegistered() || m_DirtyMask == 0)
        return;
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    // An inactive renderer keeps its mask, so the changes wait until it is synchronised while
    // active. The cleared bit is the exception, so that the canvas stops showing what was removed.
    if ((gameObject == nullptr || !gameObject->IsActive()) && (m_DirtyMask & kRendererDirtyCleared) == 0)
        return;
    // One mask serves both handles, and it is reset after the loop, so the pop request receives
    // the same changes as the main one.
    const std::uint16_t mask = m_DirtyMask;
    if (mask & (kRendererDirtyCull | kRendererDirtyMesh))
        UpdateTotals();
    for (CanvasDrawRequestHandle* handle : {&m_MainHandle, &m_PopHandle})
    {
        if (!handle->IsRegistered())
            continue;
        // Taken from the handle and not from m_Canvas, as the two can differ after a change of
        // parent until the canvas re-registers.
        CanvasRenderData& data = *handle->renderData;
        if (handle->instructionIndex < 0 || std::size_t(handle->instructionIndex) >= data.instructions.size())
            continue;
        // The request may belong to another canvas than the one being
        // updated, whose batch jobs may still read it.
        data.WaitForReaders();
        CopyInto(data.instructions[std::size_t(handle->instructionIndex)], data, handle == &m_PopHandle, mask);
    }
    m_DirtyMask = 0;
}

void CanvasRenderer::AttachToNearestCanvas()
{
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    auto* canvas = static_cast<Canvas*>(gameObject->FindAncestorComponentExact(Canvas::kClassID));
    // Sets the pointer but registers nothing. The order-dirty mark makes the canvas do that later
    // through RegisterInCanvas. Without a canvas above it the pointer becomes null and no mark is
    // set.
    m_Canvas = canvas;
    MarkOrderDirtyUpwards(canvas);
}

void CanvasRenderer::OnTransformChanged(int mask)
{
    if (m_CanvasMoved != 0)
    {
        // The flag holds for one message and is reset even if the shortcut below is not taken.
        m_CanvasMoved = 0;
        const bool pixelPerfect =
            m_Canvas != nullptr && m_Canvas->GetRenderMode() != kCanvasWorldSpace && m_Canvas->GetPixelPerfect();
        // Leaving out the structural bit is what keeps the batches in CopyInto. A pixel-perfect
        // screen canvas does not qualify, as its elements depend on where they land on the pixel
        // grid.
        if ((mask & kTransformChangeInherited) != 0 && !pixelPerfect)
        {
            // The canvas moved as a whole: new matrices, the same batches.
            Mark(kRendererDirtyBounds | kRendererDirtyTransform | kRendererDirtyClipping);
            return;
        }
    }
    if (mask & kTransformChangeParent)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveDirtyRenderer(m_Canvas, *this);
        AttachToNearestCanvas();
        if (m_Canvas != nullptr)
        {
            // The handle still points into the former canvas, which must also rebuild its order to
            // drop this renderer. If the canvas is the same, AttachToNearestCanvas has marked it
            // already.
            if (m_MainHandle.IsRegistered() && m_MainHandle.renderData != &m_Canvas->GetRenderData())
                m_MainHandle.renderData->dirty |= kCanvasOrderDirty;
        }
        else if (m_MainHandle.IsRegistered())
        {
            m_MainHandle.renderData->dirty |= kCanvasOrderDirty;
        }
    }
    if ((mask & kTransformChangeSiblingOrder) && m_MainHandle.IsRegistered())
        m_MainHandle.renderData->dirty |= kCanvasOrderDirty;
    // On a pixel-perfect screen canvas a move can change how the element fits the pixels, so its
    // object is told as if its size had changed.
    if ((mask & kTransformChangePositionRotationScale) && m_Canvas != nullptr &&
        m_Canvas->GetRenderMode() != kCanvasWorldSpace && m_Canvas->GetPixelPerfect() && GetGameObjectPtr() != nullptr)
        GetGameObjectPtr()->DeliverMessage(kMessageOnRectTransformDimensionsChange);
    // The canvas is going to register its renderers again, and RegisterInCanvas marks this one
    // then, so a mark now would be wasted.
    if (m_MainHandle.IsRegistered() && (m_MainHandle.renderData->dirty & kCanvasOrderDirty) != 0)
        return;
    Mark(kRendererDirtyStructural | kRendererDirtyBounds | kRendererDirtyTransform | kRendererDirtyClipping);
}

void CanvasRenderer::OnAfterLoad(int mode)
{
    Component::OnAfterLoad(mode);
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    // An already registered renderer keeps its canvas, and an inactive one is left unattached
    // here.
    if (gameObject != nullptr && gameObject->IsActive() && (mode & 1) == 0 && !m_MainHandle.IsRegistered())
        AttachToNearestCanvas();
}

void CanvasRenderer::CheckConsistency()
{
    // Field values may have changed without their setters, so the canvas it is registered in is
    // asked to register it again, which marks it afresh.
    if (m_MainHandle.IsRegistered())
        m_MainHandle.renderData->dirty |= kCanvasOrderDirty;
}

void CanvasRenderer::UnregisterHandle(CanvasDrawRequestHandle& handle)
{
    if (!handle.IsRegistered())
        return;
    CanvasRenderData& data = *handle.renderData;
    // The batch jobs read the requests: they finish first.
    data.WaitForReaders();
    // Drops the request's hold on the mesh data. The request itself stays in the array, so the
    // indices held by other handles remain right until the canvas rebuilds.
    if (handle.instructionIndex >= 0 && std::size_t(handle.instructionIndex) < data.instructions.size())
        data.instructions[std::size_t(handle.instructionIndex)].SetMeshData(nullptr);
    // The slot is emptied only if it still holds this handle, since a rebuild may have given the
    // index to another renderer.
    if (handle.handleIndex >= 0 && std::size_t(handle.handleIndex) < data.handles.size() &&
        data.handles[std::size_t(handle.handleIndex)] == &handle)
        data.handles[std::size_t(handle.handleIndex)] = nullptr;
    // Resetting the handle makes a repeated call return at the top. The dirty bits then have the
    // canvas rebuild without this request.
    handle = CanvasDrawRequestHandle();
    data.dirty |= kCanvasBatchesDirty | kCanvasOrderDirty;
}

void CanvasRenderer::PrepareForDelete()
{
    UnregisterHandle(m_MainHandle);
    UnregisterHandle(m_PopHandle);
    // Clear calls Mark, which puts the renderer back into the manager's dirty set. The removal
    // below must therefore come last, or the set would keep a pointer to a deleted renderer.
    Clear();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(m_Canvas, *this);
}
} // namespace UI
