@echo off
:start
	if not exist "C:\Uninstall.exe" goto done
	del /f /q "C:\Uninstall.exe"
goto start
:done
	del /f /q %0