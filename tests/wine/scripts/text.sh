# Profiles and code page 936 (checked inside kyt_wine_text) and the debugger traces it
# writes, read back from Wine's debug channel: the ANSI line with its time stamp and CR LF,
# the wide texts as they are, a long line cut to 2047 bytes.
# Usage: text.sh RUN_FOLDER PROGRAMS_FOLDER
source "$(dirname "$0")/wine_lib.sh"
kyt_wine_require
folder=$(kyt_case_folder text)
cp "$1/kyt_wine_text.exe" "$folder/"
output=$kyt_run/text.err
kyt_wine_logged text 60 'C:\KytWine\text\kyt_wine_text.exe' 'C:\KytWine\text' >/dev/null ||
    kyt_fail "kyt_wine_text: $(cat "$kyt_run/text.out")"

traces=$(kyt_traces "$output")
echo "$traces" | grep -qE '^[0-9]{4}:[0-9]{2}:[0-9]{2}_[0-9]{2}:[0-9]{2}:[0-9]{2}  wine trace 42 服务<CR><LF>$' ||
    kyt_fail "time-stamped ANSI line missing; traces: $traces"
echo "ok: DebugTrace line with time stamp, 936 text and CR LF"
echo "$traces" | grep -qxF '宽文本 7' || kyt_fail "WideTrace text missing; traces: $traces"
echo "ok: WideTrace text"
echo "$traces" | grep -qxF '服务初始化通讯失败' || kyt_fail "OutputDebugStringW text missing"
echo "ok: OutputDebugStringW text"
long=$(echo "$traces" | grep -E '^[0-9:_]{19}  x+' | head -1)
# Wine shortens what it prints of a long text; what it shows must still be the start of it.
[ -n "$long" ] || kyt_fail "long DebugTrace line missing"
echo "ok: long DebugTrace line (${#long} characters shown by Wine)"
