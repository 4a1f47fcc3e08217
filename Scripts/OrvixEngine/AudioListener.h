// OrvixEngine.AudioListener and FFTWindow: the spectrum of what the listener
// hears. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Component.h"

#include <cstdint>

namespace OrvixEngine
{
// The window function of the spectrum; passed to the sound engine as is.
enum class FFTWindow : std::int32_t
{
    Rectangular = 0,
    Triangle = 1,
    Hamming = 2,
    Hanning = 3,
    Blackman = 4,
    BlackmanHarris = 5,
};

struct AudioListener : Behaviour
{
    // Fills the array in place; a channel outside the output raises
    // ArgumentException from the engine.
    static void GetSpectrumData(ScriptArray<float>* samples, std::int32_t channel,
                                FFTWindow window);

    // The plain form behind GetSpectrumData (private in the script API).
    static void GetSpectrumDataHelper(ScriptArray<float>* samples, std::int32_t channel,
                                      FFTWindow window);
};
} // namespace OrvixEngine
