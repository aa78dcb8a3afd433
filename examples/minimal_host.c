/*
 * minimal_host.c - the smallest complete printer-driver host for Tarvisk.
 *
 * It fills the callback block, applies a configuration (four dyes, two levels,
 * 300 dpi, tone-table error diffusion), halftones a generated RGB page band by
 * band and writes one PBM file per dye.  Every status is checked.
 *
 *   cc minimal_host.c $(pkg-config --cflags --libs tarvisk) -o minimal_host
 *   ./minimal_host [OUTPUT_PREFIX]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarvisk.h>

#define WIDTH 600  /* pixels per row: 2 inches at 300 dpi */
#define HEIGHT 450 /* rows */
#define DYES 4
#define BAND 32    /* rows per NxHalfToneBand call */
#define ROW_BYTES ((WIDTH + 7) / 8 + 8)

/* Everything the callbacks need; the library hands it back as hostContext. */
typedef struct Host {
  /* Input rows, R G B, in two buffers used in turn: a row handed over must
     stay unchanged at its address until the next row has been converted. */
  unsigned char pixels[2][WIDTH * 3];
  int nextRow;
  OutputRaster raster;
  OutputBuffer buffers[DYES];
  unsigned char rowData[DYES][ROW_BYTES];
  unsigned char* planes[DYES]; /* HEIGHT rows of ROW_BYTES each */
  int outputRow;
} Host;

static DyeDescriptor dyes[DYES] = {
    {NX_DYE_K_HIGH, 2, 300, 300, 0, -1},
    {NX_DYE_C_HIGH, 2, 300, 300, 0, -1},
    {NX_DYE_M_HIGH, 2, 300, 300, 0, -1},
    {NX_DYE_Y_HIGH, 2, 300, 300, 0, -1},
};

/* The page: a hue sweep across, darkening downwards, with a white margin. */
static void MakeRow(unsigned char* row, int y) {
  for (int x = 0; x < WIDTH; ++x) {
    unsigned char* p = &row[x * 3];
    if (x < 30 || x >= WIDTH - 30 || y < 30 || y >= HEIGHT - 30) {
      p[0] = p[1] = p[2] = 255;
      continue;
    }
    const int shade = 255 - (y * 200) / HEIGHT;
    p[0] = (unsigned char)(shade * x / WIDTH);
    p[1] = (unsigned char)(shade * (WIDTH - x) / WIDTH);
    p[2] = (unsigned char)shade;
  }
}

/* GetRGB24Input: describe the next input row. */
static int32_t GetRGB24Input(RGB24Input* record, void* context) {
  Host* host = context;
  unsigned char* row = host->pixels[host->nextRow & 1];
  MakeRow(row, host->nextRow++);
  record->planes[0].data = row;
  record->planes[0].width = WIDTH;
  record->planes[0].first = 0;     /* the library finds the inked span itself */
  record->planes[0].count = WIDTH;
  record->planes[0].stride = 3;    /* bytes from one pixel to the next */
  return 0;
}

/* GetOutputRaster: hand out a row record whose buffers are zeroed. */
static int32_t GetOutputRaster(OutputRaster** raster, void* context) {
  Host* host = context;
  *raster = &host->raster;
  return 0;
}

/* PutOutputRaster: the row is halftoned; keep its bits and zero the buffers. */
static int32_t PutOutputRaster(OutputRaster* raster, void* context) {
  Host* host = context;
  for (int d = 0; d < DYES; ++d) {
    const OutputBuffer* b = &raster->buffers[d];
    if (b->offset + b->count > ROW_BYTES) return NX_ERR_FAILED;
    memcpy(host->planes[d] + (size_t)host->outputRow * ROW_BYTES, host->rowData[d], ROW_BYTES);
    memset(host->rowData[d], 0, ROW_BYTES);
  }
  host->outputRow++;
  return 0;
}

/* QueryRelease: 0 keeps the library's tables locked between rows. */
static int32_t QueryRelease(void* context) {
  (void)context;
  return 0;
}

static int Check(const char* call, int32_t status) {
  if (status != 0) fprintf(stderr, "minimal_host: %s failed with status %d\n", call, (int)status);
  return status == 0;
}

static int WritePbm(const char* path, const unsigned char* rows) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  fprintf(f, "P4\n%d %d\n", WIDTH, HEIGHT);
  for (int y = 0; y < HEIGHT; ++y) fwrite(rows + (size_t)y * ROW_BYTES, 1, (WIDTH + 7) / 8, f);
  return fclose(f) == 0;
}

int main(int argc, char** argv) {
  const char* prefix = argc > 1 ? argv[1] : "minimal";
  static Host host;
  for (int d = 0; d < DYES; ++d) {
    host.planes[d] = calloc(HEIGHT, ROW_BYTES);
    if (!host.planes[d]) return 1;
    host.buffers[d].data = host.rowData[d];
  }
  host.raster.dyes = dyes;
  host.raster.buffers = host.buffers;
  host.raster.dyeCount = DYES;
  host.raster.rowResolution = 300;

  HTCB callbacks;
  memset(&callbacks, 0, sizeof callbacks);
  callbacks.QueryRelease = QueryRelease;
  callbacks.GetRGB24Input = GetRGB24Input;
  callbacks.GetOutputRaster = GetOutputRaster;
  callbacks.PutOutputRaster = PutOutputRaster;

  Configuration config;
  memset(&config, 0, sizeof config);
  config.dyes = dyes;
  config.dyeCount = DYES;
  config.inputFormat = NX_INPUT_RGB24;
  config.inputXRes = config.inputYRes = 300;
  config.maxInputWidth = WIDTH;
  config.productType = 7; /* Two PC Jostrel */
  config.mediaType = 0;   /* Plain */
  config.printQuality = NX_QUALITY_NORMAL;

  uint32_t bytes = 0;
  WorldHandle handle = NULL;
  World* world = NULL;
  int ok = Check("NxMemoryReq", NxMemoryReq(&bytes, &config)) &&
           Check("NxInitWorld", NxInitWorld(&handle, &world)) &&
           Check("NxSetHTCB", NxSetHTCB(world, &callbacks)) &&
           Check("NxSetConfiguration", NxSetConfiguration(world, &config)) &&
           Check("NxStartJob", NxStartJob(world)) && Check("NxStartPage", NxStartPage(world));
  for (int y = 0; ok && y < HEIGHT; y += BAND) {
    const int rows = HEIGHT - y < BAND ? HEIGHT - y : BAND;
    ok = Check("NxHalfToneBand", NxHalfToneBand(world, (uint32_t)rows, &host));
  }
  ok = ok && Check("NxEndPage", NxEndPage(world)) && Check("NxEndJob", NxEndJob(world));
  if (handle) NxDeinitWorld(&handle);
  if (!ok) return 1;

  static const char* const names[DYES] = {"K", "C", "M", "Y"};
  for (int d = 0; d < DYES; ++d) {
    char path[512];
    snprintf(path, sizeof path, "%s-%s.pbm", prefix, names[d]);
    if (!WritePbm(path, host.planes[d])) {
      fprintf(stderr, "minimal_host: cannot write %s\n", path);
      return 1;
    }
    free(host.planes[d]);
  }
  printf("halftoned %d x %d pixels into %s-{K,C,M,Y}.pbm (the library asked for %u bytes)\n", WIDTH, HEIGHT, prefix,
         (unsigned)bytes);
  return 0;
}
