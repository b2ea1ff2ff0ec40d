# Sourced by the installer cases after the suite's wine_lib.sh: the installer started on
# the display, its window found, clicked, typed into and photographed, its boxes answered.

kyt_setup_title='^Kyt·vidoz\[免费版\]$'
kyt_box_title='^提醒$'
kyt_setup_pid=
kyt_setup_status=$kyt_run/setup.status
# Points of the installer's window: the directory's edit and 立即安装.
kyt_directory_edit=(400 262)
kyt_install_button=(299 341)

# kyt_setup_start PROGRAM_PATH_IN_WINDOWS: the installer in the background (at most 240 s);
# its exit code lands in setup.status.
kyt_setup_start() {
    kyt_wine_background setup 240 "$1"
    kyt_setup_pid=$kyt_background_pid
}

# Ends a running installer, whatever state it is in (the cases' EXIT trap calls it).
kyt_setup_stop() {
    if [ -n "$kyt_setup_pid" ] && kill -0 "$kyt_setup_pid" 2>/dev/null; then
        pkill -TERM -P "$kyt_setup_pid" 2>/dev/null || true
        wait "$kyt_setup_pid" 2>/dev/null || true
    fi
    kyt_setup_pid=
}

# The installer's window id, once it is shown (at most 60 s).
kyt_setup_window() {
    timeout 60 xdotool search --sync --onlyvisible --name "$kyt_setup_title" 2>/dev/null | head -1
}

# kyt_setup_exit SECONDS: the installer's exit code once it has ended.
kyt_setup_exit() {
    kyt_wait_for "$1" test -s "$kyt_setup_status" || kyt_fail "the installer is still running"
    cat "$kyt_setup_status"
}

# kyt_click WINDOW X Y: a left click at a point of the window's client area.
kyt_click() {
    timeout 10 xdotool windowraise "$1"
    timeout 10 xdotool mousemove --window "$1" "$2" "$3" click 1
}

# kyt_replace_text WINDOW X Y TEXT: clicks into the edit at X,Y, removes its text and types.
kyt_replace_text() {
    kyt_click "$1" "$2" "$3"
    timeout 10 xdotool key End
    timeout 30 xdotool key --repeat 80 --delay 5 BackSpace
    # xdotool reads the text in the locale's encoding: CI runs without one.
    [ -z "$4" ] || LC_ALL=C.UTF-8 timeout 30 xdotool type --delay 20 "$4"
}

# kyt_shot WINDOW NAME: the window's picture in NAME.png of the run folder; prints the path.
kyt_shot() {
    local file=$kyt_run/$2.png
    timeout 20 import -window "$1" "$file" || kyt_fail "no picture of window $1"
    echo "$file"
}

# kyt_pixel FILE X Y: "R G B" of one pixel.
kyt_pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

# kyt_expect_colour WHAT FILE X Y RULE: RULE is an awk condition over r, g and b.
kyt_expect_colour() {
    local rgb
    rgb=$(kyt_pixel "$2" "$3" "$4")
    echo "$rgb" | awk '{ r = $1; g = $2; b = $3 } END { exit !('"$5"') }' ||
        kyt_fail "$1: pixel $3,$4 is ($rgb), not $5"
    echo "ok: $1 ($rgb)"
}

# kyt_box_shown SECONDS: the id of a visible message box of the installer.
kyt_box_shown() {
    timeout "$1" xdotool search --sync --onlyvisible --name "$kyt_box_title" 2>/dev/null | head -1
}

kyt_no_box() {
    ! timeout 10 xdotool search --onlyvisible --name "$kyt_box_title" >/dev/null 2>&1
}

# kyt_answer_box KEY: answers the installer's box with KEY until it is gone; a picture of
# it is kept as box-N.png.
kyt_answer_box() {
    local box attempt
    box=$(kyt_box_shown 60) || true
    if [ -z "$box" ]; then
        timeout 20 import -window root "$kyt_run/no-box.png" 2>/dev/null || true
        kyt_fail "no message box shown (the screen: no-box.png)"
    fi
    kyt_shot "$box" "box-$((++kyt_boxes))" >/dev/null
    for attempt in 1 2 3 4 5; do
        timeout 10 xdotool mousemove --window "$box" 6 6 click 1 2>/dev/null || true
        timeout 10 xdotool key --window "$box" "$1" 2>/dev/null || true
        kyt_wait_for 3 kyt_no_box && { echo "ok: box answered with $1"; return 0; }
    done
    kyt_fail "the message box stayed after $1"
}
kyt_boxes=0

# The console's window; the installation starts the console, and its window would cover
# the installer's next one.
kyt_console_title='^Kyt·防篡改管理控制台$'

kyt_no_console() {
    ! timeout 10 xdotool search --onlyvisible --name "$kyt_console_title" >/dev/null 2>&1
}

kyt_console_shown() {
    ! kyt_no_console
}

kyt_console_started() {
    [ -e "$kyt_started_in/console_started.txt" ] || kyt_console_shown
}

# kyt_close_started_console FOLDER: waits (at most 30 s) for the console the installation
# into FOLDER (Linux path) starts as it ends — its window, or the stand-in console's
# marker file — and closes it.
kyt_close_started_console() {
    kyt_started_in=$1
    kyt_wait_for 30 kyt_console_started || kyt_fail "the installation did not start the console"
    echo "ok: console started"
    kyt_close_consoles || kyt_fail "the installation's console stayed open"
}

# Closes every console window with Alt+F4; fails when one is still shown after 20 s.
kyt_close_consoles() {
    local console
    for console in $(timeout 10 xdotool search --onlyvisible --name "$kyt_console_title" \
        2>/dev/null); do
        timeout 10 xdotool mousemove --window "$console" 300 10 click 1 key alt+F4 \
            2>/dev/null || true
    done
    kyt_wait_for 20 kyt_no_console
}

# kyt_install_into WINDOW WINDOWS_FOLDER: types the folder into the installer's window,
# clicks 立即安装 and waits (at most 120 s) for the installer to end with exit code 0. A
# box shown meanwhile fails the case (its picture: unexpected-box.png).
kyt_install_into() {
    local deadline
    kyt_replace_text "$1" "${kyt_directory_edit[@]}" "$2"
    kyt_click "$1" "${kyt_install_button[@]}"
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
}

kyt_uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\KytGuard'
kyt_event_source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\KytGuard'
kyt_program_group="$kyt_drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kyt软件"
kyt_desktop_link="$kyt_drive_c/users/${USER:-$(id -un)}/Desktop/Kyt·vidoz[免费版].lnk"

# Removes what an installation leaves outside its folder: both services, the record, the
# driver files, the links, the uninstall entry and the event source; a case's fresh
# installation finds none.
kyt_remove_installation_traces() {
    kyt_remove_service KytGdSvc
    kyt_remove_service KytGuard
    rm -rf "$kyt_drive_c/windows/KytGuard.db" "$kyt_program_group" "$kyt_desktop_link" \
        "$kyt_drive_c"/windows/{system32,syswow64}/drivers/KytGuard{,64}.sys
    kyt_wine 30 reg delete "$kyt_uninstall_key" /reg:64 /f >/dev/null 2>&1 || true
    kyt_wine 30 reg delete "$kyt_event_source_key" /f >/dev/null 2>&1 || true
}

# kyt_installed_case CASE_DIR TARGET TARGET_DIR: the opening of a case that works on a real
# installation: its leftovers cleared now and again on exit (whatever happens), the
# installer of CASE_DIR run into TARGET, and the console it starts waited for and closed.
kyt_installed_case() {
    kyt_case_dir=$1
    trap kyt_installed_case_cleanup EXIT
    kyt_installed_case_cleanup
    kyt_setup_start "$1\\KytGuardSetup.exe"
    local window
    window=$(kyt_setup_window) || true
    [ -n "$window" ] || kyt_fail "the installer's window was not shown (see setup.err)"
    kyt_install_into "$window" "$2"
    kyt_close_started_console "$3"
}

kyt_installed_case_cleanup() {
    kyt_setup_stop
    kyt_end_programs_in "$kyt_case_dir"
    kyt_close_consoles || true
    kyt_remove_installation_traces
}
