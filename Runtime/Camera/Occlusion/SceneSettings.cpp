/*
 * Moves a scene's occlusion tome between serialized bytes and the block loaded by the occlusion
 * module, and keeps the renderer scene in step with it. Reading passes the bytes to LoadTomeBytes,
 * and OnAfterLoad then invalidates the arrangement built from earlier data. Writing copies the
 * loaded block back out, because no separate byte array is kept. On deletion the renderer scene
 * must be invalidated before the tome is unloaded.
 */
#include "Runtime/Camera/Occlusion/SceneSettings.h"

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Callbacks/IUmbra.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <type_traits>

namespace
{
// Does nothing without a renderer scene, so settings can be loaded where none was created.
void InvalidateSceneOcclusion()
{
    if (RendererSceneExists())
        GetSceneRendererRegistry().InvalidateOcclusionArrangement();
}
} // namespace

SceneSettings::SceneSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_PVSObjectsArray(kMemDynamicArray), m_PVSPortalsArray(kMemDynamicArray)
{
}

SceneSettings::~SceneSettings()
{
    // PrepareForDelete gave the tome back; a manager never deleted through
    // it (a test's stack object) must not keep the module's block.
    UnloadTome();
}

// Clearing the pointer makes a repeated call harmless, which the destructor relies on after
// PrepareForDelete.
void SceneSettings::UnloadTome()
{
    if (m_Tome == nullptr)
        return;
    if (IUmbra* umbra = GetIUmbra())
        umbra->UnloadTome(m_Tome);
    m_Tome = nullptr;
}

// The old tome goes first even when the new bytes are null or empty, so such a call simply leaves
// no tome loaded.
void SceneSettings::LoadTomeBytes(const void* bytes, std::size_t size)
{
    UnloadTome();
    IUmbra* umbra = GetIUmbra();
    if (umbra != nullptr && bytes != nullptr && size != 0)
        m_Tome = umbra->LoadTome(bytes, size);
}

void SceneSettings::OnAfterLoad(int)
{
    InvalidateSceneOcclusion();
}

// The renderer scene is invalidated only if it uses this very tome. The comparison has to come
// before UnloadTome, which clears m_Tome.
void SceneSettings::PrepareForDelete()
{
    if (RendererSceneExists() && m_Tome != nullptr && GetSceneRendererRegistry().GetOcclusionData() == m_Tome)
        GetSceneRendererRegistry().InvalidateOcclusionArrangement();
    UnloadTome();
    LevelGameManager::PrepareForDelete();
}

template <class TransferFunction> void SceneSettings::TransferFields(TransferFunction& transfer)
{
    dynamic_array<std::uint8_t> bytes(kMemDynamicArray);
    if constexpr (TransferFunction::IsWriting())
    {
        // The tome is one block of exactly the size the module reports.
        IUmbra* umbra = GetIUmbra();
        if (m_Tome != nullptr && umbra != nullptr)
        {
            const std::size_t size = umbra->GetTomeSize(m_Tome);
            const std::uint8_t* block = reinterpret_cast<const std::uint8_t*>(m_Tome);
            bytes.assign(block, block + size);
        }
    }
    // Written even without a tome, as an empty array, so the field order stays the same for
    // reading and writing.
    transfer.Transfer(bytes, "m_PVSData");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // A converting reader may find no m_PVSData in its source. The array is then empty only
        // because nothing was read, and the current tome is kept; other readers always replace it.
        bool replace = true;
        if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
            replace = transfer.DidReadLastField();
        if (replace)
            LoadTomeBytes(bytes.data(), bytes.size());
    }
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
    transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(SceneSettings, LevelGameManager)

SceneSettings* GetSceneSettings()
{
    return GetGlobalManagerAs<SceneSettings>(kManagerSceneSettings);
}
