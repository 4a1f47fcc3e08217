// Process-wide objects (pools, caches, lookup tables) are not built by static
// constructors. Each owner declares a static StartupShutdownRegistrar instead;
// its constructor only records the callbacks during static initialisation.
// The first start-up stage calls RunStartupCallbacks (ascending order number)
// and the last shut-down stage RunShutdownCallbacks (reverse order).
//
// Threads: registration happens during static initialisation or from a
// start-up callback, and both runs happen on the main thread; nothing here
// locks.
#pragma once

typedef void (*StartupShutdownCallback)(void* userData);

// Capacity of the registration table; one more registration is fatal.
constexpr int kMaxStartupShutdownEntries = 350;

// Appends an entry (not started). Either callback may be null. The engine's
// own registrations use order -1, 0 and 1.
void RegisterStartupShutdownCallbacks(StartupShutdownCallback startup,
                                      StartupShutdownCallback shutdown, int order = 0,
                                      void* userData = nullptr);

// Sorts the table by ascending order number (stable: equal numbers keep their
// registration order) and runs every start-up callback that has not run yet.
// Entries that a callback registers are run in the same pass. Calling it again
// runs only what was registered since; a call from inside a start-up callback
// returns at once, leaving the work to the pass already running.
void RunStartupCallbacks();

// Runs every shut-down callback from the last entry to the first, whether or
// not its start-up callback ran.
void RunShutdownCallbacks();

class StartupShutdownRegistrar
{
public:
    StartupShutdownRegistrar(StartupShutdownCallback startup, StartupShutdownCallback shutdown,
                             int order = 0, void* userData = nullptr)
    {
        RegisterStartupShutdownCallbacks(startup, shutdown, order, userData);
    }
};

class MonoBehaviour;

// The script component of the user authorization dialog, asked for by the
// immediate-mode GUI before it draws. This system never raises an
// authorization request, so there is never such a dialog: always null.
MonoBehaviour* GetUserAuthorizationDialog();
