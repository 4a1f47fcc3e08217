/*
 * Turns a colour into text: the float channels become bytes, which are boxed in channel order and
 * handed as an argument array to String::Format.
 */
#include "Scripts/OrvixEngine/ColorText.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

System::String* OrvixEngine::ColorText::ToRGBAText(Color color)
{
    // A channel of 0.5 gives 127.5, kept as 127; 1.2 gives 255 and -0.1 gives 0, so the printed
    // numbers stay within 0 to 255.
    const Color32 bytes = Color32::FromColor(color);
    ScriptArray<System::Object*>* channels = ScriptArrayNew<System::Object*>(4);
    channels->AtUnchecked(0) = ScriptBoxValue(bytes.r);
    channels->AtUnchecked(1) = ScriptBoxValue(bytes.g);
    channels->AtUnchecked(2) = ScriptBoxValue(bytes.b);
    channels->AtUnchecked(3) = ScriptBoxValue(bytes.a);
    return System::String::Format(kRGBAText, channels);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::ColorText, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_METHODS(ToRGBAText);
}
} // namespace
