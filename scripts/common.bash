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

# A run as a user cannot build in a folder that holds a file of another user, nor make it in a folder of another user:
# CMake would stop deep inside it. Only the folder that the script builds in is looked at, or, where it does not exist
# yet, the nearest folder above it in the tree, alone, so that files of another user elsewhere, such as those that an
# install with sudo leaves in its own build folder, do not matter.
check_build_folder() {
  local folder=$1 file
  ((EUID != 0)) || return 0
  while [[ ! -e $folder && $folder == */* ]]; do folder=${folder%/*}; done
  [[ -e $folder ]] || return 0
  if [[ $folder == "$1" ]]; then
    file=$(find "$folder" ! -user "$EUID" -print -quit)
  else
    file=$(find "$folder" -maxdepth 0 ! -user "$EUID")
  fi
  [[ -n $file ]] || return 0
  if [[ $file == "$folder" ]]; then
    echo -n "$folder belongs to $(stat --format=%U "$file")," >&2
  else
    echo -n "$folder holds $file, which belongs to $(stat --format=%U "$file")," >&2
  fi
  echo " so this run cannot build in $1. Remove the folder (sudo rm -rf $folder) and run the script again." >&2
  exit 1
}
