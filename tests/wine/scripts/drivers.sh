# The driver files under Wine's kernel, each registered as the minifilter service
# "KytGuard" by the product's own routine and started with sc.exe. What Wine 8 does (a
# 64-bit prefix):
# - KytGuard64.sys loads and DriverEntry runs: the locks and tables, the name offset,
#   FltRegisterFilter and FltStartFiltering (Wine's stubs), then the port's
#   FltBuildDefaultSecurityDescriptor, which Wine lacks: it ends the driver's host process
#   there (so the clean-up of that step cannot be seen) and sc.exe gets 1053. Wine's
#   process object holds no name where the probe looks, so winedevice.exe is told it runs
#   on XP x64 (build 3790, in the driver's table); with Wine's own build the driver refuses
#   at the name offset with STATUS_NOT_SUPPORTED.
# - KytGuard.sys, a 32-bit image, cannot be loaded by the 64-bit kernel: c0000142, 1114.
# Usage: drivers.sh RUN_FOLDER PROGRAMS_FOLDER KytGuard64.sys KytGuard.sys
source "$(dirname "$0")/wine_lib.sh"
kyt_wine_require
folder=$(kyt_case_folder drivers)
cp "$1/kyt_wine_register_driver.exe" "$folder/"
drivers=$kyt_drive_c/windows/system32/drivers
services='HKLM\SYSTEM\CurrentControlSet\Services'
appdefaults='HKCU\Software\Wine\AppDefaults\winedevice.exe'

cleanup() {
    kyt_remove_service KytGuard
    kyt_wine 30 reg delete "$appdefaults" /f >/dev/null 2>&1 || true
    rm -f "$drivers/KytGuard64.sys" "$drivers/KytGuard.sys"
}
trap cleanup EXIT
cleanup
kyt_wine 30 reg add "$appdefaults" /v Version /d winxp64 /f >/dev/null ||
    kyt_fail "could not set winedevice.exe's Windows version"

# register FILE: the product's registration of C:\windows\system32\drivers\FILE.
register() {
    kyt_wine_logged drivers-register 60 'C:\KytWine\drivers\kyt_wine_register_driver.exe' \
        "C:\\windows\\system32\\drivers\\$1" >/dev/null || kyt_fail "registration of $1"
    kyt_has_trace "$kyt_run/drivers-register.err" 0 '驱动服务注册成功' ||
        kyt_fail "registration of $1 not traced"
    kyt_expect "ImagePath of $1" "$(kyt_reg_value "$services\\KytGuard" ImagePath | cut -d' ' -f2-)" \
        "C:\\windows\\system32\\drivers\\$1"
    kyt_expect "Type of $1" "$(kyt_reg_value "$services\\KytGuard" Type)" "REG_DWORD 0x1"
}

# start: sc.exe's start of KytGuard; prints its failure code, empty when it started.
start() {
    kyt_wine 60 sc start KytGuard 2>&1 >/dev/null | tr -d '\r' |
        sed -n 's/.*failed to start service \([0-9]*\).*/\1/p'
}

# The session log's lines about the load, from OFFSET on, without the exception echoes.
load_lines() {
    tail -c +$(($1 + 1)) "$kyt_session_log" | grep -a 'fltmgr\|ntoskrnl\|unimplemented' |
        grep -av dispatch_exception
}

cp "$2" "$drivers/KytGuard64.sys"
register KytGuard64.sys
offset=$(kyt_size "$kyt_session_log")
kyt_expect "sc start of KytGuard64.sys" "$(start)" 1053
kyt_wait_for 10 bash -c "tail -c +$((offset + 1)) '$kyt_session_log' | grep -aq 'unimplemented function'" ||
    kyt_fail "the driver's end not seen; log: $(load_lines "$offset")"
lines=$(load_lines "$offset")
echo "$lines"
steps=$(echo "$lines" | sed -n 's/.*fltmgr:\(Flt[A-Za-z]*\).*/\1/p; s/.*unimplemented function fltmgr\.sys\.\(Flt[A-Za-z]*\), aborting.*/\1/p' |
    tr '\n' ' ')
kyt_expect "Filter Manager calls of DriverEntry" "$steps" \
    "FltRegisterFilter FltStartFiltering FltBuildDefaultSecurityDescriptor "
kyt_expect "KytGuard64.sys state" "$(kyt_service_state KytGuard)" 1

# Registered again over the first: stopped, deleted and created anew.
cp "$3" "$drivers/KytGuard.sys"
register KytGuard.sys
offset=$(kyt_size "$kyt_session_log")
kyt_expect "sc start of KytGuard.sys" "$(start)" 1114
kyt_wait_for 10 bash -c "tail -c +$((offset + 1)) '$kyt_session_log' | grep -aq 'ZwLoadDriver failed'" ||
    kyt_fail "the 32-bit driver's refusal not seen"
kyt_expect "kernel's refusal of KytGuard.sys" \
    "$(load_lines "$offset" | sed -n 's/.*ZwLoadDriver failed to create driver .*: \([0-9a-f]*\)$/\1/p')" \
    c0000142
kyt_expect "KytGuard.sys state" "$(kyt_service_state KytGuard)" 1
