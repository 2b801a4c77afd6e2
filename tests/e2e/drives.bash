# Loop devices as the program's disks, for the suites that need one: on
# Linux the device itself, under Wine the drive L: mapped to it through the
# prefix's dosdevices, or its path on drive Z:. teardown() below removes
# the drive and the devices, after a failure too.

loops=()
drive=""

teardown() {
  local loop
  [ -z "$drive" ] || rm -f "$drive"
  for loop in "${loops[@]}"; do losetup -d "$loop"; done
}

# attach IMAGE [unix]: makes a loop device over a copy of IMAGE in
# device.img; sets $device_path to its path and $device to the name the
# program is given: the path relative to here (a leading / would make it an
# option), or on Windows the drive L: as a device, \\.\L:, or with "unix"
# the device's path on drive Z:. $device_name is that name upper-cased, as
# messages show it. Skips the test, saying why, where loop devices cannot
# be made.
attach() {
  cp "$1" device.img
  command -v losetup >/dev/null || skip "losetup is missing: no loop devices"
  local loop
  if ! loop=$(losetup --find --show device.img 2>losetup.err); then
    skip "loop devices cannot be made here: $(cat losetup.err)"
  fi
  loops+=("$loop")
  device_path=$loop
  if [ "$FERRIX_PLATFORM" = posix ]; then
    device=$(realpath --relative-to=. "$loop")
  elif [ "${2-}" = unix ]; then
    device="Z:${loop//\//\\}"
  else
    # Wine takes a drive's device from the prefix's "l::" link.
    drive=${WINEPREFIX:-$HOME/.wine}/dosdevices/l::
    [ -d "${drive%/*}" ] || skip "no Wine prefix to map the drive in"
    ln -sfn "$loop" "$drive"
    device='\\.\L:'
  fi
  device_name=$(tr a-z A-Z <<<"$device")
}

# detach: removes the device that attach made last.
detach() {
  [ -z "$drive" ] || rm -f "$drive"
  losetup -d "${loops[-1]}"
  unset 'loops[-1]'
}

