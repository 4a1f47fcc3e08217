// Self-relative references of the animation runtime's constant blobs. An
// OffsetPtr holds the signed byte distance from its own address to its target
// (0: null) and, after it, the target's absolute address as last set; the
// target is always reached through the distance, so a blob stays valid
// wherever its bytes are. Resolving only reads: one clip's blob is sampled by
// several animators on job workers at once, and a store on every read (even
// of the value already there) would be a data race. An offset array is a uint32 count beside an
// OffsetPtr to that many contiguous elements (null when empty); a fixed array
// is a plain C array whose capacity is its length.
//
// Targets come from the allocator that made the record holding the OffsetPtr.
// Records holding OffsetPtrs are built in place and never copied.
#pragma once

#include <cstddef>
#include <cstdint>

template <class T> class OffsetPtr
{
public:
    OffsetPtr() = default;
    // A copy would keep the distance and point elsewhere.
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    // The target (null when the offset is). Writes nothing.
    T* Get() const
    {
        // Address arithmetic on integers: the target is not part of this
        // object, whatever the compiler would infer from pointer arithmetic.
        return m_Offset == 0 ? nullptr
                             : reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(this) +
                                                    static_cast<std::uintptr_t>(m_Offset));
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](std::size_t index) const { return Get()[index]; }

    // Points at target (null makes the reference null).
    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0
                                     : static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(target) -
                                                                 reinterpret_cast<std::uintptr_t>(this));
        m_Cached = target;
    }
    void Reset() { Set(nullptr); }

    std::int64_t GetOffset() const { return m_Offset; }
    // The address stored by the last Set, without resolving.
    T* GetCached() const { return m_Cached; }

private:
    std::int64_t m_Offset = 0;
    T* m_Cached = nullptr;
};

static_assert(sizeof(OffsetPtr<int>) == 16, "offset then cached address, 64 bits each");
