# Fixture of the Wine suite: a fresh 64-bit prefix under the run folder, an Xvfb display
# started before the Wine session, the Chinese locale (code page 936), the CJK font linked
# for window texts, and a missing syswow64\drivers made. The session (services.exe and
# the rest) keeps running for the cases and writes its output to session.log.
# Usage: setup.sh RUN_FOLDER PROGRAMS_FOLDER
source "$(dirname "$0")/wine_lib.sh"
kyt_wine_require

# A previous run's session and display, should its cleanup not have run.
if [ -d "$WINEPREFIX" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
fi
if [ -s "$kyt_run/xvfb.pid" ]; then
    kill "$(cat "$kyt_run/xvfb.pid")" 2>/dev/null || true
fi
rm -rf "$kyt_run"
mkdir -p "$kyt_run/locale" "$kyt_run/home"

localedef -i zh_CN -f UTF-8 "$kyt_run/locale/zh_CN.UTF-8" ||
    kyt_fail "localedef could not build zh_CN.UTF-8 (Debian package locales)"

# The display first: Wine's session takes DISPLAY when it starts.
setsid Xvfb -screen 0 1024x768x24 -nolisten tcp -displayfd 3 3>"$kyt_run/display" \
    </dev/null >"$kyt_run/xvfb.log" 2>&1 &
echo $! >"$kyt_run/xvfb.pid"
kyt_wait_for 20 test -s "$kyt_run/display" || kyt_fail "Xvfb did not start (see xvfb.log)"
export DISPLAY=":$(cat "$kyt_run/display")"

# The session starts with its first program, the keeper, which makes the prefix and holds
# the session open. The session's processes inherit its descriptors: never the test's own.
started=$SECONDS
cp "$1/kyt_wine_session_keeper.exe" "$kyt_run/"
"${kyt_locale[@]}" setsid wine "$kyt_run/kyt_wine_session_keeper.exe" \
    </dev/null >"$kyt_session_log" 2>&1 &
echo $! >"$kyt_run/keeper.pid"
# A second program waits until the first has made the prefix.
kyt_wait_for 60 test -d "$WINEPREFIX/dosdevices" || kyt_fail "no prefix made (see session.log)"
[ "$(kyt_wine 180 cmd /c echo ready 2>/dev/null | tr -d '\r')" = ready ] ||
    kyt_fail "the Wine session did not start (see session.log)"
echo "prefix made in $((SECONDS - started)) s"

mkdir -p "$kyt_drive_c/windows/syswow64/drivers"

# Chinese window texts: the dialog fonts fall back to WenQuanYi Micro Hei, in both views.
fontlink=$kyt_run/fontlink.reg
link=$(printf 'wqy-microhei.ttc,WenQuanYi Micro Hei\0\0' | iconv -f UTF-8 -t UTF-16LE |
    od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//;s/,$//')
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    for software in 'Software' 'Software\Wow6432Node'; do
        printf '[HKEY_LOCAL_MACHINE\\%s\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n' \
            "$software"
        for face in 'Tahoma' 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif' 'SimSun'; do
            printf '"%s"=hex(7):%s\r\n' "$face" "$link"  # REG_MULTI_SZ, UTF-16LE
        done
        printf '\r\n'
    done
    # A crashing program (a driver calling what Wine lacks) gets a backtrace in the log
    # instead of a dialog that would wait for a person.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
} >"$fontlink"
kyt_wine 60 regedit /S "$(timeout 30 winepath -w "$fontlink" 2>/dev/null)" ||
    kyt_fail "regedit could not import the FontLink values"
echo "Wine session ready on display $DISPLAY"
