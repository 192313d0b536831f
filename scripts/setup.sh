#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, as root; skips what is
# already there. Safe to run again.
set -euo pipefail

packages=(cmake make g++ python3 libgtest-dev
  g++-mingw-w64-i686-posix
  wine wine32:i386 wine64 xvfb xauth x11-utils locales fonts-wqy-microhei imagemagick
  ffmpeg clang libclang-rt-14-dev qemu-user-static zip unzip binutils-mingw-w64-i686
  libcli11-dev nlohmann-json3-dev gstreamer1.0-tools gstreamer1.0-plugins-bad gstreamer1.0-plugins-good
  slurm-wlm munge parallel
  gstreamer1.0-libav vlc-bin vlc-plugin-base mkvtoolnix mediainfo chromium
  libflac-dev flac dpkg-dev firefox-esr libssl-dev)

if ! dpkg --print-foreign-architectures | grep -x i386 >/dev/null; then
  dpkg --add-architecture i386
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep "install ok installed" >/dev/null; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Wine takes its ANSI code page from the locale: zh_CN.UTF-8 gives GBK (936).
if ! locale -a 2>/dev/null | grep -i '^zh_CN\.utf8$' >/dev/null; then
  sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi

# The reference FLAC library for the Windows build, from Debian's source package.
bash "$(dirname "$0")/deps/libflac-mingw.sh" /opt/reelport-deps/i686-w64-mingw32

# 32-bit Windows programs: natively where the kernel can, else under qemu-user.
bash "$(dirname "$0")/run32/setup.sh"
