// SPDX-License-Identifier: BSD-3-Clause
// The registry of live opens: allocation of an open's objects, set joining, liveness checks and
// closing.
#include "runtime/sensor_registry.hpp"

#include <new>
#include <set>
#include <vector>

#include "runtime/address_arena.hpp"
#include "runtime/sensor_acquisition.hpp"
#include "recording/sensor_recording.hpp"

// The wrapper's Shutdown is marked deprecated; it is the call whose semantics the handles rely on
// (a forced shutdown of the whole context).
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#pragma GCC diagnostic ignored "-Wattribute-warning"

namespace rgbd {
namespace {

bool same_objects(const SensorObjects& a, const SensorObjects& b) {
  return a.context == b.context && a.depth == b.depth && a.image == b.image && a.ir == b.ir &&
         a.user == b.user && a.scene == b.scene && a.hands == b.hands && a.depth_md == b.depth_md &&
         a.image_md == b.image_md && a.ir_md == b.ir_md;
}

// Process-wide state. It is never destroyed: at process exit OpenNI's modules may already be gone,
// and nothing must run into them from a static destructor.
struct Registry {
  AddressArena arena;
  std::set<OpenRecord*> opens;
  std::set<ContextSet*> sets;
  std::uint64_t sets_started = 0;
  std::int32_t sensor_count = 1;
  int loaded_plugins = 0;
};

Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

template <class T>
T* construct_in_slot() {
  void* slot = registry().arena.take();
  try {
    return new (slot) T();
  } catch (...) {
    registry().arena.release(slot);
    throw;
  }
}

template <class T>
void destroy_in_slot(T* object) {
  object->~T();
  registry().arena.release(object);
}

ContextSet* new_set() {
  Registry& r = registry();
  ContextSet* set = construct_in_slot<ContextSet>();
  r.sets.insert(set);
  set->started = ++r.sets_started;
  return set;
}

// The set that a configuration open with an index other than 0 joins: the most recent set that
// the configuration route initialised and that still has a live handle. XML opens in between
// start sets of their own, which are never joined, so they do not split a set of sensors.
ContextSet* joinable_set() {
  ContextSet* latest = nullptr;
  for (ContextSet* set : registry().sets) {
    if (set->from_config && set->live_opens > 0 && (latest == nullptr || set->started > latest->started)) {
      latest = set;
    }
  }
  return latest;
}

// Frees a set whose last open is gone; the context object releases what it still holds.
void free_set(ContextSet* set) {
  Registry& r = registry();
  r.sets.erase(set);
  destroy_in_slot(set);
}

}  // namespace

OpenRecord* find_live(const SensorObjects& objects) {
  Registry& r = registry();
  // Only the address of the depth generator is used to look the open up: the comparison of all
  // ten addresses below decides, and nothing is dereferenced before the lookup succeeds.
  for (OpenRecord* record : r.opens) {
    if (&record->depth == objects.depth) {
      return same_objects(record->objects(), objects) ? record : nullptr;
    }
  }
  return nullptr;
}

namespace {

// True when another live open of the same set holds node too (opening one sensor twice in a set
// gives both handles the same nodes): stopping it would stop the other handle's stream.
bool node_shared(const OpenRecord* record, XnNodeHandle node) {
  for (const OpenRecord* other : registry().opens) {
    if (other == record || other->set != record->set) continue;
    const xn::ProductionNode* generators[] = {&other->depth, &other->image, &other->ir,
                                              &other->user,  &other->scene, &other->hands};
    for (const xn::ProductionNode* g : generators) {
      if (g->GetHandle() == node) return true;
    }
  }
  return false;
}

void stop_if_generating(const OpenRecord* record, xn::Generator& generator, bool flagged) {
  if (flagged && generator.IsValid() && generator.IsGenerating() && !node_shared(record, generator.GetHandle())) {
    generator.StopGenerating();
  }
}

// Removes a live open; shuts its set down when it was the set's last open.
void retire(OpenRecord* record, const NodeFlags& flags, bool context_initialised) {
  Registry& r = registry();
  ContextSet* set = record->set;
  const bool last_of_set = set->live_opens == 1;

  // The thread is joined before anything it reads goes; an open whose nodes it does not read (one
  // whose join of an acquiring set was refused) leaves it running.
  if (last_of_set || acquisition::reads_from(set, record)) acquisition::stop_for(set);
  recording::stop_for(&record->depth);  // the file is complete before any node goes away
  stop_if_generating(record, record->hands, flags.hands);
  stop_if_generating(record, record->scene, flags.scene);
  stop_if_generating(record, record->image, flags.image);
  stop_if_generating(record, record->depth, flags.depth);
  stop_if_generating(record, record->ir, flags.ir);
  stop_if_generating(record, record->user, flags.user);

  if (context_initialised && last_of_set && set->context.GetUnderlyingObject() != nullptr) {
    set->context.Shutdown();
  }

  r.opens.erase(record);
  destroy_in_slot(record);  // metadata objects, then generators, which release their nodes

  set->live_opens -= 1;
  if (last_of_set) recording::forget_playback(&set->context);
  if (last_of_set) free_set(set);
}

}  // namespace

const std::set<OpenRecord*>& live_opens() { return registry().opens; }

void set_sensor_count(std::int32_t count) { registry().sensor_count = count; }

void restart_streams_together(ContextSet& set) {
  std::vector<xn::Generator*> running;
  for (OpenRecord* record : registry().opens) {
    if (record->set != &set) continue;
    // Depth before image: a frame-synced image node takes its instants from a running depth node.
    xn::Generator* generators[] = {&record->depth, &record->image, &record->ir,
                                   &record->scene, &record->hands, &record->user};
    for (xn::Generator* g : generators) {
      if (g->IsValid() && g->IsGenerating()) running.push_back(g);
    }
  }
  for (xn::Generator* g : running) g->StopGenerating();
  for (xn::Generator* g : running) g->StartGenerating();
}

namespace runtime {

SensorObjects allocate_open(bool start_new_set) {
  Registry& r = registry();
  ContextSet* set = start_new_set ? nullptr : joinable_set();
  OpenRecord* record = nullptr;
  try {
    if (set == nullptr) set = new_set();
    record = construct_in_slot<OpenRecord>();
    r.opens.insert(record);
  } catch (...) {
    if (record != nullptr) destroy_in_slot(record);
    if (set != nullptr && set->live_opens == 0) free_set(set);
    return SensorObjects{};
  }
  record->set = set;
  set->live_opens += 1;
  return record->objects();
}

std::int32_t sensor_count() { return registry().sensor_count; }

bool is_live(const SensorObjects& objects) { return find_live(objects) != nullptr; }

int live_handles_sharing(const xn::Context* context) {
  for (ContextSet* set : registry().sets) {
    if (&set->context == context) return set->live_opens;
  }
  return 0;
}

void close(const SensorObjects& objects, const NodeFlags& flags, bool context_initialised) {
  if (OpenRecord* record = find_live(objects)) retire(record, flags, context_initialised);
}

void close_all() {
  Registry& r = registry();
  NodeFlags all;
  all.depth = all.image = all.ir = all.scene = all.hands = all.user = true;
  while (!r.opens.empty()) retire(*r.opens.begin(), all, true);
}

std::vector<xn::Context*> live_contexts() {
  std::vector<xn::Context*> contexts;
  for (ContextSet* set : registry().sets) {
    if (set->context.GetUnderlyingObject() != nullptr) contexts.push_back(&set->context);
  }
  return contexts;
}

int live_count() { return static_cast<int>(registry().opens.size()); }

void plugin_loaded() { registry().loaded_plugins += 1; }

void plugin_unloaded() {
  Registry& r = registry();
  if (--r.loaded_plugins == 0) close_all();
}

}  // namespace runtime
}  // namespace rgbd
