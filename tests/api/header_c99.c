/* The public header compiles as plain C99; the sizes C sees are reported to
   the C++ tests, which compare them with their own. */
#include "tarvisk.h"

#include <stddef.h>

size_t tarvisk_c_record_size(int which) {
  switch (which) {
    case 0: return sizeof(Configuration);
    case 1: return sizeof(DyeDescriptor);
    case 2: return sizeof(HTCB);
    case 3: return sizeof(InputPlane);
    case 4: return sizeof(RGBChunkyRowInput);
    case 5: return sizeof(KCMYInput);
    case 6: return sizeof(OutputRaster);
    case 7: return sizeof(OutputBuffer);
    case 8: return offsetof(Configuration, forceGrayPlain);
    case 9: return offsetof(OutputBuffer, count);
    default: return 0;
  }
}
