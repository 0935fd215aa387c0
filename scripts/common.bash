# Sourced by the scripts, not run: stops at the first failure, works from the top of the tree, and keeps the build
# folder its checkout owner's.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Adds a command to those that run when the script ends, however it ends.
at_exit() {
  exit_commands+="$1;"
  trap "$exit_commands" EXIT
}

# Runs a command with its output held back, and shows all of that output when the command fails.
quietly() {
  [[ -n ${quiet_log-} ]] || { quiet_log=$(mktemp) && at_exit 'rm -f "$quiet_log"'; }
  "$@" </dev/null >"$quiet_log" 2>&1 || {
    local status=$?
    cat "$quiet_log" >&2
    return "$status"
  }
}

# A run as root, under sudo for instance, gives what it wrote in build/ to the owner of the checkout, so that the
# owner's next run can write there too.
give_back_build() {
  local owner
  owner=$(stat --format=%u:%g .)
  [[ $owner == 0:* || ! -e build ]] || chown -R --from=0 "$owner" build || true
}
((EUID != 0)) || at_exit give_back_build

# A run as a user cannot rebuild a folder that holds a file of another user: CMake would stop deep inside it. Only the
# folder that the script builds in is looked at, so that files of another user elsewhere, such as those that an install
# with sudo leaves in its own build folder, do not matter.
check_build_folder() {
  local file
  ((EUID != 0)) && [[ -e $1 ]] || return 0
  file=$(find "$1" ! -user "$EUID" -print -quit)
  [[ -n $file ]] || return 0
  echo "$1 holds $file, which belongs to $(stat --format=%U "$file"), so this run cannot build there." \
    "Remove the folder (sudo rm -rf $1) and run the script again." >&2
  exit 1
}
