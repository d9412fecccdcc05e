#!/bin/sh
# Makes the Wine prefix $1 of the Windows cases, with drive C on the cases'
# drive $2 (which reaches the prefix's own "windows" folder through a link)
# and drive Z on $2/Z; no other drive, so that the drive runners meet C and
# Z only. Then writes $1/made.
set -eu
prefix=$1
drive=$2
command -v wine >/dev/null || {
  echo "make-prefix: wine is not installed (scripts/setup.sh installs wine64)" >&2
  exit 1
}
rm -rf "$prefix"
mkdir -p "$drive/Z" "$drive/OUT"
WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1 || true
# Wine's registry would set COMSPEC over the one a case gives: without it,
# the programs' own default (the system's cmd.exe) holds where none is given.
WINEPREFIX=$prefix wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' \
  /v ComSpec /f >/dev/null 2>&1 || true
WINEPREFIX=$prefix wineserver -w
[ -d "$prefix/drive_c/windows" ] || {
  echo "make-prefix: wineboot made no prefix in $prefix" >&2
  exit 1
}
rm -f "$drive/windows"
ln -s "$prefix/drive_c/windows" "$drive/windows"
for device in "$prefix"/dosdevices/*; do
  rm -f "$device"
done
ln -s "$drive" "$prefix/dosdevices/c:"
ln -s "$drive/Z" "$prefix/dosdevices/z:"
touch "$prefix/made"
