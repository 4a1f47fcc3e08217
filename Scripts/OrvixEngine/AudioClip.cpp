// OrvixEngine.AudioClip and its two handler types: members and registration.
#include "Scripts/OrvixEngine/AudioClip.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::AudioClip;
using OrvixEngine::PcmReadHandler;
using OrvixEngine::PcmSetPositionHandler;

namespace
{
// The text is the binding's key and spells script types, while the template argument spells the
// C++ call. Nothing in the declaration ties the two together, so a change to one must be made in
// the other by hand.
ScriptBinding<float(AudioClip*)> s_AudioClipGetLength("OrvixEngine.AudioClip::get_length()");
} // namespace

PcmReadHandler* PcmReadHandler::FromFunctionPointer(void (*function)(float* samples))
{
    // The lambda captures the pointer by value, so the delegate does not depend on this call's
    // frame. Only the first element's address is handed on: the native function gets no length and
    // must know it by other means.
    return ScriptLambda<PcmReadHandler>(
        [function](ScriptArray<float>* data)
        { function(data != nullptr ? data->Data() : nullptr); });
}

PcmSetPositionHandler* PcmSetPositionHandler::FromFunctionPointer(
    void (*function)(std::int32_t position))
{
    return ScriptLambda<PcmSetPositionHandler>([function](std::int32_t position)
                                               { function(position); });
}

float AudioClip::get_length()
{
    return s_AudioClipGetLength(this);
}

void AudioClip::InvokePcmRead(ScriptArray<float>* data)
{
    // One read into a local keeps the null check and the call on the same delegate, even if script
    // code on another thread replaces the field in between.
    PcmReadHandler* handler = m_PcmReadHandler;
    if (handler != nullptr)
        handler->Invoke(data);
}

void AudioClip::InvokePcmSetPosition(std::int32_t position)
{
    // Read once, as in InvokePcmRead; without a handler the new position is simply dropped.
    PcmSetPositionHandler* handler = m_PcmSetPositionHandler;
    if (handler != nullptr)
        handler->Invoke(position);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::PcmReadHandler, "OrvixEngine.dll", "OrvixEngine")
{
}

ORVIX_SCRIPT_CLASS(OrvixEngine::PcmSetPositionHandler, "OrvixEngine.dll", "OrvixEngine")
{
}

ORVIX_SCRIPT_CLASS(OrvixEngine::AudioClip, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_PcmReadHandler, m_PcmSetPositionHandler);
    ORVIX_BINDING_METHODS(get_length);
    // The engine looks these two up by the quoted name, so the text must stay as it is even if the
    // C++ method is renamed.
    builder.Method<&AudioClip::InvokePcmRead>("InvokePcmRead", kScriptMethodPrivate);
    builder.Method<&AudioClip::InvokePcmSetPosition>("InvokePcmSetPosition", kScriptMethodPrivate);
}
} // namespace
