# The installer's window under Wine: shown with its title, 600 x 410 pixels, in the middle
# of the screen; drawn by GDI and GDI+ (the blue top band, the white body, the label's
# text, the install button's blue, the directory button's hot picture under the pointer);
# moved by a drag in the top 230 pixels only; ended with exit code 0 by its close button.
# Usage: window.sh RUN_FOLDER KytGuardSetup.exe
source "$(dirname "$0")/../scripts/wine_lib.sh"
source "$(dirname "$0")/window_lib.sh"
kyt_wine_require
[ -n "${DISPLAY:-}" ] || kyt_fail "no display recorded by the setup"
folder=$(kyt_case_folder setup-window)
cp "$1" "$folder/KytGuardSetup.exe"
trap kyt_setup_stop EXIT

kyt_setup_start 'C:\KytWine\setup-window\KytGuardSetup.exe'
window=$(kyt_setup_window) || true
[ -n "$window" ] || kyt_fail "the installer's window was not shown (see setup.err)"
eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
kyt_expect "window size" "${WIDTH}x$HEIGHT" "600x410"
# Xvfb's screen is 1024 x 768 and has no task bar: the work area is the whole screen.
kyt_expect "window place" "$X,$Y" "$(((1024 - 600) / 2)),$(((768 - 410) / 2))"

shot=$(kyt_shot "$window" setup-window)
kyt_expect_colour "top band, left" "$shot" 10 10 'b > 180 && b > r + 100'
kyt_expect_colour "top band, right" "$shot" 590 200 'b > 180 && b > r + 100'
kyt_expect_colour "body" "$shot" 20 300 'r > 250 && g > 250 && b > 250'
kyt_expect_colour "body under the button" "$shot" 300 375 'r > 250 && g > 250 && b > 250'
kyt_expect_colour "install button" "$shot" 245 330 'b > 200 && r < 80 && g > 100 && g < 160'
# "安装到:" (font 2, #333333) on white: some of its pixels are dark.
dark=$(convert "$shot" -crop 70x32+36+246 -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)
[ "$dark" -gt 20 ] || kyt_fail "the label 安装到: shows no text ($dark dark pixels)"
echo "ok: label text drawn ($dark dark pixels)"

# drag SCREEN_X SCREEN_Y DX DY: a press, two moves and a release on the screen.
drag() {
    timeout 10 xdotool mousemove "$1" "$2" mousedown 1 sleep 0.3 \
        mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) sleep 0.2 \
        mousemove $(($1 + $3)) $(($2 + $4)) sleep 0.3 mouseup 1
    sleep 0.5
}
drag $((X + 300)) $((Y + 120)) 40 30
eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
kyt_expect "place after a caption drag" "$X,$Y" "252,209"
drag $((X + 300)) $((Y + 300)) 40 30
eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
kyt_expect "place after a drag on the body" "$X,$Y" "252,209"

# The pointer over a button repaints only that button, in its hot picture.
kyt_expect_colour "directory button" "$shot" 490 250 'r > 250 && g > 250 && b > 250'
timeout 10 xdotool mousemove --window "$window" 490 250
sleep 0.5
hot=$(kyt_shot "$window" setup-window-hot)
kyt_expect_colour "directory button under the pointer" "$hot" 490 250 'r > 225 && r < 245 && b > 250'
kyt_expect_colour "body beside it" "$hot" 20 300 'r > 250 && g > 250 && b > 250'

kyt_click "$window" 583 15  # CloseBtn
kyt_expect "exit code after the close button" "$(kyt_setup_exit 30)" 0
kyt_wait_for 10 bash -c "! timeout 10 xdotool search --name '$kyt_setup_title' >/dev/null 2>&1" ||
    kyt_fail "the window is still there"
echo "ok: window gone"
