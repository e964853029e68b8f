/*
 * Emits the ElementBase members that the header's extern template leaves to the linker.
 */
#include "toolkit/element/ElementBase.h"

template class ElementBaseOf<IElement>;
