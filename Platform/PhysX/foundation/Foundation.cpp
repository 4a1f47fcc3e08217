// Creation and release of the foundation, and the memory and problem reports
// of the whole layer.
#include "Platform/PhysX/foundation/PxFoundation.h"

#include "Platform/PhysX/Internal/FoundationImpl.h"
#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/PxPhysicsVersion.h"
#include "Platform/PhysX/foundation/PxAllocatorCallback.h"
#include "Platform/PhysX/foundation/PxErrorCallback.h"
#include "Runtime/Base/Diagnostics/Check.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdarg>
#include <cstdio>

namespace physx
{
namespace impl
{
namespace
{
// Set on the thread that creates the foundation, read by every thread that
// allocates or reports while it lives.
std::atomic<FoundationImpl*> s_LiveFoundation{nullptr};

// The simulation library's own allocations, through the foundation.
void* AllocateForSimulationLibrary(size_t size)
{
    // The library passes no type or place, so its blocks all carry this one name and this line
    // when they reach the host's allocator.
    return Allocate(size, "simulation library", __FILE__, __LINE__);
}

void FreeForSimulationLibrary(void* block)
{
    Deallocate(block);
}
} // namespace

FoundationImpl* GetLiveFoundation()
{
    // Acquire pairs with the release store in PxCreateFoundation, so a thread that sees the
    // pointer also sees the constructed object behind it.
    return s_LiveFoundation.load(std::memory_order_acquire);
}

// Formats on the stack and takes nothing from Allocate, so an out-of-memory report needs no memory
// from the host's allocator and cannot recurse. With no live foundation the report is dropped, as
// there is no callback to give it to.
void ReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
{
    FoundationImpl* foundation = GetLiveFoundation();
    if (foundation == nullptr || !foundation->IsReported(code))
        return;
    // vsnprintf cuts longer text to 511 characters plus the terminator.
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    foundation->getErrorCallback().reportError(code, message, file, line);
}

// Returns null in two cases: silently when no foundation lives, and with an eOUT_OF_MEMORY report
// when the host's allocator gives null.
void* Allocate(std::size_t size, const char* typeName, const char* file, int line)
{
    FoundationImpl* foundation = GetLiveFoundation();
    if (foundation == nullptr)
        return nullptr;
    void* block = foundation->getAllocatorCallback().allocate(size, typeName, file, line);
    if (block == nullptr)
        ReportError(PxErrorCode::eOUT_OF_MEMORY, file, line, "no memory for %zu bytes (%s)", size,
                    typeName);
    return block;
}

void Deallocate(void* block)
{
    if (block == nullptr)
        return;
    FoundationImpl* foundation = GetLiveFoundation();
    // The block belongs to the host's allocator, which is reachable only through the foundation,
    // so freeing it later is treated as fatal. Null is let through before this check.
    if (foundation == nullptr)
        OrvixFatal("a block of the 3D physics layer was freed after its foundation");
    foundation->getAllocatorCallback().deallocate(block);
}

void* AllocateOrDie(std::size_t size, const char* typeName, const char* file, int line)
{
    void* block = Allocate(size, typeName, file, line);
    if (block == nullptr)
        OrvixFatal("the 3D physics layer has no memory for %zu bytes (%s)", size, typeName);
    return block;
}

// The callbacks are kept by reference, so the host must keep both alive until release is done.
// eMASK_ALL is -1, which as unsigned has every bit set, so a new foundation masks out no code.
FoundationImpl::FoundationImpl(PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
    : m_Allocator(allocator), m_ErrorCallback(errorCallback),
      m_ErrorLevel(static_cast<unsigned>(PxErrorCode::eMASK_ALL))
{
}

void FoundationImpl::setErrorLevel(PxErrorCode::Enum mask)
{
    // Relaxed order is enough because the mask guards no other data.
    m_ErrorLevel.store(static_cast<unsigned>(mask), std::memory_order_relaxed);
}

PxErrorCode::Enum FoundationImpl::getErrorLevel() const
{
    return static_cast<PxErrorCode::Enum>(m_ErrorLevel.load(std::memory_order_relaxed));
}

void FoundationImpl::release()
{
    // While m_Users is not zero the call changes nothing, and the foundation stays live and
    // usable.
    if (m_Users != 0)
    {
        PXI_REPORT(eINVALID_OPERATION,
                   "PxFoundation::release: the physics or cooking object still exists");
        return;
    }
    // Undoes PxCreateFoundation in reverse: a null pair puts Bullet back on its default allocator
    // before the live pointer goes, so its hooks are not left pointing at a foundation that is
    // gone.
    btAlignedAllocSetCustom(nullptr, nullptr);
    s_LiveFoundation.store(nullptr, std::memory_order_release);
    // Fetched before the destructor runs, since the member may not be read afterwards. The
    // callback is called directly because Deallocate would find no live foundation and end in
    // OrvixFatal.
    PxAllocatorCallback& allocator = m_Allocator;
    this->~FoundationImpl();
    allocator.deallocate(this);
}
} // namespace impl
} // namespace physx

physx::PxFoundation* PxCreateFoundation(physx::PxU32 version, physx::PxAllocatorCallback& allocator,
                                        physx::PxErrorCallback& errorCallback)
{
    using namespace physx;
    if (version != PX_PHYSICS_VERSION)
    {
        // Problems during creation go straight to the caller's callback, as ReportError would drop
        // them with no foundation live, or send them to the callback of the existing one.
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER,
                                  "PxCreateFoundation: the version asked for is not available",
                                  __FILE__, __LINE__);
        return nullptr;
    }
    if (impl::GetLiveFoundation() != nullptr)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION,
                                  "PxCreateFoundation: a foundation exists already", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    void* block = allocator.allocate(sizeof(impl::FoundationImpl), "PxFoundation", __FILE__, __LINE__);
    if (block == nullptr)
    {
        errorCallback.reportError(PxErrorCode::eOUT_OF_MEMORY,
                                  "PxCreateFoundation: no memory for the foundation", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    impl::FoundationImpl* foundation = new (block) impl::FoundationImpl(allocator, errorCallback);
    impl::s_LiveFoundation.store(foundation, std::memory_order_release);
    // Hooked up last, because the hooks go through Allocate, which gives null until the live
    // pointer is stored.
    btAlignedAllocSetCustom(impl::AllocateForSimulationLibrary, impl::FreeForSimulationLibrary);
    return foundation;
}
