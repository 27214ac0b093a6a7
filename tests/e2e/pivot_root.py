"""Usage: pivot_root.py ROOT COMMAND...: makes ROOT this mount namespace's root and runs COMMAND in
it. Unlike chroot, the process's root is then its namespace's own, as on a real system, so the
kernel lets it make user namespaces (the web engine's sandbox needs them). Run it in a private mount
namespace: the old root is let go of in that namespace only."""

import ctypes
import os
import sys

MNT_DETACH = 2
MS_BIND = 4096
MS_REC = 16384

libc = ctypes.CDLL(None, use_errno=True)


def checked(result, what):
    if result != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"{what}: {os.strerror(error)}")


def main():
    root, command = os.path.realpath(sys.argv[1]), sys.argv[2:]
    # pivot_root needs the new root to be a mount point of its own.
    checked(libc.mount(root.encode(), root.encode(), None, MS_BIND | MS_REC, None), "bind")
    os.chdir(root)
    old = "mnt"  # every Debian root has it
    checked(libc.syscall(155, b".", old.encode()), "pivot_root")  # SYS_pivot_root on x86-64
    os.chdir("/")
    checked(libc.umount2(f"/{old}".encode(), MNT_DETACH), "umount")
    os.execvp(command[0], command)


if __name__ == "__main__":
    main()
