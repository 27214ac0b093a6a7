; The Windows installer players run: per user, no administrator rights, into
; %LOCALAPPDATA%\Programs\<product>. Built by cmake/windows_installer.cmake (make_installer.sh), which
; passes VELK_CONFIG (the constants), VELK_PAYLOAD (a copy of the release folder) and VELK_OUTFILE.
;
; Command line: /S installs silently (no page, no prompt); /NoDesktopShortcut leaves out the desktop
; shortcut. Exit codes: 0 installed, 1 cancelled by the player, 2 nothing changed because the client
; is running or its folder is in use.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "${VELK_CONFIG}"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

; A file built with a code-signing certificate is signed as soon as makensis writes it (a no-op
; without one; see make_installer.sh).
!ifdef VELK_SIGN
  !uninstfinalize '"${VELK_SIGN}" "%1"' = 0
  !finalize '"${VELK_SIGN}" "%1"' = 0
!endif

; The bootstrapper's checker, packed into the installer, is signed with it.
!ifdef VELK_SIGN
  !define VELK_CHECK_FILE "${VELK_PAYLOAD}.signature_check.exe"
  !system 'cp "${VELK_SIGNATURE_CHECK}" "${VELK_CHECK_FILE}"' = 0
  !system '"${VELK_SIGN}" "${VELK_CHECK_FILE}"' = 0
!else
  !define VELK_CHECK_FILE "${VELK_SIGNATURE_CHECK}"
!endif

!define VELK_ARP_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${VELK_IDENTIFIER}"
!define VELK_SCHEME_KEY "Software\Classes\${VELK_SCHEME}"
; The client names its single-instance mutex after the identifier and the user's SID.
!define VELK_MUTEX "Local\${VELK_IDENTIFIER}"
!define VELK_UNINSTALLER "uninstall.exe"
; The install folder is fixed: the folder swap and the uninstaller remove it as a whole.
!define VELK_INSTALL_DIR "$LOCALAPPDATA\Programs\${VELK_PRODUCT}"
!define VELK_STAGING_DIR "$LOCALAPPDATA\Programs\${VELK_PRODUCT}.new"
!define VELK_BACKUP_DIR "$LOCALAPPDATA\Programs\${VELK_PRODUCT}.old"
; The web view's data folder: the player's profile.
!define VELK_DATA_DIR "$LOCALAPPDATA\${VELK_IDENTIFIER}"
!define VELK_SHORTCUT "${VELK_PRODUCT}.lnk"

; The WebView2 Runtime: Microsoft's documented registry keys, Evergreen bootstrapper link and silent
; arguments, and the download page the program's own missing-runtime dialog links to.
!define VELK_RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define VELK_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
!define VELK_BOOTSTRAPPER "MicrosoftEdgeWebview2Setup.exe"
!define VELK_RUNTIME_PAGE "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"

!define EXIT_CANCELLED 1
!define EXIT_NOT_INSTALLED 2
!define ERROR_ACCESS_DENIED 5
!define SYNCHRONIZE 0x00100000
!define TOKEN_QUERY 0x0008
!define TOKEN_USER_CLASS 1

Name "${VELK_PRODUCT}"
Caption "${VELK_PRODUCT} Setup"
UninstallCaption "${VELK_PRODUCT} Uninstall"
OutFile "${VELK_OUTFILE}"
InstallDir "${VELK_INSTALL_DIR}"
BrandingText "${VELK_PRODUCT} ${VELK_VERSION}"
ShowInstDetails hide
ShowUninstDetails hide

VIProductVersion "${VELK_VERSION}.0"
VIFileVersion "${VELK_VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${VELK_PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${VELK_PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${VELK_PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VELK_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VELK_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${VELK_COPYRIGHT}"

!define MUI_ICON "${VELK_ICON}"
!define MUI_UNICON "${VELK_ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${VELK_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "&Start ${VELK_PRODUCT}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!define TEXT_RUNNING "${VELK_PRODUCT} is running. Close it, then press Retry."
!define TEXT_FOLDER_IN_USE "${VELK_PRODUCT}'s folder is in use by another program. Close the program that uses it, then press Retry."
!define TEXT_RUNTIME_FAILED "${VELK_PRODUCT} is installed, but the Microsoft Edge WebView2 Runtime it needs could not be downloaded or installed.$\r$\n$\r$\nInstall the runtime from ${VELK_RUNTIME_PAGE} and then start ${VELK_PRODUCT}.$\r$\n$\r$\nOpen that page now?"
!define TEXT_DELETE_DATA "Also delete your ${VELK_PRODUCT} game data (sign-in and settings kept on this computer)?$\r$\n$\r$\nKeep it if you may install ${VELK_PRODUCT} again."
!define TEXT_NOT_HERE "This uninstaller removes ${VELK_PRODUCT} only from ${VELK_INSTALL_DIR}."

; Pushes the current user's SID as text ("S-1-5-21-..."), or "" when it cannot be had.
!macro VELK_USER_SID un
  Function ${un}velk_user_sid
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    StrCpy $4 ""
    System::Call 'kernel32::GetCurrentProcess() p.r0'
    System::Call 'advapi32::OpenProcessToken(p r0, i ${TOKEN_QUERY}, *p .r0) i.r1'
    ${If} $1 <> 0
      System::Call 'advapi32::GetTokenInformation(p r0, i ${TOKEN_USER_CLASS}, p 0, i 0, *i .r2)'
      ${If} $2 > 0
        System::Alloc $2
        Pop $1
        System::Call 'advapi32::GetTokenInformation(p r0, i ${TOKEN_USER_CLASS}, p r1, i r2, *i .r2) i.r3'
        ${If} $3 <> 0
          ; TOKEN_USER starts with the SID's address.
          System::Call '*$1(p .r2)'
          System::Call 'advapi32::ConvertSidToStringSidW(p r2, *p .r3) i.r2'
          ${If} $2 <> 0
            System::Call 'kernel32::lstrcpynW(w .r4, p r3, i ${NSIS_MAX_STRLEN})'
            System::Call 'kernel32::LocalFree(p r3)'
          ${EndIf}
        ${EndIf}
        System::Free $1
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    Exch $4
    Exch
    Pop $3
    Exch
    Pop $2
    Exch
    Pop $1
    Exch
    Pop $0
  FunctionEnd
!macroend

; Pushes 1 when the client runs in this session: its single-instance mutex exists (or exists but is
; another user's to open), else 0.
!macro VELK_CLIENT_RUNNING un
  Function ${un}velk_client_running
    Push $0
    Push $1
    Call ${un}velk_user_sid
    Pop $0
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${VELK_MUTEX}.$0") p.r0 ?e'
    Pop $1
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      StrCpy $0 1
    ${ElseIf} $1 = ${ERROR_ACCESS_DENIED}
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
    Pop $1
    Exch $0
  FunctionEnd

  ; Asks the player to close the client until it is closed. Pushes 1 when it is not running, 0 when
  ; the player cancelled or, in silent mode, at once.
  Function ${un}velk_wait_for_client
    Push $0
    ${Do}
      Call ${un}velk_client_running
      Pop $0
      ${If} $0 = 0
        StrCpy $0 1
        ${Break}
      ${EndIf}
      ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${TEXT_RUNNING}" /SD IDCANCEL IDRETRY`
        StrCpy $0 0
        ${Break}
      ${EndIf}
    ${Loop}
    Exch $0
  FunctionEnd
!macroend
!insertmacro VELK_USER_SID ""
!insertmacro VELK_USER_SID "un."
!insertmacro VELK_CLIENT_RUNNING ""
!insertmacro VELK_CLIENT_RUNNING "un."

; Pushes 1 when the WebView2 Runtime is installed for the machine or for this user.
Function velk_runtime_installed
  Push $0
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${VELK_RUNTIME_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${VELK_RUNTIME_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Exch $0
FunctionEnd

; The program's files: unpacked beside the install folder first, then swapped in with two renames,
; so a failure at any step leaves the previous install as it was.
Section "-Program files" SEC_PROGRAM
  ; Never inside a folder that is renamed below.
  SetOutPath "$PLUGINSDIR"
  Call velk_wait_for_client
  Pop $0
  ${If} $0 = 0
    SetErrorLevel ${EXIT_NOT_INSTALLED}
    Abort "${VELK_PRODUCT} is running."
  ${EndIf}

  ; Left by an earlier run that was ended from outside.
  RMDir /r "${VELK_STAGING_DIR}"
  RMDir /r "${VELK_BACKUP_DIR}"
  SetOutPath "${VELK_STAGING_DIR}"
  File /r "${VELK_PAYLOAD}\*.*"
  WriteUninstaller "${VELK_STAGING_DIR}\${VELK_UNINSTALLER}"
  SetOutPath "$PLUGINSDIR"

  ${Do}
    ClearErrors
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
      ${Break}
    ${EndIf}
    Rename "$INSTDIR" "${VELK_BACKUP_DIR}"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${TEXT_FOLDER_IN_USE}" /SD IDCANCEL IDRETRY`
      RMDir /r "${VELK_STAGING_DIR}"
      SetErrorLevel ${EXIT_NOT_INSTALLED}
      Abort "$INSTDIR is in use."
    ${EndIf}
  ${Loop}
  ClearErrors
  Rename "${VELK_STAGING_DIR}" "$INSTDIR"
  ${If} ${Errors}
    Rename "${VELK_BACKUP_DIR}" "$INSTDIR"
    RMDir /r "${VELK_STAGING_DIR}"
    SetErrorLevel ${EXIT_NOT_INSTALLED}
    Abort "$INSTDIR could not be replaced."
  ${EndIf}
  RMDir /r "${VELK_BACKUP_DIR}"

  Delete "$DESKTOP\${VELK_SHORTCUT}"
  CreateShortcut "$SMPROGRAMS\${VELK_SHORTCUT}" "$INSTDIR\${VELK_EXE}" "" "$INSTDIR\${VELK_EXE}" 0

  ; Apps & features.
  WriteRegStr HKCU "${VELK_ARP_KEY}" "DisplayName" "${VELK_PRODUCT}"
  WriteRegStr HKCU "${VELK_ARP_KEY}" "DisplayVersion" "${VELK_VERSION}"
  WriteRegStr HKCU "${VELK_ARP_KEY}" "DisplayIcon" "$INSTDIR\${VELK_EXE},0"
  WriteRegStr HKCU "${VELK_ARP_KEY}" "Publisher" "${VELK_PUBLISHER}"
  WriteRegStr HKCU "${VELK_ARP_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${VELK_ARP_KEY}" "UninstallString" '"$INSTDIR\${VELK_UNINSTALLER}"'
  ; Run in place (_?=), so that the command lasts as long as the uninstall and ends with its exit
  ; code; without it the uninstaller hands over to a copy of itself and returns 0 at once.
  WriteRegStr HKCU "${VELK_ARP_KEY}" "QuietUninstallString" '"$INSTDIR\${VELK_UNINSTALLER}" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${VELK_ARP_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${VELK_ARP_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${VELK_ARP_KEY}" "EstimatedSize" $0

  ; The URL scheme, with the values the program writes at each start, so that a sign-in link works
  ; before the first start.
  WriteRegStr HKCU "${VELK_SCHEME_KEY}" "" "URL:${VELK_PRODUCT}"
  WriteRegStr HKCU "${VELK_SCHEME_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${VELK_SCHEME_KEY}\DefaultIcon" "" '"$INSTDIR\${VELK_EXE}",0'
  WriteRegStr HKCU "${VELK_SCHEME_KEY}\shell\open\command" "" '"$INSTDIR\${VELK_EXE}" "%1"'
SectionEnd

Section "Desktop shortcut" SEC_DESKTOP
  CreateShortcut "$DESKTOP\${VELK_SHORTCUT}" "$INSTDIR\${VELK_EXE}" "" "$INSTDIR\${VELK_EXE}" 0
SectionEnd

; The WebView2 Runtime, when neither the machine nor this user has it: Microsoft's bootstrapper,
; fetched with the curl.exe that Windows 10 1803 and later include, and run silently only once its
; Authenticode signature is verified as Microsoft's; otherwise deleted unrun. The program is
; installed either way; without the runtime it shows its own dialog at start.
Section "-WebView2 Runtime" SEC_RUNTIME
  Call velk_runtime_installed
  Pop $0
  ${If} $0 = 1
    DetailPrint "The Microsoft Edge WebView2 Runtime is installed."
    Return
  ${EndIf}
  DetailPrint "Downloading the Microsoft Edge WebView2 Runtime..."
  InitPluginsDir
  StrCpy $1 "$PLUGINSDIR\${VELK_BOOTSTRAPPER}"
  nsExec::Exec '"$SYSDIR\curl.exe" --fail --location --silent --show-error --proto =https --proto-redir =https --connect-timeout 30 --max-time 900 --output "$1" "${VELK_BOOTSTRAPPER_URL}"'
  Pop $0
  ${If} $0 == 0
  ${AndIf} ${FileExists} "$1"
    ; Downloaded code runs only with a valid, trusted signature of Microsoft's.
    File "/oname=$PLUGINSDIR\signature_check.exe" "${VELK_CHECK_FILE}"
    nsExec::Exec '"$PLUGINSDIR\signature_check.exe" "$1"'
    Pop $0
    ${If} $0 != 0
      DetailPrint "The downloaded bootstrapper is not signed by Microsoft."
      Delete "$1"
    ${EndIf}
  ${EndIf}
  ${If} $0 == 0
  ${AndIf} ${FileExists} "$1"
    DetailPrint "Installing the Microsoft Edge WebView2 Runtime..."
    ClearErrors
    ExecWait '"$1" /silent /install' $0
    ${IfNot} ${Errors}
    ${AndIf} $0 == 0
      Call velk_runtime_installed
      Pop $0
      ${If} $0 = 1
        DetailPrint "The Microsoft Edge WebView2 Runtime is installed."
        Return
      ${EndIf}
    ${EndIf}
  ${EndIf}
  DetailPrint "The Microsoft Edge WebView2 Runtime could not be installed."
  ${If} ${Cmd} `MessageBox MB_YESNO|MB_ICONEXCLAMATION "${TEXT_RUNTIME_FAILED}" /SD IDNO IDYES`
    ExecShell "open" "${VELK_RUNTIME_PAGE}"
  ${EndIf}
SectionEnd

Function .onInit
  ; The folder is fixed, whatever /D says.
  StrCpy $INSTDIR "${VELK_INSTALL_DIR}"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NoDesktopShortcut" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SEC_DESKTOP} 0
  ${EndIf}
  Call velk_wait_for_client
  Pop $0
  ${If} $0 = 0
    SetErrorLevel ${EXIT_NOT_INSTALLED}
    Quit
  ${EndIf}
FunctionEnd

; The end of a quiet uninstall: waits for the uninstaller that ran in place (process id $1) to
; end, then deletes its file and the install folder, now empty.
Function un.velk_remove_after
  System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p.r2'
  ${If} $2 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i 60000)'
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
  ; Only once that uninstall went through: its Apps & features entry is gone.
  ReadRegStr $0 HKCU "${VELK_ARP_KEY}" "DisplayName"
  ${If} $0 == ""
    Delete "$INSTDIR\${VELK_UNINSTALLER}"
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

Function un.onInit
  ; Only the one install folder, so that a copy of this program elsewhere removes nothing there.
  ${If} $INSTDIR != "${VELK_INSTALL_DIR}"
    MessageBox MB_OK|MB_ICONSTOP "${TEXT_NOT_HERE}" /SD IDOK
    SetErrorLevel ${EXIT_NOT_INSTALLED}
    Quit
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/VelkRemoveAfter=" $1
  ${IfNot} ${Errors}
    Call un.velk_remove_after
    Quit
  ${EndIf}
  Call un.velk_wait_for_client
  Pop $0
  ${If} $0 = 0
    SetErrorLevel ${EXIT_NOT_INSTALLED}
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  Delete "$SMPROGRAMS\${VELK_SHORTCUT}"
  Delete "$DESKTOP\${VELK_SHORTCUT}"
  ; The scheme belongs to whichever copy the player started last: removed only when it is this one.
  ReadRegStr $0 HKCU "${VELK_SCHEME_KEY}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\${VELK_EXE}" "%1"'
    DeleteRegKey HKCU "${VELK_SCHEME_KEY}"
  ${EndIf}
  DeleteRegKey HKCU "${VELK_ARP_KEY}"
  ${If} ${Cmd} `MessageBox MB_YESNO|MB_DEFBUTTON2|MB_ICONQUESTION "${TEXT_DELETE_DATA}" /SD IDNO IDYES`
    RMDir /r "${VELK_DATA_DIR}"
  ${EndIf}
  RMDir /r "${VELK_STAGING_DIR}"
  RMDir /r "${VELK_BACKUP_DIR}"
  ; Last, so that the folder's absence means the uninstall has finished.
  RMDir /r "$INSTDIR"
  ; Run in place (the quiet command), the uninstaller cannot delete its own running file: a copy
  ; in the temporary folder removes it and the folder once this process has ended.
  ${If} $EXEDIR == $INSTDIR
    GetTempFileName $0
    Delete "$0"
    CopyFiles /SILENT "$EXEPATH" "$0.exe"
    System::Call 'kernel32::GetCurrentProcessId() i.r1'
    Exec '"$0.exe" /S /VelkRemoveAfter=$1 _?=$INSTDIR'
  ${EndIf}
SectionEnd
