; The Windows installer, made by scripts/windows.sh with makensis:
;   makensis -DVERSION=<version> -DSOURCE=<folder with the files> -DOUTFILE=<installer.exe> installer.nsi
; SOURCE is BUILD-DIR/dist/<name>; the program's icon, which the framework's build
; makes from the logo, is taken from BUILD-DIR/app (or from -DICON=<file.ico>).
; It installs the program and its tools for all users, adds a Start-menu entry
; and an entry in "Apps & features", and leaves an uninstaller beside them. The
; settings in %APPDATA%\Ombrelux are the user's and stay when it is removed.
; "/S" installs (and uninstalls) without a window.
; A 64-bit installer for a 64-bit program (Debian's makensis has the amd64 stubs).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

!ifndef ICON
    !define ICON "${SOURCE}\..\..\app\TiskalonStudio_artefacts\JuceLibraryCode\icon.ico"
!endif
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The last page offers to start the program, as the user who runs the installer:
; started from the installer itself it would run with the installer's
; administrator rights (and, after a prompt for another account's password, keep
; its settings in that account).
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Abrir Tiskalon Studio ahora"
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsUser

Name "Tiskalon Studio ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tiskalon Studio"
InstallDirRegKey HKLM "Software\Ombrelux\Tiskalon Studio" "InstallDir"
BrandingText "Ombrelux"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tiskalon Studio"

!insertmacro MUI_PAGE_LICENSE "${SOURCE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

Function StartAsUser
    ; Explorer, which runs as the user, starts it.
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\tiskalon-studio.exe"'
FunctionEnd

Section "Tiskalon Studio"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File /r "${SOURCE}\*.*"
    WriteUninstaller "$INSTDIR\Desinstalar.exe"
    CreateShortCut "$SMPROGRAMS\Tiskalon Studio.lnk" "$INSTDIR\tiskalon-studio.exe"
    WriteRegStr HKLM "Software\Ombrelux\Tiskalon Studio" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tiskalon Studio"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Ombrelux"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tiskalon-studio.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Tiskalon Studio.lnk"
    ; Only what the installer put there, in case the folder was shared with other files.
    Delete "$INSTDIR\tiskalon-studio.exe"
    Delete "$INSTDIR\tiskalon-render.exe"
    Delete "$INSTDIR\tiskalon-library-scan.exe"
    Delete "$INSTDIR\tiskalon-kit-import.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\copyright.txt"
    RMDir /r "$INSTDIR\licences"
    Delete "$INSTDIR\Desinstalar.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\Ombrelux\Tiskalon Studio"
    DeleteRegKey /ifempty HKLM "Software\Ombrelux"
SectionEnd
