// orvix-player: the process entry.
#include "Classes/Shell/OrvixAppController.h"
#include "Platform/AudioKit/AudioKit.h"

int main(int argc, char** argv)
{
    // The process ends after the application does: the sound device is
    // closed at quit, the rest of the audio layer goes with the process.
    AudioKit::LeaveDeviceLayerToProcessExit();
    return RunOrvixApplication(argc, argv);
}
