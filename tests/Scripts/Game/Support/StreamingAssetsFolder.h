// Application.streamingAssetsPath answered from a folder the test sets, for
// the game's test programs that run without the player. The engine's
// binding keeps the first body it resolves for the process, so every test
// of a program points the path through this one body.
#pragma once

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <string>

namespace KelvandorTests
{
inline std::string& StreamingAssetsFolder()
{
    static std::string folder;
    return folder;
}

inline System::String* StreamingAssetsPathBody()
{
    return ScriptStringNew(StreamingAssetsFolder().c_str());
}

// From now on Application.streamingAssetsPath is the folder.
inline void UseStreamingAssetsFolder(const std::string& folder)
{
    StreamingAssetsFolder() = folder;
    RegisterInternalCall("OrvixEngine.Application::get_streamingAssetsPath()",
                         reinterpret_cast<const void*>(&StreamingAssetsPathBody));
}
} // namespace KelvandorTests
