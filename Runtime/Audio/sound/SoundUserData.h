// The user data the audio module attaches to kit sounds and channels: a type
// tag, the owner and the type's text. The tag is the CRC-32 of the text, so a
// reader of kit user data accepts the owner only when the record was made
// for the type it expects.
#pragma once

#include <cstdint>

struct SoundUserDataGeneric
{
    std::uint32_t m_Tag = 0;
    void* m_Owner = nullptr;
    const char* m_Text = nullptr;

    // The type's text; specialised next to each type that tags kit objects.
    template <class T> static const char* GetUserDataString();

    // Computed once per type, on first use.
    template <class T> static std::uint32_t GetTag()
    {
        static const std::uint32_t s_Tag = ComputeTag(GetUserDataString<T>());
        return s_Tag;
    }

    template <class T> static SoundUserDataGeneric Make(T* owner)
    {
        return SoundUserDataGeneric{GetTag<T>(), owner, GetUserDataString<T>()};
    }

    // The owner when the record is tagged as a T, else null.
    template <class T> static T* GetOwner(const void* userData)
    {
        const SoundUserDataGeneric* record = static_cast<const SoundUserDataGeneric*>(userData);
        if (record == nullptr || record->m_Tag != GetTag<T>())
            return nullptr;
        return static_cast<T*>(record->m_Owner);
    }

    // The standard CRC-32 of the text without its terminator.
    static std::uint32_t ComputeTag(const char* text);
};
