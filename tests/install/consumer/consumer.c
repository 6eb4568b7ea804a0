/* Someone else's program, built against an installed Kestav: it calls an
 * operation by its plain name and asks why a call failed.
 * usage: consumer GOB_FILE MISSING_LIBRARY */
#include <kestav.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (GSL_Create_Empty_Gob("1e0630.gob", argv[1]) != 1) {
    fprintf(stderr, "GSL_Create_Empty_Gob: %s\n", kestav_last_error());
    return 1;
  }
  if (kestav_last_error() != NULL) return 1;
  if (GSL_RemGob("1e0630.gob", argv[2]) != 0 || kestav_last_error() == NULL) return 1;
  printf("%s\n", kestav_last_error());
  return 0;
}
