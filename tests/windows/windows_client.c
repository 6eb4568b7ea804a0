/* A Windows program that uses kestav.dll the way the simulator's tools do:
 * LoadLibraryA, then GetProcAddress by the exact exported names, cdecl
 * calls with strings. It sets the x87 unit to 53-bit precision first, as
 * Windows does for x64 programs and many hosts do on x86, and checks that
 * the files the conversions write are byte for byte those of the reference
 * outputs, and that the caller's control word is given back.
 *
 *   windows_client KESTAV_DLL DATA_DIR WORK_DIR */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define KESTAV_EXPORT(function, prefix, decoration) {#function, prefix #function decoration},
static const struct {
  const char* plain;
  const char* exact;
} kExports[] = {
#include "ops/exports/export_table.h"
};

typedef int (*Call2)(const char*, const char*);
typedef int (*Call3)(const char*, const char*, const char*);

static int failures = 0;

static void Check(int ok, const char* what) {
  if (!ok) {
    printf("FAIL %s\n", what);
    ++failures;
  }
}

static unsigned short ControlWord(void) {
  unsigned short cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}

static void SetControlWord(unsigned short cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }

static char* ReadWhole(const char* path, long* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* bytes = malloc((size_t)*size + 1);
  if (fread(bytes, 1, (size_t)*size, f) != (size_t)*size) *size = -1;
  fclose(f);
  return bytes;
}

static int SameBytes(const char* a, const char* b) {
  long na = 0, nb = 0;
  char* x = ReadWhole(a, &na);
  char* y = ReadWhole(b, &nb);
  int same = x && y && na == nb && na >= 0 && memcmp(x, y, (size_t)na) == 0;
  free(x);
  free(y);
  return same;
}

/* A function of the table by its exact name, as a generic function pointer
 * that each call casts to its own type. */
typedef void (*AnyCall)(void);
static AnyCall Find(HMODULE dll, const char* exact) {
  for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
    if (strcmp(kExports[i].exact, exact) == 0) return (AnyCall)GetProcAddress(dll, exact);
  }
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: windows_client KESTAV_DLL DATA_DIR WORK_DIR\n");
    return 2;
  }
  char in[MAX_PATH], want[MAX_PATH], out[MAX_PATH];
  HMODULE dll = LoadLibraryA(argv[1]);
  Check(dll != NULL, "LoadLibraryA");
  if (!dll) return 1;
  for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
    Check(GetProcAddress(dll, kExports[i].exact) != NULL, kExports[i].exact);
    Check(GetProcAddress(dll, kExports[i].plain) != NULL, kExports[i].plain);
  }

  const unsigned short caller = (unsigned short)((ControlWord() & ~0x0300u) | 0x0200u);
  SetControlWord(caller);  /* 53-bit precision */

  snprintf(in, sizeof in, "%s\\polar.lay", argv[2]);
  snprintf(out, sizeof out, "%s\\out.gob", argv[3]);
  snprintf(want, sizeof want, "%s\\polar.gob", argv[2]);
  Check(((Call2)Find(dll, "_GSL_Lay2Gob"))(in, out) == 1, "_GSL_Lay2Gob result");
  Check(SameBytes(out, want), "_GSL_Lay2Gob bytes at 53-bit caller precision");
  Check(ControlWord() == caller, "control word given back");

  snprintf(in, sizeof in, "%s\\polar.gob", argv[2]);
  snprintf(out, sizeof out, "%s\\out.lay", argv[3]);
  snprintf(want, sizeof want, "%s\\polar-back.lay", argv[2]);
  Check(((Call2)Find(dll, "_GSL_Gob2Lay"))(in, out) == 1, "_GSL_Gob2Lay result");
  Check(SameBytes(out, want), "_GSL_Gob2Lay bytes at 53-bit caller precision");

  snprintf(in, sizeof in, "%s\\polar.lay", argv[2]);
  snprintf(out, sizeof out, "%s\\out.mis", argv[3]);
  snprintf(want, sizeof want, "%s\\polar.mis", argv[2]);
  Check(((Call3)Find(dll, "@GSL_Lay2Mis$qpct1t1"))(in, out, "Precision") == 1, "Lay2Mis result");
  Check(SameBytes(out, want), "@GSL_Lay2Mis$qpct1t1 bytes at 53-bit caller precision");

  /* A library session through the exact names. */
  char lib[MAX_PATH], gob[MAX_PATH], back[MAX_PATH], list[MAX_PATH];
  snprintf(lib, sizeof lib, "%s\\lib.gsl", argv[3]);
  snprintf(gob, sizeof gob, "%s\\two.gob", argv[3]);
  snprintf(back, sizeof back, "%s\\back.gob", argv[3]);
  snprintf(list, sizeof list, "%s\\list.txt", argv[3]);
  Check(((Call2)Find(dll, "_GSL_Create_Empty_Gob"))("000001.gob", lib) == 1, "Create_Empty_Gob");
  Check(((Call2)Find(dll, "_GSL_Create_Empty_Gob"))("000002.gob", gob) == 1, "Create_Empty_Gob 2");
  Check(((Call2)Find(dll, "_GSL_AddGob"))(gob, lib) == 1, "_GSL_AddGob");
  Check(((Call3)Find(dll, "_GSL_GetGob"))("000002.gob", lib, back) == 1, "_GSL_GetGob");
  Check(SameBytes(gob, back), "a gob extracted is the gob inserted");
  FILE* l = fopen(list, "wb");
  fputs("000002.gob\r\n", l);
  fclose(l);
  Check(((Call2)Find(dll, "@GSL_Split_List$qpct1"))(list, lib) == 0, "@GSL_Split_List$qpct1");
  Check(((Call3)Find(dll, "_GSL_GetGob"))("000002.gob", lib, back) == 0, "gob gone after the split");
  Check(ControlWord() == caller, "control word given back after the session");

  printf("%d exact names resolved; %d failed checks\n",
         (int)(sizeof kExports / sizeof kExports[0]), failures);
  return failures ? 1 : 0;
}
