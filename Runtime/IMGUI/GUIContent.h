// The native form of what a control shows: UTF-16 text and tooltip and an
// image (texture instance ID). The bindings convert every managed content
// into the one shared instance, which the next such binding overwrites.
// Main thread.
#pragma once

#include "Runtime/Base/Strings/UTF16String.h"
#include "Runtime/Core/Objects/InstanceID.h"

struct GUIContent
{
    UTF16String text;
    UTF16String tooltip;
    // Kept only when it resolves to a texture; 0 = none.
    InstanceID image = kInstanceIDNone;
};

// The process-wide instance the bindings fill.
GUIContent& GetSharedGUIContent();
