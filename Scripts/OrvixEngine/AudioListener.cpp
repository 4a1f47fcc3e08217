// OrvixEngine.AudioListener and FFTWindow: members and registration.
#include "Scripts/OrvixEngine/AudioListener.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::AudioListener;
using OrvixEngine::FFTWindow;

namespace
{
// The method is static, so no listener pointer leads the parameters. The key names the helper, not
// GetSpectrumData.
ScriptBinding<void(ScriptArray<float>*, std::int32_t, FFTWindow)> s_AudioListenerGetSpectrum(
    "OrvixEngine.AudioListener::GetSpectrumDataHelper(System.Single[],System.Int32,"
    "OrvixEngine.FFTWindow)");
} // namespace

void AudioListener::GetSpectrumData(ScriptArray<float>* samples, std::int32_t channel,
                                    FFTWindow window)
{
    // Forwards unchanged and checks nothing itself; an unsuitable channel is only noticed behind
    // the binding that the helper calls.
    GetSpectrumDataHelper(samples, channel, window);
}

void AudioListener::GetSpectrumDataHelper(ScriptArray<float>* samples, std::int32_t channel,
                                          FFTWindow window)
{
    s_AudioListenerGetSpectrum(samples, channel, window);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::FFTWindow, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Scripts see the names listed here, so an enumerator added to the header has to be added to
    // this list as well.
    ORVIX_ENUM_VALUES(Rectangular, Triangle, Hamming, Hanning, Blackman, BlackmanHarris);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::AudioListener, "OrvixEngine.dll", "OrvixEngine")
{
    using L = OrvixEngine::AudioListener;
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // GetSpectrumData is registered as an ordinary method because its body calls another member.
    // The helper goes through BindingMethod because its body is the binding call itself.
    ORVIX_METHODS(GetSpectrumData);
    BindingMethod<&L::GetSpectrumDataHelper>(builder, "GetSpectrumDataHelper",
                                             kScriptMethodPrivate);
}
} // namespace
