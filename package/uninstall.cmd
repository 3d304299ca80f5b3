@echo off
rem Removes the Corvanel screen saver: corvanel.scr from the system's folders
rem and the registry value that names its data folder. The data folder, the
rem settings in it and the player's settings in the registry stay.
setlocal
set "status=0"
call :remove "%SystemRoot%\System32\corvanel.scr"
call :remove "%SystemRoot%\SysWOW64\corvanel.scr"
if exist "%SystemRoot%\Sysnative\cmd.exe" call :remove "%SystemRoot%\Sysnative\corvanel.scr"
reg query "HKCU\Software\Varnholt\Corvanel" /v installdir >nul 2>&1
if errorlevel 1 goto done
reg delete "HKCU\Software\Varnholt\Corvanel" /v installdir /f >nul
if errorlevel 1 (
  echo uninstall: the registry value "installdir" cannot be removed.
  set "status=1"
)
:done
if "%status%"=="0" echo Corvanel is removed; its data folder and settings are kept.
exit /b %status%

:remove
if not exist "%~1" exit /b 0
del /f "%~1"
if not exist "%~1" exit /b 0
echo uninstall: %1 cannot be removed: run this script as an administrator.
set "status=1"
exit /b 0
