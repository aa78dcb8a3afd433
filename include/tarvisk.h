/*
 * tarvisk.h - the public C interface of the Tarvisk imaging library.
 *
 * A printer driver (the host) creates a World, installs its callback block,
 * applies a Configuration, and then hands the page over band by band; the
 * library converts every row's colours into ink amounts, halftones every ink
 * plane and hands each output row back through the callbacks.
 *
 * Calling order: NxInitWorld, NxSetHTCB, NxSetConfiguration, NxStartJob,
 * then per page NxStartPage, NxHalfToneBand / NxSkipWhiteSpace ..., NxEndPage,
 * finally NxEndJob and NxDeinitWorld.
 *
 * Every export returns a signed 32-bit status: 0 success, negative failure.
 * Record layout: members follow the device records in order, every gap is an
 * explicit reserved member, natural alignment.  On a 32-bit build every offset
 * and size is the documented one; on a 64-bit build only pointers widen.
 */
#ifndef TARVISK_H
#define TARVISK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TARVISK_BUILDING) && defined(__GNUC__)
#define NX_EXPORT __attribute__((visibility("default")))
#else
#define NX_EXPORT
#endif

/* ---- Status codes ------------------------------------------------------ */
#define NX_OK 0                 /* success */
#define NX_ERR_MEMORY (-3)      /* allocating or locking a memory block failed */
#define NX_ERR_EXCEPTION (-16)  /* a fault was caught (null pointer, bad state of a record) */
#define NX_ERR_FAILED (-1400)   /* wrong state, invalid configuration, unsupported format */
#define NX_ERR_SYSTEM (-1415)   /* a data table or file operation failed */

/* ---- Codes used in the records ----------------------------------------- */
enum NxInputFormat {
  NX_INPUT_RGB_CHUNKY_ROW = 0, /* three planes, one per colour channel */
  NX_INPUT_RGB32 = 1,          /* accepted by configuration, refused by the band driver */
  NX_INPUT_RGB_INDEX8 = 2,     /* palette indices, palette through GetPaletteEntry */
  NX_INPUT_RGB24 = 3,          /* interleaved R, G, B bytes */
  NX_INPUT_BGR24 = 4,          /* accepted by configuration, refused by the band driver */
  NX_INPUT_KCMY = 5            /* four separated contone planes */
};

enum NxDyeKind {
  NX_DYE_K_HIGH = 0, NX_DYE_K_LOW = 1, NX_DYE_C_HIGH = 2, NX_DYE_C_LOW = 3,
  NX_DYE_M_HIGH = 4, NX_DYE_M_LOW = 5, NX_DYE_Y_HIGH = 6, NX_DYE_Y_LOW = 7
};

enum NxHalftoning { NX_HALFTONING_AUTO = 0, NX_HALFTONING_SCATTER = 1, NX_HALFTONING_PATTERN = 2 };
enum NxQuality { NX_QUALITY_BEST = 0, NX_QUALITY_NORMAL = 1, NX_QUALITY_DRAFT = 2 };

/* ---- Host records -------------------------------------------------------- */

/* One dye the device prints (16 bytes). */
typedef struct DyeDescriptor {
  int32_t kind;           /* NxDyeKind */
  uint16_t levels;        /* levels per pixel (2 = dot or no dot) */
  uint16_t xRes;          /* horizontal output resolution, dpi */
  uint16_t yRes;          /* vertical output resolution, dpi */
  uint16_t reserved10;    /* not read */
  int32_t dyeCalibration; /* measured dye amount; -1 and -2 mean none */
} DyeDescriptor;

/* The device set-up (68 bytes on 32-bit builds). */
typedef struct Configuration {
  DyeDescriptor* dyes;      /* dyeCount descriptors */
  uint16_t dyeCount;        /* 1, 4 or 6 */
  uint16_t reserved6;       /* not read */
  int32_t inputFormat;      /* NxInputFormat */
  uint16_t inputXRes;       /* input resolution, dpi (never 0) */
  uint16_t inputYRes;
  uint16_t maxInputWidth;   /* widest input row in pixels; sizes the line buffers */
  uint16_t reserved18;      /* not read */
  int32_t halftoning;       /* NxHalftoning */
  int32_t mediaType;        /* media code 0..18 */
  int32_t productType;      /* product code 0..22 */
  int32_t printQuality;     /* NxQuality; 3 is taken as Draft */
  int32_t intensity;        /* -2 Lightest .. 2 Darkest */
  int32_t colorTemperature; /* -2..2, 0 unchanged */
  int32_t tone;             /* -2..2, 0 unchanged */
  int32_t saturation;       /* -2..2, 0 unchanged */
  int32_t gainStep;         /* -2..2, 0 unchanged */
  uint16_t grayscale;       /* nonzero: print the input as gray */
  uint16_t reserved58;      /* not read */
  int32_t forceGrayPlain;   /* 1: on Plain media force gray and halftone method 8 */
  int32_t reserved64;       /* not read */
} Configuration;

/* One plane of an input row (16 bytes). */
typedef struct InputPlane {
  const uint8_t* data; /* first byte of sample 0 */
  uint16_t width;      /* samples in the whole row */
  uint16_t first;      /* first sample that may be non-white */
  uint16_t count;      /* samples from first; 0 = nothing in this plane */
  uint16_t reserved10; /* not read */
  int32_t stride;      /* bytes from one sample to the next */
} InputPlane;

typedef struct RGBChunkyRowInput { InputPlane planes[3]; } RGBChunkyRowInput; /* red, green, blue */
typedef struct RGBIndex8Input { InputPlane planes[1]; } RGBIndex8Input;       /* palette indices */
typedef struct RGB24Input { InputPlane planes[1]; } RGB24Input;               /* R, G, B bytes */
typedef struct KCMYInput { InputPlane planes[4]; } KCMYInput;                 /* K, C, M, Y */

/* One output buffer of a dye (16 bytes); the library writes offset and count. */
typedef struct OutputBuffer {
  uint8_t* data;          /* row buffer, handed over zeroed: kernels only OR bits in */
  uint16_t reserved4;     /* not read */
  uint16_t offset;        /* written: first byte the library may set */
  uint16_t count;         /* written: number of bytes the library may set */
  uint16_t reserved10[3]; /* not read */
} OutputBuffer;

/* One output row (16 bytes), obtained with GetOutputRaster. */
typedef struct OutputRaster {
  const DyeDescriptor* dyes; /* one per dye, in output order */
  OutputBuffer* buffers;     /* consumed in dye order: 1, 2 or 3 per dye */
  uint16_t reserved8;        /* not read */
  uint16_t dyeCount;         /* dyes in this row */
  uint16_t reserved12;       /* not read */
  uint16_t rowResolution;    /* a dye with a higher yRes gets two rows per pass */
} OutputRaster;

/* The per-job context; opaque to the host. */
typedef struct World World;
/* The handle of the World's memory block, kept by the host to release it. */
typedef void* WorldHandle;

/* ---- Host callback block --------------------------------------------------
 * Every callback returns a signed 32-bit value and takes the host context
 * (the value passed to the running export) last. */
typedef int32_t (*NxQueryReleaseFn)(void* hostContext);
typedef int32_t (*NxGetKCMYInputFn)(KCMYInput* record, void* hostContext);
typedef int32_t (*NxGetRGBChunkyRowInputFn)(RGBChunkyRowInput* record, void* hostContext);
typedef int32_t (*NxReservedFn)(void* hostContext);
typedef int32_t (*NxGetRGB24InputFn)(RGB24Input* record, void* hostContext);
typedef int32_t (*NxGetRGBIndex8InputFn)(RGBIndex8Input* record, void* hostContext);
typedef int32_t (*NxGetOutputRasterFn)(OutputRaster** rasterOut, void* hostContext);
typedef int32_t (*NxPutOutputRasterFn)(OutputRaster* raster, void* hostContext);
typedef int32_t (*NxSaveWorldFn)(World* world, uint32_t size, void* hostContext);
typedef int32_t (*NxRestoreWorldFn)(World* world, uint32_t size, void* hostContext);
typedef int32_t (*NxGetPaletteEntryFn)(uint16_t index, void* hostContext);

typedef struct HTCB {
  NxQueryReleaseFn QueryRelease;                 /* 0: nonzero = unlock tables around PutOutputRaster */
  NxGetKCMYInputFn GetKCMYInput;                 /* 1: next input row, format 5 */
  NxGetRGBChunkyRowInputFn GetRGBChunkyRowInput; /* 2: next input row, format 0 */
  NxReservedFn ReservedSlot3;                    /* 3: never called */
  NxGetRGB24InputFn GetRGB24Input;               /* 4: next input row, format 3 */
  NxReservedFn ReservedSlot5;                    /* 5: never called */
  NxGetRGBIndex8InputFn GetRGBIndex8Input;       /* 6: next input row, format 2 */
  NxGetOutputRasterFn GetOutputRaster;           /* 7: next output row */
  NxPutOutputRasterFn PutOutputRaster;           /* 8: hand a finished row back */
  NxSaveWorldFn SaveWorld;                       /* 9: called by NxSaveState */
  NxRestoreWorldFn RestoreWorld;                 /* 10: called by NxRestoreState */
  NxGetPaletteEntryFn GetPaletteEntry;           /* 11: colour in bytes 1..3 of the answer */
} HTCB;

/* ---- Exports -------------------------------------------------------------- */

/* Create a zeroed World; 0 or NX_ERR_MEMORY. */
NX_EXPORT int32_t NxInitWorld(WorldHandle* handleOut, World** worldOut);
/* Install the callback block (any time); 0, NX_ERR_EXCEPTION on null. */
NX_EXPORT int32_t NxSetHTCB(World* world, const HTCB* callbacks);
/* Free the World's block; a null handle is accepted. Always 0 unless faulted. */
NX_EXPORT int32_t NxDeinitWorld(WorldHandle* handle);

/* Apply a configuration (may rewrite productType and grayscale in *config).
 * 0, NX_ERR_FAILED (invalid), NX_ERR_SYSTEM (table), NX_ERR_MEMORY, NX_ERR_EXCEPTION. */
NX_EXPORT int32_t NxSetConfiguration(World* world, Configuration* config);

/* Job and page states; NX_ERR_FAILED when called in the wrong state. */
NX_EXPORT int32_t NxStartJob(World* world);
NX_EXPORT int32_t NxStartPage(World* world);
NX_EXPORT int32_t NxEndPage(World* world);
/* Release everything and zero the World; 0 or NX_ERR_SYSTEM (a table release failed). */
NX_EXPORT int32_t NxEndJob(World* world);

/* Hand the World to the host's SaveWorld / RestoreWorld (page must be open). */
NX_EXPORT int32_t NxSaveState(World* world, void* hostContext);
NX_EXPORT int32_t NxRestoreState(World* world, void* hostContext);

/* Bytes a configuration needs (row buffers, diffusion rows, matrix, noise, palette). */
NX_EXPORT int32_t NxMemoryReq(uint32_t* bytesOut, const Configuration* config);
/* Writes "A.00.05.00" and two zero bytes (12 bytes). */
NX_EXPORT int32_t NxVersion(char* buffer);
/* Does nothing; 0. */
NX_EXPORT int32_t NxFlushRasters(void);

/* Halftone rowCount input rows; the host's callbacks supply input and output rows. */
NX_EXPORT int32_t NxHalfToneBand(World* world, uint32_t rowCount, void* hostContext);
/* Skip rowCount blank rows (page must be open). */
NX_EXPORT int32_t NxSkipWhiteSpace(World* world, uint32_t rowCount);

#ifdef __cplusplus
}
#endif

#endif /* TARVISK_H */
