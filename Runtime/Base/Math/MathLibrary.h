// Start-up hook of the math library, called once by the engine start-up.
// The library keeps no state today, so there is nothing to set up; the hook
// stays so start-up has one fixed place to call.
#pragma once

void InitializeMathLibrary();
