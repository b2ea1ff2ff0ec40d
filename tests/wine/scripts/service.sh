# KytGdSvc.exe under Wine's service manager: run by hand it registers "KytGdSvc" (values
# read back with reg.exe); started by sc.exe it reports running, registers the driver
# service it finds missing, fails to reach the port (no driver under Wine), creates the
# Log folder and confirms SYSOK; a stop control stops it and the process ends. A start
# marker of "0" holds the driver start back (the five-minute guard); that start is the
# installer's (the program through the shell, then the service).
# Usage: service.sh RUN_FOLDER KytGdSvc.exe PROGRAMS_FOLDER [config.db]
source "$(dirname "$0")/wine_lib.sh"
kyt_wine_require
folder=$(kyt_case_folder service)
cp "$1" "$folder/KytGdSvc.exe"
cp "$2/kyt_wine_app_service.exe" "$folder/"
program='C:\KytWine\service\KytGdSvc.exe'
services='HKLM\SYSTEM\CurrentControlSet\Services'
record=$kyt_drive_c/windows/KytGuard.db

cleanup() {
    kyt_remove_service KytGdSvc
    kyt_remove_service KytGuard
}
trap cleanup EXIT
cleanup
rm -f "$record" "$kyt_drive_c"/windows/{system32,syswow64}/drivers/KytGuard{,64}.sys

expect_trace() {  # FILE OFFSET TEXT [SECONDS]
    kyt_wait_for "${4:-0}" kyt_has_trace "$1" "$2" "$3" ||
        kyt_fail "trace '$3' missing; traces: $(kyt_traces "$1" "$2")"
    echo "ok: trace $3"
}

by_hand() {
    local output=$kyt_run/service-by-hand-$1.err
    kyt_wine 60 "$program" 2>"$output" || kyt_fail "KytGdSvc.exe by hand exited with $?"
    echo "$output"
}

# Run by hand: registration.
output=$(by_hand 1)
expect_trace "$output" 0 'C:\KytWine\service\config.db'
expect_trace "$output" 0 '应用服务注册成功'
expect_trace "$output" 0 '服务注册和注册表设置成功'
key="$services\\KytGdSvc"
kyt_expect "KytGdSvc Type" "$(kyt_reg_value "$key" Type)" "REG_DWORD 0x10"
kyt_expect "KytGdSvc Start" "$(kyt_reg_value "$key" Start)" "REG_DWORD 0x2"
kyt_expect "KytGdSvc ErrorControl" "$(kyt_reg_value "$key" ErrorControl)" "REG_DWORD 0x1"
kyt_expect "KytGdSvc ImagePath" "$(kyt_reg_value "$key" ImagePath | cut -d' ' -f2-)" "\"$program\""
kyt_expect "KytGdSvc DisplayName" "$(kyt_reg_value "$key" DisplayName)" "REG_SZ KytGdSvc"
kyt_expect "KytGdSvc ObjectName" "$(kyt_reg_value "$key" ObjectName)" "REG_SZ LocalSystem"
kyt_expect "KytGdSvc Description" "$(kyt_reg_value "$key" Description)" \
    "REG_SZ Kyt·防篡改系统服务。如果停止，防篡改功能将不能使用。"
output=$(by_hand 2)
expect_trace "$output" 0 'RegisterSer 服务已经存在'
expect_trace "$output" 0 '服务注册和注册表设置成功'

# Started by the service manager.
if [ -n "${3:-}" ]; then
    [ -f "$3" ] || kyt_fail "no default configuration at $3"
    cp "$3" "$folder/config.db"
fi
offset=$(kyt_size "$kyt_session_log")
kyt_wine 60 sc start KytGdSvc >/dev/null || kyt_fail "sc start KytGdSvc"
kyt_wait_for 20 kyt_state_is KytGdSvc 4 || kyt_fail "KytGdSvc not running: $(kyt_service_state KytGdSvc)"
echo "ok: KytGdSvc running"
expect_trace "$kyt_session_log" "$offset" '驱动服务注册成功' 20
expect_trace "$kyt_session_log" "$offset" '服务初始化通讯失败' 20
kyt_traces "$kyt_session_log" "$offset" | grep -qE '^OpenService  false (加载失败 错误码 [0-9]+|驱动内核加载失败)$' ||
    kyt_fail "driver start failure not traced"
echo "ok: driver start without a driver file traced as failed"
if [ -n "${3:-}" ]; then
    expect_trace "$kyt_session_log" "$offset" '检查到文件有变化' 10
fi
[ -d "$folder/Log" ] || kyt_fail "Log folder not created"
echo "ok: Log folder"
kyt_wait_for 20 grep -qx $'SYSOK=1\r\\?' "$record" || kyt_fail "SYSOK not confirmed: $(cat "$record" 2>&1)"
echo "ok: SYSOK=1 after the first configuration pass"

driver="$services\\KytGuard"
kyt_expect "KytGuard Type" "$(kyt_reg_value "$driver" Type)" "REG_DWORD 0x1"
kyt_expect "KytGuard Start" "$(kyt_reg_value "$driver" Start)" "REG_DWORD 0x3"
kyt_expect "KytGuard ErrorControl" "$(kyt_reg_value "$driver" ErrorControl)" "REG_DWORD 0x0"
kyt_expect "KytGuard ImagePath" "$(kyt_reg_value "$driver" ImagePath | cut -d' ' -f2-)" \
    'C:\windows\system32\drivers\KytGuard64.sys'
kyt_expect "KytGuard Group" "$(kyt_reg_value "$driver" Group)" "REG_SZ FSFilter Activity Monitor"
kyt_expect "KytGuard DependOnService" "$(kyt_reg_value "$driver" DependOnService)" \
    "REG_MULTI_SZ FltMgr"
kyt_expect "KytGuard DefaultInstance" "$(kyt_reg_value "$driver\\Instances" DefaultInstance)" \
    "REG_SZ KytGuard Instance"
kyt_expect "KytGuard Altitude" \
    "$(kyt_reg_value "$driver\\Instances\\KytGuard Instance" Altitude)" "REG_SZ 370020"
kyt_expect "KytGuard Flags" "$(kyt_reg_value "$driver\\Instances\\KytGuard Instance" Flags)" \
    "REG_DWORD 0x0"

# A stop control.
offset=$(kyt_size "$kyt_session_log")
kyt_wine 60 sc stop KytGdSvc >/dev/null || kyt_fail "sc stop KytGdSvc"
kyt_wait_for 20 kyt_state_is KytGdSvc 1 || kyt_fail "KytGdSvc not stopped: $(kyt_service_state KytGdSvc)"
echo "ok: KytGdSvc stopped"
expect_trace "$kyt_session_log" "$offset" 'SERVICE_CONTROL_STOP' 10
expect_trace "$kyt_session_log" "$offset" 'SERVICE_CONTROL_STOP 驱动服务停止成功' 10
expect_trace "$kyt_session_log" "$offset" '停止应用服务成功' 10
# Event 1003 (a warning) with its reason: Wine shows the strings a warning reports.
grep -aqF 'warn:eventlog:ReportEventW L"\670d\52a1\505c\6b62"' <(tail -c +$((offset + 1)) "$kyt_session_log") ||
    kyt_fail "no event 1003 with the reason 服务停止 at the stop"
echo "ok: event 1003 reported at the stop"
kyt_wait_for 10 bash -c '! pgrep -f "KytWine.service.KytGdSv[c]" >/dev/null' ||
    kyt_fail "KytGdSvc.exe still runs after its stop"
echo "ok: KytGdSvc.exe ended"

# The crash guard: the last driver start unconfirmed.
printf '[kyt]\r\nversion=3.0.0.0\r\nSYSOK=0\r\n' >"$record"
offset=$(kyt_size "$kyt_session_log")
kyt_wine_logged service-app-start 60 'C:\KytWine\service\kyt_wine_app_service.exe' \
    'C:\KytWine\service' >/dev/null || kyt_fail "the installer's start of KytGdSvc"
expect_trace "$kyt_run/service-app-start.err" 0 '服务启动成功'
expect_trace "$kyt_run/service-app-start.err" 0 'RegisterSer 服务已经存在'
expect_trace "$kyt_session_log" "$offset" '上次驱动执行错误 停止5分钟在启动驱动服务' 20
sleep 3
if kyt_has_trace "$kyt_session_log" "$offset" '服务初始化通讯失败'; then
    kyt_fail "the guard did not hold the driver start back"
fi
grep -q 'SYSOK=0' "$record" || kyt_fail "SYSOK changed during the guard"
echo "ok: driver start held back, SYSOK still 0"
# sc.exe may report 109: Wine's reply to the control races the process's end, which comes
# at once here (no workers to wait for). The state decides.
kyt_wine 60 sc stop KytGdSvc >/dev/null 2>&1 || true
kyt_wait_for 20 kyt_state_is KytGdSvc 1 || kyt_fail "KytGdSvc not stopped during the guard"
echo "ok: stopped during the guard"
