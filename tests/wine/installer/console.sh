# The console KytGuard.exe under Wine in an installation made through the installer's
# window: its version resource and subsystem as Windows reads them; started from the
# installation it shows its window "Kyt·防篡改管理控制台" with KytGdSvc running, the
# driver not loaded (as Wine has it) and no task listed for the installer's config.db,
# and its close button ends it with exit code 0; after kyttool.exe has added a task to
# that config.db it lists the task in the first row, and WM_CLOSE (Alt+F4) ends it with
# exit code 0; with a password set by kyttool.exe it shows only its password page,
# refuses a wrong password and lists the task after the right one.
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
target_dir=$folder/Guard
config="$target\\config.db"
console_status=$kyt_run/console.status

kyt_installed_case "$case_dir" "$target" "$target_dir"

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
    console=$(timeout 60 xdotool search --sync --onlyvisible --name "$kyt_console_title" \
        2>/dev/null | head -1) || true
    [ -n "$console" ] || kyt_fail "the console's window was not shown ($(not_shown))"
}

# What the display and the program show instead: a picture of the screen, the titles of
# the windows on it, the program's exit code if it has ended.
not_shown() {
    local window
    timeout 20 import -window root "$kyt_run/no-console.png" 2>/dev/null || true
    printf 'the screen: no-console.png; windows:'
    for window in $(timeout 10 xdotool search --onlyvisible --name . 2>/dev/null); do
        printf ' "%s"' "$(timeout 10 xdotool getwindowname "$window" 2>/dev/null)"
    done
    printf '; exit code: %s' "$(cat "$console_status" 2>/dev/null || echo none yet)"
}

# expect_ended HOW: the window is gone and the program ended with exit code 0.
expect_ended() {
    kyt_wait_for 20 kyt_no_console || kyt_fail "the console's window stayed after $1"
    kyt_wait_for 20 test -s "$console_status" || kyt_fail "the console still runs after $1"
    kyt_expect "exit code after $1" "$(cat "$console_status")" 0
}

# pixels NAME GEOMETRY RULE: the pixels of a part (WxH+X+Y) of a settled picture of the
# window for which the fx RULE holds.
pixels() {
    kyt_wait_settled "$console"
    convert "$(kyt_shot "$console" "$1")" -crop "$2" +repage -fx "$3" \
        -format '%[fx:int(w*h*mean+0.5)]' info:
}
dark='intensity < 0.5'
red='r - g > 0.3'
green='g - r > 0.25'
first_row=760x20+30+276
tabs=440x30+20+74  # 防护任务 设置 拦截日志 拦截检测
service_state=80x20+238+126  # the state texts of KytGdSvc and KytGuard
driver_state=80x20+238+152
password_error=300x28+260+278

kyt_expect "tasks of the installer's config.db" "$(kyttool task list "$config")" ""
start_console
eval "$(timeout 10 xdotool getwindowgeometry --shell "$console")"
echo "ok: console window shown (${WIDTH}x$HEIGHT)"
ink=$(pixels console-empty $first_row "$dark")
[ "$ink" -lt 5 ] || kyt_fail "the first row shows something with no task ($ink dark pixels)"
echo "ok: no task listed ($ink dark pixels)"
# Read through Wine's service manager: KytGdSvc runs (green), the driver is not loaded (red).
ink=$(pixels console-empty $service_state "$green")
[ "$ink" -gt 20 ] || kyt_fail "KytGdSvc is not shown running ($ink green pixels)"
ink=$(pixels console-empty $driver_state "$red")
[ "$ink" -gt 20 ] || kyt_fail "KytGuard is not shown as not loaded ($ink red pixels)"
echo "ok: the service shown running, the driver not loaded"
kyt_click "$console" $((WIDTH - 21)) 17  # the middle of CloseBtn (790..808 of 820)
expect_ended "the close button"

kyttool task add "$config" 'D:\wwwroot\site1' --deny write,delete >/dev/null ||
    kyt_fail "kyttool could not add a task"
kyt_expect "tasks after kyttool" "$(kyttool task list "$config")" \
    '1 on dir -WD--- ------ D:\wwwroot\site1\'
start_console
ink=$(pixels console-task $first_row "$dark")
[ "$ink" -gt 50 ] || kyt_fail "the task added by kyttool is not listed ($ink dark pixels)"
echo "ok: the task is listed ($ink dark pixels)"
timeout 10 xdotool key --window "$console" alt+F4
expect_ended "WM_CLOSE"

# With a password the console shows nothing but its password page until it is given.
printf 'kyt-2026\n' | "${kyt_locale[@]}" timeout -k 5 30 wine "$case_dir\\kyttool.exe" password \
    "$config" || kyt_fail "kyttool could not set the password"
start_console
kyt_expect "the pages hidden before the password" "$(pixels console-locked $tabs "$dark")" 0
give_password() {
    kyt_replace_text "$console" 380 251 "$1"
    kyt_click "$console" 558 251  # 确定
}
give_password wrong
ink=$(pixels console-wrong-password $password_error "$red")
[ "$ink" -gt 20 ] || kyt_fail "no error shown for a wrong password ($ink red pixels)"
echo "ok: a wrong password refused"
kyt_expect "the pages hidden after a wrong password" \
    "$(pixels console-still-locked $tabs "$dark")" 0
give_password kyt-2026
ink=$(pixels console-unlocked $first_row "$dark")
[ "$ink" -gt 50 ] || kyt_fail "the task is not listed after the password ($ink dark pixels)"
echo "ok: the password opens the console ($ink dark pixels in the first row)"
timeout 10 xdotool key --window "$console" alt+F4
expect_ended "WM_CLOSE with a password"
