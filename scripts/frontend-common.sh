# What scripts/run and scripts/play share: the core's options and their keys,
# and the caller's paths. Sourced, with $top the checkout's top folder.

# The core's options page, from the built core when there is one, else the
# page the build keeps equal to it.
options_page() {
  local page=""
  if [ -x "$top/build/tavro_frontend" ] && [ -f "$top/build/tavro_libretro.so" ]; then
    page=$("$top/build/tavro_frontend" --core "$top/build/tavro_libretro.so" --list-options 2>/dev/null) || page=""
  fi
  [ -n "$page" ] || page=$(cat "$top/docs/options.md")
  printf '%s\n' "$page"
}

# Paths are the caller's, taken before the script works from the top folder.
absolute() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$PWD/$1" ;;
  esac
}

# The keys of the core's options, from its options page.
option_keys() {
  options_page | sed -n 's/^- `\([a-z0-9_]*\)`: .*/\1/p'
}
