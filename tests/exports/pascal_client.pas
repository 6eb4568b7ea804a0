{ Calls libkestav through the Pascal unit of the Windows kit (Kestav.pas),
  built with Free Pascal: each line it prints is a result, so a wrong name,
  parameter count or calling convention shows.
    pascal_client DIR    writes DIR/empty.gob and tries a few failures }
program pascal_client;

{$MODE DELPHI}

uses Kestav;

procedure Show(const What: AnsiString; Result: LongInt);
var
  Reason: PAnsiChar;
begin
  Reason := kestav_last_error;
  if Reason = nil then
    WriteLn(What, ' ', Result, ' ok')
  else
    WriteLn(What, ' ', Result, ' ', Reason);
end;

var
  Dir: AnsiString;
begin
  Dir := ParamStr(1) + '/';
  Show('empty', GSL_Create_Empty_Gob('01a2b3.gob', PAnsiChar(Dir + 'empty.gob')));
  Show('get', GSL_GetGob('01a2b3.gob', PAnsiChar(Dir + 'empty.gob'),
                         PAnsiChar(Dir + 'copy.gob')));
  Show('lay2mis', GSL_Lay2Mis(PAnsiChar(Dir + 'none.lay'), PAnsiChar(Dir + 'a.mis'), 'T'));
  Show('merge', GSL_Merge(PAnsiChar(Dir + 'empty.gob'), PAnsiChar(Dir + 'none.gsl')));
  Show('split_list', GSL_Split_List(PAnsiChar(Dir + 'none.txt'), PAnsiChar(Dir + 'empty.gob')));
  Show('head', GSL_Extract_Mission_Head('01a2b3.gob', PAnsiChar(Dir + 'empty.gob'),
                                        PAnsiChar(Dir + 'head.mis'), 'T', nil));
end.
