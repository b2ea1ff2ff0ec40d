# Installations through the installer's window under Wine, driven by xdotool as a person
# would: an emptied directory edit is refused by a box (answered) and the window is ready
# again (message 6690 sent by the worker thread); a typed directory and 立即安装 install
# everything — the files, the record, both services (KytGdSvc running), the shortcut, the
# console started — and the program ends with exit code 0. Started again, the installer
# finds the installation: the directory button only warns, and a No to the overwrite
# question changes nothing. The target folder, made beforehand for anyone to write in, is
# left read and execute for Everyone (what of its access list Wine keeps).
# Usage: install.sh RUN_FOLDER KytGuardSetup.exe PROGRAMS_FOLDER
source "$(dirname "$0")/../scripts/wine_lib.sh"
source "$(dirname "$0")/window_lib.sh"
kyt_wine_require
[ -n "${DISPLAY:-}" ] || kyt_fail "no display recorded by the setup"
folder=$(kyt_case_folder setup-install)
cp "$1" "$folder/KytGuardSetup.exe"
cp "$2/kyt_wine_folder_access.exe" "$folder/"
setup='C:\KytWine\setup-install\KytGuardSetup.exe'
target='C:\KytWine\installed\Guard_1'
target_dir=$kyt_drive_c/KytWine/installed/Guard_1
services='HKLM\SYSTEM\CurrentControlSet\Services'

cleanup() {
    kyt_setup_stop
    kyt_close_consoles || true
    kyt_remove_service KytGdSvc
    kyt_remove_service KytGuard
}
trap cleanup EXIT
kyt_setup_stop
kyt_close_consoles || true
kyt_remove_installation_traces
rm -rf "$kyt_drive_c/KytWine/installed"
mkdir -p "$target_dir"
chmod 0777 "$target_dir"

install_button_idle() {
    kyt_expect_colour "$1" "$(kyt_shot "$window" "$2")" 245 330 'b > 200 && r < 80'
}

kyt_setup_start "$setup"
window=$(kyt_setup_window) || true
[ -n "$window" ] || kyt_fail "the installer's window was not shown (see setup.err)"

# An empty directory: "安装目录没有选择!", then the window is ready again.
kyt_replace_text "$window" "${kyt_directory_edit[@]}" ""
kyt_click "$window" "${kyt_install_button[@]}"
kyt_answer_box Return
install_button_idle "install button ready after the refusal" refused
kyt_expect "KytGuard after the refusal" "$(kyt_service_state KytGuard)" ""

# A typed directory, installed.
kyt_install_into "$window" "$target"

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
kyt_expect "event source's message file" \
    "$(kyt_reg_value "$kyt_event_source_key" EventMessageFile)" "REG_EXPAND_SZ $target\KytGdSvc.exe"
kyt_expect "event source's types" "$(kyt_reg_value "$kyt_event_source_key" TypesSupported)" \
    "REG_DWORD 0x7"
[ -s "$kyt_desktop_link" ] || kyt_fail "no desktop shortcut"
echo "ok: desktop shortcut"
kyt_close_started_console "$target_dir"
access=$kyt_run/install-access.txt
kyt_wine 30 'C:\KytWine\setup-install\kyt_wine_folder_access.exe' "$target" | tr -d '\r' >"$access" ||
    kyt_fail "the installation folder's security not read: $(cat "$access")"
grep -qx 'Ace=S-1-1-0 0x1200a9 0x3' "$access" ||
    kyt_fail "Everyone is not left read and execute in $target: $(tr '\n' ' ' <"$access")"
kyt_expect "others' bits of the installation folder" "$(stat -c %A "$target_dir" | cut -c8-10)" r-x
echo "ok: the installation folder is read and execute for Everyone"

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
kyt_click "$window" "${kyt_install_button[@]}"
kyt_answer_box n
install_button_idle "install button ready after No" declined
kyt_expect "record after No" "$(installer_record)" "$record"
kyt_expect "KytGdSvc state after No" "$(kyt_service_state KytGdSvc)" 4
kyt_click "$window" 583 15  # CloseBtn
kyt_expect "exit code after the close button" "$(kyt_setup_exit 30)" 0
