// The managed objects that hold a counted native object by address (WWW,
// AsyncOperation) keep it in their first field, right after the object
// header; zero when there is none or it was given up. Their bodies read and
// write that field directly. Script thread, or the finaliser thread for the
// releases.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstring>

inline constexpr std::size_t kManagedNativeFieldOffset = 16;

// Null for a null object.
template <class T> T* ReadManagedNativeField(ScriptingObjectPtr self)
{
    T* native = nullptr;
    if (self != nullptr)
        std::memcpy(&native, reinterpret_cast<const char*>(self) + kManagedNativeFieldOffset,
                    sizeof(native));
    return native;
}

// The object must not be null.
template <class T> void WriteManagedNativeField(ScriptingObjectPtr self, T* native)
{
    std::memcpy(reinterpret_cast<char*>(self) + kManagedNativeFieldOffset, &native, sizeof(native));
}

class WWW;
// The request of a managed WWW; a null object or a disposed one raises
// NullReferenceException "WWW class has already been disposed.".
WWW* NativeRequestOfManagedWWW(ScriptingObjectPtr self);
