#include "tests/Support/CountingGfxDevice.h"

// The one instance of the counting device every program shares: its inline
// bodies and its virtual table are compiled here, not in each source that
// makes one.
template class CountingDeviceOf<GfxDevice>;
