/* A C program that includes kestav.h and links libkestav.so the ordinary
 * way: c_client GOB_FILE writes an empty gob there. */
#include <stdio.h>

#include "kestav.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (GSL_Create_Empty_Gob(NULL, argv[1]) != 0) return 3;
  int result = GSL_Create_Empty_Gob("1e0630.gob", argv[1]);
  printf("%d\n", result);
  return result == 1 ? 0 : 1;
}
