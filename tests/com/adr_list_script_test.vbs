' clsAdrList as a script meets it: made by its ProgID, its properties put
' and read, its methods called with their optional arguments left out, and
' the errors of bad calls. Wine's cscript ends with status 0 even after a
' script error, so the last line, "N passed, 0 failed", is the verdict.
Option Explicit
Dim passed, failed
passed = 0
failed = 0

Sub Check(name, ok)
    If ok Then
        passed = passed + 1
    Else
        failed = failed + 1
        WScript.Echo "FAILED: " & name
    End If
End Sub

Dim o
Set o = CreateObject("kv_AdrBridge.clsAdrList")

o.ModulKennung = "KOSTEN"
Check "ModulKennung", o.ModulKennung = "KOSTEN"
o.DataBasePath = "C:\Daten\Adressen.kv3db"
Check "DataBasePath", o.DataBasePath = "C:\Daten\Adressen.kv3db"
o.DBChangeAllowed = True
Check "DBChangeAllowed", o.DBChangeAllowed = True And VarType(o.DBChangeAllowed) = vbBoolean
o.iFlexViewMode_Wanted = "3"
Check "iFlexViewMode_Wanted", o.iFlexViewMode_Wanted = 3 And VarType(o.iFlexViewMode_Wanted) = vbInteger
o.ISBID_Wanted = 123456
Check "ISBID_Wanted", o.ISBID_Wanted = 123456 And VarType(o.ISBID_Wanted) = vbLong
o.ObjectKey = "Objekt 1"
Check "ObjectKey", o.ObjectKey = "Objekt 1"
o.sVerazovAdaParameter = "Parameter ""1"""
Check "sVerazovAdaParameter", o.sVerazovAdaParameter = "Parameter ""1"""

o.PostID = 0
o.AdrList_CloseAll
Check "AdrList_CloseAll puts PostID 9999", o.PostID = 9999
o.PostID = 17
o.AdrList_CloseAll
Check "AdrList_CloseAll keeps PostID 17", o.PostID = 17
Dim path
path = "C:\Daten"
o.AdrList_Refresh path
Check "AdrList_Refresh leaves its argument", path = "C:\Daten"
o.AdrList_TakeData_Hide
Check "AdrList_Show with every argument left out", VarType(o.AdrList_Show()) = vbLong

On Error Resume Next
o.ISBID_Wanted = "abc"
Check "a text for a number is a type mismatch (13)", Err.Number = 13
Err.Clear
Check "the property keeps its value", o.ISBID_Wanted = 123456
o.iFlexViewMode_Wanted = 70000
Check "a number too big is an overflow (6)", Err.Number = 6
Err.Clear
o.NoSuchMember
Check "an unknown member (438)", Err.Number = 438
Err.Clear
o.AdrList_Refresh
Check "a required argument left out (449 or 450)", Err.Number = 449 Or Err.Number = 450
Err.Clear
o.AdrList_Close 1
Check "an argument too many (450)", Err.Number = 450
Err.Clear
On Error GoTo 0

Set o = Nothing
WScript.Echo passed & " passed, " & failed & " failed"
