/* Kestav: operations on the scenery libraries (.gsl) and gob files (.gob) of
 * the simulator's global scenery layer, from libkestav.so.
 *
 * Every argument is a NUL-terminated path or name that is only read. Every
 * function returns 1 on success and 0 on failure (NULL arguments included),
 * shows no message and keeps no state between calls. The operations share
 * scratch files in the temporary directory ($TEMP, else $TMP, else $TMPDIR,
 * else the private $XDG_RUNTIME_DIR or /tmp/kestav-UID). A lock there lets
 * one call at a time use them, across the threads and processes of a user:
 * a second call waits up to a minute for the first to end, then fails.
 *
 * GSL_Merge and GSL_Split return a count and GSL_Split_List always 0, as
 * said below. kestav_last_error() tells why the last call failed.
 *
 * Programs that look the functions up by name find each also under its exact
 * exported name: the name with a leading underscore ("_GSL_AddGob"), or for
 * three of them a decorated name ("@GSL_Lay2Mis$qpct1t1",
 * "@GSL_Merge_Gobs$qpct1t1", "@GSL_Split_List$qpct1").
 */
#ifndef KESTAV_H_
#define KESTAV_H_

#if defined(_WIN32)
#define KESTAV_API /* kestav.dll exports what its module definition file lists */
#elif defined(__GNUC__)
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

/* GSL_Gob2Lay(gobFile, layoutFile): writes the objects of the gob's first
 * entry as a layout around their mean position. 1 written, 0 not (no objects). */
KESTAV_API int GSL_Gob2Lay(const char* gob_file, const char* layout_file);

/* GSL_Lay2Gob(layoutFile, gobFile): writes a gob of the layout's objects,
 * named after the first object's position. 1 written, 0 not. */
KESTAV_API int GSL_Lay2Gob(const char* layout_file, const char* gob_file);

/* GSL_Lays2Gob(layoutA, layoutB, gobFile): one gob of both layouts' objects
 * (at most 500), named after layoutA's reference point. 1 written, 0 not. */
KESTAV_API int GSL_Lays2Gob(const char* layout_a, const char* layout_b, const char* gob_file);

/* GSL_Lay2Mis(layoutFile, missionFile, title): a mission placing every
 * object of the layout as a unit; NULL title = empty. 1 written, 0 not.
 * Exact name "@GSL_Lay2Mis$qpct1t1". */
KESTAV_API int GSL_Lay2Mis(const char* layout_file, const char* mission_file, const char* title);

/* GSL_Extract_Layout(gobName, library, layoutFile): the named gob of the
 * library as a layout file. 1 written, 0 not (layoutFile untouched). */
KESTAV_API int GSL_Extract_Layout(const char* gob_name, const char* library,
                                  const char* layout_file);

/* GSL_Extract_Mission(gobName, library, missionFile, title): the named gob as
 * a mission file (see GSL_Lay2Mis). 1 written, 0 not. */
KESTAV_API int GSL_Extract_Mission(const char* gob_name, const char* library,
                                   const char* mission_file, const char* title);

/* GSL_Extract_Mission_Head(gobName, library, missionFile, titleString,
 * sceneryLayer): a template mission over the gob's position with a string
 * table; NULL or empty sceneryLayer leaves its line out. 1 written, 0 not. */
KESTAV_API int GSL_Extract_Mission_Head(const char* gob_name, const char* library,
                                        const char* mission_file, const char* title_string,
                                        const char* scenery_layer);

/* GSL_Insert_Layout(library, layoutFile): converts the layout to a gob and
 * puts it into the existing library, replacing a gob of the same name.
 * 1 inserted, 0 not. */
KESTAV_API int GSL_Insert_Layout(const char* library, const char* layout_file);

/* GSL_Merge_Gobs(outGob, gobA, gobB): note the output comes first. One gob
 * of both gobs' objects (through their layouts). 1 written, 0 not (outGob
 * untouched). Exact name "@GSL_Merge_Gobs$qpct1t1". */
KESTAV_API int GSL_Merge_Gobs(const char* out_gob, const char* gob_a, const char* gob_b);

/* GSL_Merge_Layouts(layoutA, layoutB, outLayout): one layout of both
 * layouts' objects around their mean position. 1 written, 0 not. */
KESTAV_API int GSL_Merge_Layouts(const char* layout_a, const char* layout_b,
                                 const char* out_layout);

/* GSL_Merge(sourceLibrary, targetLibrary): puts every gob of the source into
 * the existing target, replacing gobs of the same name. Returns the source's
 * entry count (0 if it cannot be read, or if the scratch files stayed in use
 * by another call), whatever happened to each gob. */
KESTAV_API int GSL_Merge(const char* source_library, const char* target_library);

/* GSL_Split(sourceLibrary, targetLibrary): removes from the target every gob
 * the source holds. Returns the source's entry count, as GSL_Merge. */
KESTAV_API int GSL_Split(const char* source_library, const char* target_library);

/* GSL_Split_List(listFile, library): removes from the library every gob named
 * on a line of the list (exactly 10 characters). Always returns 0. Exact name
 * "@GSL_Split_List$qpct1". */
KESTAV_API int GSL_Split_List(const char* list_file, const char* library);

/* GSL_Extract_List(listFile, library, outLibrary): writes outLibrary, a new
 * library of the listed gobs in name order. 1 all extracted; 0 when the list
 * cannot be read, names no gob, or a name is missing or repeated (what was
 * added before stays). */
KESTAV_API int GSL_Extract_List(const char* list_file, const char* library,
                                const char* out_library);

/* kestav_last_error(): why the calling thread's last call of a function
 * above failed, as one line naming the file and the reason ("velk.gsl:
 * cannot write: file is read-only"), or NULL when that call succeeded. Also
 * set by GSL_Merge, GSL_Split and GSL_Split_List, whose result does not tell
 * failure: NULL when every gob was done. The text stays valid until the
 * thread's next call of this library; no other thread changes it. */
KESTAV_API const char* kestav_last_error(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTAV_H_ */
