// SPDX-License-Identifier: BSD-3-Clause
// The ring of frame sets between the acquisition thread (the producer) and the host thread (the
// consumer), inside the runtime library.
//
// All slots are allocated at the start: capacity slots of unread sets, one that the host holds as
// its latched set and one that the producer fills. The producer copies into its slot without any
// lock, then hands it over; the consumer reads its latched slot without any lock until its next
// pop. Only the hand-over itself, an exchange of slot numbers, takes the ring's mutex, so no set
// costs an allocation and neither side waits for the other's copy.
//
// The ring also keeps the count of every frame lost, per stream: the frames the producer missed
// between two sets it took (SlotFrame::missed), and the new frames of the sets that never reach
// the consumer (dropped by a full ring, overwritten, or flushed). The counts thus equal the gaps
// in the frame IDs that the consumer sees. They change only under the ring's mutex.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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
  // Set by the producer: a frame the stream had not given the set before, and the frames of the
  // stream it made in between that no set took.
  bool is_new = false;
  std::uint32_t missed = 0;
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

  // Bytes that a ring of capacity sets of these streams takes, slots included; SIZE_MAX when that
  // is beyond what an address space holds.
  static std::size_t bytes_for(std::size_t capacity, const std::vector<std::size_t>& stream_bytes) {
    std::size_t set_bytes = sizeof(Slot) + stream_bytes.size() * sizeof(SlotFrame) + sizeof(std::size_t);
    for (std::size_t bytes : stream_bytes) set_bytes += aligned(bytes);
    std::size_t total = 0;
    if (capacity > SIZE_MAX - 2 || __builtin_mul_overflow(capacity + 2, set_bytes, &total)) return SIZE_MAX;
    return total;
  }

  // Reserves every slot's memory now. Its pages come in as the producer first fills each slot, so
  // that the start costs no frame whatever the capacity (a page fault is a microsecond, a slot's
  // first fill a millisecond at most). False (and nothing kept) when the system has no address
  // space for it; may throw std::bad_alloc.
  bool allocate(std::size_t capacity, const std::vector<std::size_t>& stream_bytes, Overflow overflow) {
    capacity_ = capacity;
    overflow_ = overflow;
    std::size_t set_bytes = 0;
    for (std::size_t bytes : stream_bytes) set_bytes += aligned(bytes);
    const std::size_t slots = capacity + 2;
    block_bytes_ = slots * set_bytes;
    if (block_bytes_ > 0) {
      void* block = mmap(nullptr, block_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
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
    stream_lost_.assign(stream_bytes.size(), 0);
    carried_.assign(stream_bytes.size(), false);
    return true;
  }

  std::size_t capacity() const { return capacity_; }
  std::size_t bytes() const { return bytes_for_block(); }

  // The consumer's latched set: valid until its next pop.
  Slot& latched() { return slots_[latched_]; }

  // Producer: the slot to fill next, or null when the ring keeps its oldest sets and is full: the
  // set is then dropped (drop()) without being copied.
  Slot* begin_write() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (overflow_ == Overflow::kKeepOldest && count_ == capacity_) return nullptr;
    return &slots_[writing_];
  }

  // Producer: a set it took but did not keep: the frames missed before it are lost, and so is its
  // new frame of a stream unless a later set carries the same frame.
  void drop(const std::vector<SlotFrame>& frames) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (std::size_t s = 0; s < frames.size() && s < stream_lost_.size(); ++s) {
      stream_lost_[s] += frames[s].missed;
      if (frames[s].is_new) carry_new(s);
    }
    overflowed_ += 1;
  }

  // Producer: hands the filled slot over; a full ring that keeps its newest sets loses its oldest.
  void commit() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (count_ == capacity_) {  // only with kKeepNewest: begin_write refused the other case
        lose_oldest();
        overflowed_ += 1;
      }
      Slot& written = slots_[writing_];
      for (std::size_t s = 0; s < stream_lost_.size(); ++s) {
        SlotFrame& frame = written.frames[s];
        stream_lost_[s] += frame.missed;
        if (carried_[s]) {
          // A lost set's new frame: this set brings it to the consumer when it holds that frame
          // still, or it is lost for good.
          if (frame.is_new) stream_lost_[s] += 1;
          frame.is_new = true;
          carried_[s] = false;
        }
      }
      queue_[(head_ + count_) % capacity_] = writing_;
      count_ += 1;
      writing_ = free_.back();
      free_.pop_back();
      sets_ += 1;
    }
    ready_.notify_all();
  }

  // Consumer: discards every unread set (their frames count as lost); the number discarded.
  std::size_t flush() {
    std::size_t flushed = 0;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      flushed = count_;
      while (count_ > 0) lose_oldest();
    }
    room_.notify_all();
    return flushed;
  }

  // Consumer: copies the newest unread set into the latched one, leaving the unread sets as they
  // are; false (and nothing copied) when there is none.
  bool copy_newest() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (count_ == 0) return false;
    const Slot& newest = slots_[queue_[(head_ + count_ - 1) % capacity_]];
    Slot& latched = slots_[latched_];
    for (std::size_t s = 0; s < newest.frames.size(); ++s) {
      unsigned char* data = latched.frames[s].data;
      latched.frames[s] = newest.frames[s];
      latched.frames[s].data = data;
      if (newest.frames[s].data_size > 0) std::memcpy(data, newest.frames[s].data, newest.frames[s].data_size);
    }
    return true;
  }

  // Producer: waits until the ring has room or it is closed; true when there is room.
  bool wait_for_room() {
    std::unique_lock<std::mutex> guard(mutex_);
    room_.wait(guard, [&] { return closed_ || count_ < capacity_; });
    return !closed_;
  }

  // The same, for up to timeout: false also when the ring is still full then.
  bool wait_for_room(std::chrono::steady_clock::duration timeout) {
    std::unique_lock<std::mutex> guard(mutex_);
    room_.wait_for(guard, timeout, [&] { return closed_ || count_ < capacity_; });
    return !closed_ && count_ < capacity_;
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

  // What the ring holds and has lost. dropped counts the sets lost: never below any stream's lost
  // frames, nor below the sets lost to a full ring (overflowed).
  struct Counts {
    std::size_t buffered = 0, dropped = 0, overflowed = 0, sets = 0;
  };
  Counts counts() const {
    std::lock_guard<std::mutex> guard(mutex_);
    Counts counts{count_, overflowed_, overflowed_, sets_};
    for (std::size_t lost : stream_lost_) counts.dropped = std::max(counts.dropped, lost);
    return counts;
  }

  // The frames of one stream lost since the start.
  std::size_t stream_lost(std::size_t stream) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return stream < stream_lost_.size() ? stream_lost_[stream] : 0;
  }

 private:
  static std::size_t aligned(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

  // Frees the oldest unread set; the mutex is held. Its new frame of a stream reaches the consumer
  // with the next set when that one holds the same frame, and is lost otherwise.
  void lose_oldest() {
    const Slot& oldest = slots_[queue_[head_]];
    free_.push_back(queue_[head_]);
    head_ = (head_ + 1) % capacity_;
    count_ -= 1;
    for (std::size_t s = 0; s < stream_lost_.size(); ++s) {
      if (!oldest.frames[s].is_new) continue;
      if (count_ == 0) {
        carry_new(s);
      } else if (slots_[queue_[head_]].frames[s].is_new) {
        stream_lost_[s] += 1;
      } else {
        slots_[queue_[head_]].frames[s].is_new = true;
      }
    }
  }

  // A stream's new frame whose set is lost: the next set kept carries it, or it is lost; a frame
  // carried already is lost to this newer one.
  void carry_new(std::size_t s) {
    if (carried_[s]) stream_lost_[s] += 1;
    carried_[s] = true;
  }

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
  std::size_t overflowed_ = 0, sets_ = 0;
  std::vector<std::size_t> stream_lost_;  // by stream: frames no set delivers
  std::vector<bool> carried_;             // by stream: a lost set's new frame, for the next set
  bool ended_ = false, closed_ = false;
  Overflow overflow_ = Overflow::kKeepOldest;
  unsigned char* block_ = nullptr;
  std::size_t block_bytes_ = 0;
};

}  // namespace rgbd
