// The kit's memory: every block goes through the caller's memory callbacks
// (MemoryInitialize) with its type word, else through the engine allocator.
// Any kit thread allocates and frees.
#pragma once

#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace AudioKit
{
void* KitAlloc(std::size_t size, unsigned type);
// Null when growing failed; the old block is then still the caller's.
void* KitRealloc(void* ptr, std::size_t size, unsigned type);
void KitFree(void* ptr, unsigned type);
// Whether callbacks are installed, and how many blocks are out (tests).
std::size_t KitLiveBlockCount();

template <class T, class... Args>
T* KitNew(Args&&... args)
{
    void* memory = KitAlloc(sizeof(T), kMemoryTypeNormal);
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void KitDelete(T* object)
{
    if (object)
    {
        object->~T();
        KitFree(object, kMemoryTypeNormal);
    }
}

// A growable array of plain values through the kit's memory.
template <class T>
class KitArray
{
    static_assert(std::is_trivially_copyable_v<T>, "KitArray holds plain values");

public:
    explicit KitArray(unsigned type = kMemoryTypeNormal) : m_Type(type) {}
    ~KitArray() { KitFree(m_Data, m_Type); }
    KitArray(const KitArray&) = delete;
    KitArray& operator=(const KitArray&) = delete;

    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](std::size_t i) { return m_Data[i]; }
    const T& operator[](std::size_t i) const { return m_Data[i]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }

    bool reserve(std::size_t capacity)
    {
        if (capacity <= m_Capacity)
            return true;
        void* grown = KitRealloc(m_Data, capacity * sizeof(T), m_Type);
        if (!grown)
            return false;
        m_Data = static_cast<T*>(grown);
        m_Capacity = capacity;
        return true;
    }
    // New elements are zero.
    bool resize(std::size_t count)
    {
        if (count > m_Capacity && !reserve(count))
            return false;
        if (count > m_Size)
            std::memset(static_cast<void*>(m_Data + m_Size), 0, (count - m_Size) * sizeof(T));
        m_Size = count;
        return true;
    }
    bool push_back(const T& value)
    {
        if (m_Size == m_Capacity && !reserve(m_Capacity ? m_Capacity * 2 : 8))
            return false;
        m_Data[m_Size++] = value;
        return true;
    }
    // Inserts at `index` (<= size), keeping the order.
    bool insert_at(std::size_t index, const T& value)
    {
        if (m_Size == m_Capacity && !reserve(m_Capacity ? m_Capacity * 2 : 8))
            return false;
        std::memmove(static_cast<void*>(m_Data + index + 1), m_Data + index, (m_Size - index) * sizeof(T));
        m_Data[index] = value;
        ++m_Size;
        return true;
    }
    void erase_at(std::size_t index)
    {
        std::memmove(static_cast<void*>(m_Data + index), m_Data + index + 1,
                     (m_Size - index - 1) * sizeof(T));
        --m_Size;
    }
    // Removes the first equal element, keeping the order; false when absent.
    bool remove(const T& value)
    {
        for (std::size_t i = 0; i < m_Size; ++i)
        {
            if (m_Data[i] == value)
            {
                erase_at(i);
                return true;
            }
        }
        return false;
    }
    bool contains(const T& value) const
    {
        for (std::size_t i = 0; i < m_Size; ++i)
            if (m_Data[i] == value)
                return true;
        return false;
    }
    void clear() { m_Size = 0; }
    // Gives the storage back.
    void release_memory()
    {
        KitFree(m_Data, m_Type);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

private:
    T* m_Data = nullptr;
    std::size_t m_Size = 0;
    std::size_t m_Capacity = 0;
    unsigned m_Type;
};

// An owned block of one memory type.
class KitBlock
{
public:
    KitBlock() = default;
    ~KitBlock() { Reset(); }
    KitBlock(const KitBlock&) = delete;
    KitBlock& operator=(const KitBlock&) = delete;

    bool Allocate(std::size_t size, unsigned type)
    {
        Reset();
        m_Data = KitAlloc(size, type);
        m_Size = m_Data ? size : 0;
        m_Type = type;
        return m_Data != nullptr;
    }
    void Reset()
    {
        KitFree(m_Data, m_Type);
        m_Data = nullptr;
        m_Size = 0;
    }
    template <class T>
    T* As() const
    {
        return static_cast<T*>(m_Data);
    }
    std::size_t Size() const { return m_Size; }

private:
    void* m_Data = nullptr;
    std::size_t m_Size = 0;
    unsigned m_Type = kMemoryTypeNormal;
};

// A zero-terminated copy of a text.
char* KitCopyText(const char* text);
} // namespace AudioKit
