// The managed GUIContent as the immediate-mode GUI's bindings receive it:
// converted into the one shared native content. Main thread.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

struct GUIContent;

// The shared content filled from the managed one: text and tooltip as
// UTF-16, the image only when it resolves to a texture. A null content logs
// "GUIContent is null. Use GUIContent.none." and gives an empty content.
const GUIContent& GUIContentFromManaged(ScriptingObjectPtr content);
