; Backlume setup: a per-machine install of the 64-bit program.
; installer/Package.cmake runs makensis on this file with
;   -DVERSION=1.07 -DOUTFILE=<setup.exe> -DSTAGE_DIR=<files to ship> -DFILES_NSH=<lists of them>
;   [-DAPP_ICON=<icon>]
; FILES_NSH defines the macros BacklumeInstallExtras and BacklumeRemoveExtras for the
; files beside Backlume.exe that this build ships (splash picture, help pages).

; A 64-bit installer: a 64-bit Windows always runs it, and a 32-bit stub would
; need the 32-bit half of the system only to install a 64-bit program.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestSupportedOS all
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include "${FILES_NSH}"

!define APP_NAME "Backlume"
!define PUBLISHER "Quorvex Software"
; Class and title of the tray window, also the name of the instance mutex.
!define APP_WINDOW "Quorvex Software Backlume"
!define WM_SHUTDOWNAPP 1030
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Backlume"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SETTINGS_KEY "Software\Quorvex\Backlume"

Name "${APP_NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quorvex\Backlume"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${PUBLISHER}"

VIProductVersion "1.0.7.0"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${APP_NAME} ${VERSION} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}"

!ifdef APP_ICON
  !define MUI_ICON "${APP_ICON}"
  !define MUI_UNICON "${APP_ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${APP_NAME} now"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Asks the current user's running instance to quit, as its own uninstall mode
; does, and waits up to 10 s for its window to go: Windows refuses to replace
; or delete a program file that is running.
!macro StopRunningInstanceFn UN
Function ${UN}StopRunningInstance
  FindWindow $0 "${APP_WINDOW}" "${APP_WINDOW}"
  ${If} $0 = 0
    Return
  ${EndIf}
  DetailPrint "Stopping the running ${APP_NAME}"
  System::Call 'user32::PostMessageW(p r0, i ${WM_SHUTDOWNAPP}, p 0, p 0)'
  ${For} $1 1 50
    Sleep 200
    FindWindow $0 "${APP_WINDOW}" "${APP_WINDOW}"
    ${If} $0 = 0
      ${Break}
    ${EndIf}
  ${Next}
FunctionEnd
!macroend
; DeleteRegKey /ifempty looks at subkeys only; values count here too.
!macro DeleteKeyIfEmpty ROOT KEY
  EnumRegKey $0 ${ROOT} "${KEY}" 0
  EnumRegValue $1 ${ROOT} "${KEY}" 0
  ${If} "$0$1" == ""
    DeleteRegKey ${ROOT} "${KEY}"
  ${EndIf}
!macroend

!insertmacro StopRunningInstanceFn ""
!insertmacro StopRunningInstanceFn "un."

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "${APP_NAME}" SecProgram
  SectionIn RO
  Call StopRunningInstance
  SetOutPath "$INSTDIR"
  File "${STAGE_DIR}/Backlume.exe"
  !insertmacro BacklumeInstallExtras
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Creates the installing user's data folder and records it machine-wide,
  ; opening the record to every account for their own first starts.
  ExecWait '"$INSTDIR\Backlume.exe" /initialsecurity'

  CreateShortCut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\Backlume.exe" "" "$INSTDIR\Backlume.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Backlume.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The same entry that the program's own "Run at start-up" box manages, for the
; user who runs the installer. The path is quoted: unquoted, Windows would
; first try to start "C:\Program.exe".
Section "Run at start-up" SecRunAtStartup
  WriteRegStr HKCU "${RUN_KEY}" "Backlume" '"$INSTDIR\Backlume.exe"'
SectionEnd

; The configuration dialog shows its "Run at start-up" box from RunAtStartup
; (1 when missing); keep it in step with what was chosen here.
Section "-SyncRunAtStartup"
  ${If} ${SectionIsSelected} ${SecRunAtStartup}
    WriteRegDWORD HKCU "${SETTINGS_KEY}" "RunAtStartup" 1
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "Backlume"
    WriteRegDWORD HKCU "${SETTINGS_KEY}" "RunAtStartup" 0
  ${EndIf}
SectionEnd

; The installer runs elevated, and whatever it starts directly would too, for
; the rest of the session. The shell starts the program for us instead, with the
; user's ordinary rights.
Function StartProgram
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\Backlume.exe"'
FunctionEnd

Section "Uninstall"
  Call un.StopRunningInstance
  ; Removes every recorded data folder and the machine-wide record.
  ${If} ${FileExists} "$INSTDIR\Backlume.exe"
    ExecWait '"$INSTDIR\Backlume.exe" /uninstall'
  ${EndIf}

  ; The stopped instance may still be ending; its program file stays locked
  ; until it has.
  StrCpy $1 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\Backlume.exe"
    ${IfNot} ${FileExists} "$INSTDIR\Backlume.exe"
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 >= 25
      Delete /REBOOTOK "$INSTDIR\Backlume.exe"
      ${Break}
    ${EndIf}
    Sleep 200
  ${Loop}
  !insertmacro BacklumeRemoveExtras
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put here stay, and so does their folder.
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\Quorvex"

  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "Backlume"
  ; The uninstall mode deleted the record's AppData key; its parents go
  ; only when nothing else is left in them. Each user's settings key stays.
  !insertmacro DeleteKeyIfEmpty HKLM "${SETTINGS_KEY}"
  !insertmacro DeleteKeyIfEmpty HKLM "Software\Quorvex"
  ; Last, so that the entry in the installed-programs list goes only after
  ; everything else.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
