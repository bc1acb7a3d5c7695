' A client of the registered component, as the host's own scripts use it:
' the ATP report of a BOM item with a cut-off date and its BOM.
' Usage: cscript //nologo show_report.vbs ITEM YEAR MONTH DAY BOM
Option Explicit
Dim args, atp, result
Set args = WScript.Arguments
Set atp = CreateObject("Ostrel.clsATP")
result = atp.Show(CLng(args(0)), DateSerial(CInt(args(1)), CInt(args(2)), CInt(args(3))), _
                  CLng(args(4)))
WScript.Echo "Show returned " & CStr(result)
