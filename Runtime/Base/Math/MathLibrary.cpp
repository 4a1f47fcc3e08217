/*
 * Provides a start-up hook whose empty body changes no state.
 */
#include "Runtime/Base/Math/MathLibrary.h"

void InitializeMathLibrary() {}
