// orvix-player: the process entry.
#include "Classes/Shell/OrvixAppController.h"

int main(int argc, char** argv)
{
    return RunOrvixApplication(argc, argv);
}
