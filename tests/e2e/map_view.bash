# Shared by the suites of -mapview's page (map_view*.bats).

# page_says PAGE TEXT...: the page holds each text.
page_says() {
  local page=$1 text
  shift
  for text in "$@"; do
    grep -qF -- "$text" "$page" || { echo "$page lacks: $text"; return 1; }
  done
}

# page_is_offline PAGE: a page that fetches nothing: no address, no script,
# no link.
page_is_offline() {
  if grep -Eiq 'https?:|<script|url\(|src=|href=|@import' "$1"; then
    echo "$1 fetches something:"
    grep -Eio '.{20}(https?:|<script|url\(|src=|href=|@import).{20}' "$1"
    return 1
  fi
}

# page_reloads PAGE: the page asks the browser to reload it.
page_reloads() {
  grep -q '<meta http-equiv="refresh" content="5">' "$1"
}
