/* The test library's functions: each returns its own number when every
 * argument is non-NULL, else 0, so a caller can tell which one it reached. */
#ifndef KESTAV_TESTS_EXPORTS_PROBE_LIB_H_
#define KESTAV_TESTS_EXPORTS_PROBE_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif

#define PROBE_API __attribute__((visibility("default")))
PROBE_API int GSL_Probe(const char* a);                                /* 10 */
PROBE_API int GSL_Lay2Mis(const char* a, const char* b, const char* c);    /* 11 */
PROBE_API int GSL_Merge_Gobs(const char* a, const char* b, const char* c); /* 12 */
PROBE_API int GSL_Split_List(const char* a, const char* b);               /* 13 */

#ifdef __cplusplus
}
#endif

#endif
