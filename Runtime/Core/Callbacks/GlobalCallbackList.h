// GlobalCallbackList: a fixed list of at most kMaxCallback functions of one
// signature, run in registration order at an engine event. The core runs the
// lists; optional modules fill them, so the core never names a module.
// Registration and running happen on the main thread (one list, see
// EngineCallbacks.h, is run by the preload thread); nothing is locked.
#pragma once

#include <cstdint>
#include <type_traits>

constexpr int kMaxCallback = 32;

// Reports "Callback registration failed. Increase kMaxCallback." as an error
// of a full registry.
void ReportCallbackListFull();

template <class Function> struct GlobalCallbackList
{
    Function entries[kMaxCallback];
    std::uint32_t count;

    // Appends the function; a full list reports the failure and stays as it
    // was. False when the function was not added.
    bool Register(Function function)
    {
        if (count >= static_cast<std::uint32_t>(kMaxCallback))
        {
            ReportCallbackListFull();
            return false;
        }
        entries[count++] = function;
        return true;
    }

    // Removes the first entry equal to the function and closes the gap,
    // keeping the order of the others; nothing when it is not listed.
    void Unregister(Function function)
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (entries[i] != function)
                continue;
            --count;
            for (std::uint32_t k = i; k < count; ++k)
                entries[k] = entries[k + 1];
            entries[count] = nullptr;
            return;
        }
    }

    bool Contains(Function function) const
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (entries[i] == function)
                return true;
        }
        return false;
    }

    // Calls entries 0 .. count - 1 with the list's arguments. The count is
    // re-read after each call, so a callback that registers another one
    // makes it run in the same pass.
    template <class... Args> void Invoke(Args&&... args) const
    {
        for (std::uint32_t i = 0; i < count; ++i)
            entries[i](args...);
    }
};

// The list fixes the function type; a function name or a captureless lambda
// converts to it.
template <class Function>
bool RegisterGlobalCallback(GlobalCallbackList<Function>& list,
                            std::type_identity_t<Function> function)
{
    return list.Register(function);
}

template <class Function>
void UnregisterGlobalCallback(GlobalCallbackList<Function>& list,
                              std::type_identity_t<Function> function)
{
    list.Unregister(function);
}
