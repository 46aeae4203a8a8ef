; The installer, built by scripts/make-installer.sh with makensis:
;
;   makensis -DSOURCE=<folder> -DOUTFILE=<setup.exe> -DVERSION=<x.y> -DPUBLISHER=<name> res/quorvel.nsi
;
; SOURCE is the folder a user runs (dist/quorvel/): the program, its DLL, the four table files,
; PREFIXES.TXT and the help files. PUBLISHER is the name the programs' version resources give
; as their maker.
;
; The installer's pages: a welcome page, the folder, the progress, and a finish page whose box
; starts the installed program. The uninstaller's: the confirmation, the one choice it asks
; (whether the user's tables and settings go too, and what stays otherwise), and the progress.
;
; The program keeps QUORVEL.INI and its tables in its own folder, so it must be able to write
; there: it is installed for the current user into the user's own programs folder, with no
; administrator prompt. The tables, the settings and PREFIXES.TXT (which the README tells users
; to edit) are the user's data: an upgrade keeps them, and the uninstaller removes them only when
; asked (the box on its components page, or the switch /REMOVEDATA, which also works with /S).
;
; Neither the installer nor the uninstaller changes anything while the program (or cbtool) runs
; from the folder: the files it has open could be neither replaced nor removed, and a removal
; would stop halfway. They ask the user to close it (Retry / Cancel); run silently (/S) they end
; with exit code 2 and leave everything as it was. The uninstaller runs from a copy of itself in
; the temporary folder, so the code reaches the program that starts that copy with _?=<folder>.

!ifndef SOURCE | OUTFILE | VERSION | PUBLISHER
  !error "SOURCE, OUTFILE, VERSION and PUBLISHER must be defined"
!endif

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT "Quorvel Converter"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvelConverter"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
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
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "Sections.nsh"

!define MUI_ICON "${__FILEDIR__}\program.ico"
!define MUI_UNICON "${__FILEDIR__}\program.ico"
; The uninstaller's one choice needs no description beside it.
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION} for you alone, into your own programs folder: it asks for no administrator rights.$\r$\n$\r$\nAn earlier version is replaced; its tables, settings and PREFIXES.TXT are kept as they are.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgram
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "Your tables and settings"
!define MUI_PAGE_HEADER_SUBTEXT "Choose whether they are removed with the program."
!define MUI_COMPONENTSPAGE_TEXT_TOP "Tick the box to remove your tables and settings with the program. Otherwise your categories, units, settings and PREFIXES.TXT stay in the program's folder, where a later install finds them."
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST "Your data:"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ShowDataChoice
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
FunctionEnd

; The finish page's box: the installed program, started as its Start-menu link starts it.
Function RunProgram
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\quorvel.exe"'
FunctionEnd

; Removing data frees space rather than needing it: the page shows no space required.
Function un.ShowDataChoice
  ShowWindow $mui.ComponentsPage.SpaceRequired ${SW_HIDE}
FunctionEnd

; The first of the program's files in $INSTDIR that another process holds, in $R9; "" when none
; is held (or none is there). A running program holds its .exe and the DLLs it loaded, which
; then cannot be opened for writing: that finds the program whichever version it is and however
; it was started. Opening changes nothing in the file.
!macro FIND_RUNNING un
Function ${un}FindRunning
  Push $0
  StrCpy $R9 ""
  !insertmacro HELD_FILE quorvel.exe
  !insertmacro HELD_FILE cbase40.dll
  !insertmacro HELD_FILE cbtool.exe
  Pop $0
FunctionEnd

; Waits until the program is closed: asks Retry / Cancel while it runs. Cancel, and any run with
; /S, ends here with exit code 2, before anything has changed.
Function ${un}WaitUntilClosed
  Call ${un}FindRunning
  ${DoWhile} $R9 != ""
    ${If} ${Silent}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running from $INSTDIR (its file $R9 is in use).$\r$\n$\r$\nClose the program, and any cbtool working on its tables, then choose Retry. Cancel leaves everything as it is." IDRETRY +3
    SetErrorLevel 2
    Quit
    Call ${un}FindRunning
  ${Loop}
FunctionEnd
!macroend

!macro HELD_FILE name
  ${If} $R9 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${name}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${name}" a
    ${If} ${Errors}
      StrCpy $R9 "${name}"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

!insertmacro FIND_RUNNING ""
!insertmacro FIND_RUNNING "un."

; $0 the size of the file $1 in bytes, 0 when it is missing or cannot be read.
Function FileSize
  StrCpy $0 0
  ClearErrors
  FileOpen $2 "$1" r
  ${IfNot} ${Errors}
    FileSeek $2 0 END $0
    FileClose $2
  ${EndIf}
FunctionEnd

Section "Program"
  ; Nothing changes while the program runs from the folder.
  Call WaitUntilClosed
  SetOutPath "$INSTDIR"
  ; The program and what ships with it are replaced on an upgrade.
  SetOverwrite on
  File "${SOURCE}\quorvel.exe"
  File "${SOURCE}\cbase40.dll"
  File "${SOURCE}\cbtool.exe"
  File "${SOURCE}\quorvel.chm"
  File "${SOURCE}\quorvel.htm"
  ; PREFIXES.TXT is the user's to edit: the shipped one goes only where there is none, or an
  ; empty one, which holds nothing of the user's.
  StrCpy $1 "$INSTDIR\PREFIXES.TXT"
  Call FileSize
  ${If} $0 == 0
    File "${SOURCE}\PREFIXES.TXT"
  ${EndIf}
  ; The tables are the user's catalogue: only a fresh install gets the shipped ones.
  SetOverwrite off
  File "${SOURCE}\CATEGORY.DBF"
  File "${SOURCE}\CATEGORY.CDX"
  File "${SOURCE}\UNIT.DBF"
  File "${SOURCE}\UNIT.CDX"
  SetOverwrite on

  ; A fresh install gets the two entries the program writes on its first run, and a first
  ; conversion to show: Length, kilometer to mile. An existing settings file is kept as it is.
  ; The file is made as UTF-16 with its byte-order mark, so that the profile functions keep the
  ; folder's name whole, whatever letters it has.
  ${IfNot} ${FileExists} "$INSTDIR\QUORVEL.INI"
    FileOpen $0 "$INSTDIR\QUORVEL.INI" w
    FileWriteWord $0 0xFEFF
    FileClose $0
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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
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

; Whether the file $R0 holds the same bytes as $R1: $R2 is 1 when it does, else 0.
Function un.SameBytes
  StrCpy $R2 0
  ClearErrors
  FileOpen $0 "$R0" r
  IfErrors done
  FileOpen $1 "$R1" r
  IfErrors close0
  FileSeek $0 0 END $2
  FileSeek $1 0 END $3
  ${If} $2 == $3
    FileSeek $0 0 SET
    FileSeek $1 0 SET
    StrCpy $R2 1
    ${Do}
      ClearErrors
      FileReadByte $0 $2
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      FileReadByte $1 $3
      ${If} $2 != $3
        StrCpy $R2 0
        ${Break}
      ${EndIf}
    ${Loop}
  ${EndIf}
  FileClose $1
  close0:
  FileClose $0
  done:
FunctionEnd

; The uninstaller's components page: the program always goes, the data only when ticked.
Section "-un.Program"
  ; Nothing changes while the program runs from the folder.
  Call un.WaitUntilClosed
  Delete "$INSTDIR\quorvel.exe"
  Delete "$INSTDIR\cbase40.dll"
  Delete "$INSTDIR\cbtool.exe"
  Delete "$INSTDIR\quorvel.chm"
  Delete "$INSTDIR\quorvel.htm"
  ; PREFIXES.TXT goes with the program only as it was shipped: a changed one is the user's.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\PREFIXES.TXT" "${SOURCE}\PREFIXES.TXT"
  StrCpy $R0 "$INSTDIR\PREFIXES.TXT"
  StrCpy $R1 "$PLUGINSDIR\PREFIXES.TXT"
  Call un.SameBytes
  ${If} $R2 == 1
    Delete "$INSTDIR\PREFIXES.TXT"
  ${EndIf}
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
  Delete "$INSTDIR\PREFIXES.TXT"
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
