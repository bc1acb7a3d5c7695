' Creates the ATP component by its ProgID and calls it late-bound, as the
' ERP client does: first the local connection string, then the ATP report
' of one item. Errors arrive in Err with their number, source and text.
'
' Usage: cscript //nologo atp_client.vbs [item ID]
Option Explicit

Dim atp, cnn, shown
Set atp = CreateObject("Ostrel.clsATP")

On Error Resume Next
cnn = atp.GetLocalCnn()
If Err.Number <> 0 Then
  WScript.Echo "GetLocalCnn failed: " & Err.Number & " | " & Err.Source & " | " & Err.Description
  Err.Clear
Else
  WScript.Echo "GetLocalCnn: [" & cnn & "]"
End If

If WScript.Arguments.Count > 0 Then
  ' Only the item: no cut-off date, no BOM.
  shown = atp.Show(CLng(WScript.Arguments(0)))
  If Err.Number <> 0 Then
    WScript.Echo "Show failed: " & Err.Number & " | " & Err.Source & " | " & Err.Description
    Err.Clear
  Else
    WScript.Echo "Show: " & shown
  End If
End If

Set atp = Nothing
