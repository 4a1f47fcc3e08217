/*
 * Stores and loads a module's colour setting, turns its gradients into evaluation tables, and
 * replaces a state that names none of the four modes. The table building and the repair both go by
 * minMaxState.
 */
#include "Runtime/Particles/MinMaxGradient.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Particles/ParticleTransfer.h"

#include <string>

template <class TransferFunction> void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so moving one breaks existing data.
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
    transfer.Transfer(minColor, "minColor");
    transfer.Transfer(maxColor, "maxColor");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
}

ORVIX_INSTANTIATE_PARTICLE_TRANSFER(MinMaxGradient)

void MinMaxGradient::BuildCompact(GradientEvaluationTable& upper,
                                  GradientEvaluationTable& lower) const
{
    Gradient::BuildEvaluationTable(maxGradient, upper);
    if (minMaxState == kMinMaxGradientTwoGradients)
        Gradient::BuildEvaluationTable(minGradient, lower);
}

void MinMaxGradient::RepairStoredState(const char* moduleName)
{
    if (minMaxState >= kMinMaxGradientColor && minMaxState <= kMinMaxGradientTwoGradients)
        return;
    const std::string message =
        FormatString("%s: a stored gradient state of %d is not 0 to 3; it is read as a constant",
                     moduleName, int(minMaxState));
    ReportLogMessageOnce(message.c_str(), kLogModeError, 0);
    // The drawn colour stays the same: Evaluate gives maxColor for an unknown state such as 7 and
    // for state 0 alike.
    minMaxState = kMinMaxGradientColor;
}
