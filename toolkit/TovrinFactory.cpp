#include "toolkit/TovrinFactory.h"

#include "toolkit/regions/LibArt.h"
#include "toolkit/regions/Region.h"

int CreateTovrinObject(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid == IID_Region) return HandOutNew<Region, IRegion>(out, RegionLocking::Locked);
  return kErrUnknownType;
}

void TovrinTeardown() { libart::Unbind(); }
