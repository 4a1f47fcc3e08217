// Hand-built PVRTC levels and the pixels they decode to, derived by hand.
//
// A block is two little-endian words: modulation first, then colours
// (bit 0 mode; bits 1-15 colour A; bits 16-31 colour B; bit 15 / bit 31 set
// for opaque). The words are written here as numbers; PVRTCBytes() lays them
// out little-endian. Blocks are listed in memory (twiddled) order, each with
// its grid position (bx, by).
//
// Decoding rules the derivations use, for a pixel (x, y):
//   px0 = (x - bw/2) mod gridWidth, the left block column P = px0 / bw and
//   fx = px0 % bw; the same down with 4 rows: py0 = (y - 2) mod gridHeight.
//   The four blocks P (col, row), Q (col + 1, row), R (col, row + 1),
//   S (col + 1, row + 1) are weighted (bw - fx)(4 - fy), fx(4 - fy),
//   (bw - fx)fy, fx fy, giving a sum with scale 4 bw (16 at 4 bpp, 32 at 2).
//   5-bit channels: v = sum / (scale / 8), out = v + v / 32; 4-bit alpha:
//   v = sum / (scale / 16), out = v + v / 16 (integer division).
//   Weight w of modulation m: 0, 3, 5, 8 (punch-through 0, 4, 4, 8).
//   Channel = (A (8 - w) + B w) / 8.
// With colour A black and colour B white (both opaque) the widened colours
// are 0 and 255 everywhere, so a pixel is (255 w / 8) in grey, alpha 255:
// w 0 -> 0, 3 -> 95, 4 -> 127, 5 -> 159, 8 -> 255.
#pragma once

#include <cstdint>
#include <vector>

struct PVRTCBlockWords
{
    std::uint32_t m_Modulation;
    std::uint32_t m_Colours;
};

inline std::vector<std::uint8_t> PVRTCBytes(const std::vector<PVRTCBlockWords>& blocks)
{
    std::vector<std::uint8_t> bytes;
    for (const PVRTCBlockWords& block : blocks)
    {
        for (std::uint32_t word : {block.m_Modulation, block.m_Colours})
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(std::uint8_t(word >> (8 * i)));
        }
    }
    return bytes;
}

// Colour words: A opaque black (0x8000), B opaque white (0xFFFF).
constexpr std::uint32_t kBlackWhite = 0xFFFF8000;
// The same with the mode bit set: punch-through at 4 bpp, interpolated
// modulation at 2 bpp.
constexpr std::uint32_t kBlackWhiteModeBit = 0xFFFF8001;

// --- 8 x 8, 4 bpp: colour interpolation and block order -------------------
// 2 x 2 blocks; twiddled index = by bit 0 | bx bit 0 << 1, so memory holds
// (0,0), (0,1), (1,0), (1,1). Colour A black, colour B opaque red (0,0),
// green (1,0), blue (0,1), white (1,1); every modulation m = 3 (w 8), so
// each pixel is the interpolated colour B.
//   (2,2): px0 0, py0 0 -> P (0,0) alone: red 31 x 16 = 496 -> 248 + 7 = 255.
//   (6,2): P (1,0) alone: green. (2,6): blue. (6,6): white.
//   (3,2): fx 1, fy 0: P red x 12, Q green x 4: R 372 -> 186 + 5 = 191,
//          G 124 -> 62 + 1 = 63.
//   (0,0): px0 6, py0 6 -> P (1,1) white, Q (0,1) blue, R (1,0) green,
//          S (0,0) red, each x 4: R (white + red) 248 -> 124 + 3 = 127, and
//          G, B likewise 127.
//   (4,3): fx 2, fy 1: P red x 6, Q green x 6, R blue x 2, S white x 2:
//          R 8 x 31 = 248 -> 127, G 248 -> 127, B 4 x 31 = 124 -> 63.
//   Alpha: opaque 15 x 16 = 240 -> 240 + 15 = 255.
inline const std::vector<PVRTCBlockWords> kInterpolation8x8 = {
    {0xFFFFFFFF, 0xFC008000}, // (0,0) B red   0xFC00
    {0xFFFFFFFF, 0x801F8000}, // (0,1) B blue  0x801F
    {0xFFFFFFFF, 0x83E08000}, // (1,0) B green 0x83E0
    {0xFFFFFFFF, 0xFFFF8000}, // (1,1) B white 0xFFFF
};

// --- 4 x 4, 4 bpp: stored as 2 x 2 blocks, only 16 pixels written ----------
// Black/white everywhere. Block (0,0) has m = (x + y) & 3 at local (x, y),
// two bits per pixel in row order, lowest first:
//   row 0: 0,1,2,3 -> 0xE4; row 1: 1,2,3,0 -> 0x39; row 2: 2,3,0,1 -> 0x4E;
//   row 3: 3,0,1,2 -> 0x93; word 0x934E39E4.
// The other blocks have m = 0 (black). The grid is 8 x 8, so pixel x = 0
// has px0 6: window P is column 1, and its modulation sits at window column
// 6 % 4 + 2 = 4, the first column of the next block (column 0 again).
// Expected: pixel (x, y) is grey {0, 95, 159, 255}[(x + y) & 3], alpha 255.
inline const std::vector<PVRTCBlockWords> kModulation4x4 = {
    {0x934E39E4, kBlackWhite}, // (0,0)
    {0x00000000, kBlackWhite}, // (0,1)
    {0x00000000, kBlackWhite}, // (1,0)
    {0x00000000, kBlackWhite}, // (1,1)
};

// --- 8 x 8, 4 bpp: punch-through ------------------------------------------
// Four equal blocks, mode bit set (punch-through weights 0, 4, 4, 8).
// Rows of each block: m = 2 (0xAA), 1 (0x55), 3 (0xFF), 0 (0x00): 0x00FF55AA.
// Expected by y % 4: 0 -> w 4 with alpha 0: (127, 127, 127, 0);
// 1 -> (127, 127, 127, 255); 2 -> (255, 255, 255, 255); 3 -> (0, 0, 0, 255).
inline const std::vector<PVRTCBlockWords> kPunchThrough8x8(4, {0x00FF55AA, kBlackWhiteModeBit});

// --- 8 x 8, 4 bpp: translucent colours -------------------------------------
// Four equal blocks, rows 0-1 m = 0 (colour A), rows 2-3 m = 3 (colour B):
// modulation 0xFFFF0000.
// A = 0x5A3C: alpha 5, red 0xA, green 0x3, blue 0b110 (bits 1-3), mode 0.
//   red 1010 -> 10101 = 21, green 0011 -> 00110 = 6, blue 110 -> 11011 = 27,
//   alpha 5 << 1 = 10. 8-bit: 21 x 8 + 21 / 4 = 173, 6 x 8 + 1 = 49,
//   27 x 8 + 6 = 222, alpha 10 x 16 + 10 = 170.
// B = 0x21F8: alpha 2, red 0x1, green 0xF, blue 0x8.
//   red 00010 = 2 -> 16, green 11111 -> 255, blue 10001 = 17 -> 136 + 4 = 140,
//   alpha 4 -> 64 + 4 = 68.
// Expected: rows y % 4 < 2 -> (173, 49, 222, 170); else (16, 255, 140, 68).
inline const std::vector<PVRTCBlockWords> kTranslucent8x8(4, {0xFFFF0000, 0x21F85A3C});

// --- 16 x 8, 2 bpp: 2 x 2 blocks of 8 x 4, direct and interpolated modulation
// Black/white everywhere. Memory order (0,0), (0,1), (1,0), (1,1).
// (0,0) mode 0, one bit per pixel (bit 8y + x): rows 0xFF, 0x0F, 0x00, 0xAA
//   -> word 0xAA000FFF: row 0 white; row 1 white for x < 4; row 2 black;
//   row 3 white at odd x.
// (1,0) mode 1: two-bit values at local (x + y) even, row order:
//   row 0 m 3 (w 8), row 1 m 0, row 2 m 1 (w 3), row 3 m 2 (w 5)
//   -> 0xFF, 0x00, 0x55, 0xAA: word 0xAA5500FF.
//   Other pixels average their four neighbours' weights, (a + b + c + d + 2) / 4,
//   across block borders and around the grid:
//   (9,0): left (8,0) 8, right (10,0) 8, above (9,7) in (1,1) 0, below (9,1)
//          stored 0 -> 18 / 4 = 4 -> 127.
//   (10,1): (9,1) 0, (11,1) 0, (10,0) 8, (10,2) 3 -> 13 / 4 = 3 -> 95.
//   (8,1): left (7,1) in (0,0) 0, (9,1) 0, (8,0) 8, (8,2) 3 -> 3 -> 95.
//   (15,0): (14,0) 8, right wraps to (0,0) 8, (15,7) 0, (15,1) 0 -> 4 -> 127.
//   (8,3): (7,3) in (0,0) white 8, (9,3) 5, (8,2) 3, (8,4) in (1,1) 0
//          -> 18 / 4 = 4 -> 127.
//   Stored: (8,0) 255, (9,1) 0, (10,2) 95, (9,3) 159.
// (0,1), (1,1): mode 0, all black.
inline const std::vector<PVRTCBlockWords> kModulation16x8 = {
    {0xAA000FFF, kBlackWhite},        // (0,0)
    {0x00000000, kBlackWhite},        // (0,1)
    {0xAA5500FF, kBlackWhiteModeBit}, // (1,0) mode bit: interpolated
    {0x00000000, kBlackWhite},        // (1,1)
};

// --- 32 x 16, 2 bpp: 4 x 4 blocks, twiddled order -------------------------
// Twiddled index = y0 | x0 << 1 | y1 << 2 | x1 << 3. Every block: mode 0,
// all modulation bits 1 (w 8), colour A black, colour B opaque with red
// 8 bx + by (5 bits), green and blue 0: B = 0x8000 | red << 10.
// At a block centre (8 bx + 4, 4 by + 2) the pixel is the block's own red,
// widened: v << 3 | v >> 2 (scale 32: sum 32 v -> 8 v + v / 4).
//   (5,2): fx 1: P (0,0) red 0 x 28, Q (1,0) red 8 x 4 = 32 -> 8 + 0 = 8.
//   (0,0): px0 28, py0 14 -> P (3,3) 27, Q (0,3) 3, R (3,0) 24, S (0,0) 0,
//          each x 8: 432 -> 108 + 3 = 111.
inline const std::vector<PVRTCBlockWords> kTwiddled32x16 = {
    {0xFFFFFFFF, 0x80008000}, // 0  (0,0) red 0
    {0xFFFFFFFF, 0x84008000}, // 1  (0,1) red 1
    {0xFFFFFFFF, 0xA0008000}, // 2  (1,0) red 8
    {0xFFFFFFFF, 0xA4008000}, // 3  (1,1) red 9
    {0xFFFFFFFF, 0x88008000}, // 4  (0,2) red 2
    {0xFFFFFFFF, 0x8C008000}, // 5  (0,3) red 3
    {0xFFFFFFFF, 0xA8008000}, // 6  (1,2) red 10
    {0xFFFFFFFF, 0xAC008000}, // 7  (1,3) red 11
    {0xFFFFFFFF, 0xC0008000}, // 8  (2,0) red 16
    {0xFFFFFFFF, 0xC4008000}, // 9  (2,1) red 17
    {0xFFFFFFFF, 0xE0008000}, // 10 (3,0) red 24
    {0xFFFFFFFF, 0xE4008000}, // 11 (3,1) red 25
    {0xFFFFFFFF, 0xC8008000}, // 12 (2,2) red 18
    {0xFFFFFFFF, 0xCC008000}, // 13 (2,3) red 19
    {0xFFFFFFFF, 0xE8008000}, // 14 (3,2) red 26
    {0xFFFFFFFF, 0xEC008000}, // 15 (3,3) red 27
};

// --- 8 x 16, 4 bpp: a tall image -------------------------------------------
// 2 x 4 blocks; the smaller side has one bit, so the index is
// y0 | x0 << 1 | (by >> 1) << 2: memory order (0,0), (0,1), (1,0), (1,1),
// (0,2), (0,3), (1,2), (1,3). Black/white; block row 3 (pixel rows 12-15)
// has m = 3 everywhere (white), the rest m = 0 (black). Uniform colours, so
// rows 12-15 are white and rows 0-11 black; row 15 read as row 15 mod 8 = 7
// would come out black.
inline const std::vector<PVRTCBlockWords> kTall8x16 = {
    {0x00000000, kBlackWhite}, // (0,0)
    {0x00000000, kBlackWhite}, // (0,1)
    {0x00000000, kBlackWhite}, // (1,0)
    {0x00000000, kBlackWhite}, // (1,1)
    {0x00000000, kBlackWhite}, // (0,2)
    {0xFFFFFFFF, kBlackWhite}, // (0,3)
    {0x00000000, kBlackWhite}, // (1,2)
    {0xFFFFFFFF, kBlackWhite}, // (1,3)
};
