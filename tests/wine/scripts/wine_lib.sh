# Sourced by every script of the Wine suite. The first argument of a script is the run
# folder, which holds everything of one run: the prefix, the locale, the display's number,
# the Wine session's log and each case's output.
set -euo pipefail

kyt_run=$(realpath -m "$1")
shift

# Wine, Xvfb and the tools the cases use; absent: skipped (77), but required in CI.
kyt_wine_require() {
    local tool missing=() what
    for tool in wine wineserver Xvfb xdotool localedef iconv perl timeout import; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    what="wine not found"
    command -v wine >/dev/null 2>&1 && what="tools of the Wine suite not found (${missing[*]})"
    if [ "${CI:-}" = true ]; then
        echo "$what: the Wine suite is required in CI" >&2
        exit 1
    fi
    echo "$what: the Wine suite is skipped"
    exit 77
}

export WINEPREFIX=$kyt_run/prefix
export WINEARCH=win64
# Narrow debugger texts arrive on the debugstr channel, wide ones (converted to the ANSI
# code page) on the seh channel; both lines name OutputDebugStringA. The Filter Manager's
# stubs, the kernel's load errors and sc.exe's failures show how far a driver got. Wine
# keeps no event log: ReportEventW prints a warning event's strings on warn+eventlog.
export WINEDEBUG=-all,warn+debugstr,warn+seh,fixme+fltmgr,err+ntoskrnl,err+sc,warn+eventlog
# No menu entries: the installer's links would become the Linux desktop's menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Code page 936 comes from the Chinese locale, generated into the run folder; only Wine
# gets it (this shell would warn while the locale does not exist yet). Wine also gets a
# home in the run folder: the prefix links the user's desktop to it, and the installer's
# desktop link must not land in the real home.
# KYT_HOST_ROOT names a root no host machine has: a host machine's process list shows
# every Linux process without one under its name, and the host suites running at the same
# time would end this prefix's KytGuard.exe by image name.
kyt_locale=(env "LOCPATH=$kyt_run/locale" LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8
    "HOME=$kyt_run/home" "KYT_HOST_ROOT=$kyt_run/wine")
if [ -s "$kyt_run/display" ]; then
    export DISPLAY=":$(cat "$kyt_run/display")"
fi
kyt_drive_c=$WINEPREFIX/drive_c
kyt_session_log=$kyt_run/session.log

# kyt_wine SECONDS PROGRAM ARGS...: one Wine call, never longer than SECONDS.
kyt_wine() {
    local seconds=$1
    shift
    "${kyt_locale[@]}" timeout -k 5 "$seconds" wine "$@" </dev/null
}

# kyt_wine_logged NAME SECONDS PROGRAM ARGS...: as kyt_wine, with the program's output in
# NAME.out and NAME.err of the run folder, shown afterwards. Processes the program leaves
# behind (a batch file's console) then never hold the test's own output open.
kyt_wine_logged() {
    local name=$1 status=0
    shift
    kyt_wine "$@" >"$kyt_run/$name.out" 2>"$kyt_run/$name.err" || status=$?
    cat "$kyt_run/$name.out" "$kyt_run/$name.err"
    return $status
}

# kyt_wine_background NAME SECONDS PROGRAM ARGS...: as kyt_wine_logged, in the background;
# the exit code lands in NAME.status of the run folder once it has ended, the subshell's
# id in kyt_background_pid.
kyt_wine_background() {
    local name=$1
    shift
    rm -f "$kyt_run/$name.status"
    (
        code=0
        kyt_wine "$@" || code=$?
        echo "$code" >"$kyt_run/$name.status"
    ) >"$kyt_run/$name.out" 2>"$kyt_run/$name.err" &
    kyt_background_pid=$!
}

kyt_fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# kyt_expect WHAT ACTUAL EXPECTED
kyt_expect() {
    if [ "$2" != "$3" ]; then
        kyt_fail "$1: got '$2', want '$3'"
    fi
    echo "ok: $1"
}

# kyt_case_folder NAME: a fresh C:\KytWine\NAME; prints its Linux path.
kyt_case_folder() {
    local folder=$kyt_drive_c/KytWine/$1
    rm -rf "$folder"
    mkdir -p "$folder"
    echo "$folder"
}

# The debugger texts in Wine's output FILE (from byte OFFSET on), one per line, as UTF-8;
# CR and LF inside a text are shown as <CR> and <LF>.
kyt_traces() {
    local file=$1 offset=${2:-0}
    tail -c +$((offset + 1)) "$file" | grep -a ':OutputDebugStringA "' | perl -ne '
        next unless /:OutputDebugStringA "(.*)"(\.\.\.)?\s*$/;
        my $t = $1;
        $t =~ s/\\(x([0-9a-fA-F]{2})|.)/
            defined $2 ? chr(hex $2) : $1 eq "r" ? "<CR>" : $1 eq "n" ? "<LF>" :
            $1 eq "t" ? "\t" : $1/ge;
        print "$t\n";' | iconv -f GB18030 -t UTF-8
}

# kyt_programs_in WINDOWS_FOLDER: the ids of this prefix's processes whose command line
# names a program in the folder (also the launchers that start one).
kyt_programs_in() {
    local proc
    for proc in /proc/[0-9]*; do
        tr '\0' ' ' 2>/dev/null <"$proc/cmdline" | grep -qiF -- "$1\\" || continue
        tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
        echo "${proc#/proc/}"
    done
}

# kyt_end_programs_in WINDOWS_FOLDER: kills them (a case's own programs, left by a failure).
kyt_end_programs_in() {
    local pid
    for pid in $(kyt_programs_in "$1"); do
        kill -KILL "$pid" 2>/dev/null || true
    done
}

# kyt_wait_for SECONDS COMMAND...: polls the command every 0.2 s until it succeeds.
kyt_wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# kyt_has_trace FILE OFFSET TEXT: a debugger text exactly TEXT appeared after OFFSET.
kyt_has_trace() {
    kyt_traces "$1" "$2" | grep -qxF -- "$3"
}

kyt_size() {
    stat -c %s "$1" 2>/dev/null || echo 0
}

# kyt_reg_value KEY NAME: "TYPE DATA" of one value as Wine's reg.exe shows it (UTF-8).
kyt_reg_value() {
    kyt_wine 30 reg query "$1" /v "$2" 2>/dev/null | iconv -f GB18030 -t UTF-8 | tr -d '\r' |
        awk -F '    ' -v name="$2" '$2 == name { print $3 " " $4 }'
}

# kyt_service_state NAME: the STATE number Wine's sc.exe reports, empty when there is none.
kyt_service_state() {
    kyt_wine 30 sc query "$1" 2>/dev/null | tr -d '\r' | awk '$1 == "STATE" { print $3 }'
}

kyt_state_is() {
    [ "$(kyt_service_state "$1")" = "$2" ]
}

# kyt_remove_service NAME: stops and deletes a service, if there is one.
kyt_remove_service() {
    kyt_wine 30 sc stop "$1" >/dev/null 2>&1 || true
    kyt_wine 30 sc delete "$1" >/dev/null 2>&1 || true
}

# kyt_answer_window WINDOW KEYS OUT PATTERN: activates the window with a click near its
# top left corner (its text, no button) and presses KEYS ("Tab+Return") until OUT holds a
# line matching PATTERN, at most three times: keys that come before the window reads its
# input are lost. The keys go to the window itself, whatever else has the focus.
kyt_answer_window() {
    local window=$1 keys=$2 out=$3 pattern=$4 attempt key
    for attempt in 1 2 3; do
        timeout 10 xdotool mousemove --window "$window" 6 6 click 1 2>/dev/null || true
        for key in ${keys//+/ }; do
            timeout 10 xdotool key --window "$window" "$key" 2>/dev/null || true
        done
        kyt_wait_for 5 grep -q "$pattern" "$out" && return 0
    done
    return 1
}

# kyt_wait_settled WINDOW: waits (at most 10 s) until two pictures of the window taken
# 0.5 s apart are the same, i.e. it has finished drawing what it fills in after showing.
kyt_wait_settled() {
    local before=$kyt_run/settle-a.rgb after=$kyt_run/settle-b.rgb deadline=$((SECONDS + 10))
    import -window "$1" "$before" 2>/dev/null || return 0
    while [ $SECONDS -lt $deadline ]; do
        sleep 0.5
        import -window "$1" "$after" 2>/dev/null || return 0
        cmp -s "$before" "$after" && return 0
        mv "$after" "$before"
    done
}
