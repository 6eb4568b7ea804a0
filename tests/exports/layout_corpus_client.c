/* The same bytes from every build: a corpus of layouts, made here from
 * integers alone, goes through the library's conversions (_GSL_Lay2Gob,
 * _GSL_Gob2Lay, @GSL_Lay2Mis$qpct1t1, @GSL_Merge_Gobs$qpct1t1), and a digest
 * of each case's results and output bytes is compared with the digests the
 * Linux build wrote (data/layout_corpus.digests). The latitudes run over
 * the whole globe and close to the poles, where the longitude scales'
 * cosine decides the last bits.
 *
 *   layout_corpus_client LIBRARY WORK_DIR DIGESTS    compare
 *   layout_corpus_client LIBRARY WORK_DIR -          print the digests */
#ifdef _WIN32
#include <windows.h>
#define SEPARATOR "\\"
#else
#include <dlfcn.h>
#define SEPARATOR "/"
#endif

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kCases = 1200 };

typedef int (*Call2)(const char*, const char*);
typedef int (*Call3)(const char*, const char*, const char*);

static void* library;
static char paths[6][512];

static void* Find(const char* exact) {
#ifdef _WIN32
  void* f = (void*)GetProcAddress((HMODULE)library, exact);
#else
  void* f = dlsym(library, exact);
#endif
  if (!f) {
    printf("no export %s\n", exact);
    exit(1);
  }
  return f;
}

static uint64_t state = 20261213;
static uint64_t Next(void) { /* splitmix64 */
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

/* A signed decimal with two digits after the point, from an integer. */
static void Decimal(char* out, size_t size, long hundredths) {
  const char* sign = hundredths < 0 ? "-" : "";
  long magnitude = hundredths < 0 ? -hundredths : hundredths;
  snprintf(out, size, "%s%ld.%02ld", sign, magnitude / 100, magnitude % 100);
}

static void WriteLayout(const char* path, int index) {
  FILE* f = fopen(path, "wb");
  if (!f) {
    printf("cannot write %s\n", path);
    exit(1);
  }
  /* One case in four within a minute of a pole. */
  int degrees = (int)(Next() % 90), minutes = (int)(Next() % 600000);
  if (index % 4 == 0) {
    degrees = 89;
    minutes = 590000 + (int)(Next() % 10000);
  }
  fprintf(f, "V1.0,%c%d %d.%04d,%c%d %d.%04d\n", Next() % 2 ? 'S' : 'N', degrees, minutes / 10000,
          minutes % 10000, Next() % 2 ? 'W' : 'E', (int)(Next() % 180), (int)(Next() % 60),
          (int)(Next() % 10000));
  const int objects = 1 + (int)(Next() % 4);
  for (int i = 0; i < objects; ++i) {
    char east[32], north[32];
    Decimal(east, sizeof east, (long)(Next() % 4000001) - 2000000);
    Decimal(north, sizeof north, (long)(Next() % 4000001) - 2000000);
    fprintf(f, "object%d,%s,%s,%d.0\n", i, east, north, (int)(Next() % 360));
  }
  fclose(f);
}

/* FNV-1a over a number and over a file's bytes (a missing file counts as
 * the byte 0xFF once). */
static uint64_t Mix(uint64_t h, unsigned char byte) { return (h ^ byte) * 0x100000001B3ull; }
static uint64_t MixFile(uint64_t h, const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return Mix(h, 0xFF);
  int c;
  while ((c = fgetc(f)) != EOF) h = Mix(h, (unsigned char)c);
  fclose(f);
  return h;
}

static uint64_t RunCase(int index) {
  const char *layout = paths[0], *gob = paths[1], *back = paths[2], *mission = paths[3],
             *merged = paths[4];
  WriteLayout(layout, index);
  for (int i = 1; i < 5; ++i) remove(paths[i]);
  int results[4];
  results[0] = ((Call2)Find("_GSL_Lay2Gob"))(layout, gob);
  results[1] = ((Call2)Find("_GSL_Gob2Lay"))(gob, back);
  results[2] = ((Call3)Find("@GSL_Lay2Mis$qpct1t1"))(layout, mission, "Corpus");
  results[3] = ((Call3)Find("@GSL_Merge_Gobs$qpct1t1"))(merged, gob, gob);
  uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < 4; ++i) h = Mix(h, (unsigned char)results[i]);
  for (int i = 1; i < 5; ++i) h = MixFile(h, paths[i]);
  return h;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: layout_corpus_client LIBRARY WORK_DIR DIGESTS|-\n");
    return 2;
  }
  const char* names[6] = {"corpus.lay", "corpus.gob", "back.lay", "corpus.mis", "merged.gob", ""};
  for (int i = 0; i < 5; ++i) snprintf(paths[i], sizeof paths[i], "%s%s%s", argv[2], SEPARATOR, names[i]);
#ifdef _WIN32
  library = (void*)LoadLibraryA(argv[1]);
#else
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
#endif
  if (!library) {
    printf("cannot load %s\n", argv[1]);
    return 1;
  }
  const int write = strcmp(argv[3], "-") == 0;
  FILE* digests = write ? NULL : fopen(argv[3], "r");
  if (!write && !digests) {
    printf("cannot read %s\n", argv[3]);
    return 1;
  }
  int differ = 0;
  for (int i = 0; i < kCases; ++i) {
    const unsigned long long h = (unsigned long long)RunCase(i);
    if (write) {
      printf("%04d %016llx\n", i, h);
      continue;
    }
    int index = -1;
    unsigned long long want = 0;
    if (fscanf(digests, "%d %llx", &index, &want) != 2 || index != i || want != h) {
      if (++differ <= 10) printf("case %d: digest %016llx, the Linux build's %016llx\n", i, h, want);
    }
  }
  if (!write) printf("%d layouts, %d differ from the Linux build's bytes\n", kCases, differ);
  return differ ? 1 : 0;
}
