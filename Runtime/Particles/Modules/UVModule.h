// UVModule: animates particles through the frames of a texture sheet over
// their life. Its serialized record and its repairs; the sheet positions come
// with the render values.
#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;

class UVModule : public ParticleSystemModule
{
public:
    UVModule() : ParticleSystemModule(false) {}

    // Position in the animation over the normalised age; scalar in [0, 1].
    MinMaxCurve frameOverTime;
    int tilesX = 1;
    int tilesY = 1;
    // 0 whole sheet, 1 single row.
    int animationType = 0;
    // The single row when not random, 0 to tilesY - 1 (0 is the top row).
    int rowIndex = 0;
    // Runs through the animation per life: a whole number, at least 1.
    float cycles = 1.0f;
    bool randomRow = true;

    static const char* GetTypeString() { return "UVModule"; }
    // "enabled", "frameOverTime", "tilesX", "tilesY", "animationType",
    // "rowIndex", "cycles", "randomRow", alignment.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferModuleValue(transfer, frameOverTime, "frameOverTime", GetTypeString());
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
    }

    // In this order: animationType into [0, 1]; tiles at least 1; cycles
    // truncated, below 2 made 1; rowIndex into [0, tilesY - 1]; the scalar
    // of frameOverTime into [0, 1] and its forms rebuilt.
    void Validate();

    // The sheet position of every particle in [first, end), from its age and
    // seed (the frame curve's factor and the random row).
    void Update(const ParticleSystemParticles& particles, float* sheetPositions, std::size_t first,
                std::size_t end);
    void GetTiles(int& x, int& y) const
    {
        x = tilesX;
        y = tilesY;
    }
};
