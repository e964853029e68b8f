// IRegionBlockSource: a provider of region data blocks by key, for IRegion::LoadFromBlock.
//
// Region data, little-endian: a 16-bit rectangle count N, four 16-bit values that are not read, then
// N rectangles of four signed 16-bit values (left, top, right, bottom; right and bottom exclusive).
// Every read is bounded by the block's size: rectangles beyond its end are not read.
//
// Threading: called on the thread that loads the region, which holds the region's write lock.
//
// Ownership: the block stays the source's; the region calls ReleaseBlock once after reading it.
//
// Slots after the three IQorObject slots:
//   3 SourceInfo()                       the source's own operation; regions never call it
//   4 GetBlock(key, out data, out size)  true and the block for the key; false when there is none
//   5 ReleaseBlock(data)                 the block given by 4 is no longer read
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

class IRegionBlockSource : public IQorObject {
 public:
  virtual int SourceInfo() = 0;
  virtual bool GetBlock(int32_t key, const void** data, uint64_t* size) = 0;
  virtual void ReleaseBlock(const void* data) = 0;

 protected:
  ~IRegionBlockSource() = default;
};
