#!/usr/bin/env bash
# The main job: a host machine whose drive D: is a sample web site, protected by the real
# service and driver. Needs root (the filter mounts over the site's folder).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

say() { printf '\n== %s\n' "$*"; }
run() { printf '$ %s\n' "$*"; "$@"; }
shell() { printf '$ %s\n' "$1"; sh -c "$1"; }

if [ "$(id -u)" -ne 0 ]; then
  echo "demo.sh: run as root (sudo bash scripts/demo.sh): the filter mounts over a folder" >&2
  exit 1
fi

say "Installing packages and building the programs"
bash scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host --target kythost kyttool KytGdSvc KytGuard64.sys kyt_scm_supervisor kyt_host_cmd
find_program() { find build/host -name "$1" -type f -perm -u+x | head -n 1; }
kythost_bin=$repo/build/host/tools/kythost/kythost
kyttool_bin=$repo/build/host/tools/kyttool/kyttool
service_bin=$(find_program KytGdSvc.exe)
driver_bin=$(find_program KytGuard64.sys)

work=$(mktemp -d /tmp/kytdemo.XXXXXX)
root=$work/machine
site=$work/site
kythost() { "$kythost_bin" --root "$root" "$@"; }
cleanup() {
  kythost shutdown >/dev/null 2>&1 || true
  # Whatever happened above, the site must never stay mounted.
  if mountpoint -q "$site" 2>/dev/null; then umount -l "$site" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

say "A host machine whose drive D: is a copy of the sample web site"
cp -r demo/site "$site"
run kythost init --map "D:=$site"
run kythost drives

install_dir='C:\Kyt软件\KytGuard'
install_host=$root/drives/C/Kyt软件/KytGuard
drivers_host=$root/drives/C/Windows/System32/drivers
say "Placing the service into $install_dir and the driver into C:\\Windows\\System32\\drivers"
mkdir -p "$install_host" "$drivers_host"
cp "$service_bin" "$install_host/KytGdSvc.exe"
cp "$driver_bin" "$drivers_host/KytGuard64.sys"

say "Writing config.db: D:\\ forbids writing, deleting, renaming and creating; D:\\upload\\ may create and write; nothing may be run from the site"
task='<File>0</File><Enabled>1</Enabled><NoRead>0</NoRead><NoWrite>1</NoWrite><NoDelete>1</NoDelete><NoExe>1</NoExe><NoCreate>1</NoCreate><NoRaname>1</NoRaname><MainPath>D:\</MainPath><SubPath>D:\upload\</SubPath><SubYesRead>1</SubYesRead><SubYesWrite>1</SubYesWrite><SubYesDelete>0</SubYesDelete><SubYesExe>0</SubYesExe><SubYesCreate>1</SubYesCreate><SubYesRaname>0</SubYesRaname>'
printf '%s' "<KytGuard><Settings><System>1</System><Version>3.0.0.0</Version><SysPass></SysPass><AutoLog>1</AutoLog><SysLog>0</SysLog><ProtSelf>1</ProtSelf></Settings><Tasks>$task<#@#></Tasks>" |
  "$kyttool_bin" encipher >"$install_host/config.db"
"$kyttool_bin" show "$install_host/config.db"

say "Registering the service (the program started by hand registers itself) and starting it"
run kythost run "$install_dir\\KytGdSvc.exe"
run kythost sc start KytGdSvc
printf 'Waiting for the service to start the driver and send the rules'
for _ in $(seq 1 60); do
  if kythost dbgview 2>/dev/null | grep -q '第\[0\]组  路径='; then break; fi
  printf '.'
  sleep 0.5
done
sleep 1
echo
run kythost sc query KytGuard
kythost fltmc || true

say "An ordinary overwrite of the home page is refused (by a shell that lingers a second, so the log can name its account)"
printf '$ sh -c "echo defaced > %s/index.html; sleep 1"\n' "$site"
sh -c "echo defaced > '$site/index.html'; sleep 1" 2>&1 || true
run head -n 3 "$site/index.html"
if grep -q defaced "$site/index.html"; then
  echo "demo.sh: the overwrite was not refused" >&2
  exit 1
fi

say "An upload into D:\\upload\\ is allowed"
shell "echo 'a visitor upload' > '$site/upload/photo.txt'"
run cat "$site/upload/photo.txt"

say "A script uploaded into D:\\upload\\ cannot be run"
shell "printf '#!/bin/sh\\necho the script ran\\n' > '$site/upload/run.sh' && chmod +x '$site/upload/run.sh'"
printf '$ %s\n' "$site/upload/run.sh"
if "$site/upload/run.sh" 2>&1; then
  echo "demo.sh: the script ran" >&2
  exit 1
fi

say "Deleting and renaming pages is refused too"
shell "rm '$site/about.html'" 2>&1 || true
shell "mv '$site/index.html' '$site/old.html'" 2>&1 || true
sleep 1.5

say "The day's interception log (code page 936, shown as UTF-8)"
log=$(ls "$install_host"/Log/*.log 2>/dev/null | head -n 1)
if [ -z "$log" ]; then
  echo "demo.sh: no log file was written" >&2
  exit 1
fi
echo "$log"
iconv -f GBK -t UTF-8 "$log" | tr -d '\r'

say "Stopping the service stops the driver; the files are reachable again"
run kythost sc stop KytGdSvc
for _ in $(seq 1 40); do
  mountpoint -q "$site" || break
  sleep 0.25
done
shell "echo 'edited after the service stopped' >> '$site/index.html'"
run tail -n 1 "$site/index.html"
say "Done"
