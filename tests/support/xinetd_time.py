"""xinetd's built-in RFC 868 time service (id time-stream, TCP) on a free port of 127.0.0.1: the
real time server that nobody here wrote. The end-to-end stage imports start(); the C++ network
tests run this file as a program, which prints the port once xinetd listens and stops xinetd when
it gets SIGTERM.

    python3 xinetd_time.py WORKDIR
"""

import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import time

CONF = """\
defaults
{{
    log_type = FILE {log}
}}

service time
{{
    type = INTERNAL UNLISTED
    id = time-stream
    socket_type = stream
    protocol = tcp
    wait = no
    user = {user}
    bind = 127.0.0.1
    port = {port}
    cps = 1000 1
}}
"""


class XinetdError(RuntimeError):
    pass


def free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening_inodes(port):
    """Socket inodes listening on 127.0.0.1:port (or any address), by /proc/net/tcp."""
    inodes = set()
    with open("/proc/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            address, hexport = fields[1].split(":")
            if int(hexport, 16) == port and fields[3] == "0A" and address in ("0100007F",
                                                                               "00000000"):
                inodes.add(fields[9])
    return inodes


def pid_owns_socket(pid, inodes):
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("socket:[") and target[8:-1] in inodes:
                return True
    except OSError:
        pass
    return False


def stop_process(proc, grace=5):
    if proc.poll() is None:
        try:
            proc.send_signal(signal.SIGTERM)
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(grace)
        except ProcessLookupError:
            pass


def xinetd_program():
    """xinetd lives in /usr/sbin, which an ordinary user's PATH leaves out."""
    path = os.environ.get("PATH", os.defpath) + ":/usr/local/sbin:/usr/sbin:/sbin"
    return shutil.which("xinetd", path=path) or "xinetd"


def start(workdir, spawn):
    """Starts xinetd in the foreground through spawn(argv) -> Popen and waits until it listens;
    a few ports are tried, since a free port may be taken between the probe and xinetd. Returns
    (process, port); XinetdError when it never listens."""
    for _ in range(5):
        port = free_loopback_port()
        conf = os.path.join(workdir, "xinetd.conf")
        with open(conf, "w") as f:
            f.write(CONF.format(port=port, user=pwd.getpwuid(os.getuid()).pw_name,
                                log=os.path.join(workdir, "xinetd-service.log")))
        proc = spawn([xinetd_program(), "-dontfork", "-f", conf,
                      "-pidfile", os.path.join(workdir, "xinetd.pid")])
        deadline = time.monotonic() + 10
        while proc.poll() is None and time.monotonic() < deadline:
            if pid_owns_socket(proc.pid, listening_inodes(port)):
                return proc, port
            time.sleep(0.02)
        stop_process(proc)
    raise XinetdError("xinetd did not start its time service")


def main():
    workdir = sys.argv[1]
    with open(os.path.join(workdir, "xinetd.log"), "ab") as log:
        proc, port = start(workdir, lambda argv: subprocess.Popen(
            argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log))
    signal.signal(signal.SIGTERM, lambda *_: (stop_process(proc), sys.exit(0)))
    print(port, flush=True)
    proc.wait()
    return 1  # xinetd ended by itself


if __name__ == "__main__":
    sys.exit(main())
