# Installations through the installer's window under Wine, driven by xdotool as a person
# would: an emptied directory edit is refused by a box (answered) and the window is ready
# again (message 6690 sent by the worker thread); a typed directory and 立即安装 install
# everything — the files, the record, both services (KytGdSvc running), the shortcut, the
# console started — and the program ends with exit code 0. Started again, the installer
# finds the installation: the directory button only warns, and a No to the overwrite
# question changes nothing.
# Usage: install.sh RUN_FOLDER KytGuardSetup.exe
source "$(dirname "$0")/../scripts/wine_lib.sh"
source "$(dirname "$0")/window_lib.sh"
kyt_wine_require
[ -n "${DISPLAY:-}" ] || kyt_fail "no display recorded by the setup"
folder=$(kyt_case_folder setup-install)
cp "$1" "$folder/KytGuardSetup.exe"
setup='C:\KytWine\setup-install\KytGuardSetup.exe'
target='C:\KytWine\installed\Guard_1'
target_dir=$kyt_drive_c/KytWine/installed/Guard_1
services='HKLM\SYSTEM\CurrentControlSet\Services'
console_title='^Kyt·防篡改管理控制台$'
edit_x=400 edit_y=262 install_x=299 install_y=341

# The console's window would cover the installer's next one.
close_consoles() {
    local console
    for console in $(timeout 10 xdotool search --onlyvisible --name "$console_title" 2>/dev/null); do
        timeout 10 xdotool mousemove --window "$console" 300 10 click 1 key alt+F4 2>/dev/null || true
    done
    kyt_wait_for 20 bash -c "! timeout 10 xdotool search --onlyvisible --name '$console_title' >/dev/null 2>&1"
}

cleanup() {
    kyt_setup_stop
    close_consoles || true
    kyt_remove_service KytGdSvc
    kyt_remove_service KytGuard
}
trap cleanup EXIT
cleanup
rm -rf "$kyt_drive_c/KytWine/installed" "$kyt_drive_c/windows/KytGuard.db" \
    "$kyt_drive_c"/windows/{system32,syswow64}/drivers/KytGuard{,64}.sys

install_button_idle() {
    kyt_expect_colour "$1" "$(kyt_shot "$window" "$2")" 245 330 'b > 200 && r < 80'
}

kyt_setup_start "$setup"
window=$(kyt_setup_window) || true
[ -n "$window" ] || kyt_fail "the installer's window was not shown (see setup.err)"

# An empty directory: "安装目录没有选择!", then the window is ready again.
kyt_replace_text "$window" $edit_x $edit_y ""
kyt_click "$window" $install_x $install_y
kyt_answer_box Return
install_button_idle "install button ready after the refusal" refused
kyt_expect "KytGuard after the refusal" "$(kyt_service_state KytGuard)" ""

# A typed directory, installed.
kyt_replace_text "$window" $edit_x $edit_y "$target"
kyt_click "$window" $install_x $install_y
deadline=$((SECONDS + 120))
until [ -s "$kyt_setup_status" ]; do
    if ! kyt_no_box; then
        kyt_shot "$(kyt_box_shown 5)" unexpected-box >/dev/null || true
        kyt_fail "the installation showed a box (see unexpected-box.png)"
    fi
    [ $SECONDS -lt $deadline ] || kyt_fail "the installation did not end"
    sleep 0.5
done
kyt_expect "installer exit code" "$(cat "$kyt_setup_status")" 0

for file in KytGuard.exe KytGdSvc.exe config.db; do
    [ -s "$target_dir/$file" ] || kyt_fail "$target\\$file not written"
    echo "ok: $file written"
done
grep -qxF "apppath=$target"$'\r' "$kyt_drive_c/windows/KytGuard.db" ||
    kyt_fail "KytGuard.db does not name $target"
[ -s "$kyt_drive_c/windows/system32/drivers/KytGuard64.sys" ] ||
    kyt_fail "no KytGuard64.sys in the 64-bit drivers folder"
echo "ok: record and driver file"
kyt_expect "KytGdSvc ImagePath" "$(kyt_reg_value "$services\\KytGdSvc" ImagePath)" \
    "REG_SZ \"$target\\KytGdSvc.exe\""
kyt_expect "KytGuard ImagePath" "$(kyt_reg_value "$services\\KytGuard" ImagePath | cut -d' ' -f2-)" \
    'C:\windows\system32\drivers\KytGuard64.sys'
kyt_expect "KytGdSvc state" "$(kyt_service_state KytGdSvc)" 4
ls "$kyt_drive_c"/users/*/Desktop/'Kyt·vidoz[免费版].lnk' >/dev/null 2>&1 ||
    ls "$kyt_drive_c"/users/Public/Desktop/'Kyt·vidoz[免费版].lnk' >/dev/null 2>&1 ||
    kyt_fail "no desktop shortcut"
echo "ok: desktop shortcut"
console_started() {
    [ -e "$target_dir/console_started.txt" ] ||
        timeout 10 xdotool search --onlyvisible --name "$console_title" >/dev/null 2>&1
}
kyt_wait_for 30 console_started || kyt_fail "the console was not started"
echo "ok: console started"
close_consoles || kyt_fail "the console's window stayed open"

# Started again: the installation is found; No to overwriting leaves it as it is.
# The installer's part of the record; the running service changes SYSOK on its own time.
installer_record() {
    grep -av '^SYSOK=' "$kyt_drive_c/windows/KytGuard.db" | md5sum
}
record=$(installer_record)
kyt_setup_start "$setup"
window=$(kyt_setup_window) || true
[ -n "$window" ] || kyt_fail "the installer's window was not shown again"
# The directory button only warns now ("只能进行覆盖安装升级"): a box of the window's own
# thread, inside the button's click.
kyt_click "$window" 525 263
kyt_answer_box Return
kyt_click "$window" $install_x $install_y
kyt_answer_box n
install_button_idle "install button ready after No" declined
kyt_expect "record after No" "$(installer_record)" "$record"
kyt_expect "KytGdSvc state after No" "$(kyt_service_state KytGdSvc)" 4
kyt_click "$window" 583 15  # CloseBtn
kyt_expect "exit code after the close button" "$(kyt_setup_exit 30)" 0
