// Transient text whose memory comes from the calling thread's temporary
// allocator (label TempAlloc), and an owner for other temporary blocks.
// A TempString is freed on the thread that made it; it is not for text that
// outlives the current piece of work.
//
// Layout, 24 bytes. Short form: up to 22 characters in place, a terminating
// zero, the length in the last byte (top bit clear). Long form: pointer to the
// characters, length, allocated size with its top bit set (the top bit of the
// last byte). The allocated block has alignment 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class TempString
{
public:
    // Longest text a TempString holds; a longer one is a fatal length error.
    static constexpr std::size_t kMaxLength = 0x7FFFFFEF;
    static constexpr std::size_t kShortCapacity = 22;

    TempString() { SetShortLength(0); }
    // A null text gives an empty string.
    TempString(const char* text);
    TempString(const char* characters, std::size_t length);
    TempString(const TempString& other);
    TempString(TempString&& other) noexcept;
    TempString& operator=(const TempString& other);
    TempString& operator=(TempString&& other) noexcept;
    ~TempString();

    // Replaces the text. Up to 22 characters stay in place; longer text gets a
    // block of (length + 16) rounded down to a multiple of 16 bytes.
    void Init(const char* characters, std::size_t length);
    // Appends in place when there is room, otherwise grows (at least doubling).
    void Append(const char* characters, std::size_t length);
    void Append(std::string_view text) { Append(text.data(), text.size()); }

    const char* c_str() const { return IsLong() ? m_Long.data : m_Short.data; }
    const char* data() const { return c_str(); }
    std::size_t size() const { return IsLong() ? m_Long.size : m_Short.data[kLastByte]; }
    std::size_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    // Characters that fit without growing (the allocated size - 1).
    std::size_t capacity() const;
    operator std::string_view() const { return std::string_view(c_str(), size()); }

private:
    static constexpr std::size_t kLastByte = 23;
    static constexpr std::uint64_t kLongFlag = 0x8000000000000000ULL;

    struct LongForm
    {
        char* data;
        std::uint64_t size;
        std::uint64_t allocatedWithFlag;
    };
    struct ShortForm
    {
        char data[24];
    };

    bool IsLong() const
    {
        return (static_cast<unsigned char>(m_Short.data[kLastByte]) & 0x80) != 0;
    }
    void SetShortLength(std::size_t length);
    void Release();

    union
    {
        LongForm m_Long;
        ShortForm m_Short;
    };
};

static_assert(sizeof(TempString) == 24, "TempString keeps the 24-byte string layout");

// FormatString into a TempString: same 10,239-character cut, same contract
// (the format is never text from data).
TempString FormatTempString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// a, then the separator when a and b are both non-empty, then b.
TempString JoinWithSeparator(const TempString& a, char separator, const TempString& b);

// Owns one block allocated with label TempAlloc and frees it on destruction
// (null is ignored). For callers that need more temporary memory than they
// keep on the stack.
class AutoFreePtr
{
public:
    explicit AutoFreePtr(void* block = nullptr) : m_Block(block) {}
    AutoFreePtr(const AutoFreePtr&) = delete;
    AutoFreePtr& operator=(const AutoFreePtr&) = delete;
    ~AutoFreePtr();

    void* Get() const { return m_Block; }

private:
    void* m_Block;
};
