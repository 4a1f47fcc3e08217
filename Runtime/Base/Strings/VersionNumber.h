// Packed 32-bit form of engine version texts such as "7.4.2p3", for cheap
// ordering comparisons. Pure; any thread.
//
// Bits 28-31 / 24-27: tens and units digit of the major number; 20-23: minor
// digit; 16-19: patch digit; 12-15: release stage; 8-11, 4-7, 0-3: hundreds,
// tens and units digit of the revision number.
#pragma once

#include <cstdint>

enum VersionStage : std::uint32_t
{
    kVersionStageNone = 0,
    kVersionStageDevelopment = 2, // "d"
    kVersionStageAlpha = 4,       // "a"
    kVersionStageBeta = 6,        // "b"
    kVersionStageFinal = 8,       // "f", "r", or a text without a stage
    kVersionStagePatch = 10,      // "p"
};

// "7.4.2p3" -> 0x0742A003, "5.2" -> 0x05208000. An empty or null text gives 0.
// The text is not validated: each character read as a digit is taken as
// (c - '0') and only its low four bits are packed.
std::uint32_t VersionStringToNumber(const char* text);
