# Sourced by the installer cases after the suite's wine_lib.sh: the installer started on
# the display, its window found, clicked, typed into and photographed, its boxes answered.

kyt_setup_title='^Kyt·vidoz\[免费版\]$'
kyt_box_title='^提醒$'
kyt_setup_pid=
kyt_setup_status=$kyt_run/setup.status

# kyt_setup_start PROGRAM_PATH_IN_WINDOWS: the installer in the background (at most 240 s);
# its exit code lands in setup.status.
kyt_setup_start() {
    rm -f "$kyt_setup_status"
    (
        status=0
        kyt_wine 240 "$1" >"$kyt_run/setup.out" 2>"$kyt_run/setup.err" || status=$?
        echo "$status" >"$kyt_setup_status"
    ) &
    kyt_setup_pid=$!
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
    [ -z "$4" ] || timeout 30 xdotool type --delay 20 "$4"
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
