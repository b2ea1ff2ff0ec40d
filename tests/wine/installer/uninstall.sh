# The uninstaller under Wine after a real installation through the installer's window: the
# installed Uninstall.exe is this build's and carries its version resource; its one box
# answered with Return (its default button, No) changes nothing; answered Yes it ends the
# console started from the installation (exit code 0, its window gone), removes both
# services, the program files, the links, the driver file of the real drivers folder and
# the uninstall entry, keeps what is not the product's, and its batch deletes
# Uninstall.exe and then itself once the uninstaller has ended.
# Usage: uninstall.sh RUN_FOLDER KytGuardSetup.exe Uninstall.exe PROGRAMS_FOLDER
source "$(dirname "$0")/../scripts/wine_lib.sh"
source "$(dirname "$0")/window_lib.sh"
kyt_wine_require
[ -n "${DISPLAY:-}" ] || kyt_fail "no display recorded by the setup"
case_dir='C:\KytWine\uninstall'
folder=$(kyt_case_folder uninstall)
cp "$1" "$folder/KytGuardSetup.exe"
cp "$3/kyt_wine_file_info.exe" "$folder/"
# A blank and Chinese in the path: the batch names the uninstaller in code page 936.
target="$case_dir\\网站 防护"
target_dir="$folder/网站 防护"
uninstaller="$target\\Uninstall.exe"
drivers=$kyt_drive_c/windows/system32/drivers
redirected_drivers=$kyt_drive_c/windows/syswow64/drivers
console_status=$kyt_run/uninstall-console.status

kyt_installed_case "$case_dir" "$target" "$target_dir"
cmp -s "$target_dir/Uninstall.exe" "$2" ||
    kyt_fail "the installed Uninstall.exe is not this build's"
echo "ok: the installed Uninstall.exe is this build's"

# Version resource and subsystem (2, a GUI program: no console window) as Windows reads them.
info=$kyt_run/uninstall-info.txt
kyt_wine 30 "$case_dir\\kyt_wine_file_info.exe" "$uninstaller" | tr -d '\r' >"$info" ||
    kyt_fail "no version resource in Uninstall.exe: $(cat "$info")"
for line in FixedFileVersion=3.0.0.0 FixedProductVersion=3.0.0.0 \
    'FileDescription=Kyt·vidoz[免费版]卸载程序' InternalName=Uninstall.exe \
    OriginalFilename=Uninstall.exe CompanyName=Morvane Subsystem=2; do
    grep -qxF "$line" "$info" || kyt_fail "Uninstall.exe: no $line in: $(tr '\n' ' ' <"$info")"
done
echo "ok: version resource and subsystem of Uninstall.exe"

# What is not the product's: a file of the user's, the other width's driver file and the
# copy in the redirected folder, which the 32-bit uninstaller must leave.
printf mine >"$target_dir/notes.txt"
mkdir -p "$target_dir/Log/old"
printf day >"$target_dir/Log/2026-12-25.log"
printf old >"$target_dir/Log/old/2026-12-24.log"
printf other >"$drivers/KytGuard.sys"
printf redirected >"$redirected_drivers/KytGuard64.sys"

# Everything the uninstaller may change, as one text.
installed_state() {
    (cd "$folder" && find . -printf '%p %s\n' | sort)
    ls "$drivers" "$redirected_drivers" "$kyt_program_group"/* "$kyt_desktop_link" \
        "$kyt_drive_c/windows/KytGuard.db" 2>&1
    echo "KytGdSvc $(kyt_service_state KytGdSvc), KytGuard $(kyt_service_state KytGuard)"
    kyt_wine 30 reg query "$kyt_uninstall_key" /reg:64 2>&1 | tr -d '\r'
}

# run_uninstaller NAME KEY: Uninstall.exe from the installation, its box answered with KEY;
# fails unless it ends with exit code 0.
run_uninstaller() {
    kyt_wine_background "$1" 120 "$uninstaller"
    kyt_answer_box "$2"
    kyt_wait_for 60 test -s "$kyt_run/$1.status" || kyt_fail "$1: the uninstaller did not end"
    kyt_expect "$1: exit code" "$(cat "$kyt_run/$1.status")" 0
}

# The installed console, running as an administrator would have it open.
kyt_wine_background uninstall-console 150 "$target\\KytGuard.exe"
kyt_wait_for 60 kyt_console_shown || kyt_fail "the installed console's window was not shown"

[ -s "$kyt_desktop_link" ] && [ -s "$kyt_program_group/vidoz[免费版]/卸载Kyt·vidoz[免费版].lnk" ] ||
    kyt_fail "the installation made no desktop link or program group"
kyt_expect "KytGdSvc state before" "$(kyt_service_state KytGdSvc)" 4
before=$(installed_state)
grep -q DisplayName <<<"$before" || kyt_fail "no uninstall entry after the installation"

# Return takes the default button, which must be No (style 0x124).
run_uninstaller uninstall-no Return
kyt_expect "everything after No" "$(installed_state)" "$before"
[ ! -e "$console_status" ] && kyt_console_shown || kyt_fail "the console ended after No"
echo "ok: the console runs on after No"

run_uninstaller uninstall-yes y
kyt_wait_for 10 test -s "$console_status" || kyt_fail "the console was not ended"
kyt_expect "the console's exit code" "$(cat "$console_status")" 0
kyt_wait_for 20 kyt_no_console || kyt_fail "the console's window stayed"
kyt_traces "$kyt_run/uninstall-yes.err" | grep -qx 'pid = [0-9]*' ||
    kyt_fail "no trace of the console's process id"
service_gone() {
    [ -z "$(kyt_service_state "$1")" ]
}
kyt_wait_for 30 service_gone KytGdSvc || kyt_fail "KytGdSvc is still registered"
kyt_wait_for 30 service_gone KytGuard || kyt_fail "KytGuard is still registered"
echo "ok: both services gone"
for gone in KytGuard.exe KytGdSvc.exe config.db Log "$drivers/KytGuard64.sys" \
    "$kyt_desktop_link" "$kyt_program_group/vidoz[免费版]"; do
    [[ $gone == /* ]] || gone=$target_dir/$gone
    [ ! -e "$gone" ] || kyt_fail "${gone#"$kyt_drive_c"} was not removed"
done
echo "ok: program files, driver file, links and group removed"
for kept in "$target_dir/notes.txt" "$drivers/KytGuard.sys" "$redirected_drivers/KytGuard64.sys" \
    "$kyt_drive_c/windows/KytGuard.db" "$kyt_program_group"; do
    [ -e "$kept" ] || kyt_fail "${kept#"$kyt_drive_c"} was removed"
done
echo "ok: the user's file, the other driver files, the record and Kyt软件 kept"
kyt_wine 30 reg query "$kyt_uninstall_key" /reg:64 >/dev/null 2>&1 &&
    kyt_fail "the uninstall entry is still there"
kyt_wine 30 reg query "${kyt_uninstall_key%\\*}" /reg:64 >/dev/null 2>&1 ||
    kyt_fail "the Uninstall key itself was removed"
echo "ok: uninstall entry removed"
kyt_wine 30 reg query "$kyt_event_source_key" >/dev/null 2>&1 &&
    kyt_fail "the event source is still registered"
echo "ok: event source removed"

# The batch deletes the uninstaller's file once its process has ended, then itself.
batch_done() {
    [ ! -e "$target_dir/Uninstall.exe" ] && [ ! -e "$target_dir/Uninstall.BAT" ]
}
kyt_wait_for 30 batch_done ||
    kyt_fail "left after the batch: $(ls "$target_dir" | tr '\n' ' ')"
kyt_expect "the installation folder after the batch" "$(ls -A "$target_dir")" notes.txt
