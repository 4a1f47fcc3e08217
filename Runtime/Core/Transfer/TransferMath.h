// How the math value types and Gradient take part in the transfer protocol:
//
//   Vector2f "Vector2f", Vector3f "Vector3f", Vector4f "Vector4f" and
//   Quaternionf "Quaternionf": "x", "y", "z", "w" floats as they have them;
//   Rectf "Rectf": "x", "y", "width", "height"; AABB "AABB": "m_Center",
//   "m_Extent" (Vector3f, kMetaFlagCompactValue); Matrix4x4f "Matrix4x4f":
//   "e00" .. "e33" (row, column), row by row; ColorRGBAf "ColorRGBA"
//   (every such node kMetaFlagCompactValue): "r", "g", "b", "a";
//   ColorRGBA32 "ColorRGBA" (node version 2): one "rgba" unsigned int whose
//   four bytes keep their stored order in every reader; Gradient
//   "GradientNEW": "key0".."key7", "ctime0".."ctime7", "atime0".."atime7",
//   "m_NumColorKeys", "m_NumAlphaKeys", then alignment (a byte-swapped
//   gradient has its key words swapped too); Keyframe "Keyframe":
//   "time", "value", "inSlope", "outSlope"; AnimationCurve "AnimationCurve":
//   "m_Curve" (array of Keyframe), "m_PreInfinity", "m_PostInfinity";
//   SphericalHarmonicsL2 "SphericalHarmonicsL2": 27 floats "sh[ 0]" ..
//   "sh[26]" (single digits padded with a blank).
#pragma once

#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Transfer/ByteSwap.h"
#include "Runtime/Core/Transfer/SerializeTraits.h"

#include <cstdint>
#include <cstring>

// A value struct of float fields only.
template <class T> struct MathSerializeTraits
{
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <> struct SerializeTraits<Vector2f> : MathSerializeTraits<Vector2f>
{
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction> static void Transfer(Vector2f& data, TransferFunction& t)
    {
        t.Transfer(data.x, "x");
        t.Transfer(data.y, "y");
    }
};

template <> struct SerializeTraits<Vector3f> : MathSerializeTraits<Vector3f>
{
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction> static void Transfer(Vector3f& data, TransferFunction& t)
    {
        t.Transfer(data.x, "x");
        t.Transfer(data.y, "y");
        t.Transfer(data.z, "z");
    }
};

template <> struct SerializeTraits<Vector4f> : MathSerializeTraits<Vector4f>
{
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction> static void Transfer(Vector4f& data, TransferFunction& t)
    {
        t.Transfer(data.x, "x");
        t.Transfer(data.y, "y");
        t.Transfer(data.z, "z");
        t.Transfer(data.w, "w");
    }
};

template <> struct SerializeTraits<Quaternionf> : MathSerializeTraits<Quaternionf>
{
    static const char* GetTypeString() { return "Quaternionf"; }
    template <class TransferFunction> static void Transfer(Quaternionf& data, TransferFunction& t)
    {
        t.Transfer(data.x, "x");
        t.Transfer(data.y, "y");
        t.Transfer(data.z, "z");
        t.Transfer(data.w, "w");
    }
};

template <> struct SerializeTraits<Rectf> : MathSerializeTraits<Rectf>
{
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> static void Transfer(Rectf& data, TransferFunction& t)
    {
        t.Transfer(data.x, "x");
        t.Transfer(data.y, "y");
        t.Transfer(data.width, "width");
        t.Transfer(data.height, "height");
    }
};

template <> struct SerializeTraits<AABB> : MathSerializeTraits<AABB>
{
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction> static void Transfer(AABB& data, TransferFunction& t)
    {
        t.Transfer(data.m_Center, "m_Center", kMetaFlagCompactValue);
        t.Transfer(data.m_Extent, "m_Extent", kMetaFlagCompactValue);
    }
};

template <> struct SerializeTraits<Matrix4x4f> : MathSerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template <class TransferFunction> static void Transfer(Matrix4x4f& data, TransferFunction& t)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11",
                                               "e12", "e13", "e20", "e21", "e22", "e23",
                                               "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                t.Transfer(data.Get(row, column), kNames[row * 4 + column]);
        }
    }
};

template <> struct SerializeTraits<ColorRGBAf> : MathSerializeTraits<ColorRGBAf>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr TransferMetaFlags kNodeMetaFlags = kMetaFlagCompactValue;
    template <class TransferFunction> static void Transfer(ColorRGBAf& data, TransferFunction& t)
    {
        t.Transfer(data.r, "r");
        t.Transfer(data.g, "g");
        t.Transfer(data.b, "b");
        t.Transfer(data.a, "a");
    }
};

// Packs float channels (clamped to 0..1) into bytes.
ColorRGBA32 PackColorRGBA32(const ColorRGBAf& color);

template <> struct SerializeTraits<ColorRGBA32> : MathSerializeTraits<ColorRGBA32>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> static void Transfer(ColorRGBA32& data, TransferFunction& t)
    {
        t.SetVersion(2);
        if constexpr (TransferFunction::IsReading())
        {
            // Version 1 stored the colour as four floats.
            if (t.IsOldVersion(1))
            {
                ColorRGBAf color;
                SerializeTraits<ColorRGBAf>::Transfer(color, t);
                data = PackColorRGBA32(color);
                return;
            }
        }
        std::uint32_t word = data.GetWord();
        t.Transfer(word, "rgba");
        // The word holds four bytes, not a number: a swapping reader swapped
        // it, so it is swapped back to keep the stored byte order.
        if constexpr (TransferFunction::IsReading())
        {
            if (t.IsSwapped())
                word = SwapBytes32(word);
        }
        data = ColorRGBA32::FromWord(word);
    }
};

// After every read: a kind with fewer than 2 keys gets 2, both of the first
// key's value, at positions 0 and 65535.
void RepairGradientKeyCounts(Gradient& gradient);

template <> struct SerializeTraits<Gradient>
{
    static const char* GetTypeString() { return "GradientNEW"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> static void Transfer(Gradient& data, TransferFunction& t)
    {
        static const char* const kKeys[8] = {"key0", "key1", "key2", "key3",
                                             "key4", "key5", "key6", "key7"};
        static const char* const kColorTimes[8] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                   "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimes[8] = {"atime0", "atime1", "atime2", "atime3",
                                                   "atime4", "atime5", "atime6", "atime7"};
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            t.Transfer(data.m_Keys[i], kKeys[i]);
        // Unlike a lone packed colour, a gradient's key words are swapped
        // like every other word of a byte-swapped gradient.
        if constexpr (TransferFunction::IsReading())
        {
            if (t.IsSwapped())
            {
                for (ColorRGBA32& key : data.m_Keys)
                    key = ColorRGBA32::FromWord(SwapBytes32(key.GetWord()));
            }
        }
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            t.Transfer(data.m_ColorTimes[i], kColorTimes[i]);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            t.Transfer(data.m_AlphaTimes[i], kAlphaTimes[i]);
        t.Transfer(data.m_NumColorKeys, "m_NumColorKeys");
        t.Transfer(data.m_NumAlphaKeys, "m_NumAlphaKeys");
        t.Align();
        if constexpr (TransferFunction::IsReading())
            RepairGradientKeyCounts(data);
    }
};

template <> struct SerializeTraits<Keyframe> : MathSerializeTraits<Keyframe>
{
    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction> static void Transfer(Keyframe& data, TransferFunction& t)
    {
        t.Transfer(data.time, "time");
        t.Transfer(data.value, "value");
        t.Transfer(data.inSlope, "inSlope");
        t.Transfer(data.outSlope, "outSlope");
    }
};

// Keys and wrap modes go through the curve's own setters on reading, so its
// segment caches never describe keys it no longer has. Version 2; a reader
// that announced the keys in the file's resource image (a pending image slot
// of the unswapped binary reader) takes a count and an offset here and the
// 16-byte keys from the image.
template <> struct SerializeTraits<AnimationCurve>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    static void Transfer(AnimationCurve& data, TransferFunction& t)
    {
        t.SetVersion(2);
        AnimationCurve::KeyArray keys = data.GetKeys();
        int preInfinity = data.GetPreInfinity();
        int postInfinity = data.GetPostInfinity();
        bool keysFromImage = false;
        if constexpr (requires { t.SetPendingResourceImage(0); })
        {
            static_assert(sizeof(Keyframe) == 16, "keys are four packed floats");
            const std::uint8_t* bytes = nullptr;
            std::uint32_t count = 0;
            if (t.ReadPendingResourceImageArray(sizeof(Keyframe), bytes, count))
            {
                keysFromImage = true;
                keys.clear();
                if (bytes != nullptr && count != 0)
                {
                    keys.resize(count);
                    std::memcpy(keys.data(), bytes, sizeof(Keyframe) * count);
                }
            }
        }
        if (!keysFromImage)
            t.Transfer(keys, "m_Curve", kMetaFlagNotEditable);
        t.Transfer(preInfinity, "m_PreInfinity", kMetaFlagNotEditable);
        t.Transfer(postInfinity, "m_PostInfinity", kMetaFlagNotEditable);
        if constexpr (TransferFunction::IsReading())
        {
            data.AssignKeys(keys.data(), keys.size());
            data.SetPreInfinity(preInfinity);
            data.SetPostInfinity(postInfinity);
        }
    }
};

template <> struct SerializeTraits<SphericalHarmonicsL2> : MathSerializeTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template <class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& t)
    {
        static const char* const kNames[27] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]",
            "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]",
            "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]",
            "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < 27; ++i)
            t.Transfer(data.sh[i], kNames[i]);
    }
};
