// The functions libkestav.so exports: one row each, nothing else is exported.
//
//   KESTAV_EXPORT(Function, prefix, decoration)
//
// exports the C function Function (declared in include/kestav.h, defined in
// exports.cc) under its plain name and under prefix + Function + decoration,
// the exact name other tools look it up by: "_" for most, "@" with the
// parameter encoding for a few ("$qpct1t1": pointer to char, then two more
// of the same type). The build reads these rows too (version script,
// post-link renaming), so keep them one per line, with no #if around them.
//
// Include with KESTAV_EXPORT defined; the header undefines it.
#ifndef KESTAV_EXPORT
#error "define KESTAV_EXPORT(Function, prefix, decoration) before including export_table.h"
#endif

KESTAV_EXPORT(GSL_GetGob, "_", "")
KESTAV_EXPORT(GSL_AddGob, "_", "")
KESTAV_EXPORT(GSL_RemGob, "_", "")
KESTAV_EXPORT(GSL_Create_Empty_Gob, "_", "")
KESTAV_EXPORT(GSL_Gob2Lay, "_", "")
KESTAV_EXPORT(GSL_Lay2Gob, "_", "")
KESTAV_EXPORT(GSL_Lays2Gob, "_", "")
KESTAV_EXPORT(GSL_Lay2Mis, "@", "$qpct1t1")
KESTAV_EXPORT(GSL_Extract_Layout, "_", "")
KESTAV_EXPORT(GSL_Extract_Mission, "_", "")
KESTAV_EXPORT(GSL_Extract_Mission_Head, "_", "")
KESTAV_EXPORT(GSL_Insert_Layout, "_", "")
KESTAV_EXPORT(GSL_Merge_Gobs, "@", "$qpct1t1")
KESTAV_EXPORT(GSL_Merge_Layouts, "_", "")
KESTAV_EXPORT(GSL_Merge, "_", "")
KESTAV_EXPORT(GSL_Split, "_", "")
KESTAV_EXPORT(GSL_Split_List, "@", "$qpct1")
KESTAV_EXPORT(GSL_Extract_List, "_", "")

#undef KESTAV_EXPORT
