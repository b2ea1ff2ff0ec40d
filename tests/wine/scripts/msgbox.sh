# Message boxes answered: each box of the table is shown by kyt_wine_msgbox through the
# seam, found on the Xvfb display by its caption "提醒", answered with keys by xdotool, and
# the id the program got back compared. A picture of the first box is kept in the run
# folder (msgbox.png) for a person to see the Chinese text drawn.
# Usage: msgbox.sh RUN_FOLDER PROGRAMS_FOLDER
source "$(dirname "$0")/wine_lib.sh"
kyt_wine_require
[ -n "${DISPLAY:-}" ] || kyt_fail "no display recorded by the setup"
folder=$(kyt_case_folder msgbox)
cp "$1/kyt_wine_msgbox.exe" "$folder/"

# style          keys          answer
cases=(
    "0x00          Return        1"  # OK
    "0x01          Escape        2"  # OK/Cancel: Escape cancels
    "0x01          Tab+Return    2"  # OK/Cancel: the second button
    "0x24          y             6"  # Yes/No with the question icon
    "0x104         Return        7"  # Yes/No, default button 2
    "0x04          n             7"
    "0x02          r             4"  # Abort/Retry/Ignore
    "0x05          Escape        2"  # Retry/Cancel
)

answer_box() {
    local style=$1 keys=$2 out=$kyt_run/msgbox.out
    rm -f "$out"
    kyt_wine 60 'C:\KytWine\msgbox\kyt_wine_msgbox.exe' "$style" >"$out" 2>/dev/null &
    local pid=$!
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^提醒$' | head -1) ||
        { kill "$pid" 2>/dev/null; kyt_fail "box $style not shown"; }
    [ -s "$kyt_run/msgbox.png" ] || import -window root "$kyt_run/msgbox.png" 2>/dev/null || true
    kyt_answer_window "$window" "$keys" "$out" '^answer' || true
    wait "$pid" || kyt_fail "kyt_wine_msgbox $style exited with $?"
    # The box is gone once the answer came back.
    kyt_wait_for 10 bash -c "! xdotool search --name '^提醒$' >/dev/null 2>&1" ||
        kyt_fail "box $style still shown"
    tr -d '\r' <"$out" | awk '/^answer/ { print $2 }'
}

for line in "${cases[@]}"; do
    read -r style keys expected <<<"$line"
    kyt_expect "box $style answered with $keys" "$(answer_box "$style" "$keys")" "$expected"
done
