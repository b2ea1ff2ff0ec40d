# The folder chooser of the shell helpers: opened by kyt_wine_chooser below a root, found
# on the Xvfb display, answered with keys by xdotool; the folder it returns (or its
# cancel) compared. (The preselected folder is asked for, but Wine's dialog does not
# always select it when started from here: the cases move the selection themselves.)
# Usage: chooser.sh RUN_FOLDER PROGRAMS_FOLDER
source "$(dirname "$0")/wine_lib.sh"
kyt_wine_require
[ -n "${DISPLAY:-}" ] || kyt_fail "no display recorded by the setup"
folder=$(kyt_case_folder chooser)
cp "$1/kyt_wine_chooser.exe" "$folder/"
mkdir -p "$folder/目录/下一级"

# choose ROOT SELECTION KEYS: the program's line "chosen OK PATH" (UTF-8; Wine hands the
# arguments over in the ANSI code page).
choose() {
    local out=$kyt_run/chooser.out window
    rm -f "$out"
    kyt_wine 60 'C:\KytWine\chooser\kyt_wine_chooser.exe' "$1" "$2" >"$out" 2>/dev/null &
    local pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --classname '^kyt_wine_chooser.exe$' |
        head -1) || { kill "$pid" 2>/dev/null; kyt_fail "chooser not shown"; }
    # The dialog fills its tree after it shows; keys before that would be lost.
    kyt_wait_settled "$window"
    kyt_answer_window "$window" "$3" "$out" '^chosen' || true
    wait "$pid" || kyt_fail "kyt_wine_chooser exited with $?"
    tr -d '\r' <"$out" | sed -n 's/^chosen //p'
}

# The root's only folder, one row below it.
kyt_expect "folder chosen" "$(choose 'C:\KytWine\chooser' '' Down+Return)" \
    '1 C:\KytWine\chooser\目录'
kyt_expect "cancelled" "$(choose 'C:\KytWine\chooser' 'C:\KytWine\chooser\目录' Escape)" \
    '0 <unchanged>'
kyt_expect "missing root: the whole namespace, cancelled" \
    "$(choose 'C:\KytWine\no-such-root' '' Escape)" '0 <unchanged>'
