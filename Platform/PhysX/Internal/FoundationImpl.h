// The foundation object. One exists at a time; the layer reaches it through
// GetLiveFoundation.
#pragma once

#include "Platform/PhysX/foundation/PxFoundation.h"

#include <atomic>

namespace physx
{
namespace impl
{
class FoundationImpl final : public PxFoundation
{
public:
    FoundationImpl(PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);

    void release() override;
    PxErrorCallback& getErrorCallback() override { return m_ErrorCallback; }
    PxAllocatorCallback& getAllocatorCallback() override { return m_Allocator; }
    void setErrorLevel(PxErrorCode::Enum mask) override;
    PxErrorCode::Enum getErrorLevel() const override;

    bool IsReported(PxErrorCode::Enum code) const
    {
        return (static_cast<unsigned>(code) &
                m_ErrorLevel.load(std::memory_order_relaxed)) != 0;
    }

    // Objects that keep the foundation from being released.
    void AddUser() { ++m_Users; }
    void RemoveUser() { --m_Users; }

private:
    PxAllocatorCallback& m_Allocator;
    PxErrorCallback& m_ErrorCallback;
    // Read by any thread that reports.
    std::atomic<unsigned> m_ErrorLevel;
    // Main thread only.
    int m_Users = 0;
};
} // namespace impl
} // namespace physx
