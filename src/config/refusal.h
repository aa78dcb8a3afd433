// Why a configuration is refused: every check that refuses a record says so
// where it decides, so the reason and the status can never disagree.
#pragma once

#include <cstdint>

#include "tarvisk.h"

namespace tarvisk {

// Records the reason in why (when not null and still empty: the first
// refusal is the one that decided) and returns status, so a check reads
//   return Refuse(why, NX_ERR_FAILED, "dyeCount", count, "a dye set has 1, 4 or 6 dyes, not %d", count);
int32_t Refuse(NxRefusal* why, int32_t status, const char* field, int32_t value, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The same with a field name built from a dye's position ("dyes[2].xRes").
int32_t RefuseDye(NxRefusal* why, int32_t status, unsigned dyeIndex, const char* member, int32_t value,
                  const char* format, ...) __attribute__((format(printf, 6, 7)));

// A table the configuration needs is missing or too short.
int32_t RefuseTable(NxRefusal* why, int32_t status, int32_t tableId, const char* purpose);

}  // namespace tarvisk
