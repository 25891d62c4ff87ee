#!/usr/bin/env bash
# Writes the demo catalog of the local account service into CATALOG: the install configuration of the
# default installer id (configs/uqe9137.ini) and the files it names (files/...): one runtime, one setup
# program and one zip package. The runtime and the setup program are small "#!/bin/sh" programs, which the
# installer runs as the ".exe" they are named; they put their files into the system root (ORVO_SYSTEM_ROOT,
# drive C:) and note their arguments there. The zip package, Orvo Notes, holds its program, a batch script
# that notes how it was run, and a package script (encrypted with the build's orvopack tool) that records
# the product in the registry and, when the product is removed, deletes its desktop shortcut. The same
# products also go into items.json, as the "/install" item list of a host-mode run.
#
#   ORVOPACK=build/default/tools/orvopack tools/demo/make_catalog.sh CATALOG BASE
#
# BASE is the address the files are served from, "https://127.0.0.1:PORT" for the local account service.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 CATALOG BASE" >&2
  exit 2
fi
orvopack="${ORVOPACK:-build/default/tools/orvopack}"
if [ ! -x "$orvopack" ]; then
  echo "Missing $orvopack: ORVOPACK names the build's orvopack tool." >&2
  exit 1
fi
mkdir -p "$1/configs" "$1/files"
catalog="$(cd "$1" && pwd)" base="$2"

# The body of a setup program that installs the product into "Program Files (x86)\Orvo\Demo\<product>":
# its main program (which notes each start) and a record of the setup's arguments (printf, not echo: the
# arguments hold Windows paths, whose backslashes echo of some shells would read as escapes).
product_setup() {
  local product="$1" program="$2"
  cat <<EOF
#!/bin/sh
# Setup of $product (demo): installs $program and records how it was run.
app="\$ORVO_SYSTEM_ROOT/Program Files (x86)/Orvo/Demo/$product"
mkdir -p "\$app"
{ echo "$product setup ran at \$(date '+%F %T')"; printf 'arguments:'; printf ' %s' "\$@"; echo; } >> "\$app/setup-record.txt"
cat > "\$app/$program" <<'APP'
#!/bin/sh
# $product (demo): notes that it was started.
echo "$product started at \$(date '+%F %T')" >> "\$ORVO_SYSTEM_ROOT/Program Files (x86)/Orvo/Demo/$product/start-record.txt"
APP
exit 0
EOF
}

runtime_setup() {
  cat <<'EOF'
#!/bin/sh
# The runtime redistributable (demo): leaves its file in the 32-bit system folder.
folder="$ORVO_SYSTEM_ROOT/Windows/SysWOW64"
mkdir -p "$folder"
{ echo "demo runtime installed at $(date '+%F %T')"; printf 'arguments:'; printf ' %s' "$@"; echo; } >> "$folder/orvo-demo-runtime.txt"
exit 0
EOF
}

# The zip package of Orvo Notes: its one top folder "Notes", which the installer renames to the product's
# folder, with the program, "orvopack.bat" and "orvopack.bin".
notes_package() {
  local stage
  stage="$(mktemp -d)"
  mkdir -p "$stage/Notes"
  cat > "$stage/Notes/OrvoNotes.exe" <<'EOF'
#!/bin/sh
# Orvo Notes (demo): notes that it was started.
echo "Orvo Notes started at $(date '+%F %T')" >> "$(dirname "$0")/start-record.txt"
EOF
  cat > "$stage/Notes/orvopack.bat" <<'EOF'
#!/bin/sh
# The batch form of the package script (demo): notes each run and its arguments in the temporary folder,
# where it outlives the product.
{ printf 'Orvo Notes orvopack.bat ran at %s with:' "$(date '+%F %T')"; printf ' %s' "$@"; echo; } >> "$TEMP/orvo-notes-script-record.txt"
exit 0
EOF
  cat > "$stage/script.json" <<'EOF'
{
  "registry": [
    {"path": "HKLM\\SOFTWARE\\Orvo\\Notes", "name": "InstallDir", "data": "%~dp0"},
    {"path": "HKLM\\SOFTWARE\\Orvo\\Notes", "name": "InstalledAt", "data": "%Timestamp%"}
  ],
  "beforeuninstall": [
    {"name": "fileremove", "data": ["%public%\\Desktop\\Orvo Notes.lnk"]}
  ]
}
EOF
  "$orvopack" encrypt "$stage/script.json" "$stage/Notes/orvopack.bin"
  rm -f "$catalog/files/OrvoNotes.zip"
  (cd "$stage" && zip -q -r "$catalog/files/OrvoNotes.zip" Notes)
  rm -rf "$stage"
}

runtime_setup > "$catalog/files/vc_redist.x86.exe"
product_setup "Orvo Photo" OrvoPhoto.exe > "$catalog/files/OrvoPhotoSetup.exe"
notes_package

md5() { md5sum "$catalog/files/$1" | cut -d' ' -f1; }
size() { stat -c %s "$catalog/files/$1"; }
url() { echo "$base/files/$1"; }

# Lines end with CR LF, as the configurations are written for Windows.
sed 's/$/\r/' > "$catalog/configs/uqe9137.ini" <<EOF
[setup]
productionname=Orvo Demo Suite
installfolder=Demo
launchfile=OrvoPhoto.exe

[vcredist2019]
id=vcx86
filename=vc_redist.x86.exe
url=$(url vc_redist.x86.exe)
parameter=/install /quiet /norestart
displayname=Microsoft Visual C++ Redistributable (x86)
minversion=14.29.30133.0
checkreg=SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x86
checkfile=msvcp140.dll
md5=$(md5 vc_redist.x86.exe)
size=$(size vc_redist.x86.exe)

[action_photo]
id=photo
filename=OrvoPhotoSetup.exe
url=$(url OrvoPhotoSetup.exe)
uninstallid=Orvo Photo
displayname=Orvo Photo
mainfile=OrvoPhoto.exe
parameter=/S
md5=$(md5 OrvoPhotoSetup.exe)
size=$(size OrvoPhotoSetup.exe)

[action_notes]
id=notes
filename=OrvoNotes.zip
url=$(url OrvoNotes.zip)
uninstallid=Orvo Notes
displayname=Orvo Notes
mainfile=OrvoNotes.exe
shortcut=yes
shortcutnameandpath=Orvo Notes,OrvoNotes.exe
md5=$(md5 OrvoNotes.zip)
size=$(size OrvoNotes.zip)
EOF

# The same products as the "/install" item list of a host: one JSON object per section with the section's
# keys; a runtime names its kind as its uninstall id, as the suite's hub does.
awk -v RS='\r\n' '
  function text(value) { gsub(/[\\"]/, "\\\\&", value); return "\"" value "\"" }
  function close_item() { if (!open) return; if (!named && section ~ /^vcredist/) printf ",\"uninstallid\":\"vcredist\""
                          printf "}" }
  /^\[/ { close_item(); section = substr($0, 2, length($0) - 2); open = section != "setup"; named = 0
          if (open) { printf "%s{", (count++ ? "," : "["); first = 1 }; next }
  open && index($0, "=") { key = substr($0, 1, index($0, "=") - 1); value = substr($0, index($0, "=") + 1)
          printf "%s%s:%s", (first ? "" : ","), text(key), text(value); first = 0
          named = named || key == "uninstallid" }
  END { close_item(); print "]" }' "$catalog/configs/uqe9137.ini" > "$catalog/items.json"
