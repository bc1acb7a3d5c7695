' A client of Ostrel.clsATP over the example host: the connection string,
' the report of one item without and with a cut-off date, then of an item
' that the host has no rows for.
'
' Usage: cscript //nologo minimal_host_client.vbs
Option Explicit

Dim atp, shown
Set atp = CreateObject("Ostrel.clsATP")

On Error Resume Next
Sub Report(label)
  If Err.Number <> 0 Then
    WScript.Echo label & " failed: " & Err.Number & " | " & Err.Source & " | " & Err.Description
    Err.Clear
  Else
    WScript.Echo label & ": " & shown
  End If
End Sub

shown = atp.GetLocalCnn() : Report "GetLocalCnn"
shown = atp.Show(42) : Report "Show 42"
shown = atp.Show(57, DateSerial(2026, 12, 31) + TimeSerial(12, 0, 0), 1101) : Report "Show 57"
shown = atp.Show(-7) : Report "Show -7"

Set atp = Nothing
