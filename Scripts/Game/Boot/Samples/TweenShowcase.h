// A behaviour a scene may carry to exercise the tween kit: it moves one
// object, moves and spins a second back and forth forever, runs a looping
// sequence that moves, spins and fades a third, and animates a text and a
// number field of its own that its immediate-mode GUI shows. Nothing in the
// game calls it. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Transform;
}

namespace Kelvandor
{
struct TweenShowcase : OrvixEngine::MonoBehaviour
{
    // Scene references.
    OrvixEngine::Transform* moverA;
    OrvixEngine::Transform* moverB;
    // Needs a renderer: its material's colour fades.
    OrvixEngine::Transform* sequenceTarget;
    // Animated by the kit, shown by the GUI.
    System::String* shownText;
    float shownNumber;

    void Ctor();
    void Start();
    void OnGUI();
    // moverB's step-complete callback.
    void OnMoverLoop();
};
} // namespace Kelvandor
