/* Links against the renamed test library the ordinary way and calls it. */
#include "probe_lib.h"

int main(void) {
  int ok = GSL_Probe("a") == 10 && GSL_Lay2Mis("a", "b", "c") == 11 &&
           GSL_Merge_Gobs("a", "b", "c") == 12 && GSL_Split_List("a", "b") == 13;
  return ok ? 0 : 1;
}
