// What the race-look benchmarks of this program share: one engine for all of
// them (the script component tests' engine, a memory-buffer graphics device
// and the audio manager on the kit's manual output), started by the first
// benchmark that asks. Main thread only.
#pragma once

namespace RaceLookBench
{
void StartEngine();
} // namespace RaceLookBench
