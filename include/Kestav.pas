{ Kestav: the operations of kestav.dll for Delphi and Free Pascal.

  Each function is imported under the exact name the DLL exports it by
  ('_GSL_AddGob', or for three of them a decorated name such as
  '@GSL_Lay2Mis$qpct1t1'), with the cdecl convention. Every argument is a
  NUL-terminated path, gob name or text in the system code page that is only
  read. Every function returns 1 on success and 0 on failure, except
  GSL_Merge and GSL_Split, which return the source library's gob count, and
  GSL_Split_List, which always returns 0. kestav_last_error gives the reason
  for the calling thread's last failed call, or nil when it succeeded.
  What each function does is told in kestav.h beside this unit.

  Free Pascal on Linux finds the same names in libkestav.so.0, except that
  the three decorated ones are imported by their plain names there, which the
  library exports too: the GNU linker reads an '@' in a name as the start of
  a symbol version. }
unit Kestav;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  KestavLibrary = 'kestav.dll';
  Lay2MisName = '@GSL_Lay2Mis$qpct1t1';
  MergeGobsName = '@GSL_Merge_Gobs$qpct1t1';
  SplitListName = '@GSL_Split_List$qpct1';
{$ELSE}
  KestavLibrary = 'kestav';
  Lay2MisName = 'GSL_Lay2Mis';
  MergeGobsName = 'GSL_Merge_Gobs';
  SplitListName = 'GSL_Split_List';
{$ENDIF}

function GSL_GetGob(GobName, LibraryFile, GobFile: PAnsiChar): LongInt; cdecl;
function GSL_AddGob(GobFile, LibraryFile: PAnsiChar): LongInt; cdecl;
function GSL_RemGob(GobName, LibraryFile: PAnsiChar): LongInt; cdecl;
function GSL_Create_Empty_Gob(GobName, GobFile: PAnsiChar): LongInt; cdecl;
function GSL_Gob2Lay(GobFile, LayoutFile: PAnsiChar): LongInt; cdecl;
function GSL_Lay2Gob(LayoutFile, GobFile: PAnsiChar): LongInt; cdecl;
function GSL_Lays2Gob(LayoutA, LayoutB, GobFile: PAnsiChar): LongInt; cdecl;
function GSL_Lay2Mis(LayoutFile, MissionFile, Title: PAnsiChar): LongInt; cdecl;
function GSL_Extract_Layout(GobName, LibraryFile, LayoutFile: PAnsiChar): LongInt; cdecl;
function GSL_Extract_Mission(GobName, LibraryFile, MissionFile,
  Title: PAnsiChar): LongInt; cdecl;
function GSL_Extract_Mission_Head(GobName, LibraryFile, MissionFile, TitleString,
  SceneryLayer: PAnsiChar): LongInt; cdecl;
function GSL_Insert_Layout(LibraryFile, LayoutFile: PAnsiChar): LongInt; cdecl;
function GSL_Merge_Gobs(OutGob, GobA, GobB: PAnsiChar): LongInt; cdecl;
function GSL_Merge_Layouts(LayoutA, LayoutB, OutLayout: PAnsiChar): LongInt; cdecl;
function GSL_Merge(SourceLibrary, TargetLibrary: PAnsiChar): LongInt; cdecl;
function GSL_Split(SourceLibrary, TargetLibrary: PAnsiChar): LongInt; cdecl;
function GSL_Split_List(ListFile, LibraryFile: PAnsiChar): LongInt; cdecl;
function GSL_Extract_List(ListFile, LibraryFile, OutLibrary: PAnsiChar): LongInt; cdecl;
function kestav_last_error: PAnsiChar; cdecl;

implementation

function GSL_GetGob; external KestavLibrary name '_GSL_GetGob';
function GSL_AddGob; external KestavLibrary name '_GSL_AddGob';
function GSL_RemGob; external KestavLibrary name '_GSL_RemGob';
function GSL_Create_Empty_Gob; external KestavLibrary name '_GSL_Create_Empty_Gob';
function GSL_Gob2Lay; external KestavLibrary name '_GSL_Gob2Lay';
function GSL_Lay2Gob; external KestavLibrary name '_GSL_Lay2Gob';
function GSL_Lays2Gob; external KestavLibrary name '_GSL_Lays2Gob';
function GSL_Lay2Mis; external KestavLibrary name Lay2MisName;
function GSL_Extract_Layout; external KestavLibrary name '_GSL_Extract_Layout';
function GSL_Extract_Mission; external KestavLibrary name '_GSL_Extract_Mission';
function GSL_Extract_Mission_Head; external KestavLibrary name '_GSL_Extract_Mission_Head';
function GSL_Insert_Layout; external KestavLibrary name '_GSL_Insert_Layout';
function GSL_Merge_Gobs; external KestavLibrary name MergeGobsName;
function GSL_Merge_Layouts; external KestavLibrary name '_GSL_Merge_Layouts';
function GSL_Merge; external KestavLibrary name '_GSL_Merge';
function GSL_Split; external KestavLibrary name '_GSL_Split';
function GSL_Split_List; external KestavLibrary name SplitListName;
function GSL_Extract_List; external KestavLibrary name '_GSL_Extract_List';
function kestav_last_error; external KestavLibrary name 'kestav_last_error';

end.
