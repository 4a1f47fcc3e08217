// Installs the manager behind the lower libraries' seams (the object
// registry's persistent manager bridge, the transfer kinds' ID mapper) and
// takes it out again. Main thread, at start-up and shut-down.
#pragma once

void InstallPersistentManagerSeams();
void UninstallPersistentManagerSeams();
