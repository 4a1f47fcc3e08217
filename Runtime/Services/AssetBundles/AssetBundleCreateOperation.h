// The operation behind a script's AssetBundleCreateRequest: the instance ID
// of the bundle it produced (0 until then) and whether the new bundle's
// compatibility checks run. Whoever creates a bundle this way completes the
// operation on the main thread; the script side only reads it.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Services/Preload/AsyncOperation.h"

#include <atomic>

class AssetBundleCreateOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Done.load(); }
    float GetProgress() const override { return m_Done.load() ? 1.0f : 0.0f; }

    // Main thread: records the bundle (0 when creation failed) and finishes.
    void Complete(InstanceID assetBundleID)
    {
        m_AssetBundleID = assetBundleID;
        m_Done.store(true);
    }
    InstanceID GetAssetBundleID() const { return m_AssetBundleID; }

    bool GetEnableCompatibilityChecks() const { return m_EnableCompatibilityChecks; }
    void SetEnableCompatibilityChecks(bool enable) { m_EnableCompatibilityChecks = enable; }

private:
    ~AssetBundleCreateOperation() override = default;

    InstanceID m_AssetBundleID = kInstanceIDNone;
    std::atomic<bool> m_Done{false};
    bool m_EnableCompatibilityChecks = true;
};
