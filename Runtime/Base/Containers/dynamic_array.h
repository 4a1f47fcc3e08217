// The engine's growable array. Memory comes from MemoryAllocate under the
// array's label (DynamicArray unless the owner names another). The top bit of
// the capacity word marks memory the array only borrows: it never frees or
// reallocates it, and the first growth copies the elements into an owned block.
//
// Elements may be any movable type. Trivially copyable elements are moved with
// MemoryReallocate and memcpy; other types are constructed, moved and
// destroyed one by one, so the array is safe for them too. Borrowing external
// memory is limited to trivially copyable types: the array never runs
// destructors in memory it does not own. One thread at a time.
//
// The array reports nothing itself: a failed allocation has been reported by
// the memory layer, and since growth cannot be undone the process then ends
// through the fatal path (as it does for a size whose byte count overflows).
#pragma once

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <class T> class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef std::size_t size_type;

    dynamic_array() = default;
    explicit dynamic_array(MemoryLabel label) : m_Label(label) {}
    dynamic_array(const dynamic_array& other) : m_Label(other.m_Label)
    {
        assign(other.begin(), other.end());
    }
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size),
          m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    // Copies take the elements, never the other array's label or borrowed memory.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            clear_dealloc();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }
    ~dynamic_array() { clear_dealloc(); }

    size_type size() const { return m_Size; }
    size_type capacity() const { return m_Capacity & kCapacityMask; }
    bool empty() const { return m_Size == 0; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    MemoryLabel get_memory_label() const { return m_Label; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](size_type i) { return m_Data[i]; }
    const T& operator[](size_type i) const { return m_Data[i]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

    // Nothing when the capacity is already at least n; otherwise exactly n.
    void reserve(size_type n)
    {
        if (n > capacity())
            reallocate(n);
    }

    // The new element goes last; a full array doubles its capacity (1 when 0).
    template <class... Args> T& emplace_back(Args&&... args)
    {
        if (m_Size == capacity())
        {
            // The arguments may refer to an element of this array: build the
            // value before the storage moves.
            T value(std::forward<Args>(args)...);
            grow_for_one();
            return *::new (static_cast<void*>(m_Data + m_Size++)) T(std::move(value));
        }
        return *::new (static_cast<void*>(m_Data + m_Size++)) T(std::forward<Args>(args)...);
    }
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    void pop_back()
    {
        --m_Size;
        m_Data[m_Size].~T();
    }

    // Growth reserves exactly n; new elements are value-initialised or copies.
    void resize(size_type n)
    {
        reserve(n);
        for (size_type i = m_Size; i < n; ++i)
            ::new (static_cast<void*>(m_Data + i)) T();
        destroy_tail(n);
    }
    void resize(size_type n, const T& value)
    {
        if (n > capacity())
        {
            T copy(value);
            reallocate(n);
            construct_copies(n, copy);
        }
        else
        {
            construct_copies(n, value);
        }
        destroy_tail(n);
    }

    // size := last - first, reserving exactly that when needed. The range may
    // lie inside this array.
    void assign(const T* first, const T* last)
    {
        const size_type count = static_cast<size_type>(last - first);
        if (count > capacity())
        {
            T* fresh = allocate(count);
            for (size_type i = 0; i < count; ++i)
                ::new (static_cast<void*>(fresh + i)) T(first[i]);
            clear_dealloc();
            m_Data = fresh;
            m_Capacity = count;
            m_Size = count;
            return;
        }
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (count != 0)
                std::memmove(static_cast<void*>(m_Data), first, count * sizeof(T));
        }
        else
        {
            // Forward copy is safe for a range inside this array: it starts at
            // or after m_Data.
            const size_type common = count < m_Size ? count : m_Size;
            for (size_type i = 0; i < common; ++i)
                m_Data[i] = first[i];
            for (size_type i = m_Size; i < count; ++i)
                ::new (static_cast<void*>(m_Data + i)) T(first[i]);
        }
        destroy_tail(count);
        m_Size = count;
    }

    // Takes memory owned by someone else: size := capacity := last - first.
    // The array never frees it; growing copies the elements into owned memory.
    void assign_external(T* first, T* last) requires std::is_trivially_copyable_v<T>
    {
        clear_dealloc();
        m_Data = first;
        m_Size = static_cast<size_type>(last - first);
        m_Capacity = m_Size | kNotOwnedBit;
    }

    iterator erase(iterator position) { return erase(position, position + 1); }
    iterator erase(iterator first, iterator last)
    {
        const size_type count = static_cast<size_type>(last - first);
        if (count == 0)
            return first;
        T* const endOfData = m_Data + m_Size;
        for (T *to = first, *from = last; from != endOfData; ++to, ++from)
            *to = std::move(*from);
        destroy_tail(m_Size - count);
        return first;
    }

    // Destroys the elements; the memory stays.
    void clear() { destroy_tail(0); }

    // Destroys the elements and frees owned memory: size := capacity := 0.
    void clear_dealloc()
    {
        if (owns_data())
        {
            destroy_tail(0);
            if (m_Data != nullptr)
                MemoryFree(m_Data, m_Label);
        }
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

private:
    static constexpr std::uint64_t kNotOwnedBit = std::uint64_t(1) << 63;
    static constexpr std::uint64_t kCapacityMask = ~kNotOwnedBit;

    static size_type byte_count(size_type n)
    {
        if (n > static_cast<size_type>(-1) / sizeof(T))
            OrvixFatal("dynamic_array: %zu elements of %zu bytes do not fit in memory", n,
                       sizeof(T));
        return n * sizeof(T);
    }
    static T* checked(void* memory, size_type n)
    {
        if (memory == nullptr)
            OrvixFatal("dynamic_array: out of memory for %zu elements of %zu bytes", n, sizeof(T));
        return static_cast<T*>(memory);
    }

    T* allocate(size_type n)
    {
        return checked(MemoryAllocate(byte_count(n), m_Label, alignof(T), "", __LINE__), n);
    }

    void grow_for_one()
    {
        const size_type current = capacity();
        reallocate(current == 0 ? 1 : current * 2);
    }

    // Capacity := n (n >= size). Owned trivially copyable data is resized in
    // place by the memory layer; anything else moves (owned) or is copied
    // (borrowed) into a fresh block, after which the array owns its memory.
    void reallocate(size_type n)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (owns_data())
            {
                m_Data = checked(MemoryReallocate(m_Data, byte_count(n), alignof(T), m_Label,
                                                  kAllocateOptionNone, "", __LINE__),
                                 n);
            }
            else
            {
                T* fresh = allocate(n);
                if (m_Size != 0)
                    std::memcpy(static_cast<void*>(fresh), m_Data, m_Size * sizeof(T));
                m_Data = fresh;
            }
        }
        else
        {
            // Borrowing needs trivially copyable elements, so this data is owned.
            T* fresh = allocate(n);
            for (size_type i = 0; i < m_Size; ++i)
            {
                ::new (static_cast<void*>(fresh + i)) T(std::move(m_Data[i]));
                m_Data[i].~T();
            }
            if (m_Data != nullptr)
                MemoryFree(m_Data, m_Label);
            m_Data = fresh;
        }
        m_Capacity = n;
    }

    void construct_copies(size_type n, const T& value)
    {
        for (size_type i = m_Size; i < n; ++i)
            ::new (static_cast<void*>(m_Data + i)) T(value);
        if (n > m_Size)
            m_Size = n;
    }

    // Destroys elements [n, size) and sets size := n when n < size; when
    // n > size (after a resize constructed them) size := n.
    void destroy_tail(size_type n)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (size_type i = n; i < m_Size; ++i)
                m_Data[i].~T();
        }
        m_Size = n;
    }

    T* m_Data = nullptr;
    MemoryLabel m_Label = kMemDynamicArray;
    std::uint64_t m_Size = 0;
    // Bits 0-62: elements allocated; bit 63: memory borrowed, never freed here.
    std::uint64_t m_Capacity = 0;
};
