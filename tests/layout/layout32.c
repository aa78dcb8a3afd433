/* Host record layouts on a 32-bit build: every offset and size as the device
   records give them.  Compiled with -m32 by CI (a compile-only check). */
#include <stddef.h>
#include <stdint.h>

#include "tarvisk.h"

/* A false condition asks for an array of size -1, which the compiler must reject, and the
   typedef's name in the message tells which check failed. A typedef adds no code or data, so the
   condition has to be a constant expression. */
#define CHECK(name, cond) typedef char check_##name[(cond) ? 1 : -1]

#if UINTPTR_MAX == 0xFFFFFFFFu
CHECK(dye_size, sizeof(DyeDescriptor) == 16);
CHECK(dye_levels, offsetof(DyeDescriptor, levels) == 4);
CHECK(dye_xres, offsetof(DyeDescriptor, xRes) == 6);
CHECK(dye_yres, offsetof(DyeDescriptor, yRes) == 8);
CHECK(dye_cal, offsetof(DyeDescriptor, dyeCalibration) == 12);

/* From halftoning at 20 to forceGrayPlain at 60 the checked fields lie 4 bytes apart. The total of
   68 puts 8 bytes from forceGrayPlain to the end, so this size check also guards the tail that no
   offset check reaches. */
CHECK(cfg_size, sizeof(Configuration) == 68);
CHECK(cfg_count, offsetof(Configuration, dyeCount) == 4);
CHECK(cfg_format, offsetof(Configuration, inputFormat) == 8);
CHECK(cfg_xres, offsetof(Configuration, inputXRes) == 12);
CHECK(cfg_yres, offsetof(Configuration, inputYRes) == 14);
CHECK(cfg_width, offsetof(Configuration, maxInputWidth) == 16);
CHECK(cfg_halftoning, offsetof(Configuration, halftoning) == 20);
CHECK(cfg_media, offsetof(Configuration, mediaType) == 24);
CHECK(cfg_product, offsetof(Configuration, productType) == 28);
CHECK(cfg_quality, offsetof(Configuration, printQuality) == 32);
CHECK(cfg_intensity, offsetof(Configuration, intensity) == 36);
CHECK(cfg_temperature, offsetof(Configuration, colorTemperature) == 40);
CHECK(cfg_tone, offsetof(Configuration, tone) == 44);
CHECK(cfg_saturation, offsetof(Configuration, saturation) == 48);
CHECK(cfg_gain, offsetof(Configuration, gainStep) == 52);
CHECK(cfg_gray, offsetof(Configuration, grayscale) == 56);
CHECK(cfg_force, offsetof(Configuration, forceGrayPlain) == 60);

CHECK(plane_size, sizeof(InputPlane) == 16);
CHECK(plane_width, offsetof(InputPlane, width) == 4);
CHECK(plane_first, offsetof(InputPlane, first) == 6);
CHECK(plane_count, offsetof(InputPlane, count) == 8);
CHECK(plane_stride, offsetof(InputPlane, stride) == 12);
/* 48 is three times the 16 bytes of InputPlane and 64 is four times, so a change to InputPlane's
   size has to be weighed against these sizes too. */
CHECK(chunky_size, sizeof(RGBChunkyRowInput) == 48);
CHECK(index8_size, sizeof(RGBIndex8Input) == 16);
CHECK(rgb24_size, sizeof(RGB24Input) == 16);
CHECK(kcmy_size, sizeof(KCMYInput) == 64);

CHECK(raster_size, sizeof(OutputRaster) == 16);
CHECK(raster_buffers, offsetof(OutputRaster, buffers) == 4);
CHECK(raster_count, offsetof(OutputRaster, dyeCount) == 10);
CHECK(raster_res, offsetof(OutputRaster, rowResolution) == 14);
CHECK(buffer_size, sizeof(OutputBuffer) == 16);
CHECK(buffer_offset, offsetof(OutputBuffer, offset) == 6);
CHECK(buffer_count, offsetof(OutputBuffer, count) == 8);

CHECK(htcb_size, sizeof(HTCB) == 48);
/* GetPaletteEntry starts at 44 in a record of 48 bytes, which leaves exactly the 4 bytes of a
   32-bit pointer. */
CHECK(htcb_palette, offsetof(HTCB, GetPaletteEntry) == 44);

/* Extension record: the same layout on every build. */
CHECK(refusal_size, sizeof(NxRefusal) == 264);
/* The distance from field at 8 to rule at 48 is 40 bytes, and from rule to the end at 264 it is
   216. */
CHECK(refusal_field, offsetof(NxRefusal, field) == 8);
CHECK(refusal_rule, offsetof(NxRefusal, rule) == 48);
#else
#error "layout32.c is compiled for a 32-bit target"
#endif

/* The only object defined here; the typedefs above leave nothing in the object file. */
int tarvisk_layout32_checked;
