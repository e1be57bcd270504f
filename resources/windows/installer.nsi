; The Windows installer, made by scripts/windows.sh with makensis:
;   makensis -DVERSION=<version> -DSOURCE=<folder with the files> -DOUTFILE=<installer.exe> installer.nsi
; It installs the program and its tools for all users, adds a Start-menu entry
; and an entry in "Apps & features", and leaves an uninstaller beside them. The
; settings in %APPDATA%\Ombrelux are the user's and stay when it is removed.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

Name "Tiskalon Studio ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tiskalon Studio"
InstallDirRegKey HKLM "Software\Ombrelux\Tiskalon Studio" "InstallDir"
BrandingText "Ombrelux"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tiskalon Studio"

!insertmacro MUI_PAGE_LICENSE "${SOURCE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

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
