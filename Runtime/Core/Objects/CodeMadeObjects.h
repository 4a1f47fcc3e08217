// Objects no file holds but code can make under a known instance ID (the
// built-in resources made by their factories): when the persistent manager
// cannot load an ID, the installed factory is asked. Main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

class Object;

// The object made for the ID, or null.
typedef Object* (*CodeMadeObjectFactory)(InstanceID instanceID);
void SetCodeMadeObjectFactory(CodeMadeObjectFactory factory);
