// The stored form of AnimationClip (version 6), in every transfer kind:
//
//   m_Name, m_Legacy, m_Compressed, m_UseHighQualityCurve (aligned),
//   m_RotationCurves, m_CompressedRotationCurves, m_PositionCurves,
//   m_ScaleCurves, m_FloatCurves, m_PPtrCurves, m_SampleRate, m_WrapMode,
//   m_Bounds, m_MuscleClipSize, m_MuscleClip, m_ClipBindingConstant, m_Events
//
// A compressed clip stores its rotation curves only in their compressed form
// (m_RotationCurves is written empty), an uncompressed one an empty
// m_CompressedRotationCurves; the unused-asset sweep (kTransferUnusedAssetSweep)
// leaves the compressed field out altogether. Keyframes of a curve move as one
// block in the binary kinds. The converting reader also takes data of
// versions 4 and 5 ("MotionT/Q" attributes, "m_AnimationType") and rebuilds
// generic bindings from the muscle clip's value table.
#include "Runtime/Animation/AnimationClip/AnimationClip.h"

#include "Runtime/Animation/AnimationClip/CompressedAnimationCurve.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"

#include <type_traits>

namespace
{
constexpr int kAnimationClipVersion = 6;
constexpr int kCurveVersion = 2;
// Carried on the compression switches for tools; no meaning at run time.
constexpr TransferMetaFlags kClipMetaFlagSettings = 0x10;

template <class TransferFunction> constexpr bool IsBinaryReaderKind()
{
    return std::is_same_v<TransferFunction, BinaryReader> || std::is_same_v<TransferFunction, SwappedBinaryReader>;
}

// The keys of one curve: a "vector" of "Keyframe" that the binary kinds move
// as one block of floats (the key structs are packed floats). A stored count
// whose keys cannot be in the bytes left is a read error and reads as no keys.
template <class KeyArray> struct KeyframeBlock
{
    KeyArray& keys;
};
} // namespace

template <class KeyArray> struct SerializeTraits<KeyframeBlock<KeyArray>>
{
    typedef typename KeyArray::value_type Key;
    static_assert(sizeof(Key) % sizeof(float) == 0, "keys are packed floats");

    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> static void Transfer(KeyframeBlock<KeyArray>& data, TransferFunction& transfer)
    {
        KeyArray& keys = data.keys;
        if constexpr (std::is_same_v<TransferFunction, BinaryWriter>)
        {
            std::int32_t count = static_cast<std::int32_t>(keys.size());
            transfer.TransferBasicData(count);
            if (count != 0)
                transfer.GetWindow().Write(keys.data(), sizeof(Key) * keys.size());
        }
        else if constexpr (IsBinaryReaderKind<TransferFunction>())
        {
            std::uint32_t count = 0;
            transfer.TransferBasicData(count);
            BufferedFileReader& window = transfer.GetWindow();
            const std::uint64_t bytes = std::uint64_t(count) * sizeof(Key);
            keys.clear();
            if (bytes > window.GetRemaining())
            {
                window.CheckBounds(window.GetPosition(), static_cast<std::size_t>(bytes));
                return;
            }
            keys.resize(count);
            if (count == 0)
                return;
            window.Read(keys.data(), static_cast<std::size_t>(bytes));
            if constexpr (TransferFunction::IsSwapped())
            {
                float* values = reinterpret_cast<float*>(keys.data());
                for (std::size_t i = 0; i < bytes / sizeof(float); ++i)
                    SwapEndianBytes(values[i]);
            }
        }
        else
        {
            transfer.TransferArray(keys, kMetaFlagNone);
        }
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <class T> struct SerializeTraits<KeyframeTpl<T>> : MathSerializeTraits<KeyframeTpl<T>>
{
    static_assert(!std::is_same_v<T, float>, "float keys have their own traits");
    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction> static void Transfer(KeyframeTpl<T>& data, TransferFunction& t)
    {
        t.Transfer(data.time, "time");
        t.Transfer(data.value, "value", kMetaFlagCompactValue);
        t.Transfer(data.inSlope, "inSlope", kMetaFlagCompactValue);
        t.Transfer(data.outSlope, "outSlope", kMetaFlagCompactValue);
    }
};

namespace
{
// A clip's curve as an "AnimationCurve" node of version 2: "m_Curve" (the
// key block), "m_PreInfinity", "m_PostInfinity". Reading replaces the keys
// and modes through the curve's setters, which reset its caches.
template <class Curve> struct ClipCurveField
{
    Curve& curve;
};
} // namespace

template <class Curve> struct SerializeTraits<ClipCurveField<Curve>>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction> static void Transfer(ClipCurveField<Curve>& data, TransferFunction& transfer)
    {
        Curve& curve = data.curve;
        transfer.SetVersion(kCurveVersion);
        std::int32_t preInfinity = curve.GetPreInfinity();
        std::int32_t postInfinity = curve.GetPostInfinity();
        if constexpr (TransferFunction::IsReading())
        {
            typename Curve::KeyArray keys = curve.GetKeys();
            KeyframeBlock<typename Curve::KeyArray> block{keys};
            transfer.Transfer(block, "m_Curve", kMetaFlagNotEditable);
            transfer.Transfer(preInfinity, "m_PreInfinity", kMetaFlagNotEditable);
            transfer.Transfer(postInfinity, "m_PostInfinity", kMetaFlagNotEditable);
            curve.AssignKeys(keys.data(), keys.size());
            curve.SetPreInfinity(preInfinity);
            curve.SetPostInfinity(postInfinity);
        }
        else
        {
            // Writers and visitors only look at the keys.
            auto& keys = const_cast<typename Curve::KeyArray&>(curve.GetKeys());
            KeyframeBlock<typename Curve::KeyArray> block{keys};
            transfer.Transfer(block, "m_Curve", kMetaFlagNotEditable);
            transfer.Transfer(preInfinity, "m_PreInfinity", kMetaFlagNotEditable);
            transfer.Transfer(postInfinity, "m_PostInfinity", kMetaFlagNotEditable);
        }
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <class Curve, class TransferFunction> void TransferClipCurve(TransferFunction& transfer, Curve& curve)
{
    ClipCurveField<Curve> field{curve};
    transfer.Transfer(field, "curve");
}

template <class TransferFunction> void AnimationClip::QuaternionCurve::Transfer(TransferFunction& transfer)
{
    TransferClipCurve(transfer, curve);
    transfer.Transfer(path, "path");
}

template <class TransferFunction> void AnimationClip::Vector3Curve::Transfer(TransferFunction& transfer)
{
    TransferClipCurve(transfer, curve);
    transfer.Transfer(path, "path");
}

template <class TransferFunction> void AnimationClip::FloatCurve::Transfer(TransferFunction& transfer)
{
    TransferClipCurve(transfer, curve);
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

template <class TransferFunction> void AnimationClip::PPtrCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

// The times' and slopes' records align after their last field, as the
// serialized packed vectors do.
template <class TransferFunction> void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(m_Times, "m_Times");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}

template <> struct SerializeTraits<CompressedAnimationCurve>
{
    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction> static void Transfer(CompressedAnimationCurve& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <class TransferFunction> void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    if (!m_Compressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaFlagNotEditable);
        // Written empty; read and dropped.
        CompressedCurves unused;
        transfer.Transfer(unused, "m_CompressedRotationCurves", kMetaFlagNotEditable);
        return;
    }
    QuaternionCurves unused;
    transfer.Transfer(unused, "m_RotationCurves", kMetaFlagNotEditable);
    if ((transfer.GetFlags() & kTransferUnusedAssetSweep) != 0)
        return;
    CompressedCurves compressed;
    if constexpr (TransferFunction::IsWriting() || std::is_same_v<TransferFunction, PPtrRemapper>)
        CompressRotationCurves(compressed);
    transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaFlagNotEditable);
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
    {
        if (transfer.DidReadLastField())
            DecompressRotationCurves(compressed);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        DecompressRotationCurves(compressed);
    }
}

template <class TransferFunction> void AnimationClip::TransferFields(TransferFunction& transfer)
{
    constexpr bool kConverting = std::is_same_v<TransferFunction, ConvertingReader>;
    transfer.SetVersion(kAnimationClipVersion);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kClipMetaFlagSettings);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kClipMetaFlagSettings);
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kMetaFlagNotEditable);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kMetaFlagNotEditable);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaFlagNotEditable);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaFlagNotEditable);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    if constexpr (kConverting)
    {
        if (transfer.IsOldVersion(4) && !UsesHumanoidAttributes())
            RenameMotionCurvesToRoot();
        // Before version 6 the clip kind was an enumeration; 1 was legacy.
        if (transfer.IsOldVersion(5))
        {
            std::int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }

    // Every record of the muscle clip comes from the clip's own allocator.
    kinevra::memory::Allocator* previousAllocator = transfer.GetBlobAllocator();
    transfer.SetBlobAllocator(&m_Allocator);
    TransferMuscleClip(transfer, m_MuscleClip, m_MuscleClipSize);
    transfer.SetBlobAllocator(previousAllocator);

    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    if constexpr (kConverting)
        AppendBindingsFromMuscleClip();
    transfer.Transfer(m_Events, "m_Events", kMetaFlagNotEditable);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(AnimationClip, Motion)

// Explicitly for code that moves compressed curves on their own (tests, tools).
#define ORVIX_COMPRESSED_CURVE_KINDS(Kind) template void CompressedAnimationCurve::Transfer(Kind&);
ORVIX_COMPRESSED_CURVE_KINDS(BinaryWriter)
ORVIX_COMPRESSED_CURVE_KINDS(BinaryReader)
ORVIX_COMPRESSED_CURVE_KINDS(PPtrRemapper)
ORVIX_COMPRESSED_CURVE_KINDS(TypeTreeGenerator)
ORVIX_COMPRESSED_CURVE_KINDS(SwappedBinaryReader)
ORVIX_COMPRESSED_CURVE_KINDS(ConvertingReader)
#undef ORVIX_COMPRESSED_CURVE_KINDS
