#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian with mingw-w64: the patcher (lumora-patcher.exe, and
# lumora-patcher-cli.exe, the same program for a console), the reference server and the publisher, and
# makes build-win/lumora-patcher-VERSION-win64.zip and build-win/lumora-patcher-VERSION-setup.exe (NSIS).
#   scripts/windows-build.sh [--build DIR] [--no-tests] [--deps-only] [--no-package]
# Installs what it needs (the cross compiler, Wine, NSIS, Debian's source packages) when missing. Qt and the
# libraries are built for Windows from Debian's own sources once, into a cache outside the clone keyed by
# their versions and by how they are built (LUMORA_WIN_CACHE, default ~/.cache/lumora-win); a second run
# reuses them. LUMORA_JOBS sets the parallel jobs (default: every core). The tests are built too unless
# --no-tests; scripts/windows-test.sh runs them under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$root/build-win"
tests=ON
deps_only=0
package=1
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="$(realpath -m "$2")"; shift 2 ;;
    --no-tests) tests=OFF; shift ;;
    --deps-only) deps_only=1; shift ;;
    --no-package) package=0; shift ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "windows-build.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
jobs="${LUMORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cache="${LUMORA_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumora-win}"
triple=x86_64-w64-mingw32
toolchain="$root/cmake/MingwW64Toolchain.cmake"
mkdir -p "$cache/src" "$cache/work"

say() { echo "== windows-build: $* ($(date +%T))"; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# --- Packages: the Linux build's (Debian's host Qt tools moc, rcc and uic serve the cross build) and the
# Windows tools.
bash scripts/setup.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 \
    wine64 wine nsis dpkg-dev zip perl

# --- Debian's source packages, by the version apt would fetch now.
source_version() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -V | tail -n 1
}
if [ -z "$(source_version qt6-base)" ]; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    say "adding the deb-src entry for $codename"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$codename" | as_root tee /etc/apt/sources.list.d/lumora-win-src.sources >/dev/null
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
fi

declare -A version srcdir
for p in qt6-base zlib pcre2 libzstd libxml2 libarchive openssl qtkeychain googletest; do
    v=$(source_version "$p")
    [ -n "$v" ] || { echo "windows-build.sh: no source package $p" >&2; exit 1; }
    version[$p]=$v
    d="$cache/src/${p}_$v"
    if [ ! -f "$d/.complete" ]; then
        say "fetching the source of $p $v"
        rm -rf "$d" && mkdir -p "$d"
        (cd "$d" && apt-get source -qq "$p=$v" >/dev/null)
        touch "$d/.complete"
    fi
    srcdir[$p]=$(find "$d" -mindepth 1 -maxdepth 1 -type d | head -n 1)
done

# A try_run while cross-compiling runs its program under Wine (CMake 3.25 crashes without an emulator).
emulator="$cache/wine-emulator.sh"
cat >"$emulator.new" <<EOF
#!/usr/bin/env bash
exec "$root/scripts/wine-run.sh" "\$@"
EOF
chmod +x "$emulator.new" && mv "$emulator.new" "$emulator"
export LUMORA_WIN_EMULATOR="$emulator"
export LUMORA_WINEPREFIX="$cache/wineprefix"

host_qt=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

# --- Qt for Windows: only the modules and features the programs use (Core, Gui, Widgets, Network, Test),
# without OpenGL, D-Bus or SQL; TLS comes from Schannel.
qt_args=(
    -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=ON
    -DINPUT_opengl=no -DFEATURE_tabletevent=OFF -DINPUT_openssl=no -DFEATURE_pkg_config=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
)
qt_key="qt6-base_${version[qt6-base]}_$(printf "%s\n" "${qt_args[@]}" | sha1sum | cut -c1-10)"
qt_prefix="$cache/$qt_key"
if [ ! -f "$qt_prefix/.complete" ]; then
    say "building Qt ${version[qt6-base]} for Windows into $qt_prefix"
    rm -rf "$qt_prefix" "$cache/work/qt"
    LUMORA_WIN_PREFIXES="" cmake -S "${srcdir[qt6-base]}" -B "$cache/work/qt" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$qt_prefix" "${host_qt[@]}" "${qt_args[@]}" \
        >"$cache/work/qt-configure.log" 2>&1 || { tail -n 40 "$cache/work/qt-configure.log" >&2; exit 1; }
    cmake --build "$cache/work/qt" -j "$jobs" >"$cache/work/qt-build.log" 2>&1 ||
        { grep -B 5 -A 20 'FAILED' "$cache/work/qt-build.log" | head -n 80 >&2; exit 1; }
    cmake --install "$cache/work/qt" >/dev/null
    rm -rf "$cache/work/qt"
    touch "$qt_prefix/.complete"
fi

# --- The libraries, into one prefix keyed by their versions, by Qt's key (QtKeychain links it) and by the
# recipe below.
build_libraries() {
    local prefix=$1 work=$2
    local cm=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)
    cmake_lib() {
        local name=$1 src=$2
        shift 2
        cmake -S "$src" -B "$work/$name" "${cm[@]}" "$@" >"$work/$name.log" 2>&1 &&
            cmake --build "$work/$name" -j "$jobs" >>"$work/$name.log" 2>&1 &&
            cmake --install "$work/$name" >>"$work/$name.log" 2>&1 ||
            { tail -n 40 "$work/$name.log" >&2; return 1; }
    }
    # Debian's zlib source has no Windows version resource; the DLL gets a small one.
    mkdir -p "${srcdir[zlib]}/win32"
    [ -f "${srcdir[zlib]}/win32/zlib1.rc" ] || cat >"${srcdir[zlib]}/win32/zlib1.rc" <<'EOF'
#include <winver.h>
VS_VERSION_INFO VERSIONINFO
FILEVERSION 1,2,13,0
PRODUCTVERSION 1,2,13,0
FILEOS VOS__WINDOWS32
FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library\0"
      VALUE "FileVersion", "1.2.13\0"
      VALUE "InternalName", "zlib1.dll\0"
      VALUE "OriginalFilename", "zlib1.dll\0"
      VALUE "ProductName", "zlib\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
EOF
    cmake_lib zlib "${srcdir[zlib]}"
    cmake_lib pcre2 "${srcdir[pcre2]}" -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF -DPCRE2_BUILD_PCRE2_8=ON \
        -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
        -DPCRE2_BUILD_TESTS=OFF
    cmake_lib zstd "${srcdir[libzstd]}/build/cmake" -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
        -DZSTD_BUILD_STATIC=OFF -DZSTD_BUILD_SHARED=ON -DZSTD_MULTITHREAD_SUPPORT=OFF
    cmake_lib libxml2 "${srcdir[libxml2]}" -DBUILD_SHARED_LIBS=ON -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF \
        -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF \
        -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF
    cmake_lib libarchive "${srcdir[libarchive]}" -DENABLE_ZLIB=ON -DENABLE_ZSTD=ON -DENABLE_LZMA=OFF \
        -DENABLE_BZip2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_LIBXML2=OFF \
        -DENABLE_EXPAT=OFF -DENABLE_ICONV=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF \
        -DENABLE_CNG=ON -DENABLE_PCREPOSIX=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_ACL=OFF -DENABLE_XATTR=OFF \
        -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_INSTALL=ON \
        -DZLIB_ROOT="$prefix"
    # libcrypto alone, static: MD5 and the server's password hashes.
    local ossl="$work/openssl"
    rm -rf "$ossl" && cp -a "${srcdir[openssl]}" "$ossl"
    (cd "$ossl" && ./Configure mingw64 --cross-compile-prefix=$triple- --prefix="$prefix" --libdir=lib \
        no-shared no-tests no-module no-engine no-legacy no-dso no-ui-console &&
        make -j "$jobs" build_libs && make install_dev) >"$work/openssl.log" 2>&1 ||
        { tail -n 40 "$work/openssl.log" >&2; return 1; }
    cmake_lib googletest "${srcdir[googletest]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON
    cmake_lib qtkeychain "${srcdir[qtkeychain]}" "${host_qt[@]}" -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF \
        -DBUILD_TEST_APPLICATION=OFF -DBUILD_SHARED_LIBS=ON
}
libs_key="libs_$(
    for p in zlib pcre2 libzstd libxml2 libarchive openssl googletest qtkeychain; do echo "$p=${version[$p]}"; done
    echo "$qt_key"
    declare -f build_libraries
)"
libs_key="libs_$(echo "$libs_key" | sha1sum | cut -c1-10)"
libs_prefix="$cache/$libs_key"
export LUMORA_WIN_PREFIXES="$libs_prefix:$qt_prefix"
if [ ! -f "$libs_prefix/.complete" ]; then
    say "building zlib, PCRE2, zstd, libxml2, libarchive, OpenSSL's libcrypto, GoogleTest and QtKeychain into $libs_prefix"
    rm -rf "$libs_prefix" "$cache/work/libs" && mkdir -p "$cache/work/libs"
    LUMORA_WIN_PREFIXES="$libs_prefix:$qt_prefix" build_libraries "$libs_prefix" "$cache/work/libs"
    rm -rf "$cache/work/libs"
    touch "$libs_prefix/.complete"
fi

# Where the DLLs are: Qt's, the libraries', and mingw's C++ runtime.
gcc_dir=$(dirname "$($triple-g++-posix -print-libgcc-file-name)")
dll_path="$qt_prefix/bin:$libs_prefix/bin:$gcc_dir:/usr/$triple/lib"
# Runs a program of this build under Wine (the tests' emulator; by hand: build-win/run-wine.sh X.exe).
mkdir -p "$build"
cat >"$build/run-wine.sh.new" <<EOF
#!/usr/bin/env bash
export LUMORA_WIN_DLL_PATH="$dll_path"
export LUMORA_WINEPREFIX="\${LUMORA_WINEPREFIX:-$cache/wineprefix}"
export QT_PLUGIN_PATH="Z:${qt_prefix//\//\\}\\plugins"
exec "$root/scripts/wine-run.sh" "\$@"
EOF
chmod +x "$build/run-wine.sh.new" && mv "$build/run-wine.sh.new" "$build/run-wine.sh"
[ "$deps_only" -eq 1 ] && { say "libraries ready: $qt_prefix $libs_prefix"; exit 0; }

# --- The programs.
say "building the programs into $build"
export LUMORA_WIN_EMULATOR="$build/run-wine.sh"
export PKG_CONFIG_LIBDIR="$libs_prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DLUMORA_WERROR=ON \
    -DLUMORA_BUILD_TESTS="$tests" -DLUMORA_BUILD_BENCH=OFF "${host_qt[@]}" -DOPENSSL_USE_STATIC_LIBS=TRUE \
    -DOPENSSL_ROOT_DIR="$libs_prefix" -DCMAKE_PREFIX_PATH="$libs_prefix;$qt_prefix" >"$build/configure.log" 2>&1 ||
    { tail -n 40 "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs"
[ "$package" -eq 1 ] || exit 0

# --- The zip and the installer.
project_version=$(sed -n 's/^project(LumoraPatcher VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="lumora-patcher-$project_version-win64"
stage="$build/stage/$name"
say "packaging $name"
rm -rf "$build/stage" && mkdir -p "$stage"
cp "$build/src/lumora-patcher.exe" "$build/src/lumora-patcher-cli.exe" "$build/tools/lumora-server.exe" \
    "$build/tools/lumora-publish.exe" "$stage/"
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll \
    tls/qcertonlybackend.dll imageformats/qico.dll; do
    if [ -f "$qt_prefix/plugins/$plugin" ]; then
        mkdir -p "$stage/$(dirname "$plugin")"
        cp "$qt_prefix/plugins/$plugin" "$stage/$plugin"
    fi
done
# The DLLs every program and plugin loads, and theirs in turn; the system's own are not found here and stay.
IFS=: read -r -a dll_dirs <<<"$dll_path"
changed=1
while [ "$changed" -eq 1 ]; do
    changed=0
    while read -r dll; do
        [ -f "$stage/$dll" ] && continue
        for d in "${dll_dirs[@]}"; do
            if [ -f "$d/$dll" ]; then
                cp "$d/$dll" "$stage/$dll"
                changed=1
                break
            fi
        done
    done < <(find "$stage" -name '*.exe' -o -name '*.dll' | xargs $triple-objdump -p |
        sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
done
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec $triple-strip --strip-unneeded {} +
cp README.md "$stage/README.txt"
(cd "$build/stage" && rm -f "$build/$name.zip" && zip -q -r -9 "$build/$name.zip" "$name")
# The uninstaller removes exactly the files the installer put there.
{
    (cd "$stage" && find . -type f | sort) | while read -r f; do
        f=${f#./}
        echo "  Delete \"\$INSTDIR\\${f//\//\\}\""
    done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
        d=${d#./}
        echo "  RMDir \"\$INSTDIR\\${d//\//\\}\""
    done
} >"$build/stage/uninstall-files.nsh"
makensis -V2 -DVERSION="$project_version" -DSTAGE="$stage" -DUNINSTALL_LIST="$build/stage/uninstall-files.nsh" -DOUTFILE="$build/lumora-patcher-$project_version-setup.exe" \
    "$root/src/app/windows/lumora-patcher.nsi"
ls -l "$build/$name.zip" "$build/lumora-patcher-$project_version-setup.exe"
