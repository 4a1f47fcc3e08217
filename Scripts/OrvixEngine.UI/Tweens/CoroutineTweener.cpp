/*
 * Supplies what the tweener template needs from outside its header, the missing-host warning and
 * the choice of frame time, and instantiates the template for colour and float tweens.
 */
#include "Scripts/OrvixEngine.UI/Tweens/CoroutineTweener.h"

#include "Scripts/OrvixEngine.UI/Tweens/TweenInfo.h"
#include "Scripts/OrvixEngine/Time.h"

namespace OrvixEngine::UI
{
System::String* TweenerWithoutHostMessage()
{
    return ORVIX_STR("CoroutineTweener: no host component to run the tween on; call SetHost first.");
}

float TweenFrameTime(bool useUnscaledTime)
{
    return useUnscaledTime ? Time::get_unscaledDeltaTime() : Time::get_deltaTime();
}

template struct CoroutineTweener<ColorTweenInfo>;
template struct CoroutineTweener<FloatTweenInfo>;
} // namespace OrvixEngine::UI
