// The fixed texts of the bundle loader samples and the tween showcase: the
// bundle, asset, level and button names, the property names they tween and
// their label and log texts. The samples data (Data/GameSamples) builds its
// bundles under the same names.
#pragma once

namespace Kelvandor
{
// The asset bundle of one game object. The asset sample loads the bundle
// named SampleLoadBundleName and unloads the one named SampleBundleName: the
// two name one bundle, so the bundle it loads is the one it gives back.
inline constexpr const char* SampleBundleName = "sample-objects";
inline constexpr const char* SampleLoadBundleName = "sample-objects";
inline constexpr const char* SampleAssetName = "samplecrate";
inline constexpr const char* SampleLoadAssetName = "samplecrate";
// Followed by the fetched asset's text (nothing when none was loaded).
inline constexpr const char* SampleAssetLog = "Asset sample: fetched asset ";

// The streamed-scene bundle with the two sample scenes.
inline constexpr const char* SampleSceneBundleName = "sample-scenes";
inline constexpr const char* SampleSceneName = "SampleRoom";
inline constexpr const char* SampleVariantBundleName = "sample-scenes";
inline constexpr const char* SampleVariantSceneName = "SampleRoomVariant";
inline constexpr const char* SampleVariantButtonA = "Load the variant room";
inline constexpr const char* SampleVariantButtonB = "Load it once more";

// The tween showcase: the kit's names of the properties it animates.
inline constexpr const char* WorldPositionProperty = "position";
inline constexpr const char* AnglesProperty = "eulerAngles";
inline constexpr const char* ColorProperty = "color";
inline constexpr const char* DemoTextProperty = "shownText";
inline constexpr const char* DemoNumberProperty = "shownNumber";
// shownText's value before the tween and the text it runs to.
inline constexpr const char* DemoTextStartValue = "Tweens at rest";
inline constexpr const char* DemoTextEndValue = "Tweening back and forth";
inline constexpr const char* DemoTextLabel = "Text: ";
inline constexpr const char* DemoNumberLabel = "Number: ";
inline constexpr const char* DemoLoopMessage = "Tween showcase: one more back-and-forth loop done";
} // namespace Kelvandor
