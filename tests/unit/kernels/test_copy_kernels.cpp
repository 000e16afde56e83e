// SPDX-License-Identifier: BSD-3-Clause
// The copy kernels against the plain reference loop, for every instruction-set
// flavour this CPU runs, plus the frame bounds on both sides of the copy.
#include "kernels/copy_kernels.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct frame_size {
    std::size_t width, height;
};

// Full-tile sizes, ragged edges on either side, single rows and columns, empty maps, frames a
// little taller or wider than the prefetch distance and the column blocks, and heights that are
// whole cache lines with ragged widths.
const frame_size kSizes[] = {{640, 480}, {320, 240}, {1280, 1024}, {1, 1},    {1, 37},
                             {37, 1},    {17, 13},   {641, 479},   {15, 31},  {16, 32},
                             {33, 47},   {0, 0},     {0, 5},       {5, 0},    {100, 70},
                             {48, 97},   {17, 200},  {1000, 2},    {2, 1000}, {129, 65},
                             {129, 64},  {37, 128},  {0, 64},      {1, 192}};

// A source map at the very end of a readable region, with an inaccessible
// page right after it, so a read past the last sample faults.
template <class T>
class fenced_source {
public:
    explicit fenced_source(std::size_t count) : count_(count) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = count * sizeof(T);
        length_ = (bytes + page_ - 1) / page_ * page_ + page_;
        base_ = static_cast<std::uint8_t*>(
            mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) throw std::runtime_error("mmap failed");
        if (mprotect(base_ + length_ - page_, page_, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
        data_ = reinterpret_cast<T*>(base_ + length_ - page_ - bytes);
        for (std::size_t i = 0; i < count; ++i) data_[i] = static_cast<T>(i * 2654435761u >> 7);
    }
    ~fenced_source() { munmap(base_, length_); }
    fenced_source(const fenced_source&) = delete;
    fenced_source& operator=(const fenced_source&) = delete;
    const T* data() const { return data_; }

private:
    std::size_t count_, page_, length_;
    std::uint8_t* base_;
    T* data_;
};

// A destination with guard elements on both sides that must stay untouched.
template <class T>
struct guarded_destination {
    static constexpr std::size_t kGuard = 64;
    static constexpr T kPattern = static_cast<T>(0xA5A5);
    std::vector<T> storage;
    explicit guarded_destination(std::size_t count) : storage(count + 2 * kGuard, kPattern) {}
    T* data() { return storage.data() + kGuard; }
    std::vector<T> contents() const {
        return {storage.begin() + kGuard, storage.end() - kGuard};
    }
    bool guards_intact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (storage[i] != kPattern || storage[storage.size() - 1 - i] != kPattern) return false;
        return true;
    }
};

struct variant_case {
    const rgbd::detail::kernel_variant* variant;  // nullptr: the public, dispatched kernels
    frame_size size;
};

void PrintTo(const variant_case& c, std::ostream* os) {
    *os << (c.variant ? c.variant->name : "dispatched") << " " << c.size.width << "x"
        << c.size.height;
}

std::vector<variant_case> all_cases() {
    std::size_t count = 0;
    const rgbd::detail::kernel_variant* variants = rgbd::detail::supported_kernel_variants(count);
    std::vector<variant_case> cases;
    for (const frame_size& size : kSizes) {
        cases.push_back({nullptr, size});
        for (std::size_t i = 0; i < count; ++i) cases.push_back({&variants[i], size});
    }
    return cases;
}

std::string case_name(const testing::TestParamInfo<variant_case>& info) {
    return std::string(info.param.variant ? info.param.variant->name : "dispatched") + "_" +
           std::to_string(info.param.size.width) + "x" + std::to_string(info.param.size.height);
}

class copy_matches_reference : public testing::TestWithParam<variant_case> {};

TEST_P(copy_matches_reference, rgb24) {
    const auto [variant, size] = GetParam();
    const std::size_t samples = size.width * size.height * 3;
    fenced_source<std::uint8_t> map(samples);
    guarded_destination<std::uint8_t> planes(samples), expected(samples);
    rgbd::reference_copy_rgb24_to_planes(map.data(), size.width, size.height, expected.data());
    if (variant)
        variant->rgb24(map.data(), size.width, size.height, planes.data());
    else
        rgbd::copy_rgb24_to_planes(map.data(), size.width, size.height, planes.data());
    EXPECT_TRUE(planes.guards_intact());
    EXPECT_TRUE(planes.contents() == expected.contents());
}

TEST_P(copy_matches_reference, u16) {
    const auto [variant, size] = GetParam();
    const std::size_t samples = size.width * size.height;
    fenced_source<std::uint16_t> map(samples);
    guarded_destination<std::uint16_t> columns(samples), expected(samples);
    rgbd::reference_copy_u16_to_columns(map.data(), size.width, size.height, expected.data());
    if (variant)
        variant->u16(map.data(), size.width, size.height, columns.data());
    else
        rgbd::copy_u16_to_columns(map.data(), size.width, size.height, columns.data());
    EXPECT_TRUE(columns.guards_intact());
    EXPECT_TRUE(columns.contents() == expected.contents());
}

INSTANTIATE_TEST_SUITE_P(sizes, copy_matches_reference, testing::ValuesIn(all_cases()),
                         case_name);

// How the column pieces fall on cache lines depends on the planes' address: every variant at
// every offset within a line, on a frame of whole-line columns with ragged edges.
TEST(copy_matches_reference, rgb24_at_every_destination_alignment) {
    const std::size_t width = 37, height = 128, samples = width * height * 3;
    fenced_source<std::uint8_t> map(samples);
    guarded_destination<std::uint8_t> expected(samples);
    rgbd::reference_copy_rgb24_to_planes(map.data(), width, height, expected.data());
    std::size_t count = 0;
    const rgbd::detail::kernel_variant* variants = rgbd::detail::supported_kernel_variants(count);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t offset = 0; offset < 64; ++offset) {
            guarded_destination<std::uint8_t> planes(samples + offset);
            variants[i].rgb24(map.data(), width, height, planes.data() + offset);
            const std::vector<std::uint8_t> all = planes.contents();
            const bool exact =
                std::all_of(all.begin(), all.begin() + offset,
                            [](std::uint8_t b) { return b == guarded_destination<std::uint8_t>::kPattern; }) &&
                std::equal(all.begin() + offset, all.end(), expected.contents().begin());
            EXPECT_TRUE(exact && planes.guards_intact()) << variants[i].name << " at offset " << offset;
        }
}

// The oracle itself, on hand-placed pixels: map row 0, column 1 is host row 1,
// column 2 (1-based) with red, green, blue in planes 1..3.
TEST(reference_layout, rgb24_pixel_lands_in_its_row_column_and_planes) {
    const std::size_t width = 4, height = 3, plane = width * height;
    std::vector<std::uint8_t> map(plane * 3, 0), planes(plane * 3, 0);
    map[(0 * width + 1) * 3 + 0] = 10;
    map[(0 * width + 1) * 3 + 1] = 20;
    map[(0 * width + 1) * 3 + 2] = 30;
    rgbd::reference_copy_rgb24_to_planes(map.data(), width, height, planes.data());
    const std::size_t at = 1 * height + 0;
    EXPECT_EQ(planes[at], 10);
    EXPECT_EQ(planes[plane + at], 20);
    EXPECT_EQ(planes[2 * plane + at], 30);
}

// An IR sample at map row 2, column 5 is host row 3, column 6 (1-based).
TEST(reference_layout, u16_sample_lands_in_its_row_and_column) {
    const std::size_t width = 7, height = 4;
    std::vector<std::uint16_t> map(width * height, 0), columns(width * height, 0);
    map[2 * width + 5] = 0xBEEF;
    rgbd::reference_copy_u16_to_columns(map.data(), width, height, columns.data());
    EXPECT_EQ(columns[5 * height + 2], 0xBEEF);
    columns[5 * height + 2] = 0;
    EXPECT_EQ(std::vector<std::uint16_t>(width * height, 0), columns);
}

}  // namespace
