/*
 * Defines the math library's initialisation function, whose body is empty.
 */
#include "Runtime/Core/Math/MathLibrary.h"

void InitializeMathLibrary() {}
