# The event source "KytGuard" under Wine: registered by the product's routine (values read
# back with reg.exe), the messages of the registered file (KytGdSvc.exe's message table)
# filled by FormatMessage as the event viewer fills them, four events reported through
# the seam (Wine 8 keeps no event log: ReportEventW shows what it got on its debug
# channels), the source removed.
# Usage: event_log.sh RUN_FOLDER KytGdSvc.exe PROGRAMS_FOLDER
source "$(dirname "$0")/wine_lib.sh"
kyt_wine_require
folder=$(kyt_case_folder events)
cp "$1" "$folder/KytGdSvc.exe"
cp "$2/kyt_wine_event_log.exe" "$folder/"
program='C:\KytWine\events\kyt_wine_event_log.exe'
key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\KytGuard'

run_smoke() {  # NAME VERB ARGS...
    kyt_wine_logged "events-$1" 60 "$program" "${@:2}" || kyt_fail "kyt_wine_event_log ${*:2}"
}

trap 'kyt_wine 30 reg delete "$key" /f >/dev/null 2>&1 || true' EXIT
run_smoke register register 'C:\KytWine\events\KytGdSvc.exe'
kyt_expect "EventMessageFile" "$(kyt_reg_value "$key" EventMessageFile)" \
    'REG_EXPAND_SZ C:\KytWine\events\KytGdSvc.exe'
kyt_expect "TypesSupported" "$(kyt_reg_value "$key" TypesSupported)" "REG_DWORD 0x7"

run_smoke messages messages

# ReportEventW's stub: type and id on the fixme channel, the strings on the eventlog
# channel (warn for warnings, trace for information).
saved=$WINEDEBUG
export WINEDEBUG=$saved,fixme+advapi,warn+eventlog,trace+eventlog
run_smoke report report
export WINEDEBUG=$saved
err=$kyt_run/events-report.err
for event in '0x0004,0x0000,0x000003e8' '0x0002,0x0000,0x000003e9' '0x0004,0x0000,0x000003ea' \
    '0x0002,0x0000,0x000003eb'; do
    grep -q "ReportEventW ([^,]*,$event," "$err" || kyt_fail "event $event not reported: $(cat "$err")"
    echo "ok: ReportEventW type,category,id $event"
done
grep -q 'warn:eventlog:ReportEventW L"D:\\\\site\\\\index.html"' "$err" ||
    kyt_fail "the refusal's path not among its strings: $(cat "$err")"
grep -q 'trace:eventlog:ReportEventW L"D:\\\\site\\\\audit.html"' "$err" ||
    kyt_fail "the audit event's path not among its strings: $(cat "$err")"
grep -qF 'trace:eventlog:ReportEventW L"\672a\62e6\622a"' "$err" ||
    kyt_fail "the audit event's verdict 未拦截 not among its strings: $(cat "$err")"
echo "ok: insertion strings reach ReportEventW"

run_smoke remove remove
kyt_expect "source removed" "$(kyt_reg_value "$key" TypesSupported)" ""
