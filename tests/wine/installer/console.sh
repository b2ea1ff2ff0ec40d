# The console KytGuard.exe under Wine in an installation made through the installer's
# window: its version resource and subsystem as Windows reads them; started from the
# installation it shows its window "Kyt·防篡改管理控制台" with no task listed for the
# installer's config.db, and its close button ends it with exit code 0; after kyttool.exe
# has added a task to that config.db it lists the task in the first row, and WM_CLOSE
# (Alt+F4) ends it with exit code 0.
# Usage: console.sh RUN_FOLDER KytGuardSetup.exe kyttool.exe PROGRAMS_FOLDER
source "$(dirname "$0")/../scripts/wine_lib.sh"
source "$(dirname "$0")/window_lib.sh"
kyt_wine_require
[ -n "${DISPLAY:-}" ] || kyt_fail "no display recorded by the setup"
case_dir='C:\KytWine\console'
folder=$(kyt_case_folder console)
cp "$1" "$folder/KytGuardSetup.exe"
cp "$2" "$folder/kyttool.exe"
cp "$3/kyt_wine_file_info.exe" "$folder/"
target="$case_dir\\Guard"
config="$target\\config.db"
console_status=$kyt_run/console.status

cleanup() {
    kyt_setup_stop
    kyt_end_programs_in "$case_dir"
    kyt_close_consoles || true
    kyt_remove_installation_traces
}
trap cleanup EXIT
cleanup

kyt_setup_start "$case_dir\\KytGuardSetup.exe"
window=$(kyt_setup_window) || true
[ -n "$window" ] || kyt_fail "the installer's window was not shown (see setup.err)"
kyt_install_into "$window" "$target"
kyt_close_started_console

kyt_wine 30 "$case_dir\\kyt_wine_file_info.exe" "$target\\KytGuard.exe" | tr -d '\r' \
    >"$kyt_run/console-info.txt" || kyt_fail "no version resource in KytGuard.exe"
for line in FixedFileVersion=3.0.0.0 FixedProductVersion=3.0.0.0 Subsystem=2; do
    grep -qxF "$line" "$kyt_run/console-info.txt" ||
        kyt_fail "KytGuard.exe: no $line in: $(tr '\n' ' ' <"$kyt_run/console-info.txt")"
done
echo "ok: version resource and subsystem of KytGuard.exe"

# kyttool ARGS...: the Windows build's kyttool.exe on the installation's config.db.
kyttool() {
    kyt_wine 30 "$case_dir\\kyttool.exe" "$@" | tr -d '\r'
}

# start_console: the installed console in the background; its window's id in $console.
start_console() {
    kyt_wine_background console 120 "$target\\KytGuard.exe"
    console=$(timeout 60 xdotool search --sync --onlyvisible --name "$kyt_console_title" 2>/dev/null |
        head -1) || true
}

# expect_ended HOW: the window is gone and the program ended with exit code 0.
expect_ended() {
    kyt_wait_for 20 kyt_no_console || kyt_fail "the console's window stayed after $1"
    kyt_wait_for 20 test -s "$console_status" || kyt_fail "the console still runs after $1"
    kyt_expect "exit code after $1" "$(cat "$console_status")" 0
}

# task_row_ink NAME: dark pixels in the list's first row of a settled picture of the window.
task_row_ink() {
    kyt_wait_settled "$console"
    convert "$(kyt_shot "$console" "$1")" -crop 760x20+30+276 -threshold 50% \
        -format '%[fx:int(w*h*(1-mean))]' info:
}

kyt_expect "tasks of the installer's config.db" "$(kyttool task list "$config")" ""
start_console
[ -n "$console" ] || kyt_fail "the console's window was not shown (see console.err)"
eval "$(timeout 10 xdotool getwindowgeometry --shell "$console")"
echo "ok: console window shown (${WIDTH}x$HEIGHT)"
ink=$(task_row_ink console-empty)
[ "$ink" -lt 5 ] || kyt_fail "the first row shows something with no task ($ink dark pixels)"
echo "ok: no task listed ($ink dark pixels)"
kyt_click "$console" $((WIDTH - 21)) 17  # CloseBtn, 18 pixels wide, 12 from the right edge
expect_ended "the close button"

kyttool task add "$config" 'D:\wwwroot\site1' --deny write,delete >/dev/null ||
    kyt_fail "kyttool could not add a task"
kyt_expect "tasks after kyttool" "$(kyttool task list "$config")" '1 on dir -WD--- ------ D:\wwwroot\site1'
start_console
[ -n "$console" ] || kyt_fail "the console's window was not shown again"
ink=$(task_row_ink console-task)
[ "$ink" -gt 50 ] || kyt_fail "the task added by kyttool is not listed ($ink dark pixels)"
echo "ok: the task is listed ($ink dark pixels)"
timeout 10 xdotool key --window "$console" alt+F4
expect_ended "WM_CLOSE"
