// Remaps a binary PPM (P6, 8-bit) onto a fixed palette with libimagequant and
// writes the result as a binary PPM: the comparison's libimagequant variant.
//
//   liq_remap DITHER IN.ppm OUT.ppm RRGGBB...
//
// DITHER is libimagequant's dithering level (0 to 1); each RRGGBB is one
// palette colour, added as a fixed colour, and the palette is capped at their
// number so that no other colour comes in.
#include <libimagequant.h>
#include <stdio.h>
#include <stdlib.h>

static unsigned char* ReadPpm(const char* path, int* width, int* height) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  int maxval = 0;
  if (fscanf(f, "P6 %d %d %d", width, height, &maxval) != 3 || maxval != 255 ||
      fgetc(f) == EOF || *width <= 0 || *height <= 0) {
    fclose(f);
    return NULL;
  }
  size_t n = (size_t)*width * (size_t)*height;
  unsigned char* rgb = malloc(n * 3);
  unsigned char* rgba = malloc(n * 4);
  if (!rgb || !rgba || fread(rgb, 3, n, f) != n) {
    fclose(f);
    free(rgb);
    free(rgba);
    return NULL;
  }
  fclose(f);
  for (size_t i = 0; i < n; ++i) {
    rgba[4 * i] = rgb[3 * i];
    rgba[4 * i + 1] = rgb[3 * i + 1];
    rgba[4 * i + 2] = rgb[3 * i + 2];
    rgba[4 * i + 3] = 255;
  }
  free(rgb);
  return rgba;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: liq_remap DITHER IN.ppm OUT.ppm RRGGBB...\n");
    return 2;
  }
  int width = 0, height = 0;
  unsigned char* rgba = ReadPpm(argv[2], &width, &height);
  if (!rgba) {
    fprintf(stderr, "liq_remap: cannot read %s\n", argv[2]);
    return 1;
  }
  int colours = argc - 4;
  liq_attr* attr = liq_attr_create();
  liq_image* image = liq_image_create_rgba(attr, rgba, width, height, 0);
  if (liq_set_max_colors(attr, colours) != LIQ_OK) return 1;
  for (int i = 0; i < colours; ++i) {
    unsigned long v = strtoul(argv[4 + i], NULL, 16);
    liq_color c = {(unsigned char)(v >> 16), (unsigned char)(v >> 8), (unsigned char)v, 255};
    if (liq_image_add_fixed_color(image, c) != LIQ_OK) return 1;
  }
  liq_result* result = NULL;
  if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
    fprintf(stderr, "liq_remap: quantization failed\n");
    return 1;
  }
  liq_set_dithering_level(result, (float)atof(argv[1]));
  size_t n = (size_t)width * (size_t)height;
  unsigned char* indices = malloc(n);
  if (!indices || liq_write_remapped_image(result, image, indices, n) != LIQ_OK) return 1;
  const liq_palette* palette = liq_get_palette(result);
  FILE* out = fopen(argv[3], "wb");
  if (!out) return 1;
  fprintf(out, "P6\n%d %d\n255\n", width, height);
  for (size_t i = 0; i < n; ++i) {
    liq_color c = palette->entries[indices[i]];
    unsigned char px[3] = {c.r, c.g, c.b};
    fwrite(px, 1, 3, out);
  }
  fclose(out);
  liq_result_destroy(result);
  liq_image_destroy(image);
  liq_attr_destroy(attr);
  free(indices);
  free(rgba);
  return 0;
}
