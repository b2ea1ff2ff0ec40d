# Cleanup fixture of the Wine suite: ends the Wine session and the Xvfb display of the run,
# whatever the cases did. The run folder stays for reading; the next setup removes it.
# Usage: cleanup.sh RUN_FOLDER
source "$(dirname "$0")/wine_lib.sh"
if command -v wineserver >/dev/null 2>&1 && [ -d "$WINEPREFIX" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
fi
if [ -s "$kyt_run/xvfb.pid" ]; then
    kill "$(cat "$kyt_run/xvfb.pid")" 2>/dev/null || true
    rm -f "$kyt_run/xvfb.pid"
fi
echo "Wine session and display of $kyt_run ended"
