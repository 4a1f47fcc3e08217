// ConstantString lives with the serialization layer's interned strings; this
// header keeps the object model's include path working.
#pragma once

#include "Runtime/Core/Transfer/ConstantString.h"
