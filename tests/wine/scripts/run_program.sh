# A Windows program run once in the suite's prefix; passes when it exits with 0.
# Usage: run_program.sh RUN_FOLDER PROGRAM.exe
source "$(dirname "$0")/wine_lib.sh"
kyt_wine_require
program=$1
folder=$(kyt_case_folder "$(basename "$program" .exe)")
cp "$program" "$folder/"
kyt_wine_logged "$(basename "$folder")" 60 "C:\\KytWine\\$(basename "$folder")\\$(basename "$program")" ||
    kyt_fail "$(basename "$program") exited with $?"
