// SPDX-License-Identifier: BSD-3-Clause
// The ring of frame sets between the acquisition thread (the producer) and the host thread (the
// consumer), inside the runtime library.
//
// All slots are allocated at the start: capacity slots of unread sets, one that the host holds as
// its latched set and one that the producer fills. The producer copies into its slot without any
// lock, then hands it over; the consumer reads its latched slot without any lock until its next
// pop. Only the hand-over itself, an exchange of slot numbers, takes the ring's mutex, so no set
// costs an allocation and neither side waits for the other's copy.
#pragma once

#include <sys/mman.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace rgbd {

// What a slot says about one stream's frame.
struct SlotFrame {
  std::uint32_t frame_id = 0;
  std::uint64_t timestamp = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t fps = 0;
  std::int32_t pixel_format = 0;
  std::uint32_t data_size = 0;
  unsigned char* data = nullptr;  // stream_bytes[stream] bytes of the ring's block
};

// One frame set: a frame of every stream.
struct Slot {
  std::vector<SlotFrame> frames;
};

class FrameRing {
 public:
  enum class Overflow { kKeepOldest, kKeepNewest };
  enum class PopResult { kLatched, kTimedOut, kClosed };

  FrameRing() = default;
  FrameRing(const FrameRing&) = delete;
  FrameRing& operator=(const FrameRing&) = delete;
  ~FrameRing() {
    if (block_ != nullptr) munmap(block_, block_bytes_);
  }

  // Bytes that a ring of capacity sets of these streams takes, slots included.
  static std::size_t bytes_for(std::size_t capacity, const std::vector<std::size_t>& stream_bytes) {
    std::size_t set_bytes = 0;
    for (std::size_t bytes : stream_bytes) set_bytes += aligned(bytes);
    return (capacity + 2) * (set_bytes + sizeof(Slot) + stream_bytes.size() * sizeof(SlotFrame)) +
           capacity * sizeof(std::size_t);
  }

  // Takes every slot's memory now, with its pages in place, so that no set faults a page in later.
  // False (and nothing kept) when the system has no memory for it; may throw std::bad_alloc.
  bool allocate(std::size_t capacity, const std::vector<std::size_t>& stream_bytes, Overflow overflow) {
    capacity_ = capacity;
    overflow_ = overflow;
    std::size_t set_bytes = 0;
    for (std::size_t bytes : stream_bytes) set_bytes += aligned(bytes);
    const std::size_t slots = capacity + 2;
    block_bytes_ = slots * set_bytes;
    if (block_bytes_ > 0) {
      void* block = mmap(nullptr, block_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      if (block == MAP_FAILED) return false;
      block_ = static_cast<unsigned char*>(block);
    }
    slots_.resize(slots);
    unsigned char* next = block_;
    for (Slot& slot : slots_) {
      slot.frames.resize(stream_bytes.size());
      for (std::size_t s = 0; s < stream_bytes.size(); ++s) {
        slot.frames[s].data = next;
        next += aligned(stream_bytes[s]);
      }
    }
    queue_.assign(capacity, 0);
    free_.clear();
    free_.reserve(slots);
    for (std::size_t i = 2; i < slots; ++i) free_.push_back(i);
    latched_ = 0;
    writing_ = 1;
    return true;
  }

  std::size_t capacity() const { return capacity_; }
  std::size_t bytes() const { return bytes_for_block(); }

  // The consumer's latched set: valid until its next pop.
  Slot& latched() { return slots_[latched_]; }

  // Producer: the slot to fill next, or null when the ring keeps its oldest sets and is full: the
  // set is then dropped (and counted) without being copied.
  Slot* begin_write() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (overflow_ == Overflow::kKeepOldest && count_ == capacity_) {
      dropped_ += 1;
      return nullptr;
    }
    return &slots_[writing_];
  }

  // Producer: hands the filled slot over; a full ring that keeps its newest sets loses its oldest.
  void commit() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (count_ == capacity_) {  // only with kKeepNewest: begin_write refused the other case
        free_.push_back(queue_[head_]);
        head_ = (head_ + 1) % capacity_;
        count_ -= 1;
        dropped_ += 1;
      }
      queue_[(head_ + count_) % capacity_] = writing_;
      count_ += 1;
      writing_ = free_.back();
      free_.pop_back();
      sets_ += 1;
    }
    ready_.notify_all();
  }

  // Producer: waits until the ring has room or it is closed; true when there is room.
  bool wait_for_room() {
    std::unique_lock<std::mutex> guard(mutex_);
    room_.wait(guard, [&] { return closed_ || count_ < capacity_; });
    return !closed_;
  }

  // Consumer: makes the oldest unread set the latched one, waiting up to timeout for one.
  PopResult pop(std::chrono::steady_clock::duration timeout) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!ready_.wait_for(guard, timeout, [&] { return count_ > 0 || closed_ || ended_; })) return PopResult::kTimedOut;
    if (count_ == 0) return PopResult::kClosed;
    free_.push_back(latched_);
    latched_ = queue_[head_];
    head_ = (head_ + 1) % capacity_;
    count_ -= 1;
    guard.unlock();
    room_.notify_all();
    return PopResult::kLatched;
  }

  // Producer: no more sets will come (the end of a recording that does not repeat, or a fault);
  // a pop on an empty ring then returns at once.
  void end() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ended_ = true;
    }
    ready_.notify_all();
  }

  // Wakes both sides for good; used when the ring is being stopped.
  void close() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
  }

  struct Counts {
    std::size_t buffered, dropped, sets;
  };
  Counts counts() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return {count_, dropped_, sets_};
  }

 private:
  static std::size_t aligned(std::size_t bytes) { return (bytes + 63) / 64 * 64; }
  std::size_t bytes_for_block() const {
    std::size_t per_slot = sizeof(Slot);
    if (!slots_.empty()) per_slot += slots_[0].frames.size() * sizeof(SlotFrame);
    return block_bytes_ + slots_.size() * per_slot + queue_.size() * sizeof(std::size_t);
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;  // a set came, or the ring ended or closed
  std::condition_variable room_;   // the consumer took a set, or the ring closed
  std::vector<Slot> slots_;
  std::vector<std::size_t> queue_;  // unread slots, oldest at head_
  std::vector<std::size_t> free_;
  std::size_t head_ = 0, count_ = 0, capacity_ = 0;
  std::size_t latched_ = 0, writing_ = 1;
  std::size_t dropped_ = 0, sets_ = 0;
  bool ended_ = false, closed_ = false;
  Overflow overflow_ = Overflow::kKeepOldest;
  unsigned char* block_ = nullptr;
  std::size_t block_bytes_ = 0;
};

}  // namespace rgbd
