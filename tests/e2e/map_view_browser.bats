# The page of -mapview in a real browser: headless Chromium opens the page
# written while a rescue of the failing medium runs and the one written at
# its end, takes screenshots, and the cells where the map has a bad area
# and a rescued one show in their colours (page_cells.py reads the PNG).
# The running page asks to be reloaded, the last one not, and neither
# fetches anything: the browser resolves no host name at all.
# Neighbours: the page's text in map_view.bats; the failing medium's rescues
# in rescue_medium.bats.

load helpers
load medium
load map_view

fixture() {
  browser=$(command -v chromium || command -v chromium-browser) ||
    skip "chromium is missing: the page is not seen in a browser"
}

# screenshot PAGE PNG: the browser's picture of PAGE, 1100 by 900 pixels at
# a device scale of 1.
screenshot() {
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-quic \
    --no-first-run --disable-background-networking --disable-component-update \
    --disable-sync --disable-extensions --hide-scrollbars \
    --user-data-dir="$BATS_TEST_TMPDIR/browser-$2" \
    --host-resolver-rules='MAP * ~NOTFOUND' --force-device-scale-factor=1 \
    --window-size=1100,900 --screenshot="$BATS_TEST_TMPDIR/$2" \
    "file://$BATS_TEST_TMPDIR/$1" >/dev/null 2>"$2.err" || {
    cat "$2.err"
    return 1
  }
  [ -s "$2" ] || { echo "no screenshot $2"; cat "$2.err"; return 1; }
}

# expect_cells PNG CELL=STATE...: each cell of the screenshot shows STATE,
# or with CELL!=STATE anything but STATE.
expect_cells() {
  local png=$1 cells=() wants=() want got
  shift
  for want in "$@"; do cells+=("${want%%[=!]*}"); done
  mapfile -t got < <(python3 "$BATS_TEST_DIRNAME/page_cells.py" "$png" "${cells[@]}")
  [ "${#got[@]}" -eq "$#" ] || { echo "$png: ${got[*]}"; return 1; }
  local i=0
  for want in "$@"; do
    case $want in
      *!=*) [ "${got[i]}" != "${want#*!=}" ] ;;
      *) [ "${got[i]}" = "${want#*=}" ] ;;
    esac || { echo "$png: cell ${cells[i]} shows ${got[i]}, expected $want"; return 1; }
    i=$((i + 1))
  done
}

@test "the page of a running rescue and of a finished one show the bad area and the rescued bytes where the map has them" {
  # 2048 sectors of 512 bytes: a cell each. A scratch of 100 sectors and a
  # lone bad sector, each failed read taking a while.
  mount_medium --size=1048576 --bad=600-699,1500 --delay-ms=30 --direct-io
  # The program that takes a map interval from the tests saves every 0.1 s.
  [ -n "${FERRIX_WITH_KNOBS:-}" ] ||
    skip "FERRIX_WITH_KNOBS names no program that takes a map interval"
  FERRIX_MAP_INTERVAL_MS=100 "$FERRIX_WITH_KNOBS" medium/disk.img out.bin -map disc.map \
    -mapview page.html >stdout 2>stderr &
  local rescue=$! waited
  # A page written while the rescue runs, once it found a failed area.
  for waited in $(seq 600); do
    if [ -f page.html ] && page_reloads page.html &&
      grep -q 'class="[bts]"' page.html; then
      cp page.html running.html
      break
    fi
    kill -0 "$rescue" 2>/dev/null || break
    sleep 0.05
  done
  wait "$rescue" || status=$?
  [ -f running.html ] || { echo "no page seen while the rescue ran"; return 1; }
  expect_status 1
  expect_lines \
    '*** Warning: Cannot read bytes 307200 to 358399 of "MEDIUM/DISK.IMG" !' \
    '*** Warning: Cannot read bytes 768000 to 768511 of "MEDIUM/DISK.IMG" !' \
    '*** ERROR: 51712 bytes of "MEDIUM/DISK.IMG" could not be read !'
  ! page_reloads page.html
  page_is_offline running.html
  page_is_offline page.html
  page_says page.html 'Phase: finished' 'bad 51712 bytes'

  screenshot running.html running.png
  expect_cells running.png 100=rescued 650!=rescued
  screenshot page.html final.png
  expect_cells final.png 0=rescued 100=rescued 599=rescued 600=bad 650=bad \
    699=bad 700=rescued 1499=rescued 1500=bad 1501=rescued 2047=rescued
}
