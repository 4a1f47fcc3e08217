// Native bodies of OrvixEngine.TextAsset: the content as text (ending at the
// first NUL byte) and as bytes (all of them). Main thread.
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TextAsset/TextAsset.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstring>

namespace
{
// Content of "ab", a NUL and "cd" reaches the script as "ab" here, while get_bytes on the same
// asset returns all five bytes.
ScriptingStringPtr TextAssetGetTextBody(ScriptingObjectPtr self)
{
    const TextAsset* asset = NativeFromScriptingWrapperChecked<TextAsset>(self);
    // As a C string: the text stops at the first NUL.
    return ScriptingStringNew(asset->GetScript().c_str());
}

// The table row is preferred; the lookup by name covers both a missing scripting manager and a row
// that is still null.
ScriptingClassPtr TextAssetByteClass()
{
    if (const ScriptingManager* manager = GetScriptingManagerPtr())
    {
        if (ScriptingClassPtr klass = manager->GetCommonClasses().m_SystemByte)
            return klass;
    }
    return FindScriptingClass("mscorlib.dll", "System", "Byte");
}

ScriptingArrayPtr TextAssetGetBytesBody(ScriptingObjectPtr self)
{
    const TextAsset* asset = NativeFromScriptingWrapperChecked<TextAsset>(self);
    const std::string& content = asset->GetScript();
    // Managed arrays are sized with a 32-bit count, so the size is narrowed once here and used for
    // the allocation.
    const auto length = static_cast<std::int32_t>(content.size());
    ScriptingArrayPtr bytes = ScriptingArrayNew(TextAssetByteClass(), length);
    // Empty content gives a zero-length array, not null; the copy is skipped because such an array
    // has no element 0 to address.
    if (length > 0)
        std::memcpy(ScriptingArrayElementAddress(bytes, 0, 1), content.data(), content.size());
    return bytes;
}

void Register_OrvixEngine_TextAsset_get_text()
{
    AddInternalCall("OrvixEngine.TextAsset::get_text", reinterpret_cast<const void*>(&TextAssetGetTextBody));
}

void Register_OrvixEngine_TextAsset_get_bytes()
{
    AddInternalCall("OrvixEngine.TextAsset::get_bytes", reinterpret_cast<const void*>(&TextAssetGetBytesBody));
}

const ScriptBindingRegistrationFunction kTextAssetBindings[] = {
    &Register_OrvixEngine_TextAsset_get_text,
    &Register_OrvixEngine_TextAsset_get_bytes,
};
// A namespace-scope object, so its constructor receives the table during static initialisation. A
// new body needs its own row above.
const ScriptBindingRegistrationList s_TextAssetBindings(kTextAssetBindings);
} // namespace
