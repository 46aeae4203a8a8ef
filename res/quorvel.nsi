; The installer, built by scripts/make-installer.sh with makensis:
;
;   makensis -DSOURCE=<folder> -DOUTFILE=<setup.exe> -DVERSION=<x.y> res/quorvel.nsi
;
; SOURCE is the folder a user runs (dist/quorvel/): the program, its DLL, the four table files,
; PREFIXES.TXT and the help files.
;
; The program keeps QUORVEL.INI and its tables in its own folder, so it must be able to write
; there: it is installed for the current user into the user's own programs folder, with no
; administrator prompt. The tables and the settings are the user's data: an upgrade keeps them,
; and the uninstaller removes them only when asked (the box on its components page, or the
; switch /REMOVEDATA, which also works with /S).

!ifndef SOURCE | OUTFILE | VERSION
  !error "SOURCE, OUTFILE and VERSION must be defined"
!endif

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT "Quorvel Converter"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvelConverter"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${__FILEDIR__}\program.ico"
UninstallIcon "${__FILEDIR__}\program.ico"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the earlier version lies.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" ""

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

Page directory
Page instfiles

UninstPage uninstConfirm
UninstPage components
UninstPage instfiles

Function .onInit
  SetShellVarContext current
FunctionEnd

Section "Program"
  SetOutPath "$INSTDIR"
  ; The program and what ships with it are replaced on an upgrade.
  SetOverwrite on
  File "${SOURCE}\quorvel.exe"
  File "${SOURCE}\cbase40.dll"
  File "${SOURCE}\cbtool.exe"
  File "${SOURCE}\quorvel.chm"
  File "${SOURCE}\quorvel.htm"
  File "${SOURCE}\PREFIXES.TXT"
  ; The tables are the user's catalogue: only a fresh install gets the shipped ones.
  SetOverwrite off
  File "${SOURCE}\CATEGORY.DBF"
  File "${SOURCE}\CATEGORY.CDX"
  File "${SOURCE}\UNIT.DBF"
  File "${SOURCE}\UNIT.CDX"
  SetOverwrite on

  ; A fresh install gets the two entries the program writes on its first run, and a first
  ; conversion to show: Length, kilometer to mile. An existing settings file is kept as it is.
  ${IfNot} ${FileExists} "$INSTDIR\QUORVEL.INI"
    WriteINIStr "$INSTDIR\QUORVEL.INI" "Main" "RootDir" "$INSTDIR\"
    WriteINIStr "$INSTDIR\QUORVEL.INI" "Main" "DataDir" "$INSTDIR\"
    WriteINIStr "$INSTDIR\QUORVEL.INI" "Last" "Category" "Length"
    WriteINIStr "$INSTDIR\QUORVEL.INI" "Last" "Length_Source" "kilometer"
    WriteINIStr "$INSTDIR\QUORVEL.INI" "Last" "Length_Target" "mile"
    FlushINI "$INSTDIR\QUORVEL.INI"
  ${EndIf}

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quorvel.exe" "" "$INSTDIR\quorvel.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvel.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The uninstaller's components page: the program always goes, the data only when ticked.
Section "-un.Program"
  Delete "$INSTDIR\quorvel.exe"
  Delete "$INSTDIR\cbase40.dll"
  Delete "$INSTDIR\cbtool.exe"
  Delete "$INSTDIR\quorvel.chm"
  Delete "$INSTDIR\quorvel.htm"
  Delete "$INSTDIR\PREFIXES.TXT"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Remove my tables and settings" SecRemoveData
  Delete "$INSTDIR\CATEGORY.DBF"
  Delete "$INSTDIR\CATEGORY.CDX"
  Delete "$INSTDIR\UNIT.DBF"
  Delete "$INSTDIR\UNIT.CDX"
  Delete "$INSTDIR\QUORVEL.INI"
SectionEnd

Section "-un.Folder"
  ; Only an empty folder goes: kept data, and anything else the user put there, stay.
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEDATA" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRemoveData}
  ${EndIf}
FunctionEnd
