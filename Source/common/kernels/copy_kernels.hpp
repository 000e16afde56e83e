// SPDX-License-Identifier: BSD-3-Clause
// Frame copy kernels: OpenNI maps (row-major, samples interleaved per pixel)
// into host arrays (column-major, one plane per colour channel).
//
// A map W pixels wide and H rows high becomes an H-by-W host array; with
// three samples per pixel it becomes H-by-W-by-3 and host element
// p*H*W + c*H + r takes map sample (r*W + c)*3 + p. Samples are copied
// unchanged. Each source sample is read once and each destination element
// written once, directly into the destination; nothing is allocated and no
// byte outside [src, src + W*H*C) or [dst, dst + W*H*C) is touched.
// A zero width or height copies nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rgbd {

// Colour (RGB24): de-interleave into red, green and blue planes and transpose.
void copy_rgb24_to_planes(const std::uint8_t* rgb, std::size_t width, std::size_t height,
                          std::uint8_t* planes);

// 16-bit single-sample maps (depth, IR): transpose.
void copy_u16_to_columns(const std::uint16_t* map, std::size_t width, std::size_t height,
                         std::uint16_t* columns);

// Plain loops that read the map in storage order and write with a stride of
// one column height: the baseline for the benchmark and the tests' oracle.
void reference_copy_rgb24_to_planes(const std::uint8_t* rgb, std::size_t width,
                                    std::size_t height, std::uint8_t* planes);
void reference_copy_u16_to_columns(const std::uint16_t* map, std::size_t width,
                                   std::size_t height, std::uint16_t* columns);

namespace detail {

using rgb24_copy_fn = void (*)(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*);
using u16_copy_fn = void (*)(const std::uint16_t*, std::size_t, std::size_t, std::uint16_t*);

// One instruction-set flavour of the kernels.
struct kernel_variant {
    const char* name;
    rgb24_copy_fn rgb24;
    u16_copy_fn u16;
};

// The variants this CPU can run, slowest first; the public kernels use the
// last one. Exposed so the tests can check every flavour, not only the best.
const kernel_variant* supported_kernel_variants(std::size_t& count);

}  // namespace detail
}  // namespace rgbd
