#!/usr/bin/env bash
# The main job: the product's whole life on a host machine whose drive D: is a sample web
# site. The real installer places the service, the driver, the console and the uninstaller;
# the console (driven through `kythost ui`, as a person clicks) and kyttool administer the
# protection; the uninstaller removes it again. Needs root (the filter mounts over folders):
# started by another user, it runs itself again through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

say() { printf '\n== %s\n' "$*"; }
run() { printf '$ %s\n' "$*"; "$@"; }
shell() { printf '$ %s\n' "$1"; sh -c "$1"; }
fail() { echo "demo.sh: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then exec sudo bash "$repo/scripts/demo.sh" "$@"; fi
  fail "needs root (the filter mounts over a folder), and there is no sudo: run it as root"
fi

say "Installing packages and building the programs"
bash scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host --target kythost kyttool KytGuardSetup kyt_scm_supervisor kyt_host_cmd
kythost_bin=$repo/build/host/tools/kythost/kythost
kyttool_bin=$repo/build/host/tools/kyttool/kyttool
setup_bin=$repo/build/host/installer/program/KytGuardSetup.exe

work=$(mktemp -d /tmp/kytdemo.XXXXXX)
root=$work/machine
site=$work/site
kythost() { "$kythost_bin" --root "$root" "$@"; }
kyttool() { printf '$ kyttool %s\n' "$*"; "$kyttool_bin" "$@"; }
# Ends every program this machine started (each carries the machine's KYT_HOST_ROOT): a
# console or installer left open when a step fails must not outlive the demo.
end_machine_programs() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    if tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "KYT_HOST_ROOT=$root"; then
      environ=${environ#/proc/}
      kill -9 "${environ%/environ}" 2>/dev/null || true
    fi
  done
}
cleanup() {
  kythost shutdown >/dev/null 2>&1 || true
  end_machine_programs
  # Whatever happened above, no drive of the machine may stay mounted.
  for mount in "$root/drives/C" "$site"; do
    if mountpoint -q "$mount" 2>/dev/null; then umount -l "$mount" || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: runs the command every 0.25 s until it succeeds.
wait_for() {
  local tries=$(($1 * 4))
  shift
  for _ in $(seq 1 "$tries"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.25
  done
  return 1
}
# ui VERB NAME [TEXT]: one action on the console's window, echoed.
ui() {
  printf '$ kythost ui %s %s %s\n' "$1" "$console" "${*:2}"
  kythost ui "$1" "$console" "${@:2}"
}
# The console's list rows of LIST, one per line.
rows() { kythost ui controls "$console" | awk -F'\t' -v list="$1" 'index($1, list ".") == 1 { print "  " $NF }'; }
page_refused() { ! sh -c "echo probe >> '$site/index.html'" 2>/dev/null; }

say "A host machine whose drive D: is a copy of the sample web site"
cp -r demo/site "$site"
run kythost init --map "D:=$site"
run kythost drives

install_dir='C:\Kyt软件\KytGuard'
install_host=$root/drives/C/Kyt软件/KytGuard
say "Running the installer KytGuardSetup.exe: the directory $install_dir, then 立即安装"
cp "$setup_bin" "$root/drives/C/KytGuardSetup.exe"
run kythost run --no-wait 'C:\KytGuardSetup.exe'
setup=$(kythost ui wait --timeout 30 KytGuardSetup.exe)
run kythost ui type "$setup" DirPathEd "$install_dir"
run kythost ui click "$setup" InstallationBtn
printf 'Waiting for the installation to end with the console open'
wait_for 120 sh -c "'$kythost_bin' --root '$root' ui list | grep -q 'KytGuard.exe'" || fail "the console did not open"
echo
console=$(kythost ui wait --timeout 10 KytGuard.exe)
run kythost sc query KytGdSvc
run ls "$install_host"
wait_for 20 sh -c "'$kythost_bin' --root '$root' ui controls $console | grep -q '^DriverLab.*已加载'" || true
echo "The console's first page:"
kythost ui controls "$console" | awk -F'\t' '$1 ~ /^(ServiceLab|DriverLab|ProtectionLab|ConfigLab)$/ { print "  " $1 ": " $NF }'

say "In the console: a task for D:\\ forbidding writing, deleting, running, creating and renaming, with D:\\upload\\ allowed to read (ticked for a new task), write and create"
ui click AddTaskBtn
ui type PathEd 'D:\'
for box in DenyWriteChk DenyDeleteChk DenyExecChk DenyCreateChk DenyRenameChk; do ui click "$box"; done
ui type ExceptEd 'D:\upload'
ui click AddExceptBtn
for box in AllowWriteChk AllowCreateChk; do ui click "$box"; done
echo "Forbidding execution on a whole drive makes the console ask first; D: is the site, so Yes:"
run kythost answer yes
ui click SaveTaskBtn
kythost boxes | tail -n 1
wait_for 10 sh -c "'$kythost_bin' --root '$root' ui controls $console | grep -q '^TaskList.1'" || fail "the task is not listed"
echo "The console's task list:"
rows TaskList
kyttool task list "$install_host/config.db"
printf 'Waiting for the service to read the new config.db'
wait_for 20 page_refused || fail "the task is not in force"
echo

say "An ordinary overwrite of the home page is refused (by a shell that lingers a second, so the log can name its account)"
printf '$ sh -c "echo defaced > %s/index.html; sleep 1"\n' "$site"
sh -c "echo defaced > '$site/index.html'; sleep 1" 2>&1 || true
run head -n 3 "$site/index.html"
if grep -q defaced "$site/index.html"; then fail "the overwrite was not refused"; fi

say "An upload into D:\\upload\\ is allowed"
shell "echo 'a visitor upload' > '$site/upload/photo.txt'"
run cat "$site/upload/photo.txt"

say "A name that merely begins like the upload folder is outside it: D:\\upload.php and D:\\uploads\\ are refused"
echo "(the console stored the exception typed as D:\\upload with its closing \\, as the list above shows)"
shell "echo 'not an upload' > '$site/upload.php'" 2>&1 || true
shell "mkdir '$site/uploads'" 2>&1 || true
if [ -e "$site/upload.php" ] || [ -e "$site/uploads" ]; then fail "a namesake of D:\\upload\\ was created"; fi

say "A script uploaded into D:\\upload\\ cannot be run"
shell "printf '#!/bin/sh\\necho the script ran\\n' > '$site/upload/run.sh' && chmod +x '$site/upload/run.sh'"
printf '$ %s\n' "$site/upload/run.sh"
if "$site/upload/run.sh" 2>&1; then fail "the script ran"; fi

say "Deleting and renaming pages is refused too"
shell "rm '$site/about.html'" 2>&1 || true
shell "mv '$site/index.html' '$site/old.html'" 2>&1 || true
sleep 1.5

say "The console's log page: today's interceptions, newest first"
ui click TabLogs
wait_for 10 sh -c "'$kythost_bin' --root '$root' ui controls $console | grep -q '^LogList.1'" || fail "no log line is shown"
rows LogList
kyttool log "$install_host/Log"

say "Would a write into D:\\upload\\ be refused? (the console's check page, then kyttool)"
ui click TabCheck
ui type CheckPathEd 'D:\upload\photo.txt'
ui click CheckBtn
kythost ui controls "$console" | awk -F'\t' '$1 ~ /^Check(Answer|Task|Except)Lab$/ { print "  " $NF }'
kyttool check "$install_host/config.db" write 'D:\index.html' || true

say "Uninstalling: Uninstall.exe asks once (answered Yes); the services, the driver and the files go"
run kythost answer yes
run kythost run "$install_dir\\Uninstall.exe"
wait_for 20 sh -c "! mountpoint -q '$site'" || fail "the site is still filtered"
kythost sc query KytGdSvc 2>&1 || true
shell "echo 'edited after the uninstallation' >> '$site/index.html'"
run tail -n 1 "$site/index.html"
echo "Left of $install_dir once the uninstaller's batch file has removed Uninstall.exe and itself:"
wait_for 20 sh -c "[ ! -e '$install_host/Uninstall.exe' ]" || true
run ls -A "$install_host"
say "Done"
