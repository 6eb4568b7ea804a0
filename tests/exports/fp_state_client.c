/* A host program with the floating-point state of programs built with
 * Delphi or C++Builder: x87 control word 0x1332 and MXCSR 0x1900, that is
 * invalid operation, division by zero and overflow unmasked. It loads the
 * library by path, finds every operation by its exact name and calls each
 * one, the layout operations on damaged layouts that used to trap. After
 * loading and after every call, the control word, the x87 exception flags
 * and MXCSR (with the flags this program had raised before) must be as
 * they were; a trap ends the program with SIGFPE or an exception code.
 * Where traps never fire (QEMU's user-mode emulator), an unmasked exception
 * is left pending instead, and the flags show it. Then hosts with 53-bit
 * x87 precision, and with 24-bit precision, rounding toward zero and
 * flush-to-zero, get the same bytes from the conversions as the first.
 *
 *   fp_state_client LIBRARY WORK_DIR
 *
 * No floating-point arithmetic here: the checks read integers only. */
#ifdef _WIN32
#include <windows.h>
#define SEPARATOR "\\"
#else
#include <dlfcn.h>
#define SEPARATOR "/"
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define KESTAV_EXPORT(function, prefix, decoration) prefix #function decoration,
static const char* kExactNames[] = {
#include "ops/exports/export_table.h"
};

typedef int (*Call2)(const char*, const char*);
typedef int (*Call3)(const char*, const char*, const char*);
typedef int (*Call4)(const char*, const char*, const char*, const char*);
typedef int (*Call5)(const char*, const char*, const char*, const char*, const char*);

#define kExports (sizeof kExactNames / sizeof kExactNames[0])

static void* library;
static const char* work;
static int failures = 0;
static int called[kExports];

/* The host's state: the Delphi control word, MXCSR with its masks, and the
 * precision flag raised in both units (masked, so it never traps). What the
 * units read back (a reserved bit of the control word reads as 1) is what
 * every call must leave. */
static const unsigned short kHostControl = 0x1332;
static const unsigned kHostMxcsr = 0x1900 | 0x20;
static const unsigned short kHostFlags = 0x20;
static unsigned short host_control;

static unsigned short ControlWord(void) {
  unsigned short cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}

static unsigned short StatusFlags(void) {
  unsigned short sw;
  __asm__ __volatile__("fnstsw %0" : "=m"(sw));
  return sw & 0x3F;
}

static unsigned Mxcsr(void) {
  unsigned csr;
  __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
  return csr;
}

/* Sets a host's state, the flags included (through the environment image:
 * the status word is its second 32-bit slot). */
static unsigned host_mxcsr;
static void SetHostState(unsigned short control, unsigned mxcsr) {
  unsigned env[7];
  __asm__ __volatile__("fnclex; fldcw %0" : : "m"(control));
  __asm__ __volatile__("fnstenv %0" : "=m"(env));
  env[1] = (env[1] & ~0x3Fu) | kHostFlags;
  __asm__ __volatile__("fldenv %0" : : "m"(env));
  __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
  host_control = ControlWord();
  host_mxcsr = mxcsr;
}

static void Check(int ok, const char* what, const char* detail) {
  if (ok) return;
  printf("FAIL %s %s\n", what, detail);
  ++failures;
}

static void CheckState(const char* after) {
  Check(ControlWord() == host_control, "control word changed by", after);
  Check(StatusFlags() == kHostFlags, "x87 flags changed by", after);
  Check(Mxcsr() == host_mxcsr, "MXCSR changed by", after);
}

static void* Find(const char* exact) {
  for (size_t i = 0; i < kExports; ++i) called[i] |= strcmp(kExactNames[i], exact) == 0;
#ifdef _WIN32
  void* f = (void*)GetProcAddress((HMODULE)library, exact);
#else
  void* f = dlsym(library, exact);
#endif
  Check(f != NULL, "no export", exact);
  if (!f) exit(1);
  return f;
}

static const char* LastError(void) {
  typedef const char* (*Text)(void);
  Text text = (Text)Find("kestav_last_error");
  const char* why = text();
  return why ? why : "no error";
}

/* A path in the work folder; eight rotating buffers, so copy one that must
 * outlive a few calls. */
static const char* P(const char* name) {
  static char buffers[8][512];
  static int next = 0;
  char* b = buffers[next++ % 8];
  snprintf(b, sizeof buffers[0], "%s%s%s", work, SEPARATOR, name);
  return b;
}

static void WriteFile_(const char* name, const char* text) {
  FILE* f = fopen(P(name), "wb");
  if (!f || fputs(text, f) < 0 || fclose(f) != 0) {
    printf("cannot write %s\n", P(name));
    exit(1);
  }
}

/* The name of a gob file's entry. */
static void GobName(const char* name, char out[21]) {
  FILE* f = fopen(P(name), "rb");
  memset(out, 0, 21);
  if (!f || fseek(f, 36, SEEK_SET) != 0 || fread(out, 1, 20, f) != 20) printf("cannot read %s\n", name);
  if (f) fclose(f);
}

/* The first bytes of a file, as text; *size is -1 when it cannot be read. */
static void Contents(const char* name, char text[8192], long* size) {
  FILE* f = fopen(P(name), "rb");
  *size = -1;
  text[0] = '\0';
  if (!f) return;
  *size = (long)fread(text, 1, 8191, f);
  fclose(f);
  text[*size] = '\0';
}

static int Holds(const char* name, const char* what) {
  char text[8192];
  long size;
  Contents(name, text, &size);
  return size >= 0 && strstr(text, what) != NULL;
}

static int SameBytes(const char* a, const char* b) {
  static char x[8192], y[8192];
  long nx, ny;
  Contents(a, x, &nx);
  Contents(b, y, &ny);
  return nx >= 0 && nx == ny && memcmp(x, y, (size_t)nx) == 0;
}

#define CALL(type, name, ...) (((type)Find(name))(__VA_ARGS__))
#define EXPECT(result, expected, name, detail)        \
  do {                                                \
    int got_ = (result);                              \
    char what_[1200];                                 \
    snprintf(what_, sizeof what_, "%s %s: %d (%s)", name, detail, got_, LastError()); \
    Check(got_ == (expected), "result of", what_);    \
    CheckState(name);                                 \
  } while (0)

static const struct {
  const char* file;
  const char* text;
  int readable; /* 1: read (nan reads as 0), 0: refused */
} kLayouts[] = {
    {"east-1e400.lay", "V1.0,N47 30.0000,E8 15.0000\nhut,1e400,2.0,3.0\n", 0},
    {"north-nan.lay", "V1.0,N47 30.0000,E8 15.0000\nhut,1.0,nan,3.0\n", 1},
    {"east-huge.lay", "V1.0,N47 30.0000,E8 15.0000\nhut,-1e99999,2.0,3.0\n", 0},
    {"minutes-1e400.lay", "V1.0,N47 1e400,E8 15.0000\nhut,1.0,2.0,3.0\n", 0},
    {"degrees-nan.lay", "V1.0,Nnan 30.0000,E8 15.0000\nhut,1.0,2.0,3.0\n", 1},
};

static void LayoutOperations(void) {
  WriteFile_("good.lay", "V1.0,N47 30.0000,E8 15.0000\nmast,0.0,0.0,-45.0\n");
  EXPECT(CALL(Call2, "_GSL_Create_Empty_Gob", "1e0630.gob", P("lib.gsl")), 1,
         "_GSL_Create_Empty_Gob", "");
  for (size_t i = 0; i < sizeof kLayouts / sizeof kLayouts[0]; ++i) {
    char in[512];
    snprintf(in, sizeof in, "%s", P(kLayouts[i].file));
    const int want = kLayouts[i].readable;
    WriteFile_(kLayouts[i].file, kLayouts[i].text);
    EXPECT(CALL(Call2, "_GSL_Lay2Gob", in, P("out.gob")), want, "_GSL_Lay2Gob", in);
    EXPECT(CALL(Call3, "_GSL_Lays2Gob", in, P("good.lay"), P("out.gob")), want, "_GSL_Lays2Gob", in);
    EXPECT(CALL(Call3, "@GSL_Lay2Mis$qpct1t1", in, P("out.mis"), "T"), want, "@GSL_Lay2Mis$qpct1t1", in);
    if (want) {
      Check(!Holds("out.mis", "nan") && !Holds("out.mis", "inf"), "not finite in the mission of", in);
    }
    EXPECT(CALL(Call2, "_GSL_Insert_Layout", P("lib.gsl"), in), want, "_GSL_Insert_Layout", in);
    EXPECT(CALL(Call3, "_GSL_Merge_Layouts", in, P("good.lay"), P("out.lay")), want,
           "_GSL_Merge_Layouts", in);
  }
}

static void LibraryOperations(void) {
  char lib[512];
  snprintf(lib, sizeof lib, "%s", P("lib.gsl"));
  EXPECT(CALL(Call2, "_GSL_Lay2Gob", P("good.lay"), P("good.gob")), 1, "_GSL_Lay2Gob", "good");
  EXPECT(CALL(Call2, "_GSL_Gob2Lay", P("good.gob"), P("back.lay")), 1, "_GSL_Gob2Lay", "");
  EXPECT(CALL(Call2, "_GSL_Create_Empty_Gob", "000001.gob", P("e.gob")), 1, "_GSL_Create_Empty_Gob", "");
  EXPECT(CALL(Call2, "_GSL_AddGob", P("e.gob"), lib), 1, "_GSL_AddGob", "");
  EXPECT(CALL(Call3, "_GSL_GetGob", "000001.gob", lib, P("got.gob")), 1, "_GSL_GetGob", "");
  EXPECT(CALL(Call2, "_GSL_RemGob", "000001.gob", lib), 1, "_GSL_RemGob", "");
  EXPECT(CALL(Call3, "@GSL_Merge_Gobs$qpct1t1", P("m.gob"), P("good.gob"), P("good.gob")), 1,
         "@GSL_Merge_Gobs$qpct1t1", "");
  EXPECT(CALL(Call2, "_GSL_Merge", P("e.gob"), lib), 1, "_GSL_Merge", "");
  EXPECT(CALL(Call2, "_GSL_Split", P("e.gob"), lib), 1, "_GSL_Split", "");
  char name[21];
  GobName("good.gob", name);
  EXPECT(CALL(Call2, "_GSL_Insert_Layout", lib, P("good.lay")), 1, "_GSL_Insert_Layout", "good");
  EXPECT(CALL(Call3, "_GSL_Extract_Layout", name, lib, P("x.lay")), 1, "_GSL_Extract_Layout", "");
  EXPECT(CALL(Call4, "_GSL_Extract_Mission", name, lib, P("x.mis"), "T"), 1,
         "_GSL_Extract_Mission", "");
  EXPECT(CALL(Call5, "_GSL_Extract_Mission_Head", name, lib, P("h.mis"), "T", "layer"), 1,
         "_GSL_Extract_Mission_Head", "");
  WriteFile_("list.txt", "1e0630.gob\n");
  EXPECT(CALL(Call3, "_GSL_Extract_List", P("list.txt"), lib, P("x.gsl")), 1, "_GSL_Extract_List", "");
  EXPECT(CALL(Call2, "@GSL_Split_List$qpct1", P("list.txt"), lib), 0, "@GSL_Split_List$qpct1", "");
}

/* The conversions under another host state give the first host's bytes. */
static void SameBytesUnder(const char* state, unsigned short control, unsigned mxcsr) {
  char gob[64], layout[64], mission[64];
  snprintf(gob, sizeof gob, "%s.gob", state);
  snprintf(layout, sizeof layout, "%s.lay", state);
  snprintf(mission, sizeof mission, "%s.mis", state);
  SetHostState(control, mxcsr);
  EXPECT(CALL(Call2, "_GSL_Lay2Gob", P("good.lay"), P(gob)), 1, "_GSL_Lay2Gob", state);
  EXPECT(CALL(Call2, "_GSL_Gob2Lay", P("good.gob"), P(layout)), 1, "_GSL_Gob2Lay", state);
  EXPECT(CALL(Call3, "@GSL_Lay2Mis$qpct1t1", P("good.lay"), P(mission), "T"), 1,
         "@GSL_Lay2Mis$qpct1t1", state);
  Check(SameBytes(gob, "good.gob"), "another gob under the host state", state);
  Check(SameBytes(layout, "back.lay"), "another layout under the host state", state);
  Check(SameBytes(mission, "good.mis"), "another mission under the host state", state);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: fp_state_client LIBRARY WORK_DIR\n");
    return 2;
  }
  work = argv[2];
  SetHostState(kHostControl, kHostMxcsr);
#ifdef _WIN32
  library = (void*)LoadLibraryA(argv[1]);
#else
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
#endif
  Check(library != NULL, "cannot load", argv[1]);
  if (!library) return 1;
  CheckState("loading the library");
  LayoutOperations();
  LibraryOperations();

  /* The first host's mission, for the hosts below. */
  EXPECT(CALL(Call3, "@GSL_Lay2Mis$qpct1t1", P("good.lay"), P("good.mis"), "T"), 1,
         "@GSL_Lay2Mis$qpct1t1", "good");
  /* All exceptions masked, but 24-bit precision and rounding toward zero in
   * both units, flush-to-zero and denormals-are-zero: the exports set what
   * they need, so the bytes are those of the first host. */
  SameBytesUnder("skewed", 0x0C7F, 0xFF80 | 0x20);
  /* 53-bit precision, as Windows starts x64 programs and many x86 hosts do. */
  SameBytesUnder("double", 0x027F, 0x1F80 | 0x20);
  for (size_t i = 0; i < kExports; ++i) Check(called[i], "never called:", kExactNames[i]);
  printf("%d operations by their exact names; %d failed checks\n", (int)kExports, failures);
  return failures ? 1 : 0;
}
