// SPDX-License-Identifier: BSD-3-Clause
// Frame copy kernels. The copy is a transpose (plus a de-interleave for
// colour): full tiles go through SIMD registers, the ragged right and bottom
// edges through the scalar loop, so no load or store ever leaves the frame.
#include "kernels/copy_kernels.hpp"

#if defined(__x86_64__) && defined(__SSE2__)
#define RGBD_KERNELS_X86 1
#include <immintrin.h>
#endif

namespace rgbd {
namespace {

constexpr std::size_t kRgbSamples = 3;

// Scalar copy of map rows [r0, r1) and columns [c0, c1), read in storage order.
void rgb24_rect_scalar(const std::uint8_t* rgb, std::size_t width, std::size_t height,
                       std::uint8_t* planes, std::size_t r0, std::size_t r1, std::size_t c0,
                       std::size_t c1) {
    const std::size_t plane = width * height;
    for (std::size_t r = r0; r < r1; ++r) {
        const std::uint8_t* pixel = rgb + (r * width + c0) * kRgbSamples;
        std::uint8_t* out = planes + c0 * height + r;
        for (std::size_t c = c0; c < c1; ++c, pixel += kRgbSamples, out += height) {
            out[0] = pixel[0];
            out[plane] = pixel[1];
            out[2 * plane] = pixel[2];
        }
    }
}

void u16_rect_scalar(const std::uint16_t* map, std::size_t width, std::size_t height,
                     std::uint16_t* columns, std::size_t r0, std::size_t r1, std::size_t c0,
                     std::size_t c1) {
    for (std::size_t r = r0; r < r1; ++r) {
        const std::uint16_t* in = map + r * width + c0;
        std::uint16_t* out = columns + c0 * height + r;
        for (std::size_t c = c0; c < c1; ++c, ++in, out += height) *out = *in;
    }
}

// How far ahead of the copy the prefetches run, in rows of a column block. Copying a frame that
// is not in cache is bound by the latency of its cache misses: neither the source rows of a
// column block nor the destination column pieces form streams the hardware prefetchers follow,
// so each tile asks for the lines of the tile this many rows further on in the visiting order.
// 64 rows measured best at 320x240 to 1280x1024 with both buffers cold.
constexpr std::size_t kPrefetchRows = 64;

// Position of a tile in the visiting order of for_each_tile.
template <std::size_t TileRows, std::size_t TileCols, std::size_t BlockCols>
struct tile_cursor {
    std::size_t r0, r_full, c_full, block, block_end, r, c;
    bool done;
    tile_cursor(std::size_t r0_, std::size_t r_full_, std::size_t c0, std::size_t c_full_)
        : r0(r0_), r_full(r_full_), c_full(c_full_), block(c0),
          block_end(c0 + BlockCols < c_full_ ? c0 + BlockCols : c_full_), r(r0_), c(c0),
          done(r0_ >= r_full_ || c0 >= c_full_) {}
    void advance() {
        c += TileCols;
        if (c < block_end) return;
        c = block;
        r += TileRows;
        if (r < r_full) return;
        r = r0;
        block += BlockCols;
        c = block;
        block_end = block + BlockCols < c_full ? block + BlockCols : c_full;
        done = block >= c_full;
    }
};

// Visits the full TileRows x TileCols tiles of rows [r0, r1) and columns
// [c0, c1) and hands the leftover bottom and right strips to `edge`. Tiles
// go in column blocks of BlockCols pixels, top to bottom inside a block: the
// source lines of a block row are used up at once and the destination lines
// of the block's columns are completed while they are still in L1. Before
// each tile, prefetch(r, c) is called for the tile kPrefetchRows further on
// in that order (lower in the block, or near the top of the next block); the
// first tiles are asked for before the copy starts.
template <std::size_t TileRows, std::size_t TileCols, std::size_t BlockCols, class Tile,
          class Edge, class Prefetch>
inline __attribute__((always_inline)) void for_each_tile(std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1,
                          Tile&& tile, Edge&& edge, Prefetch&& prefetch) {
    static_assert(BlockCols % TileCols == 0, "a block holds whole tiles");
    constexpr std::size_t kAheadTiles =
        (kPrefetchRows + TileRows - 1) / TileRows * (BlockCols / TileCols);
    const std::size_t r_full = r0 + (r1 - r0) / TileRows * TileRows;
    const std::size_t c_full = c0 + (c1 - c0) / TileCols * TileCols;
    tile_cursor<TileRows, TileCols, BlockCols> now(r0, r_full, c0, c_full), ahead = now;
    for (std::size_t k = 0; k < kAheadTiles && !ahead.done; ++k, ahead.advance()) prefetch(ahead.r, ahead.c);
    for (; !now.done; now.advance()) {
        if (!ahead.done) {
            prefetch(ahead.r, ahead.c);
            ahead.advance();
        }
        tile(now.r, now.c);
    }
    if (c_full < c1) edge(r0, r_full, c_full, c1);
    if (r_full < r1) edge(r_full, r1, c0, c1);
}

// Prefetches, as instructions of their own on x86: GCC judges a function made only of
// __builtin_prefetch free of side effects and drops the calls to it. Source lines go to L2 only,
// so that L1 keeps the destination lines being completed. The AVX2 variants ask for destination
// lines to be written (prefetchw: cores with AVX2 carry it, or run it as a no-op on the earliest
// ones), so that the stores find them owned.
inline __attribute__((always_inline)) void prefetch_source(const void* p) {
#if defined(__x86_64__)
    asm volatile("prefetcht1 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 0, 2);
#endif
}

template <bool ForWrite>
inline __attribute__((always_inline)) void prefetch_destination(const void* p) {
#if defined(__x86_64__)
    if (ForWrite)
        asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
    else
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1, 3);
#endif
}

// Prefetches of one tile: the line each source row piece and each destination column piece
// starts in. A piece's other line is where the next piece of its row or column starts, which is
// asked for by an earlier tile or a neighbour in the same tile row. Prefetches never fault.
template <std::size_t TileRows, std::size_t TileCols, bool ForWrite = false>
inline __attribute__((always_inline)) void prefetch_rgb24_tile(const std::uint8_t* rgb, std::size_t width,
                                                               std::size_t height, std::uint8_t* planes,
                                                               std::size_t r, std::size_t c) {
    for (std::size_t i = 0; i < TileRows; ++i) prefetch_source(rgb + ((r + i) * width + c) * kRgbSamples);
    const std::size_t plane = width * height;
    for (std::size_t p = 0; p < kRgbSamples; ++p)
        for (std::size_t j = 0; j < TileCols; ++j) prefetch_destination<ForWrite>(planes + p * plane + (c + j) * height + r);
}

template <std::size_t TileRows, std::size_t TileCols, bool ForWrite = false>
inline __attribute__((always_inline)) void prefetch_u16_tile(const std::uint16_t* map, std::size_t width,
                                                             std::size_t height, std::uint16_t* columns,
                                                             std::size_t r, std::size_t c) {
    for (std::size_t i = 0; i < TileRows; ++i) prefetch_source(map + (r + i) * width + c);
    for (std::size_t j = 0; j < TileCols; ++j)
        prefetch_destination<ForWrite>(columns + (c + j) * height + r);
}

// Portable: scalar copies of cache-sized tiles, walking each tile in
// destination order. The tile's source rows stay in L1 while every
// destination column is written front to back; writing along rows instead
// would touch 3 * 32 lines per row, which power-of-two column heights map
// onto a handful of cache sets.
constexpr std::size_t kPortableTile = 32;

void rgb24_tile_portable(const std::uint8_t* rgb, std::size_t width, std::size_t height,
                         std::uint8_t* planes, std::size_t r, std::size_t c) {
    const std::size_t plane = width * height;
    for (std::size_t p = 0; p < kRgbSamples; ++p)
        for (std::size_t col = c; col < c + kPortableTile; ++col) {
            const std::uint8_t* in = rgb + (r * width + col) * kRgbSamples + p;
            std::uint8_t* out = planes + p * plane + col * height + r;
            for (std::size_t i = 0; i < kPortableTile; ++i) out[i] = in[i * width * kRgbSamples];
        }
}

void u16_tile_portable(const std::uint16_t* map, std::size_t width, std::size_t height,
                       std::uint16_t* columns, std::size_t r, std::size_t c) {
    for (std::size_t col = c; col < c + kPortableTile; ++col) {
        const std::uint16_t* in = map + r * width + col;
        std::uint16_t* out = columns + col * height + r;
        for (std::size_t i = 0; i < kPortableTile; ++i) out[i] = in[i * width];
    }
}

void rgb24_portable(const std::uint8_t* rgb, std::size_t width, std::size_t height,
                    std::uint8_t* planes) {
    for_each_tile<kPortableTile, kPortableTile, kPortableTile>(
        0, height, 0, width,
        [=](std::size_t r, std::size_t c) { rgb24_tile_portable(rgb, width, height, planes, r, c); },
        [=](std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
            rgb24_rect_scalar(rgb, width, height, planes, r0, r1, c0, c1);
        },
        [=](std::size_t r, std::size_t c) {
            prefetch_rgb24_tile<kPortableTile, kPortableTile>(rgb, width, height, planes, r, c);
        });
}

void u16_portable(const std::uint16_t* map, std::size_t width, std::size_t height,
                  std::uint16_t* columns) {
    for_each_tile<kPortableTile, kPortableTile, kPortableTile>(
        0, height, 0, width,
        [=](std::size_t r, std::size_t c) { u16_tile_portable(map, width, height, columns, r, c); },
        [=](std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
            u16_rect_scalar(map, width, height, columns, r0, r1, c0, c1);
        },
        [=](std::size_t r, std::size_t c) {
            prefetch_u16_tile<kPortableTile, kPortableTile>(map, width, height, columns, r, c);
        });
}

#if RGBD_KERNELS_X86

// Column block widths (pixels) for the SIMD tiles, measured best on frames
// that live in L2/L3: one or two cache lines of destination per column.
constexpr std::size_t kU16Sse2Block = 16;
constexpr std::size_t kRgbSsse3Block = 32;
constexpr std::size_t kU16Avx2Block = 32;
constexpr std::size_t kRgbAvx2Block = 64;

#define RGBD_SSSE3 __attribute__((target("ssse3")))
#define RGBD_AVX2 __attribute__((target("avx2")))

inline __m128i unpacklo16_sse2(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
inline __m128i unpackhi16_sse2(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
inline __m128i unpacklo8_sse2(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
inline __m128i unpackhi8_sse2(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }

// In-register transposes. One unpack stage on pairs (i, i + N/2) rotates the
// bits of (register index, element index) by one, so log2(N) identical
// stages transpose N registers of N elements (within each 128-bit lane).
template <__m128i (*Lo)(__m128i, __m128i), __m128i (*Hi)(__m128i, __m128i), int N>
inline __attribute__((always_inline)) void transpose_stages_sse2(__m128i* rows) {
    #pragma GCC unroll 16
    for (int stage = 1; stage < N; stage *= 2) {
        __m128i next[N];
        #pragma GCC unroll 16
        for (int i = 0; i < N / 2; ++i) {
            next[2 * i] = Lo(rows[i], rows[i + N / 2]);
            next[2 * i + 1] = Hi(rows[i], rows[i + N / 2]);
        }
        #pragma GCC unroll 16
        for (int i = 0; i < N; ++i) rows[i] = next[i];
    }
}

RGBD_AVX2 inline __m256i unpacklo16_avx2(__m256i a, __m256i b) {
    return _mm256_unpacklo_epi16(a, b);
}
RGBD_AVX2 inline __m256i unpackhi16_avx2(__m256i a, __m256i b) {
    return _mm256_unpackhi_epi16(a, b);
}
RGBD_AVX2 inline __m256i unpacklo8_avx2(__m256i a, __m256i b) {
    return _mm256_unpacklo_epi8(a, b);
}
RGBD_AVX2 inline __m256i unpackhi8_avx2(__m256i a, __m256i b) {
    return _mm256_unpackhi_epi8(a, b);
}

// The same stages on 256-bit registers, compiled for AVX2 only.
template <__m256i (*Lo)(__m256i, __m256i), __m256i (*Hi)(__m256i, __m256i), int N>
RGBD_AVX2 inline __attribute__((always_inline)) void transpose_stages_avx2(__m256i* rows) {
    #pragma GCC unroll 16
    for (int stage = 1; stage < N; stage *= 2) {
        __m256i next[N];
        #pragma GCC unroll 16
        for (int i = 0; i < N / 2; ++i) {
            next[2 * i] = Lo(rows[i], rows[i + N / 2]);
            next[2 * i + 1] = Hi(rows[i], rows[i + N / 2]);
        }
        #pragma GCC unroll 16
        for (int i = 0; i < N; ++i) rows[i] = next[i];
    }
}

// SSE2: 16-bit maps in 8x8 tiles.
void u16_rect_sse2(const std::uint16_t* map, std::size_t width, std::size_t height,
                   std::uint16_t* columns, std::size_t r0, std::size_t r1, std::size_t c0,
                   std::size_t c1) {
    for_each_tile<8, 8, kU16Sse2Block>(
        r0, r1, c0, c1,
        [=](std::size_t r, std::size_t c) {
            __m128i rows[8];
#pragma GCC unroll 16
            for (int i = 0; i < 8; ++i)
                rows[i] = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(map + (r + i) * width + c));
            transpose_stages_sse2<unpacklo16_sse2, unpackhi16_sse2, 8>(rows);
#pragma GCC unroll 16
            for (int j = 0; j < 8; ++j)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + (c + j) * height + r),
                                 rows[j]);
        },
        [=](std::size_t er0, std::size_t er1, std::size_t ec0, std::size_t ec1) {
            u16_rect_scalar(map, width, height, columns, er0, er1, ec0, ec1);
        },
        [=](std::size_t r, std::size_t c) {
            prefetch_u16_tile<8, 8>(map, width, height, columns, r, c);
        });
}

void u16_sse2(const std::uint16_t* map, std::size_t width, std::size_t height,
              std::uint16_t* columns) {
    u16_rect_sse2(map, width, height, columns, 0, height, 0, width);
}

// pshufb masks gathering sample `plane` of 16 consecutive pixels out of the
// 16-byte block `block` (0..2) of their 48 bytes; other lanes become zero.
struct rgb_shuffle_masks {
    alignas(16) std::uint8_t bytes[3][3][16];
    constexpr rgb_shuffle_masks() : bytes{} {
        #pragma GCC unroll 16
        for (int plane = 0; plane < 3; ++plane)
            #pragma GCC unroll 16
            for (int block = 0; block < 3; ++block)
                #pragma GCC unroll 16
                for (int pixel = 0; pixel < 16; ++pixel) {
                    const int at = 3 * pixel + plane - 16 * block;
                    bytes[plane][block][pixel] =
                        (at >= 0 && at < 16) ? static_cast<std::uint8_t>(at) : 0x80;
                }
    }
};
constexpr rgb_shuffle_masks kRgbMasks{};

// SSSE3: colour in 16x16 pixel tiles. Each row of 16 pixels is split into its
// red, green and blue vectors (3 loads, 9 shuffles), then each plane's 16x16
// byte block is transposed and stored as 16 column pieces.
RGBD_SSSE3 void rgb24_tile_ssse3(const std::uint8_t* rgb, std::size_t width, std::size_t height,
                                 std::uint8_t* planes, std::size_t r, std::size_t c) {
    const std::size_t plane_size = width * height;
    __m128i mask[3][3];
    #pragma GCC unroll 16
    for (int p = 0; p < 3; ++p)
        #pragma GCC unroll 16
        for (int b = 0; b < 3; ++b)
            mask[p][b] = _mm_load_si128(reinterpret_cast<const __m128i*>(kRgbMasks.bytes[p][b]));
    __m128i split[3][16];
    #pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* row = rgb + ((r + i) * width + c) * kRgbSamples;
        const __m128i block[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 32))};
        #pragma GCC unroll 16
        for (int p = 0; p < 3; ++p)
            split[p][i] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(block[0], mask[p][0]),
                                                    _mm_shuffle_epi8(block[1], mask[p][1])),
                                       _mm_shuffle_epi8(block[2], mask[p][2]));
    }
    #pragma GCC unroll 16
    for (int p = 0; p < 3; ++p) {
        transpose_stages_sse2<unpacklo8_sse2, unpackhi8_sse2, 16>(split[p]);
        std::uint8_t* out = planes + p * plane_size + c * height + r;
        #pragma GCC unroll 16
        for (int j = 0; j < 16; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * height), split[p][j]);
    }
}

RGBD_SSSE3 void rgb24_rect_ssse3(const std::uint8_t* rgb, std::size_t width, std::size_t height,
                                 std::uint8_t* planes, std::size_t r0, std::size_t r1,
                                 std::size_t c0, std::size_t c1) {
    for_each_tile<16, 16, kRgbSsse3Block>(
        r0, r1, c0, c1,
        [=](std::size_t r, std::size_t c) { rgb24_tile_ssse3(rgb, width, height, planes, r, c); },
        [=](std::size_t er0, std::size_t er1, std::size_t ec0, std::size_t ec1) {
            rgb24_rect_scalar(rgb, width, height, planes, er0, er1, ec0, ec1);
        },
        [=](std::size_t r, std::size_t c) {
            prefetch_rgb24_tile<16, 16>(rgb, width, height, planes, r, c);
        });
}

RGBD_SSSE3 void rgb24_ssse3(const std::uint8_t* rgb, std::size_t width, std::size_t height,
                            std::uint8_t* planes) {
    rgb24_rect_ssse3(rgb, width, height, planes, 0, height, 0, width);
}

// AVX2: 16-bit maps in tiles of 32 rows by 16 columns, built from 16x16
// blocks. In a block each half of 8 rows holds two 8x8 squares side by side
// (one per lane); after the in-lane transpose the lanes of the two halves are
// paired into 16-sample column pieces. Both blocks are kept so that every
// column gets 64 contiguous bytes at once: with power-of-two column heights
// the columns share few cache sets, and half-written lines would be evicted.
RGBD_AVX2 void u16_tile_avx2(const std::uint16_t* map, std::size_t width, std::size_t height,
                             std::uint16_t* columns, std::size_t r, std::size_t c) {
    __m256i pieces[2][16];
#pragma GCC unroll 2
    for (int block = 0; block < 2; ++block) {
        const std::uint16_t* in = map + (r + 16 * block) * width + c;
        __m256i top[8], bottom[8];
#pragma GCC unroll 16
        for (int i = 0; i < 8; ++i) {
            top[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i * width));
            bottom[i] =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + (i + 8) * width));
        }
        transpose_stages_avx2<unpacklo16_avx2, unpackhi16_avx2, 8>(top);
        transpose_stages_avx2<unpacklo16_avx2, unpackhi16_avx2, 8>(bottom);
#pragma GCC unroll 16
        for (int j = 0; j < 8; ++j) {
            pieces[block][j] = _mm256_permute2x128_si256(top[j], bottom[j], 0x20);
            pieces[block][j + 8] = _mm256_permute2x128_si256(top[j], bottom[j], 0x31);
        }
    }
    std::uint16_t* out = columns + c * height + r;
#pragma GCC unroll 16
    for (int j = 0; j < 16; ++j) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j * height), pieces[0][j]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j * height + 16), pieces[1][j]);
    }
}

// Leftover rows of fewer than 32 go through SSE2 tiles, then the scalar loop.
RGBD_AVX2 void u16_avx2(const std::uint16_t* map, std::size_t width, std::size_t height,
                        std::uint16_t* columns) {
    for_each_tile<32, 16, kU16Avx2Block>(
        0, height, 0, width,
        [=](std::size_t r, std::size_t c) { u16_tile_avx2(map, width, height, columns, r, c); },
        [=](std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
            u16_rect_sse2(map, width, height, columns, r0, r1, c0, c1);
        },
        [=](std::size_t r, std::size_t c) {
            prefetch_u16_tile<32, 16, true>(map, width, height, columns, r, c);
        });
}

// AVX2: colour in tiles of 32 rows by 16 pixels. Lane 0 carries rows 0..15
// of the tile, lane 1 rows 16..31, so after the in-lane transpose each
// register is one whole 32-byte column piece of a plane.
RGBD_AVX2 void rgb24_tile_avx2(const std::uint8_t* rgb, std::size_t width, std::size_t height,
                               std::uint8_t* planes, std::size_t r, std::size_t c) {
    const std::size_t plane_size = width * height;
    const std::size_t lane_rows = 16 * width * kRgbSamples;
    __m256i mask[3][3];
    #pragma GCC unroll 16
    for (int p = 0; p < 3; ++p)
        #pragma GCC unroll 16
        for (int b = 0; b < 3; ++b)
            mask[p][b] = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(kRgbMasks.bytes[p][b])));
    __m256i split[3][16];
    #pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* row = rgb + ((r + i) * width + c) * kRgbSamples;
        __m256i block[3];
        #pragma GCC unroll 16
        for (int b = 0; b < 3; ++b)
            block[b] = _mm256_loadu2_m128i(
                reinterpret_cast<const __m128i*>(row + lane_rows + 16 * b),
                reinterpret_cast<const __m128i*>(row + 16 * b));
        #pragma GCC unroll 16
        for (int p = 0; p < 3; ++p)
            split[p][i] =
                _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(block[0], mask[p][0]),
                                                _mm256_shuffle_epi8(block[1], mask[p][1])),
                                _mm256_shuffle_epi8(block[2], mask[p][2]));
    }
    #pragma GCC unroll 16
    for (int p = 0; p < 3; ++p) {
        transpose_stages_avx2<unpacklo8_avx2, unpackhi8_avx2, 16>(split[p]);
        std::uint8_t* out = planes + p * plane_size + c * height + r;
        #pragma GCC unroll 16
        for (int j = 0; j < 16; ++j)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j * height), split[p][j]);
    }
}

RGBD_AVX2 void rgb24_avx2(const std::uint8_t* rgb, std::size_t width, std::size_t height,
                          std::uint8_t* planes) {
    for_each_tile<32, 16, kRgbAvx2Block>(
        0, height, 0, width,
        [=](std::size_t r, std::size_t c) { rgb24_tile_avx2(rgb, width, height, planes, r, c); },
        [=](std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
            rgb24_rect_ssse3(rgb, width, height, planes, r0, r1, c0, c1);
        },
        [=](std::size_t r, std::size_t c) {
            prefetch_rgb24_tile<32, 16, true>(rgb, width, height, planes, r, c);
        });
}

#endif  // RGBD_KERNELS_X86

struct variant_table {
    detail::kernel_variant entries[4];
    std::size_t count = 0;

    variant_table() {
        entries[count++] = {"portable", rgb24_portable, u16_portable};
#if RGBD_KERNELS_X86
        __builtin_cpu_init();
        entries[count++] = {"sse2", rgb24_portable, u16_sse2};
        if (__builtin_cpu_supports("ssse3")) entries[count++] = {"ssse3", rgb24_ssse3, u16_sse2};
        if (__builtin_cpu_supports("avx2")) entries[count++] = {"avx2", rgb24_avx2, u16_avx2};
#endif
    }
};

const variant_table& variants() {
    static const variant_table table;
    return table;
}

const detail::kernel_variant& best_variant() {
    static const detail::kernel_variant& best = variants().entries[variants().count - 1];
    return best;
}

}  // namespace

void reference_copy_rgb24_to_planes(const std::uint8_t* rgb, std::size_t width,
                                    std::size_t height, std::uint8_t* planes) {
    rgb24_rect_scalar(rgb, width, height, planes, 0, height, 0, width);
}

void reference_copy_u16_to_columns(const std::uint16_t* map, std::size_t width,
                                   std::size_t height, std::uint16_t* columns) {
    u16_rect_scalar(map, width, height, columns, 0, height, 0, width);
}

void copy_rgb24_to_planes(const std::uint8_t* rgb, std::size_t width, std::size_t height,
                          std::uint8_t* planes) {
    if (width == 0 || height == 0) return;
    best_variant().rgb24(rgb, width, height, planes);
}

void copy_u16_to_columns(const std::uint16_t* map, std::size_t width, std::size_t height,
                         std::uint16_t* columns) {
    if (width == 0 || height == 0) return;
    best_variant().u16(map, width, height, columns);
}

namespace detail {
const kernel_variant* supported_kernel_variants(std::size_t& count) {
    count = variants().count;
    return variants().entries;
}
}  // namespace detail
}  // namespace rgbd
