' Creates Ostrel.clsATP by its ProgID and says whether that worked.
' Usage: cscript //nologo create_client.vbs
Option Explicit
Dim atp
On Error Resume Next
Set atp = CreateObject("Ostrel.clsATP")
If Err.Number <> 0 Then
  WScript.Echo "create failed: " & Err.Number
Else
  WScript.Echo "created"
End If
Set atp = Nothing
