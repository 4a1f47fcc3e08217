// The stored form of AnimatorController (version 5), in every transfer kind:
//
//   m_Name (aligned), m_ControllerSize, m_Controller (the constant as a plain
//   "ControllerConstant" node), m_TOS (a "map" of key and string),
//   m_AnimationClips, m_StateMachineBehaviourVectorDescription (the ranges
//   as a "map" of StateKey and StateRange, the indices), the behaviours,
//   alignment.
//
// The constant's records come from the controller's chained allocator: a
// controller without a constant reserves m_ControllerSize bytes (bounded by
// what the stream still holds when reading) and makes a default one first;
// one that has a constant is read in place. Every stored count whose
// elements cannot be in the bytes left is a read error and reads as empty;
// after a read the constant's indices are validated. The remapper visits
// only the clips and the behaviours.
#include "Runtime/Animation/Controller/AnimatorController.h"

#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/KinevraTransfer.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace
{
template <class TransferFunction> constexpr bool IsBinaryReaderKind()
{
    return BlobTransferDetail::IsBinaryReader<TransferFunction>::value;
}

// A stored array ("vector", or "map" for key-value pairs) whose count the
// binary readers check against the bytes left before anything grows: each
// element takes at least kMinimumElementBytes.
template <class Container, std::size_t kMinimumElementBytes, bool kIsMap> struct CheckedArray
{
    Container& elements;
};

// The string table's entries as stored.
struct StringTableEntry
{
    std::uint32_t first = 0;
    std::string second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Key, string length: the fewest bytes of an entry.
constexpr std::size_t kStringTableEntryBytes = 8;
// File ID and path ID.
constexpr std::size_t kReferenceBytes = 12;
constexpr std::size_t kRangeBytes = 16;

// The "m_Controller" node: creates the constant on first use.
struct ConstantField
{
    ControllerConstant*& constant;
    std::uint32_t size;
    AnimatorController& owner;

    static const char* GetTypeString() { return "ControllerConstant"; }
};
} // namespace

template <class Container, std::size_t kMinimumElementBytes, bool kIsMap>
struct SerializeTraits<CheckedArray<Container, kMinimumElementBytes, kIsMap>>
{
    typedef typename Container::value_type Element;
    static const char* GetTypeString() { return kIsMap ? "map" : "vector"; }
    template <class TransferFunction>
    static void Transfer(CheckedArray<Container, kMinimumElementBytes, kIsMap>& data,
                         TransferFunction& transfer)
    {
        if constexpr (IsBinaryReaderKind<TransferFunction>())
        {
            std::uint32_t count = 0;
            transfer.TransferBasicData(count);
            BufferedFileReader& window = transfer.GetWindow();
            const std::uint64_t bytes = std::uint64_t(count) * kMinimumElementBytes;
            data.elements.clear();
            if (bytes > window.GetRemaining())
            {
                window.CheckBounds(window.GetPosition(), static_cast<std::size_t>(bytes));
                return;
            }
            data.elements.resize(count);
            for (Element& element : data.elements)
                transfer.Transfer(element, "data");
        }
        else
        {
            transfer.TransferArray(data.elements, kMetaFlagNone);
        }
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = SerializeTraits<Element>::kMightContainPPtr;
};

template <> struct SerializeTraits<ConstantField>
{
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction>
    static void Transfer(ConstantField& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
        {
            // Described from a default constant; type trees allocate nothing.
            ControllerConstant scratch;
            scratch.Transfer(transfer);
        }
        else
        {
            if (data.constant == nullptr)
            {
                // The size only groups allocations: a reader reserves no more
                // than its stream could fill, a writer (which makes an empty
                // constant) no more than a default block.
                std::uint64_t reservation = data.size;
                if constexpr (TransferFunction::IsReading())
                    reservation = BoundBlobReservation(transfer, data.size);
                else
                    reservation = std::min<std::uint64_t>(
                        data.size, kinevra::memory::ChainedAllocator::kDefaultBlockSize);
                if (data.owner.AllocateConstant(static_cast<std::uint32_t>(reservation)) == nullptr)
                    return;
            }
            data.constant->Transfer(transfer);
        }
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <class TransferFunction>
void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    CheckedArray<dynamic_array<StateBehaviourRange>, kRangeBytes, true> ranges{
        m_StateMachineBehaviourRanges};
    transfer.Transfer(ranges, "m_StateMachineBehaviourRanges");
    CheckedArray<dynamic_array<std::uint32_t>, 4, false> indices{m_StateMachineBehaviourIndices};
    transfer.Transfer(indices, "m_StateMachineBehaviourIndices");
}

template <class TransferFunction>
void AnimatorController::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Align();
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        // Every record of the constant comes from this controller's blocks.
        kinevra::memory::Allocator* previousAllocator = transfer.GetBlobAllocator();
        transfer.SetBlobAllocator(&m_Allocator);
        transfer.Transfer(m_ControllerSize, "m_ControllerSize");
        ConstantField constant{m_Controller, m_ControllerSize, *this};
        transfer.Transfer(constant, "m_Controller");
        transfer.SetBlobAllocator(previousAllocator);

        // Written in ascending key order; read first key wins.
        std::vector<StringTableEntry> entries;
        if constexpr (!TransferFunction::IsReading())
        {
            for (const auto& [key, text] : m_TOS)
                entries.push_back({key, text});
        }
        CheckedArray<std::vector<StringTableEntry>, kStringTableEntryBytes, true> table{entries};
        transfer.Transfer(table, "m_TOS");
        if constexpr (TransferFunction::IsReading())
        {
            bool stored = true;
            if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
                stored = transfer.DidReadLastField();
            if (stored)
            {
                m_TOS.clear();
                for (StringTableEntry& entry : entries)
                    m_TOS.emplace(entry.first, std::move(entry.second));
            }
        }
    }

    CheckedArray<AnimationClipReferences, kReferenceBytes, false> clips{m_AnimationClips};
    transfer.Transfer(clips, "m_AnimationClips");
    // The description holds no references.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapper>)
        transfer.Transfer(m_StateMachineBehaviourVectorDescription,
                          "m_StateMachineBehaviourVectorDescription");
    CheckedArray<StateMachineBehaviours, kReferenceBytes, false> behaviours{
        m_StateMachineBehaviours};
    transfer.Transfer(behaviours, "m_StateMachineBehaviours");
    transfer.Align();

    if constexpr (TransferFunction::IsReading())
        FinishReading(transfer.GetWindow().IsOutOfBounds());
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(AnimatorController, RuntimeAnimatorController)
