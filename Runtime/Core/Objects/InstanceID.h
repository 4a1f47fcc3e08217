// The 32-bit identifier of every engine object. Objects made at run time get
// negative even numbers (-12, -14, ... and -10,002, ... once the global
// managers are loaded); objects loaded from files get positive numbers from
// the persistent manager; 0 means none.
#pragma once

#include <cstdint>

typedef std::int32_t InstanceID;

enum : InstanceID
{
    kInstanceIDNone = 0,
};
