#!/usr/bin/env python3
"""Independent reference for the engine's hash functions.

Implements MurmurHash2A, MurmurHash64A and SpookyHash V2 (128-bit) from their
published algorithm descriptions, checks them against the authors' own
self-test values, and writes HashVectors.inc for HashTests.cpp.

    python3 make_hash_vectors.py            # rewrites HashVectors.inc beside this script
"""

import os
import struct

M32 = 0xFFFFFFFF
M64 = 0xFFFFFFFFFFFFFFFF


# --- MurmurHash2A (32-bit, Merkle-Damgard style tail and length mixing) -------

def murmur2a(data: bytes, seed: int) -> int:
    m, r = 0x5BD1E995, 24

    def mix(h, k):
        k = (k * m) & M32
        k ^= k >> r
        k = (k * m) & M32
        h = (h * m) & M32
        return h ^ k

    h = seed & M32
    n = len(data)
    whole = n - n % 4
    for i in range(0, whole, 4):
        h = mix(h, struct.unpack_from("<I", data, i)[0])
    t = 0
    tail = data[whole:]
    if len(tail) >= 3:
        t ^= tail[2] << 16
    if len(tail) >= 2:
        t ^= tail[1] << 8
    if len(tail) >= 1:
        t ^= tail[0]
    h = mix(h, t)
    h = mix(h, n & M32)
    h ^= h >> 13
    h = (h * m) & M32
    h ^= h >> 15
    return h


# --- MurmurHash64A -------------------------------------------------------------

def murmur64a(data: bytes, seed: int) -> int:
    m, r = 0xC6A4A7935BD1E995, 47
    n = len(data)
    h = (seed ^ (n * m)) & M64
    whole = n - n % 8
    for i in range(0, whole, 8):
        k = struct.unpack_from("<Q", data, i)[0]
        k = (k * m) & M64
        k ^= k >> r
        k = (k * m) & M64
        h ^= k
        h = (h * m) & M64
    tail = data[whole:]
    if tail:
        for i in reversed(range(len(tail))):
            h ^= tail[i] << (8 * i)
        h = (h * m) & M64
    h ^= h >> r
    h = (h * m) & M64
    h ^= h >> r
    return h


# --- SpookyHash V2 ---------------------------------------------------------------

SC_CONST = 0xDEADBEEFDEADBEEF


def rot(x, k):
    return ((x << k) | (x >> (64 - k))) & M64


def short_mix(h):
    for a, b, c, d, s in ((2, 3, 0, None, 50), (3, 0, 1, None, 52), (0, 1, 2, None, 30),
                          (1, 2, 3, None, 41), (2, 3, 0, None, 54), (3, 0, 1, None, 48),
                          (0, 1, 2, None, 38), (1, 2, 3, None, 37), (2, 3, 0, None, 62),
                          (3, 0, 1, None, 34), (0, 1, 2, None, 5), (1, 2, 3, None, 36)):
        # h[a] = rot(h[a], s); h[a] += h[b]; h[c] ^= h[a]
        h[a] = rot(h[a], s)
        h[a] = (h[a] + h[b]) & M64
        h[c] ^= h[a]


def short_end(h):
    for a, b, c, s in ((3, 2, 2, 15), (0, 3, 3, 52), (1, 0, 0, 26), (2, 1, 1, 51),
                       (3, 2, 2, 28), (0, 3, 3, 9), (1, 0, 0, 47), (2, 1, 1, 54),
                       (3, 2, 2, 32), (0, 3, 3, 25), (1, 0, 0, 63)):
        # h[a] ^= h[b]; h[b] = rot(h[b], s); h[a] += h[b]
        h[a] ^= h[b]
        h[b] = rot(h[b], s)
        h[a] = (h[a] + h[b]) & M64


def spooky_short(data: bytes, seed1: int, seed2: int):
    n = len(data)
    h = [seed1 & M64, seed2 & M64, SC_CONST, SC_CONST]
    pos = 0
    remainder = n % 32
    if n > 15:
        for _ in range(n // 32):
            w = struct.unpack_from("<4Q", data, pos)
            h[2] = (h[2] + w[0]) & M64
            h[3] = (h[3] + w[1]) & M64
            short_mix(h)
            h[0] = (h[0] + w[2]) & M64
            h[1] = (h[1] + w[3]) & M64
            pos += 32
        if remainder >= 16:
            w = struct.unpack_from("<2Q", data, pos)
            h[2] = (h[2] + w[0]) & M64
            h[3] = (h[3] + w[1]) & M64
            short_mix(h)
            pos += 16
            remainder -= 16
    h[3] = (h[3] + ((n << 56) & M64)) & M64
    tail = data[pos:pos + remainder]
    if remainder == 0:
        h[2] = (h[2] + SC_CONST) & M64
        h[3] = (h[3] + SC_CONST) & M64
    else:
        # The first 8 tail bytes go to c, the next up to 7 to d, little-endian.
        c = int.from_bytes(tail[:8], "little")
        d = int.from_bytes(tail[8:], "little")
        h[2] = (h[2] + c) & M64
        h[3] = (h[3] + d) & M64
    short_end(h)
    return h[0], h[1]


MIX_ROT = (11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46)
END_ROT = (44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54)


def mix(data, s):
    for i in range(12):
        s[i] = (s[i] + data[i]) & M64
        s[(i + 2) % 12] ^= s[(i + 10) % 12]
        s[(i + 11) % 12] ^= s[i]
        s[i] = rot(s[i], MIX_ROT[i])
        s[(i + 11) % 12] = (s[(i + 11) % 12] + s[(i + 1) % 12]) & M64


def end_partial(h):
    for i in range(12):
        a = (i + 11) % 12
        h[a] = (h[a] + h[(i + 1) % 12]) & M64
        h[(i + 2) % 12] ^= h[a]
        h[(i + 1) % 12] = rot(h[(i + 1) % 12], END_ROT[i])


def spooky128(data: bytes, seed1: int, seed2: int):
    n = len(data)
    if n < 192:
        return spooky_short(data, seed1, seed2)
    h = [seed1 & M64, seed2 & M64, SC_CONST] * 4
    blocks = n // 96
    for b in range(blocks):
        mix(struct.unpack_from("<12Q", data, b * 96), h)
    rest = data[blocks * 96:]
    buf = bytearray(96)
    buf[:len(rest)] = rest
    buf[95] = len(rest)
    words = struct.unpack("<12Q", bytes(buf))
    for i in range(12):
        h[i] = (h[i] + words[i]) & M64
    end_partial(h)
    end_partial(h)
    end_partial(h)
    return h[0], h[1]


# --- Self-tests published by the algorithms' authors ------------------------------

def smhasher_verification(hash_fn, hash_bytes):
    """Keys {}, {0}, {0,1}, ... {0..254} with seed 256 - length; the hashes are
    concatenated and hashed with seed 0; the first 4 bytes little-endian."""
    key = bytes(range(256))
    out = bytearray()
    for i in range(256):
        out += hash_fn(key[:i], 256 - i)
    return struct.unpack_from("<I", hash_fn(bytes(out), 0))[0]


def spooky_author_table():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "spooky_v2_author_table.txt")) as f:
        return [int(v, 16) for v in f.read().replace("\n", "").split(",") if v.strip()]


def check_published():
    v = smhasher_verification(lambda d, s: struct.pack("<I", murmur2a(d, s)), 4)
    assert v == 0x7FBD4396, hex(v)
    v = smhasher_verification(lambda d, s: struct.pack("<Q", murmur64a(d, s)), 8)
    assert v == 0x1F0D3804, hex(v)
    v = smhasher_verification(lambda d, s: struct.pack("<2Q", *spooky128(d, s, s)), 16)
    assert v == 0x893CFCBE, hex(v)
    table = spooky_author_table()
    buf = bytes((i + 128) & 0xFF for i in range(512))
    for i, expected in enumerate(table):
        got = spooky128(buf[:i], 0, 0)[0] & M32
        assert got == expected, (i, hex(got), hex(expected))


# --- Generated vectors ---------------------------------------------------------

def message(n):
    # Deterministic, not a simple ramp: exercises every byte position.
    return bytes((i * 131 + 7) & 0xFF for i in range(n))


MURMUR_LENGTHS = [0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 64, 100]
MURMUR2_SEEDS = [0, 0xD00DD00D, 0x9747B28C]
MURMUR64_SEEDS = [0, 0xDEADBEEF186726FE]
SPOOKY_LENGTHS = [0, 1, 8, 12, 15, 16, 31, 32, 33, 48, 100, 191, 192, 193, 287, 288, 300, 1000]
SPOOKY_SEEDS = [(0, 0), (1, 2), (0x0123456789ABCDEF, 0xFEDCBA9876543210)]


def main():
    check_published()
    lines = ["// Generated by make_hash_vectors.py from independent implementations of the",
             "// published algorithms. Message bytes: (i * 131 + 7) & 0xFF. Do not edit.", ""]
    lines.append("static const MurmurVector32 kMurmurHash2Vectors[] = {")
    for seed in MURMUR2_SEEDS:
        for n in MURMUR_LENGTHS:
            lines.append("    {%d, 0x%08Xu, 0x%08Xu}," % (n, seed, murmur2a(message(n), seed)))
    lines.append("};")
    lines.append("")
    lines.append("static const MurmurVector64 kMurmurHash64AVectors[] = {")
    for seed in MURMUR64_SEEDS:
        for n in MURMUR_LENGTHS:
            lines.append("    {%d, 0x%016XULL, 0x%016XULL}," % (n, seed, murmur64a(message(n), seed)))
    lines.append("};")
    lines.append("")
    lines.append("static const SpookyVector kSpookyHash128Vectors[] = {")
    for s1, s2 in SPOOKY_SEEDS:
        for n in SPOOKY_LENGTHS:
            h1, h2 = spooky128(message(n), s1, s2)
            lines.append("    {%d, 0x%016XULL, 0x%016XULL, 0x%016XULL, 0x%016XULL}," %
                         (n, s1, s2, h1, h2))
    lines.append("};")
    lines.append("")
    lines.append("// The SpookyHash author's self-test: Hash32 (low half of hash 1, seeds 0) of")
    lines.append("// the bytes i + 128 for every length 0 to 511.")
    lines.append("static const std::uint32_t kSpookyAuthorTable[512] = {")
    table = spooky_author_table()
    for i in range(0, 512, 6):
        lines.append("    " + " ".join("0x%08Xu," % v for v in table[i:i + 6]))
    lines.append("};")
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "HashVectors.inc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
