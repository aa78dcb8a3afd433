// The exception guard around every export: any exception raised inside the
// body (a host callback's included) becomes NX_ERR_EXCEPTION; nothing is
// undone.  Faults that C++ cannot catch (null pointers) are tested before use
// by the bodies and answered with the same code.
#pragma once

#include "tarvisk.h"

namespace tarvisk {

template <class Body>
int32_t Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return NX_ERR_EXCEPTION;
  }
}

}  // namespace tarvisk
