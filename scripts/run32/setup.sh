#!/usr/bin/env bash
# Makes the 32-bit Wine loader (/usr/lib/wine/wine) start on this machine, as
# root. Where the kernel runs 32-bit x86 programs itself, there is nothing to
# do. Where it cannot ("Exec format error"), every i386 ELF program is sent
# through qemu-user by a binfmt_misc entry, with a small shim that repairs the
# two ways in which Debian 12's qemu 7.2 differs from a kernel (see
# shim-noreplace.c). Safe to run again; a reboot loses the entry and the
# sysctl, and the next run puts them back.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
home=/usr/local/lib/reelport-run32   # fixed: binfmt_misc names the launcher by path
entry=reelport-i386
binfmt=/proc/sys/fs/binfmt_misc

loader_starts() { /usr/lib/wine/wine --version >/dev/null 2>&1; }

if [ ! -e "$binfmt/$entry" ] && loader_starts; then
  exit 0  # a kernel with 32-bit support, or another runner already set up
fi

# Guest base 0 (the launcher's -B 0) makes a Windows address in the emulated
# process equal to the host address, which wineserver needs for
# ReadProcessMemory / WriteProcessMemory (our driver works other processes'
# list views that way). qemu can place the guest there only when the kernel
# lets programs map at 64 KiB, the usual distribution default.
if [ "$(cat /proc/sys/vm/mmap_min_addr)" -lt 65536 ]; then
  echo 65536 > /proc/sys/vm/mmap_min_addr
fi

mkdir -p "$home"
# The shim is an i386 shared object built without a 32-bit libc (-nostdlib):
# the guest's own libc resolves what it calls when it is loaded.
gcc -m32 -O2 -fPIC -shared -nostdlib -fno-stack-protector -o "$home/shim-noreplace.so.new" "$here/shim-noreplace.c"
gcc -O2 -static -DRUN32_SHIM="\"$home/shim-noreplace.so\"" -o "$home/launcher.new" "$here/launcher.c"
changed=0
for f in shim-noreplace.so launcher; do
  if cmp -s "$home/$f.new" "$home/$f"; then rm -f "$home/$f.new"; else mv -f "$home/$f.new" "$home/$f"; changed=1; fi
done

[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
if [ -e "$binfmt/$entry" ] && { [ $changed = 1 ] || ! grep -qx enabled "$binfmt/$entry"; }; then
  echo -1 > "$binfmt/$entry"
fi
if [ ! -e "$binfmt/$entry" ]; then
  # i386 ELF executables and position-independent ones (e_type 2 or 3,
  # e_machine 3). Flag F: the kernel opens the launcher now, so the entry
  # works in every mount namespace (Wine starts its children in ours).
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf ':%s:M::%s:%s:%s:F\n' "$entry" "$magic" "$mask" "$home/launcher" > "$binfmt/register"
fi
loader_starts || { echo "run32: the 32-bit Wine loader does not start, even under qemu" >&2; exit 1; }
echo "run32: 32-bit programs run under qemu-user on this machine"
