# One smoke program of the suite, copied into its own folder of the prefix and run there;
# where Wine's own tools or the Linux side can confirm a result, they do.
# Usage: smoke.sh RUN_FOLDER CASE PROGRAMS_FOLDER
source "$(dirname "$0")/wine_lib.sh"
kyt_wine_require
case_name=$1
programs=$2
folder=$(kyt_case_folder "$case_name")
cp "$programs"/kyt_wine_*.exe "$folder/"
win_folder="C:\\KytWine\\$case_name"

run_smoke() {
    kyt_wine_logged "$case_name-$1" 60 "$win_folder\\kyt_wine_$1.exe" "${@:2}" ||
        kyt_fail "kyt_wine_$1 ${*:2}"
}

# The value View under HKLM\SOFTWARE\KytWineSmoke in one view, as reg.exe shows it.
view_value() {
    kyt_wine 30 reg query 'HKLM\SOFTWARE\KytWineSmoke' /v View "/reg:$1" 2>/dev/null |
        tr -d '\r' | awk '$1 == "View" { print $3 }'
}

case $case_name in
registry)
    run_smoke registry write
    kyt_expect "64-bit view through reg.exe" "$(view_value 64)" 64
    kyt_expect "32-bit view through reg.exe" "$(view_value 32)" 32
    run_smoke registry remove
    kyt_expect "64-bit view removed" "$(view_value 64)" ""
    ;;
services | processes)
    run_smoke "$case_name"
    ;;
shell)
    run_smoke shell
    # ShowCommand of the link's header (offset 0x3C): SW_SHOWMINNOACTIVE as it was set.
    kyt_expect "show command stored in the link" \
        "$(od -An -tu4 -j 60 -N4 "$folder/链接/防篡改.lnk" | tr -d ' ')" 7
    ;;
wow64)
    rm -f "$kyt_drive_c"/windows/{system32,syswow64}/kyt_wow64_{redirected,real}.txt
    run_smoke wow64
    windows=$kyt_drive_c/windows
    [ -f "$windows/syswow64/kyt_wow64_redirected.txt" ] || kyt_fail "redirected file not in SysWOW64"
    [ -f "$windows/system32/kyt_wow64_real.txt" ] || kyt_fail "unredirected file not in System32"
    [ ! -e "$windows/system32/kyt_wow64_redirected.txt" ] || kyt_fail "redirected file in System32"
    [ ! -e "$windows/syswow64/kyt_wow64_real.txt" ] || kyt_fail "unredirected file in SysWOW64"
    echo "ok: probe files landed in SysWOW64 and System32"
    ;;
folder_access)
    # The installation folder's access list. Wine 8 keeps no DACL of its own for a file:
    # it answers GetFileSecurityW from the Unix mode (owner the prefix's user, SYSTEM and
    # the owner full control, Everyone as the "other" bits), and it maps a DACL that is set
    # onto that mode. So what shows here is Everyone losing write; the protection, the
    # owner and the Administrators entry only a real Windows keeps.
    probe=$folder/open
    rm -rf "$probe"
    mkdir -p "$probe"
    chmod 0777 "$probe"
    out=$kyt_run/$case_name-folder_access.out
    run_smoke folder_access "$win_folder\\open"
    tr -d '\r' <"$out" | grep -qx 'Ace=S-1-1-0 0x1301ff 0x3' ||
        kyt_fail "Everyone cannot write in the open folder to begin with"
    run_smoke folder_access protect "$win_folder\\open"
    tr -d '\r' <"$out" | grep -qx 'Restrict=0' || kyt_fail "the access list was not set"
    tr -d '\r' <"$out" | grep -qx 'Ace=S-1-1-0 0x1200a9 0x3' ||
        kyt_fail "Everyone is not left read and execute"
    kyt_expect "others' bits of the folder" "$(stat -c %A "$probe" | cut -c8-10)" r-x
    echo "ok: Everyone read and execute only, as Wine keeps it"
    ;;
*)
    kyt_fail "no such case: $case_name"
    ;;
esac
