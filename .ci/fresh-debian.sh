#!/usr/bin/env bash
# CI: the README as a newcomer meets it, on a fresh minimal Debian. Builds a minbase root of
# this machine's own release from this machine's own apt sources (mmdebstrap), puts a clone
# of the checkout in the home of an unprivileged user there, and as that user, with no locale
# set, runs the README's blocks exactly as written, taken from the README itself (the blocks
# marked "<!-- ci: NAME" there): the Requirements lines, the two commands at the top, and the
# Install section, top to bottom. Then runs a call through the installed package, and checks
# that installing made the group lumrick and /run/lumrick and that purging removes both, with
# and without systemd in the root.
#
# What the README leaves to the person at the keyboard is done for them here: apt-get is told
# to answer its "Do you want to continue?" with yes (APT::Get::Assume-Yes in the root), the
# user may use sudo without a password (the README's note for a minimal system), and the local
# call of the first command runs in a tmux terminal of 80 x 25, where a name is typed at the
# logon prompt and Q at the menu, as a newcomer would.
#
# It needs root (mmdebstrap, chroot, mounts); without root it says so loudly and ends with 0,
# so that the rest of CI goes on. The root is made anew each run (half a minute) and never
# reused: nothing a previous run installed can hide a package the README fails to name.
#   .ci/fresh-debian.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

say() { echo "fresh-debian: $*"; }
loud() {
  local bar="!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
  printf '%s\nfresh-debian: %s\n%s\n' "$bar" "$*" "$bar" >&2
}
fail() { echo "fresh-debian: FAILED: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  loud "NOT RUN: making a fresh Debian root needs root (mmdebstrap, chroot); the README's lines were not tried on a fresh system"
  exit 0
fi
for tool in mmdebstrap unshare chroot git; do
  command -v $tool >/dev/null || fail "needs $tool (apt-get install mmdebstrap util-linux coreutils git)"
done

# The README's block marked <!-- ci: NAME ... -->, as its lines stand.
block() {
  awk -v name="$1" '
    index($0, "<!-- ci: " name) == 1 { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' README.md
}
requirements=$(block requirements)
commands=$(block commands)
install=$(block install)
[ -n "$requirements" ] || fail "README.md has no block marked <!-- ci: requirements"
[ "$(echo "$commands" | wc -l)" -eq 2 ] || fail "README.md's block marked <!-- ci: commands is not two lines"
[ -n "$install" ] || fail "README.md has no block marked <!-- ci: install"
local_call=$(echo "$commands" | sed -n 1p)
test_command=$(echo "$commands" | sed -n 2p)
case "$local_call" in *"lumgate door.cfg LOCAL"*) ;; *) fail "the first command is not the local call: $local_call" ;; esac

# This machine's release and its own enabled apt sources.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
mirrors=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && grep -Eq '^[[:space:]]*(deb[[:space:]]|Types:)' "$f" && mirrors+=("$f")
done
[ ${#mirrors[@]} -gt 0 ] || fail "this machine has no apt sources to build the root from"

work=$(mktemp -d /var/tmp/lumrick-fresh-debian.XXXXXX)
root=$work/root
cleanup() {
  # Every mount was made in a mount namespace of its own and went with it; remove nothing
  # while anything is still mounted under the root.
  if grep -qF " $root" /proc/self/mountinfo; then
    loud "left $work in place: something is still mounted under it"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

started=$SECONDS
say "making a minimal $suite root from ${mirrors[*]}"
mmdebstrap --quiet --variant=minbase --include=sudo \
  --aptopt='APT::Get::Assume-Yes "true"' --aptopt='Dpkg::Use-Pty "false"' \
  "$suite" "$root" "${mirrors[@]}" >"$work/mmdebstrap.log" 2>&1 ||
  { tail -n 30 "$work/mmdebstrap.log" >&2; fail "mmdebstrap could not make the root"; }
say "root made in $((SECONDS - started)) s"

user=newcomer
home=/home/$user
cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
chroot "$root" sh -c "echo 'debconf debconf/frontend select Noninteractive' | debconf-set-selections"
chroot "$root" useradd --create-home --shell /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
chmod 0440 "$root/etc/sudoers.d/$user"
git clone --quiet --no-local "$source_dir" "$root$home/lumrick"
git -C "$root$home/lumrick" checkout --quiet "$(git rev-parse HEAD)"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  say "note: the root gets the commit checked out; changes not committed are not in it"

# What the user runs, each line of the README as it stands, in the checkout.
{
  # Every line is tried, also after one fails, so that one run shows every line that fails;
  # the steps end with 1 if any did.
  echo 'set -eo pipefail'
  echo 'cd ~/lumrick'
  echo 'failed=()'
  echo 'step() { printf "\n$ %s\n" "$1"; (bash -eo pipefail -c "$1") || { echo "fresh-debian: FAILED: $1" >&2; failed+=("$1"); }; }'
  echo 'echo "== Requirements"'
  while IFS= read -r line; do printf 'step %q\n' "$line"; done <<<"$requirements"
  echo 'echo "== the first command: the local call, in tmux (80 x 25)"'
  printf 'printf "%%s\\n" %q >~/local-call.sh\n' "$local_call"
  cat <<'EOF'
rm -f ~/local-call.status
# The terminal is the door's local screen: the command's output stays on it (the build's
# lines scroll away in the pane's history, shown if the call fails).
tmux -L fresh new-session -d -x 80 -y 25 "cd ~/lumrick && bash -eo pipefail ~/local-call.sh; echo \$? >~/local-call.status; sleep 2"
tmux -L fresh set-option -g history-limit 5000 >/dev/null
screen_has() { tmux -L fresh capture-pane -p 2>/dev/null | grep -qF -- "$1"; }
wait_screen() {
  for _ in $(seq "$2"); do
    screen_has "$1" && return 0
    [ -f ~/local-call.status ] && break
    sleep 1
  done
  echo "fresh-debian: FAILED: the local call never showed '$1'" >&2
  tmux -L fresh capture-pane -p -S -40 >&2 || true; return 1
}
local_call() {
  wait_screen "Please enter your name" 900 || return 1
  tmux -L fresh send-keys "New Comer" Enter
  wait_screen "Your Choice" 30 || return 1
  tmux -L fresh send-keys q
  for _ in $(seq 30); do [ -f ~/local-call.status ] && break; sleep 1; done
  [ "$(cat ~/local-call.status 2>/dev/null)" = 0 ] ||
    { echo "fresh-debian: the local call ended with '$(cat ~/local-call.status 2>/dev/null)'" >&2; return 1; }
}
if local_call; then
  echo "the local call logged on, showed the menu and ended with 0"
else
  echo "fresh-debian: FAILED: $(cat ~/local-call.sh)" >&2; failed+=("$(cat ~/local-call.sh)")
fi
tmux -L fresh kill-server 2>/dev/null || true
EOF
  echo 'echo "== the second command: the tests"'
  printf 'step %q\n' "$test_command"
  echo 'echo "== Install"'
  while IFS= read -r line; do printf 'step %q\n' "$line"; done <<<"$install"
  echo 'echo "== a call through the installed package"'
  echo 'step "packaging/check-call.sh /usr/bin /usr/share/lumrick/sample-node"'
  echo 'step "/usr/local/bin/lumgate --version"'
  echo 'step "ls build/lumrick-*.tar.gz"'
  echo 'if [ ${#failed[@]} -gt 0 ]; then echo; echo "fresh-debian: these lines failed:"; printf "  %s\n" "${failed[@]}"; exit 1; fi'
} >"$root$home/readme-steps.sh"
chroot "$root" chown -R "$user:$user" "$home"

# What root checks afterwards: the package made the group and the directory, purging
# removes both; then the same with systemd in the root (systemd-sysusers, systemd-tmpfiles).
cat >"$root/root/package-checks.sh" <<'EOF'
set -euo pipefail
fail() { echo "fresh-debian: FAILED: $*" >&2; exit 1; }
installed() {
  getent group lumrick >/dev/null || fail "$1: no group lumrick"
  [ "$(stat -c '%U:%G %a' /run/lumrick)" = "root:lumrick 2770" ] ||
    fail "$1: /run/lumrick is $(stat -c '%U:%G %a' /run/lumrick 2>&1)"
  echo "$1: group lumrick, /run/lumrick root:lumrick 2770"
}
purged() {
  apt-get purge -qq lumrick >/dev/null
  ! getent group lumrick >/dev/null || fail "$1: purging left the group lumrick"
  [ ! -e /run/lumrick ] || fail "$1: purging left /run/lumrick"
  echo "$1: purged, no group lumrick, no /run/lumrick"
}
deb=$(ls /home/newcomer/lumrick/build/lumrick_*.deb)
installed "without systemd (addgroup, mkdir)"
purged "without systemd"
apt-get install -qq --no-install-recommends systemd >/dev/null 2>&1
apt-get install -qq "$deb" >/dev/null 2>&1
installed "with systemd (systemd-sysusers, systemd-tmpfiles)"
purged "with systemd"
EOF

# In mount and process namespaces of their own: the mounts go when the steps end, and so does
# any process they leave behind (a tmux server, say).
set +e
unshare --mount --pid --fork --kill-child bash -c '
  set -e
  root=$1 user=$2
  mount --make-rprivate /
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  status=0
  chroot "$root" runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" LOGNAME="$user" \
    SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin bash "/home/$user/readme-steps.sh" || status=1
  echo "== the package: install and purge, without and with systemd"
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    bash /root/package-checks.sh || status=1
  exit $status
' fresh-debian "$root" "$user" 2>&1 | sed -u 's/^/  | /'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || fail "the README's lines did not all work on a fresh $suite (see above)"
say "the README's Requirements, its two commands and its Install ran on a fresh $suite in $((SECONDS - started)) s"
