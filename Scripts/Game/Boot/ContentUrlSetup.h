// The content server's addresses: one scene setting, the server's base
// address, becomes the process-wide bundle and remote-configuration
// addresses when its behaviour wakes, before anything reads them. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
// Process-wide addresses, empty until a ContentUrlSetup woke.
struct ContentUrls : System::Object
{
    // The bundles and the manifest of this platform and release on the server.
    static inline System::String* bundleBaseUrl;
    static inline System::String* remoteConfigUrl;
};

struct ContentUrlSetup : OrvixEngine::MonoBehaviour
{
    System::String* serverBaseUrl;

    void Awake();
    // a without its trailing '/' and '\', one PathJoinSeparator, b without its
    // leading ones; an empty side gives the other. A null a raises.
    static System::String* JoinPath(System::String* a, System::String* b);
    void ApplyUrls();
};
} // namespace Kelvandor
