@echo off
set tries=0
:start
	if not exist "C:\Uninstall.exe" goto done
	del /f /q "C:\Uninstall.exe"
	set /a tries+=1
	if %tries% geq 60 goto done
	ping -n 2 127.0.0.1 >nul
goto start
:done
	del /f /q %0