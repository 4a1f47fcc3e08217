// What the audio manager hands the kit: memory callbacks charged to the kit's
// memory labels by type word, file callbacks over the engine's file system
// (names from data stay inside the data), and the 3-D rolloff callback; and
// the distance attenuation the sources compute. The memory callbacks run on
// any kit thread, the file callbacks on the kit's file and stream threads.
#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Base/Memory/MemoryLabel.h"

class SoundChannelOwner;

// 1, 2 "FMODStream"; 4 "FMODSample"; 8 "FMODExtraDSP"; anything else "FMOD"
// (the low 16 bits of the type word).
MemoryLabel AudioMemoryLabelForType(unsigned type);
void* AudioKitAllocate(unsigned size, unsigned type);
void* AudioKitReallocate(void* pointer, unsigned size, unsigned type);
void AudioKitFree(void* pointer, unsigned type);

// open: 23 for a missing file and for a name that leaves the data (absolute,
// or with a ".." part), 43 out of memory. close: 19 on failure or a null
// handle. read: 22 when fewer bytes came than asked, 19 on failure, 33 for a
// null handle. seek: absolute; 19 on failure, 33 for a null handle.
AudioKit::Result AudioFileOpen(const char* name, unsigned* fileSize, void** handle);
AudioKit::Result AudioFileClose(void* handle);
AudioKit::Result AudioFileRead(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead);
AudioKit::Result AudioFileSeek(void* handle, unsigned position);

// The attenuation of a voice whose owner is an audio source, as the source
// answers it; installed by the audio source class. Null: 1.
typedef float (*SourceAttenuationFunction)(SoundChannelOwner* source);
void SetSourceAttenuationFunction(SourceAttenuationFunction function);
// The kit's 3-D rolloff callback: the owning source's attenuation for a
// voice of the engine's, else 1.
float AudioRolloffCallback(AudioKit::Channel channel, float distance);

// Distance attenuation of a source: mode 0 logarithmic (with the rolloff
// scale), 1 linear, 2 the custom curve at distance / max (evaluated by
// `curve`), anything else 1; clamped to 0..1.
typedef float (*RolloffCurveFunction)(const void* curve, float ratio);
float EvaluateRolloff(int rolloffMode, float distance, float minDistance, float maxDistance,
                      float rolloffScale, RolloffCurveFunction curveFunction, const void* curve);
