/*
 * Copies a managed GUIContent into the single shared native one by reading its reference fields at
 * fixed byte offsets. Strings become UTF-16 and the image is reduced to an instance ID. Each call
 * overwrites the same object, so use the returned reference before converting another content.
 */
#include "artifacts/generated/common/runtime/ManagedGUIContent.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace
{
// The managed fields, in order after the object header: text, image,
// tooltip (references).
constexpr std::size_t kTextOffset = 16;
constexpr std::size_t kImageOffset = 24;
constexpr std::size_t kTooltipOffset = 32;

template <class T> T ReadField(ScriptingObjectPtr object, std::size_t offset)
{
    T value = nullptr;
    // Copying the bytes reads the reference without treating the managed object as a C++ type.
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

UTF16String ToUTF16(ScriptingStringPtr text)
{
    // A null string reference gives empty text.
    return UTF16String(text != nullptr ? ScriptingStringToUTF8(text).c_str() : "");
}
} // namespace

const GUIContent& GUIContentFromManaged(ScriptingObjectPtr content)
{
    GUIContent& shared = GetSharedGUIContent();
    if (content == nullptr)
    {
        ReportLogMessage("GUIContent is null. Use GUIContent.none.", 0, __FILE__, __LINE__,
                         kLogModeWarning, 0);
        // The shared object still holds the previous conversion, so it has to be cleared here.
        shared = GUIContent();
        return shared;
    }
    shared.text = ToUTF16(ReadField<ScriptingStringPtr>(content, kTextOffset));
    shared.tooltip = ToUTF16(ReadField<ScriptingStringPtr>(content, kTooltipOffset));
    const InstanceID image =
        GetInstanceIDFromScriptingWrapper(ReadField<ScriptingObjectPtr>(content, kImageOffset));
    shared.image = PPtr<Texture>(image).Get() != nullptr ? image : kInstanceIDNone;
    return shared;
}
