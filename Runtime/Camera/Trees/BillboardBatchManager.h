// Tree billboards: the per-camera service that groups the billboard images
// of trees (trees drawn as camera-facing images) into shared batches of up
// to four trees and 32 images, keyed by material, and keeps the
// camera-facing vectors that billboard shaders read.
//
// No renderer of this system registers trees: the manager is made at
// start-up and its camera hooks run over an empty list, ready for a tree
// renderer on top. Main thread; the CPU fence per entry guards the billboard
// data a threaded device may still read.
#pragma once

#include "Runtime/Base/Containers/VersionedIndexAllocator.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"

#include <cstdint>
#include <vector>

class Object;
class Matrix4x4f;
struct BatchVertexGroup;

// One tree's billboard: three size values, a texture rectangle and a byte
// per image, and the billboard mesh (an 8-byte corner entry per vertex,
// 16-bit indices).
struct BillboardData
{
    float size[3] = {};
    dynamic_array<Vector4f> imageTexCoords;
    dynamic_array<std::uint8_t> imageFlags;
    dynamic_array<std::uint32_t> corners; // two words per vertex
    dynamic_array<std::uint16_t> indices;

    int GetImageCount() const { return static_cast<int>(imageTexCoords.size()); }
};

// The CRC-32 of the size values, the image rectangles and the image bytes.
std::uint32_t ComputeBillboardDataHash(const BillboardData& data);

// What the manager reads of a live tree; the tree renderer installs it.
struct BillboardTreeAccess
{
    bool (*read)(Object& tree, BillboardData& data, InstanceID& material) = nullptr;
};
void SetBillboardTreeAccess(const BillboardTreeAccess& access);

class BillboardBatchManager
{
public:
    static constexpr int kMaxImages = 32;
    static constexpr int kMaxTreesPerBatch = 4;
    static constexpr int kTreeClassID = 226;

    struct Entry
    {
        InstanceID tree = 0; // 0: free
        std::uint32_t stillReferenced = 0;
        BillboardData data;
        InstanceID material = 0;
        std::uint32_t fence = 0;
        std::uint32_t hash = 0;
        std::int32_t batch = -1;
    };
    struct Batch
    {
        std::uint32_t materialKey = 0;
        std::uint8_t rebuildVertices = 1;
        std::uint8_t rebuildIndices = 1;
        std::int32_t entries[kMaxTreesPerBatch] = {-1, -1, -1, -1};
        bool inUse = false;
    };

    BillboardBatchManager();
    ~BillboardBatchManager();
    BillboardBatchManager(const BillboardBatchManager&) = delete;
    BillboardBatchManager& operator=(const BillboardBatchManager&) = delete;

    // A tree joins with a copy of its billboard; the entry index (0 when
    // none was left). The tree renderer clears the still-referenced word
    // (ReleaseTree) when it lets go; the next hook frees the entry.
    std::uint32_t AddTree(InstanceID tree, const BillboardData& data, InstanceID material);
    void ReleaseTree(std::uint32_t entry);

    // The camera hook: dead entries, every live entry, then the camera
    // values of the camera about to render (its camera-to-world matrix).
    void UpdateForCamera(const Matrix4x4f& cameraToWorld);
    void RemoveDeadEntries();
    void UpdateEntries();

    const ShaderPropertyBlock& GetCameraProperties() const { return m_Properties; }
    const Entry* GetEntry(std::uint32_t index) const;
    const Batch* GetBatch(std::int32_t index) const;
    int GetBatchImageCount(std::int32_t batch) const;

    // The material's key with its per-tree values zeroed: trees that differ
    // only in those share batches.
    static std::uint32_t ComputeMaterialKey(InstanceID material);

private:
    bool AssignToBatch(std::uint32_t entryIndex);
    void RemoveFromBatch(std::uint32_t entryIndex);
    std::int32_t NewBatch();
    int CountTrees(std::int32_t batch) const;

    VersionedIndexAllocator m_EntryIndices;
    std::vector<Entry> m_Entries;
    VersionedIndexAllocator m_BatchIndices;
    std::vector<Batch> m_Batches;
    ShaderPropertyBlock m_Properties;
    std::uint8_t m_FaceCameraPosition = 0;
    bool m_CameraHookAdded = false;
    bool m_FrameHookAdded = false;
};

// The instance (made at start-up), or null.
BillboardBatchManager* GetBillboardBatchManager();

// Writes billboard groups for dynamic batching: per instance (eight words:
// position, a packed word, four more) the mesh's index words moved by the
// running vertex offset in both halves, then 40-byte vertices: position, the
// packed word with the tree's slot in its top byte, the corner entry, the
// instance's last four words. Answers the instances written.
int ExpandBillboardVertexGroups(const BatchVertexGroup* groups, int groupCount, const std::uint32_t* words,
                                std::size_t wordCount, void* vertexWrite, std::uint16_t* indexWrite,
                                std::uint32_t vertexBase, std::uint32_t channelMask);
