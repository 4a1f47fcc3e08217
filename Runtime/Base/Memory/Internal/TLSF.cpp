/*
 * Sorts free blocks by size into 25 classes of 32 lists each, with one bitmap over the classes and
 * one per class over its lists, so a fitting block is found by bit scans and not by walking lists.
 * Allocation unlinks the head of a suitable list, splits off what the request does not need and
 * marks the block used. Freeing marks the block free, merges it with free physical neighbours and
 * inserts the result. A free block's list follows from its size, so a block must be unlinked
 * before its size changes and inserted again afterwards.
 */
#include "Runtime/Base/Memory/Internal/TLSF.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Internal/AlignUp.h"

#include <cstdint>
#include <cstring>

// Block layout: the header starts 16 bytes before a block's data. Only the
// size word (the 8 bytes before the data) belongs to a used block; the
// previous-block pointer overlaps the tail of the previous block and the free
// list pointers overlap the block's own data, so they are valid only while
// the respective block is free. The next header starts at data + size - 8.

namespace
{
// Class 0 holds sizes below 256 in steps of 8. Each later class covers one power of two cut into
// 32 equal steps: 256 to 511 in steps of 8, 512 to 1023 in steps of 16, and so on.
constexpr int kAlignLog2 = 3;
constexpr std::size_t kAlignSize = std::size_t(1) << kAlignLog2;
constexpr int kSecondLevelLog2 = 5;
constexpr int kSecondLevelCount = 1 << kSecondLevelLog2;
constexpr int kFirstLevelShift = kSecondLevelLog2 + kAlignLog2;
constexpr int kFirstLevelMax = 32;
constexpr int kFirstLevelCount = kFirstLevelMax - kFirstLevelShift + 1;
constexpr std::size_t kSmallBlockSize = std::size_t(1) << kFirstLevelShift;

// Block sizes are multiples of 8, which leaves the low bits of the size word free for flags. A
// word of 0x102 means 256 bytes, in use, with a free block physically before it.
constexpr std::size_t kBlockFreeBit = 1;
constexpr std::size_t kPrevFreeBit = 2;
constexpr std::size_t kBlockOverhead = sizeof(std::size_t);
constexpr std::size_t kDataOffset = 16;

struct BlockHeader
{
    BlockHeader* prevPhysical;
    std::size_t size;
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

// A free block has to hold its two list pointers (16 bytes) and, in its last 8 bytes, the next
// header's previous-block pointer, which makes 24.
constexpr std::size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr std::size_t kBlockSizeMax = std::size_t(1) << kFirstLevelMax;

struct Control
{
    // Ends every free list in place of a null pointer, so inserting and unlinking can write
    // through the neighbour links without testing them.
    BlockHeader nullBlock;
    std::uint32_t firstLevelMap;
    std::uint32_t secondLevelMap[kFirstLevelCount];
    BlockHeader* blocks[kFirstLevelCount][kSecondLevelCount];
};

static_assert(sizeof(BlockHeader) == 32);
static_assert(kBlockSizeMin == 24);
static_assert(kFirstLevelCount == 25);
static_assert(sizeof(Control) == kTLSFControlSize);
static_assert(kTLSFMinimumAreaSize == kTLSFControlSize + 2 * kBlockOverhead + kBlockSizeMin);

int FindLastSet(std::size_t word)
{
    return word == 0 ? -1 : 63 - __builtin_clzll(word);
}

int FindFirstSet(std::uint32_t word)
{
    return word == 0 ? -1 : __builtin_ctz(word);
}

std::size_t BlockSize(const BlockHeader* block)
{
    return block->size & ~(kBlockFreeBit | kPrevFreeBit);
}

void SetBlockSize(BlockHeader* block, std::size_t size)
{
    // Both flag bits are kept, so the old size word must already hold meaningful flags; on raw
    // memory it has to be zeroed first.
    block->size = size | (block->size & (kBlockFreeBit | kPrevFreeBit));
}

bool IsLast(const BlockHeader* block)
{
    // Only the end marker written by TLSFCreate has size 0, and physical walks stop there.
    return BlockSize(block) == 0;
}
bool IsFree(const BlockHeader* block)
{
    return (block->size & kBlockFreeBit) != 0;
}
void SetFree(BlockHeader* block)
{
    block->size |= kBlockFreeBit;
}
void SetUsed(BlockHeader* block)
{
    block->size &= ~kBlockFreeBit;
}
bool IsPrevFree(const BlockHeader* block)
{
    return (block->size & kPrevFreeBit) != 0;
}
void SetPrevFree(BlockHeader* block)
{
    block->size |= kPrevFreeBit;
}
void SetPrevUsed(BlockHeader* block)
{
    block->size &= ~kPrevFreeBit;
}

BlockHeader* FromData(const void* data)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(data)) -
                                          kDataOffset);
}

char* ToData(const BlockHeader* block)
{
    return reinterpret_cast<char*>(const_cast<BlockHeader*>(block)) + kDataOffset;
}

BlockHeader* OffsetToBlock(const void* data, std::ptrdiff_t offset)
{
    return reinterpret_cast<BlockHeader*>(
        const_cast<char*>(static_cast<const char*>(data) + offset));
}

BlockHeader* NextPhysical(const BlockHeader* block)
{
    // With data at address 1000 and a size of 104, the next header starts at 1096 and its data at
    // 1112. This must not be called on the end marker, which has no successor.
    return OffsetToBlock(ToData(block), static_cast<std::ptrdiff_t>(BlockSize(block)) -
                                            static_cast<std::ptrdiff_t>(kBlockOverhead));
}

// Makes the next block point back at this one; returns the next block.
BlockHeader* LinkNext(BlockHeader* block)
{
    BlockHeader* next = NextPhysical(block);
    next->prevPhysical = block;
    return next;
}

void MarkAsFree(BlockHeader* block)
{
    // Linking overwrites the last 8 bytes of the block's data, so it may happen only once the
    // contents are no longer needed.
    BlockHeader* next = LinkNext(block);
    SetPrevFree(next);
    SetFree(block);
}

void MarkAsUsed(BlockHeader* block)
{
    // The next block's back pointer is left as it is: with its previous-free bit cleared nobody
    // reads it, and those bytes now belong to the user's data.
    BlockHeader* next = NextPhysical(block);
    SetPrevUsed(next);
    SetUsed(block);
}

std::uintptr_t AlignPointer(std::uintptr_t p, std::size_t align)
{
    return (p + (align - 1)) & ~static_cast<std::uintptr_t>(align - 1);
}

// 0 for refused requests (0 bytes, or 2^32 and more).
std::size_t AdjustRequestSize(std::size_t size, std::size_t align)
{
    if (size == 0 || size >= kBlockSizeMax)
        return 0;
    std::size_t aligned = AlignUp(size, align);
    // Rounding up can reach the limit after the first test has passed: 2^32 - 1 becomes 2^32.
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

void MappingInsert(std::size_t size, int& firstLevel, int& secondLevel)
{
    if (size < kSmallBlockSize)
    {
        firstLevel = 0;
        secondLevel = static_cast<int>(size / (kSmallBlockSize / kSecondLevelCount));
    }
    else
    {
        int log2 = FindLastSet(size);
        // The shift leaves a value from 32 to 63, and the exclusive or drops its leading bit. For
        // size 1000, log2 is 9, 1000 >> 4 is 62, so the second level is 30 and the first level 2.
        secondLevel = static_cast<int>(size >> (log2 - kSecondLevelLog2)) ^ kSecondLevelCount;
        firstLevel = log2 - (kFirstLevelShift - 1);
    }
}

// Rounds up to the next list boundary so that any block of the found list fits.
void MappingSearch(std::size_t size, int& firstLevel, int& secondLevel)
{
    // Size 1000 becomes 1015 and maps to list 31 of class 2, which starts at 1008. Without the
    // rounding, the search would start in list 30, whose blocks may be as small as 992. The price
    // is that a free block of exactly 1000 bytes is passed over.
    if (size >= static_cast<std::size_t>(kSecondLevelCount))
        size += (std::size_t(1) << (FindLastSet(size) - kSecondLevelLog2)) - 1;
    MappingInsert(size, firstLevel, secondLevel);
}

BlockHeader* SearchSuitableBlock(Control* control, int& firstLevel, int& secondLevel)
{
    // Rounding up in MappingSearch can lead one class past the last for sizes just below 2^32; no
    // block can serve those.
    if (firstLevel >= kFirstLevelCount)
        return nullptr;
    // Keeps only lists at or above the wanted one in the same class. If none has a block, any
    // block of a higher class is large enough, so the lowest class with its bit set is taken.
    std::uint32_t secondMap = control->secondLevelMap[firstLevel] & (~0u << secondLevel);
    if (secondMap == 0)
    {
        std::uint32_t firstMap =
            firstLevel + 1 < 32 ? control->firstLevelMap & (~0u << (firstLevel + 1)) : 0;
        if (firstMap == 0)
            return nullptr;
        // The levels are changed in place because the caller needs the indices of the list
        // actually found to unlink the block.
        firstLevel = FindFirstSet(firstMap);
        secondMap = control->secondLevelMap[firstLevel];
    }
    secondLevel = FindFirstSet(secondMap);
    return control->blocks[firstLevel][secondLevel];
}

void RemoveFreeBlock(Control* control, BlockHeader* block, int firstLevel, int secondLevel)
{
    // The indices must name the list that holds the block, otherwise the head and the bitmaps
    // would not be updated when it is the last one there.
    BlockHeader* prev = block->prevFree;
    BlockHeader* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (control->blocks[firstLevel][secondLevel] == block)
    {
        control->blocks[firstLevel][secondLevel] = next;
        if (next == &control->nullBlock)
        {
            // A set bit must mean a non-empty list, because the search takes the head without
            // further thought. The class bit goes only when all 32 lists of the class are empty.
            control->secondLevelMap[firstLevel] &= ~(1u << secondLevel);
            if (control->secondLevelMap[firstLevel] == 0)
                control->firstLevelMap &= ~(1u << firstLevel);
        }
    }
}

void InsertFreeBlock(Control* control, BlockHeader* block, int firstLevel, int secondLevel)
{
    // New blocks go to the head, so the block freed last in a list is the first to be reused.
    BlockHeader* current = control->blocks[firstLevel][secondLevel];
    block->nextFree = current;
    block->prevFree = &control->nullBlock;
    current->prevFree = block;
    control->blocks[firstLevel][secondLevel] = block;
    control->firstLevelMap |= 1u << firstLevel;
    control->secondLevelMap[firstLevel] |= 1u << secondLevel;
}

void BlockRemove(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), fl, sl);
    RemoveFreeBlock(control, block, fl, sl);
}

void BlockInsert(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), fl, sl);
    InsertFreeBlock(control, block, fl, sl);
}

bool CanSplit(const BlockHeader* block, std::size_t size)
{
    // The remainder needs 8 bytes for its size word and 24 for data. A request of 104 therefore
    // splits only blocks of 136 bytes or more; from a smaller one the surplus stays with the user.
    return BlockSize(block) >= sizeof(BlockHeader) + size;
}

// Splits block at size bytes of data; returns the free remainder.
BlockHeader* Split(BlockHeader* block, std::size_t size)
{
    BlockHeader* remaining =
        OffsetToBlock(ToData(block), static_cast<std::ptrdiff_t>(size) -
                                         static_cast<std::ptrdiff_t>(kBlockOverhead));
    // Splitting 256 bytes at 104 leaves 256 - 112 = 144, as the new size word takes 8.
    std::size_t remainSize = BlockSize(block) - (size + kBlockOverhead);
    // The remainder's header lies in what was block data, so stray bits there would otherwise
    // survive SetBlockSize as flags.
    remaining->size = 0;
    SetBlockSize(remaining, remainSize);
    SetBlockSize(block, size);
    MarkAsFree(remaining);
    return remaining;
}

// Merges block into its physical predecessor prev.
BlockHeader* Absorb(BlockHeader* prev, BlockHeader* block)
{
    // Adding to the raw word keeps prev's flags, since both amounts are multiples of 8. The
    // absorbed block's size word turns into data, hence the extra 8 bytes.
    prev->size += BlockSize(block) + kBlockOverhead;
    LinkNext(prev);
    return prev;
}

BlockHeader* MergePrev(Control* control, BlockHeader* block)
{
    if (IsPrevFree(block))
    {
        // The back pointer is valid only because the previous-free bit is set.
        BlockHeader* prev = block->prevPhysical;
        BlockRemove(control, prev);
        block = Absorb(prev, block);
    }
    return block;
}

BlockHeader* MergeNext(Control* control, BlockHeader* block)
{
    // The end marker is never flagged free, so merging cannot run past the pool. The merged block
    // is on no list until the caller inserts it.
    BlockHeader* next = NextPhysical(block);
    if (IsFree(next))
    {
        BlockRemove(control, next);
        block = Absorb(block, next);
    }
    return block;
}

void TrimFree(Control* control, BlockHeader* block, std::size_t size)
{
    if (CanSplit(block, size))
    {
        BlockHeader* remaining = Split(block, size);
        LinkNext(block);
        // The front part still counts as free here; MarkAsUsed in PrepareUsed clears this bit
        // again. The remainder needs no merge, because a free block's next neighbour is always in
        // use.
        SetPrevFree(remaining);
        BlockInsert(control, remaining);
    }
}

void TrimUsed(Control* control, BlockHeader* block, std::size_t size)
{
    if (CanSplit(block, size))
    {
        BlockHeader* remaining = Split(block, size);
        SetPrevUsed(remaining);
        // Unlike in TrimFree, the block being cut is in use, so its next neighbour may be free and
        // has to be joined to keep two free blocks from lying side by side.
        remaining = MergeNext(control, remaining);
        BlockInsert(control, remaining);
    }
}

// Splits off a free block of gap bytes (data gap - 8) in front; returns the rest.
BlockHeader* TrimFreeLeading(Control* control, BlockHeader* block, std::size_t gap)
{
    BlockHeader* remaining = block;
    if (CanSplit(block, gap))
    {
        // The front part gets gap - 8 bytes because the remainder's size word takes the other 8,
        // which puts the remainder's data exactly gap bytes further on.
        remaining = Split(block, gap - kBlockOverhead);
        SetPrevFree(remaining);
        LinkNext(block);
        BlockInsert(control, block);
    }
    return remaining;
}

BlockHeader* LocateFree(Control* control, std::size_t size)
{
    if (size == 0)
        return nullptr;
    int fl, sl;
    MappingSearch(size, fl, sl);
    BlockHeader* block = SearchSuitableBlock(control, fl, sl);
    if (block == nullptr || block == &control->nullBlock)
        return nullptr;
    // The block leaves its list but keeps its free flag, which TrimFree and TrimFreeLeading rely
    // on; PrepareUsed clears it at the end.
    RemoveFreeBlock(control, block, fl, sl);
    return block;
}

void* PrepareUsed(Control* control, BlockHeader* block, std::size_t size)
{
    if (block == nullptr)
        return nullptr;
    TrimFree(control, block, size);
    MarkAsUsed(block);
    return ToData(block);
}

BlockHeader* FirstBlock(Control* control)
{
    return OffsetToBlock(reinterpret_cast<char*>(control) + kTLSFControlSize,
                         -static_cast<std::ptrdiff_t>(kBlockOverhead));
}

void PrintBlock(void* data, std::size_t size, int used, void*)
{
    ConsolePrint("\t%p %s size: %x (%p)\n", data, used ? "used" : "free",
                 static_cast<unsigned>(size), static_cast<void*>(FromData(data)));
}
} // namespace

TLSFHeap TLSFCreate(void* memory, std::size_t bytes)
{
    // Two size words lie outside the pool's data: that of the first block and that of the end
    // marker.
    std::size_t poolBytes =
        bytes > kTLSFControlSize + 2 * kBlockOverhead
            ? (bytes - kTLSFControlSize - 2 * kBlockOverhead) & ~(kAlignSize - 1)
            : 0;
    if (memory == nullptr || poolBytes < kBlockSizeMin || poolBytes >= kBlockSizeMax)
    {
        ConsolePrint("tlsf_create: Pool size must be at least %d bytes.\n",
                     static_cast<int>(kTLSFMinimumAreaSize));
        return nullptr;
    }

    Control* control = static_cast<Control*>(memory);
    control->nullBlock.prevPhysical = nullptr;
    control->nullBlock.size = 0;
    control->nullBlock.nextFree = &control->nullBlock;
    control->nullBlock.prevFree = &control->nullBlock;
    control->firstLevelMap = 0;
    for (int fl = 0; fl < kFirstLevelCount; ++fl)
    {
        control->secondLevelMap[fl] = 0;
        for (int sl = 0; sl < kSecondLevelCount; ++sl)
            control->blocks[fl][sl] = &control->nullBlock;
    }

    // The pool's first header starts 8 bytes before the pool, so its
    // previous-block word overlaps the end of the control structure.
    BlockHeader* block = FirstBlock(control);
    block->size = 0;
    SetBlockSize(block, poolBytes);
    SetFree(block);
    // Keeps MergePrev from ever following the first block's back pointer, whose bytes belong to
    // the control structure.
    SetPrevUsed(block);
    BlockInsert(control, block);

    BlockHeader* sentinel = LinkNext(block);
    // The end marker has size 0 and is in use, which stops both walks and merges; its
    // previous-free bit matches the one large free block before it.
    sentinel->size = 0;
    SetUsed(sentinel);
    SetPrevFree(sentinel);
    return control;
}

void TLSFDestroy(TLSFHeap) {}

void* TLSFAllocate(TLSFHeap heap, std::size_t size)
{
    Control* control = static_cast<Control*>(heap);
    std::size_t adjusted = AdjustRequestSize(size, kAlignSize);
    BlockHeader* block = LocateFree(control, adjusted);
    return PrepareUsed(control, block, adjusted);
}

void* TLSFAllocateAligned(TLSFHeap heap, std::size_t align, std::size_t size)
{
    if (align <= kAlignSize)
        return TLSFAllocate(heap, size);
    Control* control = static_cast<Control*>(heap);
    std::size_t adjusted = AdjustRequestSize(size, kAlignSize);
    if (adjusted == 0)
        return nullptr;
    // Room for the request plus a front gap big enough to split off as its
    // own free block.
    const std::size_t gapMinimum = sizeof(BlockHeader);
    // For align 64 and size 100, adjusted is 104 and 104 + 64 + 32 = 200 rounds up to 256, enough
    // for the worst front gap.
    std::size_t withGap = AdjustRequestSize(adjusted + align + gapMinimum, align);
    BlockHeader* block = LocateFree(control, withGap);
    if (block == nullptr)
        return nullptr;

    std::uintptr_t data = reinterpret_cast<std::uintptr_t>(ToData(block));
    std::uintptr_t aligned = AlignPointer(data, align);
    std::size_t gap = aligned - data;
    // A gap under 32 bytes cannot become a block, so the data moves to a later boundary. With
    // align 64 and data 48 bytes past a boundary, the gap of 16 grows to 80: the front block keeps
    // 72 bytes, and 176 of the 256 remain for the 104 needed.
    if (gap != 0 && gap < gapMinimum)
    {
        std::size_t gapRemain = gapMinimum - gap;
        std::size_t offset = gapRemain > align ? gapRemain : align;
        aligned = AlignPointer(aligned + offset, align);
        gap = aligned - data;
    }
    if (gap != 0)
        block = TrimFreeLeading(control, block, gap);
    return PrepareUsed(control, block, adjusted);
}

void TLSFFree(TLSFHeap heap, void* data)
{
    if (data == nullptr)
        return;
    Control* control = static_cast<Control*>(heap);
    BlockHeader* block = FromData(data);
    // Marking comes first because it writes the next block's back pointer and flag. Both merges
    // then unlink the neighbour before sizes are joined, and only the final block is inserted.
    MarkAsFree(block);
    block = MergePrev(control, block);
    block = MergeNext(control, block);
    BlockInsert(control, block);
}

void* TLSFReallocateAligned(TLSFHeap heap, void* data, std::size_t align, std::size_t size)
{
    Control* control = static_cast<Control*>(heap);
    if (data == nullptr)
        return TLSFAllocateAligned(heap, align, size);
    if (size == 0)
    {
        TLSFFree(heap, data);
        return nullptr;
    }

    BlockHeader* block = FromData(data);
    BlockHeader* next = NextPhysical(block);
    std::size_t current = BlockSize(block);
    // Includes the next block's size word, which turns into data on a merge: 64 bytes plus a free
    // neighbour of 40 give 112. The value counts only if that neighbour is free.
    std::size_t combined = current + BlockSize(next) + kBlockOverhead;
    std::size_t adjusted = AdjustRequestSize(size, kAlignSize);
    // A refused size returns null and leaves the old block valid, as does a failed move below.
    if (adjusted == 0)
        return nullptr;
    bool aligned = (reinterpret_cast<std::uintptr_t>(data) & (align - 1)) == 0;

    // The block moves if it must grow and the next block cannot supply the space, or if the data
    // does not meet the requested alignment. In all other cases the address stays the same.
    if ((adjusted > current && (!IsFree(next) || adjusted > combined)) || !aligned)
    {
        void* moved = TLSFAllocateAligned(heap, align, size);
        if (moved != nullptr)
        {
            std::memcpy(moved, data, current < size ? current : size);
            TLSFFree(heap, data);
        }
        return moved;
    }

    if (adjusted > current)
    {
        MergeNext(control, block);
        // The block after the absorbed one still has its previous-free bit set; this clears it,
        // since its new predecessor is in use.
        MarkAsUsed(block);
    }
    // Also handles shrinking, and gives back what a merge brought beyond the request.
    TrimUsed(control, block, adjusted);
    return data;
}

std::size_t TLSFBlockSize(const void* data)
{
    return data == nullptr ? 0 : BlockSize(FromData(data));
}

bool TLSFIsFreeBlock(const void* data)
{
    return data != nullptr && IsFree(FromData(data));
}

int TLSFCheck(TLSFHeap heap)
{
    Control* control = static_cast<Control*>(heap);
    int status = 0;
    auto expect = [&status](bool condition)
    {
        if (!condition)
            --status;
    };

    // First the lists: bitmaps must agree with the list heads, and each listed block must be free,
    // sit in the list for its size and have no free physical neighbour.
    for (int fl = 0; fl < kFirstLevelCount; ++fl)
    {
        for (int sl = 0; sl < kSecondLevelCount; ++sl)
        {
            bool firstBit = (control->firstLevelMap & (1u << fl)) != 0;
            bool secondBit = (control->secondLevelMap[fl] & (1u << sl)) != 0;
            BlockHeader* block = control->blocks[fl][sl];

            if (!firstBit)
                expect(control->secondLevelMap[fl] == 0);
            if (!secondBit)
            {
                expect(block == &control->nullBlock);
                continue;
            }
            expect(control->secondLevelMap[fl] != 0);
            expect(block != &control->nullBlock);

            for (; block != &control->nullBlock; block = block->nextFree)
            {
                expect(IsFree(block));
                expect(!IsPrevFree(block));
                expect(!IsFree(NextPhysical(block)));
                expect(IsPrevFree(NextPhysical(block)));
                expect(BlockSize(block) >= kBlockSizeMin);
                int listFl, listSl;
                MappingInsert(BlockSize(block), listFl, listSl);
                expect(listFl == fl && listSl == sl);
            }
        }
    }

    // Then the physical order: each block's previous-free bit must match the state of the block
    // before it, and the first block must have it clear.
    bool prevFree = false;
    for (BlockHeader* block = FirstBlock(control); !IsLast(block); block = NextPhysical(block))
    {
        expect(IsPrevFree(block) == prevFree);
        expect(BlockSize(block) >= kBlockSizeMin);
        prevFree = IsFree(block);
    }
    return status;
}

void TLSFWalk(TLSFHeap heap, TLSFWalker walker, void* user)
{
    if (walker == nullptr)
        walker = PrintBlock;
    Control* control = static_cast<Control*>(heap);
    // The step to the next block reads this one's size after the walker returns, so a walker must
    // not free or resize blocks.
    for (BlockHeader* block = FirstBlock(control); !IsLast(block); block = NextPhysical(block))
        walker(ToData(block), BlockSize(block), !IsFree(block), user);
}
