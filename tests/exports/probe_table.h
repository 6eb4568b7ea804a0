// Exports of the test library: names of every shape libkestav.so exports,
// given by the same build step.
#ifndef KESTAV_EXPORT
#error "define KESTAV_EXPORT(Function, prefix, decoration) before including probe_table.h"
#endif

KESTAV_EXPORT(GSL_Probe, "_", "")
KESTAV_EXPORT(GSL_Lay2Mis, "@", "$qpct1t1")
KESTAV_EXPORT(GSL_Merge_Gobs, "@", "$qpct1t1")
KESTAV_EXPORT(GSL_Split_List, "@", "$qpct1")

#undef KESTAV_EXPORT
