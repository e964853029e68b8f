// RequestPools: the record pools every window thread of the library takes its requests and their
// payloads from, so that once they have grown an animation allocates nothing: requests and value
// records in chunks of 400, geometry changes, property animations, region records and regions in
// chunks of 80. The toolkit context owns one set, made right after the window list and in this
// order (the declaration order below), and gone in the reverse order when the library goes.
//
// A region of the pool is made in its item when taken and destroyed when given back; it has no lock
// of its own (it belongs to one request, or to the one thread working with it) and is never counted
// (nothing may Release it).
//
// Threading: any thread; every pool has its own lock.
#pragma once

#include "toolkit/containers/RecordPool.h"
#include "toolkit/element/Events.h"
#include "toolkit/regions/Region.h"
#include "toolkit/window/WindowRequest.h"

class RequestPools {
 public:
  RequestPools() = default;
  RequestPools(const RequestPools&) = delete;
  RequestPools& operator=(const RequestPools&) = delete;

  RecordPool<RegionRecord, 80> regionRecords;
  RecordPool<PropertyAnimation, 80> animations;
  RecordPool<ElementChange, 80> changes;
  RecordPool<WindowRequest, 400> requests;
  RecordPool<ValueRecord, 400> values;
  RecordPool<Region, 80> regions;

  // A region of the pool, empty; null when memory ran out.
  Region* NewRegion() { return regions.New(RegionLocking::None); }
  void GiveRegion(Region* region) { regions.Delete(region); }
};
