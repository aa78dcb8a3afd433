/*
 * Formats the reason for a refusal into the caller's NxRefusal and hands the status straight back,
 * so a check can refuse in one return statement. The variadic entry points build a field name
 * where needed and pass their arguments to one shared writer.
 */
#include "config/refusal.h"

#include <cstdarg>
#include <cstdio>

namespace tarvisk {
namespace {

int32_t Record(NxRefusal* why, int32_t status, const char* field, int32_t value, const char* format,
               std::va_list args) {
  // An empty field name marks an unused record, so the caller must clear it before a new check, as
  // CheckConfiguration does.
  if (why == nullptr || why->field[0] != '\0') return status;
  why->status = status;
  why->value = value;
  std::snprintf(why->field, sizeof why->field, "%s", field);
  std::vsnprintf(why->rule, sizeof why->rule, format, args);
  return status;
}

}  // namespace

int32_t Refuse(NxRefusal* why, int32_t status, const char* field, int32_t value, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Record(why, status, field, value, format, args);
  va_end(args);
  return status;
}

int32_t RefuseDye(NxRefusal* why, int32_t status, unsigned dyeIndex, const char* member, int32_t value,
                  const char* format, ...) {
  // sizeof does not evaluate its operand, so a null why is harmless here.
  char field[sizeof why->field];
  std::snprintf(field, sizeof field, "dyes[%u].%s", dyeIndex, member);
  std::va_list args;
  va_start(args, format);
  Record(why, status, field, value, format, args);
  va_end(args);
  return status;
}

int32_t RefuseTable(NxRefusal* why, int32_t status, int32_t tableId, const char* purpose) {
  char field[16];
  std::snprintf(field, sizeof field, "table %d", static_cast<int>(tableId));
  // Both formats take purpose, then the table number, so one argument list fits either.
  return Refuse(why, status, field, tableId,
                status == NX_ERR_MEMORY ? "no memory for %s (table %d)" : "%s (table %d) is missing or unreadable",
                purpose, static_cast<int>(tableId));
}

}  // namespace tarvisk
