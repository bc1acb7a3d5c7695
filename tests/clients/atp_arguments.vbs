' Show called in the forms a VBScript client writes: only the item, the
' optional arguments left out or given, variables (which VBScript passes
' by reference) and literals, a statement call without parentheses, and
' arguments of other types. Each line gives Err.Number and the result.
'
' Usage: cscript //nologo atp_arguments.vbs <item ID>
Option Explicit

Dim atp, item, cutoff, bom, shown
Set atp = CreateObject("Ostrel.clsATP")
item = CLng(WScript.Arguments(0))
cutoff = DateSerial(2026, 12, 31)
bom = 0

On Error Resume Next

Sub Report(label)
  WScript.Echo "call " & label & ": " & Err.Number & " " & shown
  Err.Clear
  shown = Empty
End Sub

shown = atp.Show(item) : Report "item"
shown = atp.Show(item, , bom) : Report "item, , bom"
shown = atp.Show(item, cutoff) : Report "item, cutoff"
shown = atp.Show(item, cutoff, bom) : Report "item, cutoff, bom"
shown = atp.Show(item, 0, 0) : Report "item, 0, 0"
shown = atp.Show(CStr(item)) : Report "text item"
atp.Show item, cutoff : shown = "(statement)" : Report "statement"
shown = atp.Show() : Report "no arguments"
shown = atp.Show("x") : Report "text that is no number"
shown = atp.Show(item, 0, 0, 0) : Report "too many"

Set atp = Nothing
