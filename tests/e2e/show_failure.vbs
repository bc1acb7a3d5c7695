' A client that sees the error of a failed report: what Show raised, as
' Err shows it.
' Usage: cscript //nologo show_failure.vbs ITEM YEAR MONTH DAY BOM
Option Explicit
Dim args, atp, result
Set args = WScript.Arguments
Set atp = CreateObject("Ostrel.clsATP")
On Error Resume Next
result = atp.Show(CLng(args(0)), DateSerial(CInt(args(1)), CInt(args(2)), CInt(args(3))), _
                  CLng(args(4)))
WScript.Echo "Err.Number=" & Err.Number
WScript.Echo "Err.Source=" & Err.Source
WScript.Echo "Err.Description=" & Err.Description
