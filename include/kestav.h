/* Kestav: operations on the scenery libraries (.gsl) and gob files (.gob) of
 * the simulator's global scenery layer, from libkestav.so.
 *
 * Every argument is a NUL-terminated path or name that is only read. Every
 * function returns 1 on success and 0 on failure (NULL arguments included),
 * shows no message and keeps no state between calls. The operations share
 * scratch files in the temporary directory ($TEMP, else $TMP, else $TMPDIR,
 * else /tmp), so one program runs one call at a time.
 *
 * Programs that look the functions up by name find each also under its exact
 * exported name: the name with a leading underscore ("_GSL_AddGob").
 */
#ifndef KESTAV_H_
#define KESTAV_H_

#if defined(__GNUC__)
#define KESTAV_API __attribute__((visibility("default")))
#else
#define KESTAV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* GSL_GetGob(gobName, library, gobFile): copies the first gob named gobName
 * out of library into the new gob file gobFile. 1 extracted, 0 not. */
KESTAV_API int GSL_GetGob(const char* gob_name, const char* library, const char* gob_file);

/* GSL_AddGob(gobFile, library): inserts the gob of gobFile into the existing
 * library at its place in name order. 1 inserted, 0 not (name present). */
KESTAV_API int GSL_AddGob(const char* gob_file, const char* library);

/* GSL_RemGob(gobName, library): removes the first gob named gobName and its
 * data from library. 1 removed, 0 not (library unchanged). */
KESTAV_API int GSL_RemGob(const char* gob_name, const char* library);

/* GSL_Create_Empty_Gob(gobName, gobFile): writes gobFile, a 114-byte gob
 * named gobName (at most 19 bytes) holding one placeholder record. 1 written,
 * 0 not. */
KESTAV_API int GSL_Create_Empty_Gob(const char* gob_name, const char* gob_file);

#ifdef __cplusplus
}
#endif

#endif /* KESTAV_H_ */
