// The native plug-in registry: a process-wide list of 48-byte entries, each
// with its callbacks. The graphics device may call every entry's render-event
// callback; the audio module asks every entry for the effect definitions it
// offers. The player registers none, so the list stays empty there; tests
// fill it. Main thread.
#pragma once

#include <cstddef>

struct AudioEffectDefinition;

// Fills *definitions with the plug-in's array of definition pointers and
// answers how many there are.
typedef int (*NativePluginEffectDefinitionsFunction)(AudioEffectDefinition*** definitions);
typedef void (*NativePluginRenderEventFunction)(int eventID, void* data);

// One plug-in: 48 bytes. Any callback may be null.
struct NativePluginEntry
{
    const char* name = nullptr;
    void* library = nullptr;
    NativePluginRenderEventFunction renderEvent = nullptr;
    NativePluginEffectDefinitionsFunction getEffectDefinitions = nullptr;
    void* reserved0 = nullptr;
    void* reserved1 = nullptr;
};
static_assert(sizeof(NativePluginEntry) == 48, "a plug-in entry is 48 bytes");

// Appends the entry (copied), in registration order.
void RegisterNativePlugin(const NativePluginEntry& entry);
// Removes the first entry with that definitions callback and name; nothing
// when there is none.
void UnregisterNativePlugin(const NativePluginEntry& entry);
void ClearNativePlugins();

int GetNativePluginCount();
// The definitions the plug-in at the index offers; 0 (and *definitions null)
// for an index out of range or an entry without that callback.
int GetNativePluginEffectDefinitions(int index, AudioEffectDefinition*** definitions);
