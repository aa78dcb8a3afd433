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
 *
 * Ownership: the host owns the World handle, its callbacks, the input data and
 * the output buffers; the World owns its tables and buffers.  Threads: one
 * World per thread at a time; the pseudo-random seed is shared by all Worlds
 * and reseeded by every applied configuration (a World may have its own
 * sequence instead: NxSetWorldSeed).  No files are written in
 * normal use.  The driver writer's guide is docs/API.md.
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
#define NX_ERR_EXCEPTION (-16)  /* null pointer or needed callback slot, unreadable record, caught exception */
#define NX_ERR_FAILED (-1400)   /* wrong state, invalid configuration, unsupported format */
#define NX_ERR_SYSTEM (-1415)   /* a built-in data table could not be found, read or released */

/* ---- Codes used in the records ----------------------------------------- */
enum NxInputFormat {
  NX_INPUT_RGB_CHUNKY_ROW = 0, /* three planes (red, green, blue), one byte per sample */
  NX_INPUT_RGB32 = 1,          /* no row callback: refused by configuration and band */
  NX_INPUT_RGB_INDEX8 = 2,     /* one index byte per sample; palette through GetPaletteEntry */
  NX_INPUT_RGB24 = 3,          /* interleaved R, G, B bytes (first three bytes of a sample) */
  NX_INPUT_BGR24 = 4,          /* no row callback: refused by configuration and band */
  NX_INPUT_KCMY = 5            /* four ink planes K, C, M, Y; dyes configured in that order */
};

enum NxDyeKind {
  NX_DYE_K_HIGH = 0, NX_DYE_K_LOW = 1, NX_DYE_C_HIGH = 2, NX_DYE_C_LOW = 3,
  NX_DYE_M_HIGH = 4, NX_DYE_M_LOW = 5, NX_DYE_Y_HIGH = 6, NX_DYE_Y_LOW = 7
};

enum NxHalftoning { NX_HALFTONING_AUTO = 0, NX_HALFTONING_SCATTER = 1, NX_HALFTONING_PATTERN = 2 };
enum NxQuality { NX_QUALITY_BEST = 0, NX_QUALITY_NORMAL = 1, NX_QUALITY_DRAFT = 2 };

/* ---- Host records -------------------------------------------------------- */

/* One dye the device prints (16 bytes); K Low and Y Low planes are never printed. */
typedef struct DyeDescriptor {
  int32_t kind;           /* NxDyeKind */
  uint16_t levels;        /* levels per pixel: 2 (dot or no dot), 3, 4 or 8 */
  uint16_t xRes;          /* horizontal output resolution, dpi; a whole multiple of inputXRes */
  uint16_t yRes;          /* vertical output resolution, dpi; a whole multiple of inputYRes */
  uint16_t reserved10;    /* not read */
  int32_t dyeCalibration; /* measured dye amount; -1 and -2 mean none */
} DyeDescriptor;

/* The device set-up (68 bytes on 32-bit builds, 72 on 64-bit builds). */
typedef struct Configuration {
  DyeDescriptor* dyes;      /* dyeCount descriptors; read during the call only */
  uint16_t dyeCount;        /* 1, 4 or 6; anything else refused before a dye is read */
  uint16_t reserved6;       /* not read */
  int32_t inputFormat;      /* NxInputFormat; 1 and 4 are refused by every band */
  uint16_t inputXRes;       /* input resolution, dpi (0 gives NX_ERR_EXCEPTION) */
  uint16_t inputYRes;
  uint16_t maxInputWidth;   /* widest input row in pixels; x-ratio x width at most 65528 */
  uint16_t reserved18;      /* not read */
  int32_t halftoning;       /* NxHalftoning: Auto and Scatter are the same; Pattern = matrix */
  int32_t mediaType;        /* media code 0..18; 1 refused */
  int32_t productType;      /* product code 7..13 or 17..22; 12 with other than 6 dyes becomes 10 */
  int32_t printQuality;     /* NxQuality; 3 is taken as Draft */
  int32_t intensity;        /* -2 Lightest .. 2 Darkest */
  int32_t colorTemperature; /* -2..2, 0 unchanged */
  int32_t tone;             /* -2..2, 0 unchanged */
  int32_t saturation;       /* -2..2, 0 unchanged */
  int32_t gainStep;         /* -2..2, 0 unchanged */
  uint16_t grayscale;       /* nonzero: print the input as gray; set to 1 for one dye */
  uint16_t reserved58;      /* not read */
  int32_t forceGrayPlain;   /* 1: on Plain media print gray (writes grayscale) with the gray matrix */
  int32_t reserved64;       /* not read */
} Configuration;

/* One plane of an input row (16 bytes; 24 on 64-bit builds); the sizes are clamped, not trusted. */
typedef struct InputPlane {
  const uint8_t* data; /* first byte of sample 0; unchanged until the next row is converted */
  uint16_t width;      /* samples in the whole row; cut to the configured maximum width */
  uint16_t first;      /* first sample that may be non-white; cut to width */
  uint16_t count;      /* samples from first (cut to width - first); 0 = nothing in this plane */
  uint16_t reserved10; /* not read */
  int32_t stride;      /* bytes from one sample to the next; positive */
} InputPlane;

typedef struct RGBChunkyRowInput { InputPlane planes[3]; } RGBChunkyRowInput; /* red, green, blue; plane 0's stride */
typedef struct RGBIndex8Input { InputPlane planes[1]; } RGBIndex8Input;       /* palette indices; white = no ink */
typedef struct RGB24Input { InputPlane planes[1]; } RGB24Input;               /* R, G, B bytes; white = 255, 255, 255 */
/* K, C, M, Y ink planes; first/count are trusted; the K plane has K x-ratio samples per colour sample. */
typedef struct KCMYInput { InputPlane planes[4]; } KCMYInput;

/* One output buffer of a dye (16 bytes; 24 on 64-bit builds); leftmost dot in bit 7. */
typedef struct OutputBuffer {
  uint8_t* data;          /* row buffer, handed over zeroed: kernels only OR bits in */
  uint16_t reserved4;     /* not read */
  uint16_t offset;        /* written (not on blank rows): first byte the library may set */
  uint16_t count;         /* written (not on blank rows): number of bytes the library may set */
  uint16_t reserved10[3]; /* not read */
} OutputBuffer;

/* One output row (16 bytes; 24 on 64-bit builds), obtained with GetOutputRaster. */
typedef struct OutputRaster {
  const DyeDescriptor* dyes; /* one per dye, in the configuration's dye order */
  OutputBuffer* buffers;     /* in dye order: 1, +1 if levels > 2 or rows doubled, +1 at 8 levels */
  uint16_t reserved8;        /* not read */
  uint16_t dyeCount;         /* dyes in this row (at most 6 used) */
  uint16_t reserved12;       /* not read */
  uint16_t rowResolution;    /* a dye with a higher yRes gets two rows per pass */
} OutputRaster;

/* The per-job context; opaque to the host; its size (handed to SaveWorld and RestoreWorld) is
 * sizeof(World) of the build or 2604 bytes, whichever is larger. */
typedef struct World World;
/* The handle of the World's memory block, kept by the host to release it. */
typedef void* WorldHandle;

/* ---- Host callback block --------------------------------------------------
 * Every callback returns a signed 32-bit value and takes the host context
 * (the value passed to the running export) last.  A needed slot that is null
 * gives NX_ERR_EXCEPTION; a negative status ends the band and is returned. */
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
  NxQueryReleaseFn QueryRelease;                 /* 0: nonzero = unlock tables around PutOutputRaster; not a status */
  NxGetKCMYInputFn GetKCMYInput;                 /* 1: next input row, format 5 */
  NxGetRGBChunkyRowInputFn GetRGBChunkyRowInput; /* 2: next input row, format 0 */
  NxReservedFn ReservedSlot3;                    /* 3: never called */
  NxGetRGB24InputFn GetRGB24Input;               /* 4: next input row, format 3 */
  NxReservedFn ReservedSlot5;                    /* 5: never called */
  NxGetRGBIndex8InputFn GetRGBIndex8Input;       /* 6: next input row, format 2 */
  NxGetOutputRasterFn GetOutputRaster;           /* 7: next output row, buffers zeroed */
  NxPutOutputRasterFn PutOutputRaster;           /* 8: hand a finished row back */
  NxSaveWorldFn SaveWorld;                       /* 9: called by NxSaveState with the World's size */
  NxRestoreWorldFn RestoreWorld;                 /* 10: called by NxRestoreState with the World's size */
  NxGetPaletteEntryFn GetPaletteEntry;           /* 11: colour in bytes 1..3 (R, G, B) of the answer; not a status */
} HTCB;

/* ---- Exports -------------------------------------------------------------- */

/* Create a zeroed World; 0, NX_ERR_MEMORY (out of memory), NX_ERR_EXCEPTION on null. */
NX_EXPORT int32_t NxInitWorld(WorldHandle* handleOut, World** worldOut);
/* Install the callback block (any time); 0, NX_ERR_EXCEPTION on null. */
NX_EXPORT int32_t NxSetHTCB(World* world, const HTCB* callbacks);
/* Free whatever the World still holds (tables, diagnostics), then its block; a null handle is accepted; 0. */
NX_EXPORT int32_t NxDeinitWorld(WorldHandle* handle);

/* Apply a configuration in any job or page state (may rewrite productType and
 * grayscale in *config); an unchanged one returns 0 at once; a failure leaves
 * the World unconfigured.
 * 0, NX_ERR_FAILED (invalid), NX_ERR_SYSTEM (table), NX_ERR_MEMORY, NX_ERR_EXCEPTION. */
NX_EXPORT int32_t NxSetConfiguration(World* world, Configuration* config);

/* Job and page states; NX_ERR_FAILED when called in the wrong state. */
/* Open the job: no job may be open. */
NX_EXPORT int32_t NxStartJob(World* world);
/* Open a page: the job must be open and no page. */
NX_EXPORT int32_t NxStartPage(World* world);
/* Close the page: the job and a page must be open. */
NX_EXPORT int32_t NxEndPage(World* world);
/* Job open: release everything and zero the World; 0 or NX_ERR_SYSTEM (a table release failed). */
NX_EXPORT int32_t NxEndJob(World* world);

/* Hand the World to the host's SaveWorld / RestoreWorld (page must be open); their result. */
NX_EXPORT int32_t NxSaveState(World* world, void* hostContext);
NX_EXPORT int32_t NxRestoreState(World* world, void* hostContext);

/* Bytes a configuration needs (row buffers, diffusion rows, matrix, noise, palette; not the
 * colour tables nor the World); invalid: count 0 and NX_ERR_FAILED.  config is not modified. */
NX_EXPORT int32_t NxMemoryReq(uint32_t* bytesOut, const Configuration* config);
/* Writes "A.00.05.00" and two zero bytes (12 bytes). */
NX_EXPORT int32_t NxVersion(char* buffer);
/* Does nothing; 0. */
NX_EXPORT int32_t NxFlushRasters(void);

/* Halftone rowCount input rows (any count) through the callbacks; needs a configuration,
 * refused only when neither a page is open nor a configuration held. */
NX_EXPORT int32_t NxHalfToneBand(World* world, uint32_t rowCount, void* hostContext);
/* Skip rowCount blank rows without output rows (page must be open). */
NX_EXPORT int32_t NxSkipWhiteSpace(World* world, uint32_t rowCount);

/* ==== Extensions ============================================================
 * Exports beyond the fifteen of the device interface, documented in
 * docs/API.md ("Extensions").  The fifteen behave the same without them. */

/* Why a configuration is refused (264 bytes).  Filled by the checks that
 * decide, so the reason always names the rule that refused the record. */
typedef struct NxRefusal {
  int32_t status;  /* what NxSetConfiguration answers on a fresh World: 0 or its failure */
  int32_t value;   /* the value that broke the rule (0 when accepted) */
  char field[40];  /* the field or table: "dyeCount", "dyes[2].xRes", "mediaType", "table 705"; "" when accepted */
  char rule[216];  /* the rule in words, one sentence without a final stop; "" when accepted */
} NxRefusal;

/* Answer the status NxSetConfiguration gives this record on a fresh World
 * (no unchanged-configuration shortcut), and when it is a refusal, why.
 * Neither config nor any World is changed; reasonOut may be null.
 * Returns that status; NX_ERR_EXCEPTION for a null config. */
NX_EXPORT int32_t NxExplainConfiguration(const Configuration* config, NxRefusal* reasonOut);

/* One plane of a configured World as the library prints it (48 bytes). */
typedef struct NxPlaneDescription {
  int32_t kind;      /* NxDyeKind of the dye (the configuration's dye order) */
  uint16_t levels;   /* levels per pixel of the dye */
  uint16_t reserved6;
  char kernel[40];   /* the kernel of the plane's last output row ("ScatterBinaryKernel"), "" before the first */
} NxPlaneDescription;

/* The planes of a World as set up by its accepted configuration (316 bytes). */
typedef struct NxSetUpDescription {
  int32_t halftoneMethod;      /* 0..9, after the pattern and forceGrayPlain overrides */
  int32_t splitResolution;     /* 1 in the split-resolution mode */
  int32_t processorCode;       /* 5 packed-instruction x86, 4 other x86, 7 other processors */
  uint16_t kXRatio, cXRatio;   /* black / colour contone samples per input pixel across */
  uint16_t kYRatio, cYRatio;   /* black / colour output rows per input row */
  uint16_t kXFactor, cXFactor; /* black / colour output dots per contone sample */
  uint16_t planeCount;         /* planes described (the configured dyes, at most 6) */
  uint16_t reserved26;
  NxPlaneDescription planes[6];
} NxSetUpDescription;

/* Describe the planes of a World whose configuration was accepted.  Changes
 * nothing.  0; NX_ERR_FAILED when the World holds no accepted configuration;
 * NX_ERR_EXCEPTION for a null World or description. */
NX_EXPORT int32_t NxDescribeSetUp(const World* world, NxSetUpDescription* descriptionOut);

/* One of the library's data tables (24 bytes; 16 on 32-bit builds). */
typedef struct NxTableDescription {
  const uint8_t* bytes; /* the table as embedded (payload, then its descriptor where it has one); null when absent */
  uint32_t size;        /* bytes of the table; 0 when absent */
  uint16_t toneLevels;  /* a tone table: the level count it is made for, when the tone-table kernels print that
                           many (2, 3, 4 or 8); else 0 (filled for a tone-table identifier even if absent) */
  uint16_t reserved10;
  uint32_t colorants;   /* a colour table: the RGB colour asked for, interpolated as the converters do
                           (K | C << 8 | M << 16 | Y << 24); else 0 */
} NxTableDescription;

/* Describe data table `id`; `rgb` (R << 16 | G << 8 | B) is the colour a colour
 * table is asked for.  The bytes stay valid while the library is loaded and
 * must not be written.  0; NX_ERR_SYSTEM when the table is absent;
 * NX_ERR_EXCEPTION for a null description. */
NX_EXPORT int32_t NxDescribeTable(uint16_t id, uint32_t rgb, NxTableDescription* descriptionOut);

/* Give this World a pseudo-random sequence of its own, started at seed now and
 * again by every configuration it applies, in place of the seed shared by all
 * Worlds (which it then neither reads nor reseeds).  Worlds with their own
 * sequence give the same bits whatever runs beside them, on any thread; seed 1
 * gives the bits of a World alone with the shared seed.  Until NxEndJob zeroes
 * the World.  0, NX_ERR_EXCEPTION on null. */
NX_EXPORT int32_t NxSetWorldSeed(World* world, uint32_t seed);

#ifdef __cplusplus
}
#endif

#endif /* TARVISK_H */
