#!/usr/bin/env bash
# Builds the Debian packages lumora-patcher and lumora-server (scripts/package.sh) and checks each with
# lintian and against the files it must hold; checks that appstreamcli accepts the metainfo, that the manual
# pages render without warnings, that the bash completions load (and the zsh and fish ones parse, where those
# shells are installed) and that systemd-analyze rates the unit 2.5 or lower. Then it installs both on a
# clean machine: a minimal Debian bookworm made with debootstrap (cached in the build folder; every run
# starts from a fresh copy), where `apt install ./lumora-*.deb` must fetch every dependency from Debian.
# There:
#   - the installed lumora-patcher answers --version, and the installed bash completions load;
#   - lumora-publish publishes the demo compilation into /srv/lumora/store and lumora-server serves it with
#     the example configuration copied to /etc/lumora/lumora-server.conf, as nobody, as its unit would;
#   - an ordinary user's lumora-patcher --headless installs it: every file of the demo arrives whole, and
#     the program writes only into the user's folders;
#   - the windowed program starts (offscreen) and is still running 5 seconds later;
#   - purging the packages leaves none of their files.
# When debootstrap or apt cannot reach a Debian mirror it says so and runs the same checks on this machine
# instead, checking that installing changed no files but the packages', their new dependencies' and the
# desktop's caches, and purging the packages at the end (also when a check fails). --here does that at once.
#
# Needs root (debootstrap, chroot, apt); installs dpkg-dev, debootstrap, lintian, appstream and groff-base
# when missing. Takes about 3.5 minutes on 4 cores from nothing (the build 2, debootstrap 0.75), under a
# minute once the build and the base system are there.
#   scripts/package-test.sh [--build DIR] [--here]
# LUMORA_JOBS sets the build's parallel jobs. Delete DIR/clean-machine to make the base system afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir="$(pwd)"
build="$root_dir/build-deb"
here=0
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="$(realpath -m "$2")"; shift 2 ;;
    --here) here=1; shift ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "package-test.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
if [ "$(id -u)" -ne 0 ]; then
    again=(--build "$build")
    if [ "$here" -eq 1 ]; then again+=(--here); fi
    exec sudo --preserve-env=LUMORA_JOBS bash "$0" "${again[@]}"
fi

# What each package must hold, and nothing else (folders aside).
patcher_files=(
    /usr/bin/lumora-patcher
    /usr/share/applications/lumora-patcher.desktop
    /usr/share/bash-completion/completions/lumora-patcher
    /usr/share/doc/lumora-patcher/README.md
    /usr/share/doc/lumora-patcher/changelog.gz
    /usr/share/doc/lumora-patcher/copyright
    /usr/share/fish/vendor_completions.d/lumora-patcher.fish
    /usr/share/icons/hicolor/scalable/apps/lumora-patcher.svg
    /usr/share/man/man1/lumora-patcher.1.gz
    /usr/share/metainfo/org.example.LumoraPatcher.metainfo.xml
    /usr/share/zsh/vendor-completions/_lumora-patcher
)
server_files=(
    /usr/bin/lumora-publish
    /usr/bin/lumora-server
    /usr/lib/systemd/system/lumora-server.service
    /usr/share/bash-completion/completions/lumora-publish
    /usr/share/bash-completion/completions/lumora-server
    /usr/share/doc/lumora-server/README.md
    /usr/share/doc/lumora-server/changelog.gz
    /usr/share/doc/lumora-server/copyright
    /usr/share/fish/vendor_completions.d/lumora-publish.fish
    /usr/share/fish/vendor_completions.d/lumora-server.fish
    /usr/share/lumora-server/lumora-server.conf
    /usr/share/man/man1/lumora-publish.1.gz
    /usr/share/man/man1/lumora-server.1.gz
    /usr/share/zsh/vendor-completions/_lumora-publish
    /usr/share/zsh/vendor-completions/_lumora-server
)
packages=(lumora-patcher lumora-server)
expected_files=("${patcher_files[@]}" "${server_files[@]}")

started=$SECONDS
phase_started=$SECONDS
timings=()
phase_done() {
    timings+=("$1 $((SECONDS - phase_started)) s")
    phase_started=$SECONDS
}
fail() {
    echo "package-test: FAIL: $*" >&2
    exit 1
}

logs="$build/package-test"
sysroot="" # the clean machine's root folder; empty when the checks run on this machine
work=""    # the test's own folder, on the machine the checks run on (below sysroot for the clean machine)
mounts=()
server_pid=""
installed_here=0

# Unmounts whatever is mounted at or below $1 (deepest first) and deletes it, never leaving its file system.
remove_tree() {
    local dir="$1" mount_point
    [ -e "$dir" ] || return 0
    dir="$(realpath "$dir")"
    while read -r mount_point; do
        umount "$mount_point" 2>/dev/null || umount -l "$mount_point"
    done < <(awk -v d="$dir" '$5 == d || index($5, d "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r)
    if awk -v d="$dir" '$5 == d || index($5, d "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
        echo "package-test: $dir still has something mounted; left in place" >&2
        return 1
    fi
    rm -rf --one-file-system "$dir"
}

cleanup() {
    local status=$?
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
    done
    if [ -n "$sysroot" ]; then
        remove_tree "$sysroot" || status=1
    elif [ -n "$work" ]; then
        rm -rf "$work"
    fi
    if [ "$installed_here" -eq 1 ]; then
        echo "package-test: purging ${packages[*]} from this machine" >&2
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >/dev/null 2>&1 || status=1
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Commands on the machine of the checks: as root, and as the user of the given numeric ids, with a clean
# environment.
in_machine() {
    if [ -n "$sysroot" ]; then
        chroot "$sysroot" "$@"
    else
        "$@"
    fi
}
as_root() {
    in_machine env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# The command prefix for a user (sets user_command; one process, so that a background one's pid is its own).
user_prefix() {
    user_command=(setpriv --reuid="$1" --regid="$2" --clear-groups env -i PATH=/usr/bin:/bin HOME="$3" LANG=C.UTF-8)
    if [ -n "$sysroot" ]; then user_command=(chroot "$sysroot" "${user_command[@]}"); fi
}
as_user() {
    user_prefix "$1" "$2" "$3"
    shift 3
    "${user_command[@]}" "$@"
}
# The path on this machine of a path on the machine of the checks.
host_path() { echo "$sysroot$1"; }

# The mirror this machine's apt uses for a suite ("bookworm", "bookworm-security", ...), if any.
apt_mirror() {
    apt-cache policy 2>/dev/null | awk -v s=" $1/main " 'index($0, s) && / Packages$/ { print $2; exit }'
}

# Makes the clean machine in a fresh copy of the cached base system; fails when no mirror can be reached.
make_clean_machine() {
    local cache="$build/clean-machine"
    local base="$cache/bookworm-minbase"
    local mirror security updates
    mirror="$(apt_mirror bookworm)"
    security="$(apt_mirror bookworm-security)"
    updates="$(apt_mirror bookworm-updates)"
    mkdir -p "$cache"
    if [ ! -d "$base" ]; then
        remove_tree "$base.new"
        echo "== making a minimal Debian bookworm with debootstrap (kept in $base)"
        # Without a mirror of this machine's, debootstrap takes its own default.
        if ! debootstrap --variant=minbase bookworm "$base.new" ${mirror:+"$mirror"} >"$logs/debootstrap.log" 2>&1; then
            tail -n 5 "$logs/debootstrap.log" >&2
            remove_tree "$base.new"
            echo "package-test: debootstrap could not make a bookworm system (log: $logs/debootstrap.log)" >&2
            return 1
        fi
        mv "$base.new" "$base"
    fi
    sysroot="$(mktemp -d "$cache/machine.XXXXXX")"
    chmod 755 "$sysroot"
    cp -a "$base/." "$sysroot/"
    if [ -n "$mirror" ]; then
        {
            echo "deb $mirror bookworm main"
            if [ -n "$updates" ]; then echo "deb $updates bookworm-updates main"; fi
            if [ -n "$security" ]; then echo "deb $security bookworm-security main"; fi
        } >"$sysroot/etc/apt/sources.list"
    fi
    cp -L /etc/resolv.conf "$sysroot/etc/resolv.conf"
    # No service may start inside the test machine.
    printf '#!/bin/sh\nexit 101\n' >"$sysroot/usr/sbin/policy-rc.d"
    chmod 755 "$sysroot/usr/sbin/policy-rc.d"
    mount -t proc proc "$sysroot/proc"
    mounts+=("$sysroot/proc")
    if ! as_root apt-get update -qq >"$logs/apt-update.log" 2>&1; then
        tail -n 5 "$logs/apt-update.log" >&2
        echo "package-test: apt in the clean machine could not reach a Debian mirror (log: $logs/apt-update.log)" >&2
        return 1
    fi
}

# The files of the package, without folders, as absolute paths.
package_files() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort
}

# Every path below /usr, /etc and /opt that is not a folder, with its size, time and mode.
snapshot_files() {
    find /usr /etc /opt -xdev ! -type d -printf '%p\t%s\t%T@\t%m\n' 2>/dev/null | sort
}

bash scripts/setup.sh dpkg-dev debootstrap lintian appstream groff-base
remove_tree "$logs"
mkdir -p "$logs"

echo "== building the package"
bash scripts/package.sh --build "$build" >"$logs/build.log" 2>&1 || { tail -n 20 "$logs/build.log" >&2; fail "the package did not build (log: $logs/build.log)"; }
deb="$(ls "$build"/lumora-patcher_*.deb)"
server_deb="$(ls "$build"/lumora-server_*.deb)"
debs=("$deb" "$server_deb")
version="$(dpkg-deb -f "$deb" Version)"
phase_done build

check_package() {
    local file="$1"
    shift
    echo "== checking $(basename "$file")"
    diff <(printf '%s\n' "$@" | sort) <(package_files "$file") >"$logs/contents.diff" ||
        fail "$(basename "$file")'s files differ from the expected ones (< missing, > unexpected): $(cat "$logs/contents.diff")"
    local owners depends
    owners="$(dpkg-deb -c "$file" | awk '$2 != "root/root" { print $6 }')"
    [ -z "$owners" ] || fail "files of $(basename "$file") not owned by root: $owners"
    depends="$(dpkg-deb -f "$file" Depends)"
    [[ "$depends" == *libqt6core6* && "$depends" == *libc6* ]] ||
        fail "the dependencies of $(basename "$file") were not found: Depends: $depends"
    echo "Depends: $depends"
    local lintian_status=0
    lintian --fail-on error -I "$file" >"$logs/lintian.log" 2>&1 || lintian_status=$?
    grep -v 'running with root privileges' "$logs/lintian.log" | sed 's/^/lintian: /' || true
    [ "$lintian_status" -eq 0 ] || fail "lintian reported errors in $(basename "$file")"
}
check_package "$deb" "${patcher_files[@]}"
check_package "$server_deb" "${server_files[@]}"

# The packages' contents as they would be installed: the metainfo, manual pages, completions and unit.
unpacked="$logs/unpacked"
for file in "${debs[@]}"; do dpkg-deb -x "$file" "$unpacked"; done
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.example.LumoraPatcher.metainfo.xml" >"$logs/appstream.log" 2>&1 ||
    fail "appstreamcli does not accept the metainfo: $(cat "$logs/appstream.log")"
for program in lumora-patcher lumora-server lumora-publish; do
    page="$unpacked/usr/share/man/man1/$program.1.gz"
    # Plain text without overstriking (-P-cbou), so that grep sees the words.
    zcat "$page" | groff -man -Tutf8 -ww -P-cbou >"$logs/$program.man.txt" 2>"$logs/$program.man.err" ||
        fail "the manual page of $program does not render: $(cat "$logs/$program.man.err")"
    [ ! -s "$logs/$program.man.err" ] || fail "groff warns about the manual page of $program: $(cat "$logs/$program.man.err")"
    grep -q -- '--help' "$logs/$program.man.txt" || fail "the manual page of $program lists no options"
    loaded="$(bash -c 'source "$1" && complete -p "$2"' - "$unpacked/usr/share/bash-completion/completions/$program" "$program" 2>&1)" ||
        fail "the bash completion of $program does not load: $loaded"
    for shell in zsh fish; do
        if command -v "$shell" >/dev/null; then
            completion="$unpacked/usr/share/zsh/vendor-completions/_$program"
            [ "$shell" = zsh ] || completion="$unpacked/usr/share/fish/vendor_completions.d/$program.fish"
            "$shell" -n "$completion" 2>"$logs/$shell.err" || fail "the $shell completion of $program: $(cat "$logs/$shell.err")"
        fi
    done
done
echo "appstreamcli accepts the metainfo; the manual pages render; the bash completions load"
systemd-analyze security --offline=true --threshold=25 "$unpacked/usr/lib/systemd/system/lumora-server.service" \
    >"$logs/unit-security.txt" 2>&1 || fail "the unit is rated above 2.5: $(tail -n 1 "$logs/unit-security.txt")"
echo "systemd-analyze security: $(sed -n 's/^→ Overall exposure level for [^:]*: //p' "$logs/unit-security.txt")"
grep -qx 'ExecStart=/usr/bin/lumora-server --config /etc/lumora/lumora-server.conf' \
    "$unpacked/usr/lib/systemd/system/lumora-server.service" || fail "the unit does not run /usr/bin/lumora-server"
phase_done check

where="a clean Debian bookworm"
if [ "$here" -eq 1 ]; then
    where="this machine"
else
    echo "== the clean machine"
    if ! make_clean_machine; then
        echo "package-test: NO CLEAN MACHINE: no Debian mirror could be reached; installing on this machine instead" >&2
        if [ -n "$sysroot" ]; then
            mounts=()
            remove_tree "$sysroot"
            sysroot=""
        fi
        here=1
        where="this machine (no mirror for a clean one)"
    fi
fi
phase_done machine

echo "== installing on $where"
if [ "$here" -eq 1 ]; then
    for package in "${packages[@]}"; do
        if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -q '^installed$'; then
            fail "$package is installed on this machine already; the test would replace it"
        fi
    done
    work="$(mktemp -d /tmp/lumora-package-test.XXXXXX)"
    chmod 755 "$work"
    cp "${debs[@]}" "$work/"
    snapshot_files >"$logs/files-before.txt"
else
    work=/tmp/package-test
    mkdir -p "$(host_path "$work")"
    cp "${debs[@]}" "$(host_path "$work")/"
fi
packages_before="$(as_root dpkg-query -W -f='${Package}\n' | sort)"
installed_here=$here
# Without the recommended packages: the dependencies alone must be enough.
as_root apt install -y --no-install-recommends "$work/$(basename "$deb")" "$work/$(basename "$server_deb")" \
    >"$logs/apt-install.log" 2>&1 ||
    { tail -n 10 "$logs/apt-install.log" >&2; fail "apt could not install the packages (log: $logs/apt-install.log)"; }
new_packages="$(comm -13 <(echo "$packages_before") <(as_root dpkg-query -W -f='${Package}\n' | sort) |
    grep -vxF -e lumora-patcher -e lumora-server || true)"
echo "apt installed ${packages[*]} $version and $(echo "$new_packages" | grep -c . || true) packages they need from Debian"
for package in "${packages[@]}"; do
    [ "$(as_root dpkg-query -W -f='${db:Status-Status}' "$package")" = installed ] || fail "dpkg does not list $package as installed"
done
if [ "$here" -eq 1 ]; then
    # Installing may add only the package's files, its new dependencies' and the caches that dpkg's triggers
    # rebuild.
    snapshot_files >"$logs/files-after.txt"
    {
        for file in "${debs[@]}"; do package_files "$file"; done
        for p in $new_packages; do dpkg-query -L "$p"; done
    } | sort -u >"$logs/files-allowed.txt"
    comm -3 "$logs/files-before.txt" "$logs/files-after.txt" | sed 's/^\t//' | cut -f1 | sort -u |
        grep -vxFf "$logs/files-allowed.txt" |
        grep -vE '^(/usr/share/icons/[^/]+/icon-theme\.cache|/usr/share/applications/mimeinfo\.cache|/etc/ld\.so\.cache)$' \
            >"$logs/files-changed.txt" || true
    [ ! -s "$logs/files-changed.txt" ] ||
        fail "installing changed files that are not the package's: $(head -n 10 "$logs/files-changed.txt")"
else
    [[ "$new_packages" == *libqt6core6* ]] || fail "apt did not fetch the Qt libraries: $new_packages"
fi
phase_done install

echo "== running the installed programs"
# The server runs as nobody, as its unit's dynamic user would; the player is an ordinary user.
if [ "$here" -eq 1 ]; then
    server_uid=65534
    server_gid=65534
    player_uid=65534
    player_gid=65534
    home="$work/home"
    store="$work/store"
    conf="$work/lumora-server.conf"
    server_options=(--store "$store" --uploads "$work/uploads")
    mkdir -p "$home" "$work/uploads"
    chown "$player_uid:$player_gid" "$home" "$work/uploads"
else
    as_root useradd --create-home player
    server_uid="$(as_root id -u nobody)"
    server_gid="$(as_root id -g nobody)"
    player_uid="$(as_root id -u player)"
    player_gid="$(as_root id -g player)"
    home=/home/player
    store=/srv/lumora/store
    conf=/etc/lumora/lumora-server.conf
    server_options=()
    # As the unit's StateDirectory= makes it: the uploads folder of the example configuration.
    as_root install -d -o "$server_uid" -g "$server_gid" /var/lib/lumora-server
fi

found="$(as_user "$player_uid" "$player_gid" "$home" lumora-patcher --version)" ||
    fail "lumora-patcher --version failed: $found"
[[ "$found" == *"$version"* ]] || fail "lumora-patcher --version answered \"$found\", not version $version"
echo "lumora-patcher --version: $found"
for program in lumora-patcher lumora-server lumora-publish; do
    loaded="$(as_root bash -c 'source "/usr/share/bash-completion/completions/$1" && complete -p "$1"' - "$program" 2>&1)" ||
        fail "the installed bash completion of $program does not load: $loaded"
done

# The demo compilation from the build tree's generator, published by the installed publisher.
demo="$work/demo-full"
"$build/tools/lumora-demo-distribution" --revision 1234 "$(host_path "$demo")" >/dev/null
as_root mkdir -p "$(dirname "$store")" "$(dirname "$conf")"
as_root lumora-publish --store "$store" --number 1 --name "Lumora Full" "$demo" >"$logs/publish.log" 2>&1 ||
    fail "lumora-publish failed: $(tail -n 3 "$logs/publish.log")"
as_root cp /usr/share/lumora-server/lumora-server.conf "$conf"

# The example configuration as it is shipped, but on a free port (the command line wins over the file).
user_prefix "$server_uid" "$server_gid" /
"${user_command[@]}" lumora-server --config "$conf" --listen 127.0.0.1:0 "${server_options[@]}" \
    >"$logs/server.out" 2>"$logs/server.log" </dev/null &
server_pid=$!
address=""
for _ in $(seq 100); do
    address="$(sed -n 's/^listening on //p' "$logs/server.out")"
    [ -n "$address" ] && break
    kill -0 "$server_pid" 2>/dev/null || fail "the installed server did not start: $(tail -n 3 "$logs/server.log")"
    sleep 0.1
done
[ -n "$address" ] || fail "the installed server did not report its address"
echo "lumora-server with the example configuration: listening on $address"

game="$home/World of Warcraft"
as_user "$player_uid" "$player_gid" "$home" mkdir -p "$game/Interface/AddOns"
status=0
as_user "$player_uid" "$player_gid" "$home" lumora-patcher --headless --wow-folder "$game" --server "$address" \
    >"$logs/headless.out" 2>"$logs/headless.err" </dev/null || status=$?
[ "$status" -eq 0 ] ||
    fail "the headless update ended with $status: $(tail -n 3 "$logs/headless.out") $(tail -n 3 "$logs/headless.err")"
[ "$(tail -n 1 "$logs/headless.out")" = Done ] || fail "the last status was \"$(tail -n 1 "$logs/headless.out")\""
compared=0
while IFS= read -r -d '' file; do
    cmp -s "$(host_path "$demo")/$file" "$(host_path "$game")/$file" || fail "the update did not install $file whole"
    compared=$((compared + 1))
done < <(cd "$(host_path "$demo")" && find . -type f -printf '%P\0')
[ "$compared" -gt 0 ] || fail "the demo compilation holds no files"
[ -f "$(host_path "$home")/.config/Lumora/Lumora Prefs" ] || fail "no preferences in the user's configuration folder"
[ -s "$(host_path "$home")/.local/share/Lumora/Lumora Changelog.txt" ] || fail "no update report in the user's data folder"
for written in "Lumora Run Log.txt" "Lumora Changelog.txt"; do
    [ ! -e "$(host_path /usr/bin)/$written" ] || fail "the program wrote \"$written\" beside itself"
done
grep -q 'result=ok' "$logs/server.log" || fail "the server logged no successful session: $(tail -n 3 "$logs/server.log")"
echo "lumora-patcher --headless: Done; $compared files of the demo installed whole"

status=0
as_user "$player_uid" "$player_gid" "$home" timeout 5 lumora-patcher -platform offscreen --cancel-autopatch --cancel-autorun \
    --wow-folder "$game" --server "$address" >"$logs/window.out" 2>"$logs/window.err" </dev/null || status=$?
[ "$status" -eq 124 ] || fail "the windowed program ended with $status within 5 s: $(tail -n 3 "$logs/window.err")"
echo "lumora-patcher (windowed, offscreen): running after 5 s"

kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=""
phase_done run

echo "== purging the packages"
as_root apt-get purge -y "${packages[@]}" >"$logs/apt-purge.log" 2>&1 || fail "apt could not purge the packages"
installed_here=0
for file in "${expected_files[@]}" /usr/share/doc/lumora-patcher /usr/share/doc/lumora-server /usr/share/lumora-server; do
    [ ! -e "$(host_path "$file")" ] || fail "purging left $file"
done
phase_done purge

for file in "${debs[@]}"; do
    echo "$(basename "$file"): $(($(stat -c %s "$file") / 1024)) KiB, installed $(dpkg-deb -f "$file" Installed-Size) KiB"
done
echo "package-test: ${packages[*]} built, installed on $where, run and purged: ok"
joined="$(printf '%s, ' "${timings[@]}")"
echo "time: ${joined%, }; $((SECONDS - started)) s in all"
