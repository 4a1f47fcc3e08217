// A real game audio for tests that hear which sound was asked for: a source
// per child and one clip object per sound field, made over `ManualAudio`, so
// a source's clip tells which sound it got last. Test thread only.
#pragma once

#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace KelvandorTests
{
// The freedesktop sound theme's folder, for `ManualAudio::Start`.
inline constexpr const char* kSoundThemeFolder = "/usr/share/sounds/freedesktop/stereo";

// Adds the game audio to `holder` (inactive; the test keeps it) and wakes it,
// which makes it `GameAudio::instance`. The clips come from `sound`.
inline Kelvandor::GameAudio* MakeGameAudio(OrvixEngine::GameObject* holder, ManualAudio& sound)
{
    using ScriptClip = OrvixEngine::AudioClip;
    using ScriptSource = OrvixEngine::AudioSource;
    auto* audio = holder->AddComponent<Kelvandor::GameAudio>();
    ScriptSource** sources[] = {
        &audio->menuMusicSource, &audio->raceMusicSource, &audio->clickSource,
        &audio->screenSource,    &audio->effectSource,    &audio->timedLoopSource,
        &audio->moveSource,      &audio->gateSource,      &audio->loopSource};
    for (ScriptSource** source : sources)
    {
        // Destroyed with the holder.
        auto* child = WrapperOf<OrvixEngine::GameObject>(CreateTestGameObject("Source", true));
        child->get_transform()->SetParent(holder->get_transform(), false);
        *source = child->AddComponent<ScriptSource>();
    }
    // One clip object per field so each sound shows which it played.
    ScriptClip** clips[] = {
        &audio->menuMusicClip, &audio->sound0Clip,    &audio->sound1Clip,
        &audio->sound2Clip,    &audio->sound3Clip,    &audio->effectLoopClip,
        &audio->sound5Clip,    &audio->sound6Clip,    &audio->sound7Clip,
        &audio->sound8Clip,    &audio->timedLoopClip, &audio->sound10Clip,
        &audio->sound11Clip,   &audio->sound12Clip,   &audio->sound24Clip,
        &audio->sound25Clip,   &audio->sound27Clip,   &audio->sound28Clip,
        &audio->startCueClip,  &audio->sound21Clip,   &audio->sound22Clip,
        &audio->sound23Clip,   &audio->sound13Clip,   &audio->sound14Clip,
        &audio->sound15Clip,   &audio->sound16Clip,   &audio->sound17Clip,
        &audio->sound18Clip,   &audio->sound26Clip,   &audio->sound19Clip,
        &audio->sound20Clip};
    for (ScriptClip** clip : clips)
        *clip = sound.Clip("bell.oga", 2, 1.0f);
    // The sources wake without clips; their play-on-awake notice is no concern here.
    ReportCapture quiet;
    holder->SetActive(true);
    return audio;
}

// Each source's clip given since the last call, with whether it plays; every
// source is then stopped and cleared, so the next call sees only new sounds.
inline std::vector<std::pair<OrvixEngine::AudioClip*, bool>>
TakeGivenClips(Kelvandor::GameAudio* audio, ManualAudio& sound)
{
    sound.Manager()->Update();
    std::vector<std::pair<OrvixEngine::AudioClip*, bool>> given;
    for (std::int32_t i = 0; i < audio->allSources->Length(); ++i)
    {
        OrvixEngine::AudioSource* source = audio->allSources->At(i);
        if (source->get_clip() != nullptr)
            given.emplace_back(source->get_clip(), source->get_isPlaying());
        source->Stop();
        source->set_clip(nullptr);
    }
    return given;
}
} // namespace KelvandorTests
