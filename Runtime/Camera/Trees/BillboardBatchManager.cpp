/*
 * Groups tree billboards into batches of at most four trees and 32 images under one material key,
 * and works out the billboard vectors for the current camera. A tree gets an entry through
 * AddTree; the camera hook then drops released entries, re-reads the live trees, moves or re-keys
 * those that no longer suit their batch, and fills the shader property block. Entries and batches
 * refer to each other by index, so a link is set and cleared on both sides together. Separately, a
 * copier registered at start-up expands billboard instances into vertices and indices for dynamic
 * batching.
 */
#include "Runtime/Camera/Trees/BillboardBatchManager.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DynamicBatching.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Settings/QualitySettings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
BillboardBatchManager* s_BillboardManager = nullptr;
BillboardTreeAccess s_TreeAccess;

// Names the billboard shaders read; registered at static initialisation.
struct BillboardNames
{
    std::int32_t tangent = -1, normal = -1, cameraXZAngle = -1;
    std::int32_t treeInfo[4] = {-1, -1, -1, -1};
    std::int32_t treeSize[4] = {-1, -1, -1, -1};
    std::int32_t imageTexCoords[BillboardBatchManager::kMaxImages];

    BillboardNames()
    {
        static const char* const kInfo[4] = {"_TreeInfo0", "_TreeInfo1", "_TreeInfo2", "_TreeInfo3"};
        static const char* const kSize[4] = {"_TreeSize0", "_TreeSize1", "_TreeSize2", "_TreeSize3"};
        // Static, so the formatted names outlive the constructor. The longest, _ImageTexCoords31,
        // takes 18 bytes with its terminator and fits the 24.
        static char s_ImageNames[BillboardBatchManager::kMaxImages][24];
        Glintform::FastPropertyName::Init(&tangent, "_BillboardTangent");
        Glintform::FastPropertyName::Init(&normal, "_BillboardNormal");
        Glintform::FastPropertyName::Init(&cameraXZAngle, "_CameraXZAngle");
        for (int i = 0; i < 4; ++i)
        {
            Glintform::FastPropertyName::Init(&treeInfo[i], kInfo[i]);
            Glintform::FastPropertyName::Init(&treeSize[i], kSize[i]);
        }
        for (int i = 0; i < BillboardBatchManager::kMaxImages; ++i)
        {
            // This array has no default initialiser, unlike the other names, so each element gets
            // its -1 just before Init.
            imageTexCoords[i] = -1;
            std::snprintf(s_ImageNames[i], sizeof(s_ImageNames[i]), "_ImageTexCoords%d", i);
            Glintform::FastPropertyName::Init(&imageTexCoords[i], s_ImageNames[i]);
        }
    }
};
BillboardNames s_BillboardNames;

// With no manager, no registry or no current camera this does nothing, and the properties of the
// last camera stay in place.
void OnCameraRender()
{
    CameraRegistry* registry = GetCameraRegistryPtr();
    const Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    if (s_BillboardManager != nullptr && camera != nullptr)
        s_BillboardManager->UpdateForCamera(camera->GetCameraToWorldMatrix());
}

void OnBeforeCamerasRender()
{
    if (s_BillboardManager != nullptr)
        s_BillboardManager->RemoveDeadEntries();
}

// Only the first group's kind is looked at, so the groups of one call have to be of a single kind.
// A return of 0 means that nothing was written.
int CopyBatchVertexGroups(const BatchVertexGroup* groups, int groupCount, const std::uint32_t* words,
                          std::size_t wordCount, void* vertexWrite, std::uint16_t* indexWrite, std::uint32_t vertexBase,
                          std::uint32_t channelMask)
{
    // Billboards are the only kind so far; a group of another kind would
    // need its owner's writer here.
    if (groupCount <= 0 || groups[0].kind != kBatchVertexGroupBillboard)
        return 0;
    return ExpandBillboardVertexGroups(groups, groupCount, words, wordCount, vertexWrite, indexWrite, vertexBase,
                                       channelMask);
}

void CreateBillboardBatchManager(void*)
{
    // A second call keeps the existing manager. The object is placed in a block from
    // MemoryAllocate, so the destroy function has to run the destructor by hand and free the block
    // under the same label.
    if (s_BillboardManager == nullptr)
        s_BillboardManager = new (MemoryAllocate(sizeof(BillboardBatchManager), kMemDefault, 16, __FILE__, __LINE__))
            BillboardBatchManager;
    SetBatchVertexGroupCopier(&CopyBatchVertexGroups);
}

void DestroyBillboardBatchManager(void*)
{
    if (s_BillboardManager == nullptr)
        return;
    // The copier goes first, then the object, then its memory. The null pointer at the end tells
    // the hooks, and a later create, that there is no manager.
    SetBatchVertexGroupCopier(nullptr);
    s_BillboardManager->~BillboardBatchManager();
    MemoryFree(s_BillboardManager, kMemDefault);
    s_BillboardManager = nullptr;
}

StartupShutdownRegistrar s_BillboardManagerHolder(&CreateBillboardBatchManager, &DestroyBillboardBatchManager, 1);

// Takes the fence by reference and zeroes it, so a second wait on the same entry returns at once.
// Zero stands for no pending fence; without a device the value is simply cleared.
void WaitOnFence(std::uint32_t& fence)
{
    if (fence != 0 && IsGfxDevicePresent())
        GetGfxDevice().WaitOnCPUFence(fence);
    fence = 0;
}

// A zero vector comes back as zero, where a plain division would give NaN.
Vector3f BillboardNormalize(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

// Until a reader is installed, UpdateEntries cannot read any tree and takes each one it visits out
// of its batch.
void SetBillboardTreeAccess(const BillboardTreeAccess& access)
{
    s_TreeAccess = access;
}

BillboardBatchManager* GetBillboardBatchManager()
{
    return s_BillboardManager;
}

// Feeds the bytes in a fixed order: 12 for the sizes, 16 per image rectangle, then the flags. A
// tree with 8 images and 8 flags hashes 148 bytes. The material plays no part; UpdateEntries finds
// a change there through the material key.
std::uint32_t ComputeBillboardDataHash(const BillboardData& data)
{
    std::uint32_t state = CRC32Begin();
    state = CRC32Update(state, data.size, sizeof(data.size));
    state = CRC32Update(state, data.imageTexCoords.data(), data.imageTexCoords.size() * sizeof(Vector4f));
    state = CRC32Update(state, data.imageFlags.data(), data.imageFlags.size());
    return CRC32Finish(state);
}

BillboardBatchManager::BillboardBatchManager() : m_EntryIndices(kMemDefault), m_BatchIndices(kMemDefault)
{
    m_CameraHookAdded = RegisterGlobalCallback(GetEngineCallbackLists().cameraRender, &OnCameraRender);
    // Once a frame before the cameras: freeing dead entries needs no camera.
    m_FrameHookAdded = RegisterGlobalCallback(GetEngineCallbackLists().beforeCamerasRender, &OnBeforeCamerasRender);
}

BillboardBatchManager::~BillboardBatchManager()
{
    // Only what this manager added: a hook it could not add is not its own.
    if (m_CameraHookAdded)
        UnregisterGlobalCallback(GetEngineCallbackLists().cameraRender, &OnCameraRender);
    if (m_FrameHookAdded)
        UnregisterGlobalCallback(GetEngineCallbackLists().beforeCamerasRender, &OnBeforeCamerasRender);
    // The device may still be reading an entry's billboard data, so each fence has to pass before
    // the vector frees it.
    for (Entry& entry : m_Entries)
        WaitOnFence(entry.fence);
}

std::uint32_t BillboardBatchManager::AddTree(InstanceID tree, const BillboardData& data, InstanceID material)
{
    // Index 0 means failure, so element 0 of m_Entries stays a blank record with tree 0, which
    // GetEntry and the loops skip.
    const std::uint32_t index = m_EntryIndices.AllocateIndex();
    if (index == 0)
        return 0;
    // Growing may move the array. The reference is therefore taken afterwards, and a pointer from
    // GetEntry must not be kept across AddTree.
    if (m_Entries.size() <= index)
        m_Entries.resize(index + 1);
    Entry& entry = m_Entries[index];
    entry = Entry();
    entry.tree = tree;
    entry.stillReferenced = 1;
    entry.data = data;
    entry.material = material;
    entry.hash = ComputeBillboardDataHash(data);
    // The result can be ignored: an entry that found no batch keeps batch -1, and UpdateEntries
    // tries again.
    AssignToBatch(index);
    return index;
}

// Only marks the entry; RemoveDeadEntries does the unlinking, the fence wait and the freeing. An
// index past the end is ignored.
void BillboardBatchManager::ReleaseTree(std::uint32_t entry)
{
    if (entry < m_Entries.size())
        m_Entries[entry].stillReferenced = 0;
}

const BillboardBatchManager::Entry* BillboardBatchManager::GetEntry(std::uint32_t index) const
{
    return index < m_Entries.size() && m_Entries[index].tree != 0 ? &m_Entries[index] : nullptr;
}

// Answers null for a negative index, one past the end or a freed batch, so an entry's batch of -1
// can be passed as it is.
const BillboardBatchManager::Batch* BillboardBatchManager::GetBatch(std::int32_t index) const
{
    return index >= 0 && std::size_t(index) < m_Batches.size() && m_Batches[std::size_t(index)].inUse
               ? &m_Batches[std::size_t(index)]
               : nullptr;
}

// Adds up the entries' stored copies, not the live trees. Empty slots hold -1 and are skipped; a
// batch that doesn't exist counts as 0.
int BillboardBatchManager::GetBatchImageCount(std::int32_t batch) const
{
    const Batch* record = GetBatch(batch);
    if (record == nullptr)
        return 0;
    int images = 0;
    for (std::int32_t entry : record->entries)
    {
        if (entry >= 0)
            images += m_Entries[std::size_t(entry)].data.GetImageCount();
    }
    return images;
}

// Has no range check, unlike GetBatch: the index must lie inside m_Batches.
int BillboardBatchManager::CountTrees(std::int32_t batch) const
{
    int trees = 0;
    for (std::int32_t entry : m_Batches[std::size_t(batch)].entries)
        trees += entry >= 0 ? 1 : 0;
    return trees;
}

// Answers -1 when no index is left. A reused element is reset to Batch(), which empties its tree
// slots and sets both rebuild flags. Growing can move the array, so references to batches have to
// be taken after this call.
std::int32_t BillboardBatchManager::NewBatch()
{
    const std::uint32_t index = m_BatchIndices.AllocateIndex();
    if (index == 0)
        return -1;
    if (m_Batches.size() <= index)
        m_Batches.resize(index + 1);
    m_Batches[index] = Batch();
    m_Batches[index].inUse = true;
    return static_cast<std::int32_t>(index);
}

// Zeroes the per-tree colours in the material itself, not in a copy, and then takes its CRC. An ID
// that doesn't resolve to a material gives 0, so trees without one can share a batch under key 0.
std::uint32_t BillboardBatchManager::ComputeMaterialKey(InstanceID materialID)
{
    auto* material = dynamic_cast<Orvix::Material*>(DereferencePPtr(materialID));
    if (material == nullptr)
        return 0;
    const ColorRGBAf zero(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        material->SetColor(s_BillboardNames.treeInfo[i], zero);
        material->SetColor(s_BillboardNames.treeSize[i], zero);
    }
    for (std::int32_t id : s_BillboardNames.imageTexCoords)
        material->SetColor(id, zero);
    return material->ComputeCRC();
}

// First fit: takes the lowest batch in use that has the same key, a free slot and room for the
// images. Beside three trees with 24 images in all, a tree of 8 still fits (32), while one of 9
// needs another batch. A false return leaves entry.batch untouched, so callers pass only entries
// that are already unlinked.
bool BillboardBatchManager::AssignToBatch(std::uint32_t entryIndex)
{
    Entry& entry = m_Entries[entryIndex];
    const int images = entry.data.GetImageCount();
    if (images == 0)
        return false;
    // Such a tree would not fit even an empty batch, so it is refused before the search.
    if (images > kMaxImages)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Tree has too many billboard images (max %d).", kMaxImages);
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, entry.tree);
        return false;
    }
    const std::uint32_t key = ComputeMaterialKey(entry.material);
    std::int32_t chosen = -1;
    for (std::size_t b = 0; b < m_Batches.size() && chosen < 0; ++b)
    {
        const Batch& batch = m_Batches[b];
        if (batch.inUse && batch.materialKey == key && CountTrees(std::int32_t(b)) < kMaxTreesPerBatch &&
            GetBatchImageCount(std::int32_t(b)) + images <= kMaxImages)
            chosen = std::int32_t(b);
    }
    if (chosen < 0)
    {
        chosen = NewBatch();
        if (chosen < 0)
            return false;
        m_Batches[std::size_t(chosen)].materialKey = key;
    }
    Batch& batch = m_Batches[std::size_t(chosen)];
    // A free slot is certain here: the chosen batch had fewer than four trees or is new.
    for (std::int32_t& slot : batch.entries)
    {
        if (slot < 0)
        {
            slot = static_cast<std::int32_t>(entryIndex);
            break;
        }
    }
    batch.rebuildVertices = batch.rebuildIndices = 1;
    entry.batch = chosen;
    entry.hash = ComputeBillboardDataHash(entry.data);
    return true;
}

// Clears the link on both sides and frees the batch with its last tree. CountTrees runs after the
// slot is cleared, so 0 means this tree was the last one; entry.batch is reset at the very end
// because the steps before it still need the index.
void BillboardBatchManager::RemoveFromBatch(std::uint32_t entryIndex)
{
    Entry& entry = m_Entries[entryIndex];
    if (entry.batch < 0)
        return;
    Batch& batch = m_Batches[std::size_t(entry.batch)];
    for (std::int32_t& slot : batch.entries)
    {
        if (slot == static_cast<std::int32_t>(entryIndex))
            slot = -1;
    }
    batch.rebuildVertices = batch.rebuildIndices = 1;
    if (CountTrees(entry.batch) == 0)
    {
        batch.inUse = false;
        m_BatchIndices.Free(static_cast<std::uint32_t>(entry.batch));
    }
    entry.batch = -1;
}

void BillboardBatchManager::RemoveDeadEntries()
{
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.tree == 0 || entry.stillReferenced != 0)
            continue;
        // The order matters: unlinking needs entry.batch, and the fence has to pass before the
        // blank Entry replaces the billboard data. Only then may the index be handed out again.
        RemoveFromBatch(static_cast<std::uint32_t>(i));
        WaitOnFence(entry.fence);
        entry = Entry();
        m_EntryIndices.Free(static_cast<std::uint32_t>(i));
    }
}

// Compares each live tree with its stored copy in three steps: material key or facing mode, then
// image count, then content hash. Moving an entry can change entry.batch or leave it at -1, which
// is why the later steps test it again.
void BillboardBatchManager::UpdateEntries()
{
    QualitySettings* quality = GetQualitySettingsIfExists();
    const std::uint8_t faceCamera =
        quality != nullptr && quality->GetCurrentLevel().billboardsFaceCameraPosition ? 1 : 0;
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        const auto index = static_cast<std::uint32_t>(i);
        if (entry.tree == 0)
            continue;
        if (entry.batch < 0 && !AssignToBatch(index))
            continue;
        Object* tree = DereferencePPtr(entry.tree);
        BillboardData data;
        InstanceID material = 0;
        if (tree == nullptr || !tree->IsDerivedFrom(kTreeClassID) || s_TreeAccess.read == nullptr ||
            !s_TreeAccess.read(*tree, data, material))
        {
            // Only the batch link goes. The entry keeps its tree and is tried again on the next
            // update, until ReleaseTree marks it.
            RemoveFromBatch(index);
            continue;
        }
        entry.material = material;
        Batch* batch = &m_Batches[std::size_t(entry.batch)];
        const std::uint32_t key = ComputeMaterialKey(material);
        // m_FaceCameraPosition keeps the previous mode until the loop is over, so a changed
        // setting is noticed by each entry that gets this far, not just by the first.
        if (key != batch->materialKey || faceCamera != m_FaceCameraPosition)
        {
            // The key belongs to all trees of a batch, so a tree that shares one has to move out.
            // A lone tree can keep its batch, which takes the new key and is rebuilt.
            if (CountTrees(entry.batch) > 1)
            {
                RemoveFromBatch(index);
                AssignToBatch(index);
            }
            else
            {
                batch->materialKey = key;
                batch->rebuildVertices = batch->rebuildIndices = 1;
            }
        }
        // Works out the total with the new count in place of the old: a batch of 30 images in
        // which this tree grows from 10 to 14 would hold 34, which is over the limit of 32.
        if (entry.batch >= 0 && data.GetImageCount() != entry.data.GetImageCount() &&
            GetBatchImageCount(entry.batch) - entry.data.GetImageCount() + data.GetImageCount() > kMaxImages)
        {
            RemoveFromBatch(index);
            std::swap(entry.data, data);
            AssignToBatch(index);
            std::swap(entry.data, data);
        }
        const std::uint32_t hash = ComputeBillboardDataHash(data);
        if (hash != entry.hash)
        {
            if (entry.batch >= 0)
                m_Batches[std::size_t(entry.batch)].rebuildVertices =
                    m_Batches[std::size_t(entry.batch)].rebuildIndices = 1;
            entry.hash = hash;
            // The old arrays may still be in use by the device, so the wait comes before the copy.
            WaitOnFence(entry.fence);
            entry.data = data;
        }
    }
    m_FaceCameraPosition = faceCamera;
}

// Flattens column 2 of the matrix onto the ground plane for the normal; the tangent is that vector
// turned by 90 degrees. A column of (0, 0, 1) gives tangent (-1, 0, 0), normal (0, 0, 1) and angle
// atan2(1, 0), about 1.571.
void BillboardBatchManager::UpdateForCamera(const Matrix4x4f& cameraToWorld)
{
    RemoveDeadEntries();
    UpdateEntries();
    m_Properties.Clear();
    const Vector3f forward(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    Vector3f tangent(-forward.z, 0.0f, forward.x);
    // A camera looking straight up or down has almost nothing left after flattening, so the
    // matrix's x column serves as the tangent.
    if (SqrMagnitude(tangent) <= 0.000001f)
        tangent = Vector3f(cameraToWorld.Get(0, 0), cameraToWorld.Get(1, 0), cameraToWorld.Get(2, 0));
    tangent = BillboardNormalize(tangent);
    const Vector3f normal = BillboardNormalize(Vector3f(tangent.z, 0.0f, -tangent.x));
    float angle = std::atan2(-tangent.x, tangent.z);
    // atan2 answers between -pi and pi; a negative angle gains a full turn, so -1.571 becomes
    // about 4.712.
    if (angle < 0.0f)
        angle += 6.2831855f;
    m_Properties.SetVector(s_BillboardNames.tangent, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    m_Properties.SetVector(s_BillboardNames.normal, Vector4f(normal.x, normal.y, normal.z, 0.0f));
    m_Properties.SetFloat(s_BillboardNames.cameraXZAngle, angle);
    // Comes after the last value is set, so that the hash matches the final contents.
    m_Properties.ComputeHash();
}

// Works in two passes, first all indices and then all vertices, with the same bounds test in both
// so that they cover the same instances. The caller has to provide output buffers large enough for
// every instance.
int ExpandBillboardVertexGroups(const BatchVertexGroup* groups, int groupCount, const std::uint32_t* words,
                                std::size_t wordCount, void* vertexWrite, std::uint16_t* indexWrite,
                                std::uint32_t vertexBase, std::uint32_t)
{
    constexpr std::uint32_t kInstanceWords = 8;
    int instances = 0;
    // Indices first, each instance's moved by the vertices written before it.
    std::uint32_t offset = vertexBase;
    auto* indexBytes = reinterpret_cast<std::uint8_t*>(indexWrite);
    for (int g = 0; g < groupCount; ++g)
    {
        const BatchVertexGroup& group = groups[g];
        for (std::uint32_t i = 0; i < group.instanceCount; ++i)
        {
            // Tests the end of this instance: with firstWord 0 and 20 words, the third would need
            // 24, so the group stops after two and the loop goes on to the next group.
            if (group.firstWord + (i + 1) * kInstanceWords > wordCount)
                break;
            // With the offset in both halves, one addition moves two indices: at offset 8, the
            // halves 0 and 1 become 8 and 9. A moved index must stay within 65535, or the low half
            // would carry into the high one.
            const std::uint32_t move = (offset & 0xFFFFu) | (offset << 16);
            for (std::uint32_t w = 0; w < group.indexWordCount; ++w)
            {
                const std::uint32_t pair = group.indexWords[w] + move;
                // The destination is only known to be aligned for 16-bit values, so the 32-bit
                // pair is copied as bytes.
                std::memcpy(indexBytes, &pair, sizeof(pair));
                indexBytes += sizeof(pair);
            }
            // Runs on across instances and groups, in the same order in which the second pass
            // writes the vertices.
            offset += group.vertexCount;
        }
    }
    auto* vertex = static_cast<std::uint32_t*>(vertexWrite);
    for (int g = 0; g < groupCount; ++g)
    {
        const BatchVertexGroup& group = groups[g];
        for (std::uint32_t i = 0; i < group.instanceCount; ++i)
        {
            if (group.firstWord + (i + 1) * kInstanceWords > wordCount)
                break;
            const std::uint32_t* instance = words + group.firstWord + i * kInstanceWords;
            // The instance words are repeated for each vertex; only the corner pair differs.
            for (std::uint32_t v = 0; v < group.vertexCount; ++v)
            {
                // The slot replaces the top byte: 0xFF123456 with slot 2 becomes 0x02123456.
                const std::uint32_t packed = (instance[3] & 0x00FFFFFFu) | (group.slot << 24);
                const std::uint32_t out[10] = {instance[0],
                                               instance[1],
                                               instance[2],
                                               packed,
                                               group.vertexWords[2 * v],
                                               group.vertexWords[2 * v + 1],
                                               instance[4],
                                               instance[5],
                                               instance[6],
                                               instance[7]};
                std::memcpy(vertex, out, sizeof(out));
                vertex += 10;
            }
            ++instances;
        }
    }
    return instances;
}
