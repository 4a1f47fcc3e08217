// Small script-side helpers that screens, the beat spawner and the game's
// generic serialisation helpers call: search by name below a transform,
// data-folder paths by platform, range mapping, a random sign, a value read
// along a dotted property path, hexadecimal colours and colour records; a
// shuffle of texts (`ShuffleUtility`) and the serializable colour record
// (`ColorRecord`), and the string writer that reports a chosen encoding
// (`EncodedStringWriter`). Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Random.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringWriter.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Color.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
struct TextMesh;
struct Texture2D;
struct Transform;
} // namespace OrvixEngine

namespace TweenKit
{
struct Tween;
enum class EaseType : std::int32_t;
} // namespace TweenKit

namespace Kelvandor
{
// Four bytes of a colour, for serialisers that know no engine colour type.
struct ColorRecord : System::Object
{
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;

    void Ctor(OrvixEngine::Color32 color);
    OrvixEngine::Color32 ToColor32() { return {r, g, b, a}; }
};

struct ScriptUtility : System::Object
{
    // The prefix of `DataFileUrl`'s prefixed form (a scheme).
    static constexpr const char* kUrlPrefix = "file://";

    // Depth first, each node before its subtree, siblings in the transform's
    // order; the parent itself is never compared. Null for a null or
    // destroyed parent and when nothing matches.
    static OrvixEngine::Transform* FindDescendant(OrvixEngine::Transform* parent,
                                                  System::String* name);
    // The data folder's file for `name` on platform codes 0, 1, 2 and 7;
    // the empty text elsewhere (this phone platform included).
    static System::String* DataFilePath(System::String* name);
    // The same by the other folder layout; the prefixed form puts
    // `kUrlPrefix` in front, also of the empty text.
    static System::String* DataFileUrl(System::String* name, bool withPrefix);
    // Unclamped; inMin == inMax gives the division's infinity or NaN.
    static float Remap(float inMin, float inMax, float outMin, float outMax, float value);
    // -1 or 1 from the engine's generator (0.5 rounds to 0, so to -1).
    static std::int32_t RandomSign();
    // Public properties read by exact name along the "."-separated path;
    // null on a null link, a missing property or an empty path.
    static System::Object* GetValueByPath(System::Object* root, System::String* path);
    // Characters 0-1, 2-3 and 4-5 as hexadecimal bytes (white space around
    // each pair allowed, extra characters ignored), alpha 1. Fewer than six
    // characters raise ArgumentOutOfRangeException, other digits
    // FormatException, a null text NullReferenceException.
    static OrvixEngine::Color HexToColor(System::String* hex);
    // Red, green and blue as upper-case digit pairs; alpha ignored.
    static System::String* ColorToHex(OrvixEngine::Color32 color);
    static ScriptArray<ColorRecord*>* ToColorRecords(ScriptArray<OrvixEngine::Color32>* colors);
    // A null record raises NullReferenceException.
    static ScriptArray<OrvixEngine::Color32>* FromColorRecords(ScriptArray<ColorRecord*>* records);
    // A new mipmapped texture of the source's format, each texel the
    // source's bilinear colour at (column, row) times the size ratio, with
    // no half-texel offset; the source is left as it is. Main thread.
    static OrvixEngine::Texture2D* ScaleTextureBilinear(OrvixEngine::Texture2D* source,
                                                        std::int32_t targetWidth,
                                                        std::int32_t targetHeight);

    // Tweens back to (or from) the layout SnapshotRegistry recorded: with
    // fromOffset the part jumps to record + offset at once and tweens back
    // to the record, without it it tweens to record + offset. A transform
    // without a record raises NullReferenceException before anything
    // changes. The position moves the record's transform, the scale the
    // transform passed in (the same object whenever a record was found).
    static TweenKit::Tween* TweenLocalPosition(OrvixEngine::Transform* transform, bool fromOffset,
                                               TweenKit::EaseType ease, float x, float y, float z,
                                               float duration, float delay);
    static TweenKit::Tween* TweenLocalScale(OrvixEngine::Transform* transform, bool fromOffset,
                                            TweenKit::EaseType ease, float x, float y, float z,
                                            float duration, float delay);
    // The colour's alpha to `alpha`, from 0 with fromZero, else from now.
    static TweenKit::Tween* TweenTextAlpha(OrvixEngine::TextMesh* mesh, bool fromZero,
                                           TweenKit::EaseType ease, float alpha, float duration,
                                           float delay);
    // The same on the sprite renderer of the component's object.
    static TweenKit::Tween* TweenSpriteAlpha(OrvixEngine::Component* component, bool fromZero,
                                             TweenKit::EaseType ease, float alpha, float duration,
                                             float delay);
    // Each keeps r, g and b; the component's object must hold the text mesh,
    // sprite renderer or renderer (whose own material) written.
    static void SetTextAlpha(OrvixEngine::Component* component, float alpha);
    static void SetSpriteAlpha(OrvixEngine::Component* component, float alpha);
    static void SetMaterialAlpha(OrvixEngine::Component* component, float alpha);
};

// One text of a shuffle: its random key and its place in the input.
struct ShuffleEntry
{
    std::int32_t key;
    std::int32_t index;
};

struct ShuffleUtility : System::Object
{
    // One process-wide generator, seeded from the clock on first use; not
    // for two threads at once.
    static inline System::Random* s_Random;

    // A new array of the same texts: each gets the next random key in array
    // order, then a stable sort by key (equal keys keep array order).
    static ScriptArray<System::String*>* Shuffle(ScriptArray<System::String*>* items);
    static std::int32_t KeyOf(ShuffleEntry entry) { return entry.key; }
};
// A string writer over a new, empty builder that reports the encoding it was
// made with (the XML helpers make it with UTF-8, so their declaration names
// the encoding the file is stored in).
struct EncodedStringWriter : System::IO::StringWriter
{
    System::Text::Encoding* encoding;

    void Ctor(System::Text::Encoding* inEncoding)
    {
        StringWriter::Ctor();
        encoding = inEncoding;
    }
    System::Text::Encoding* get_Encoding_Impl() { return encoding; }
};
} // namespace Kelvandor
