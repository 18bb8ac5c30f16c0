#!/usr/bin/env python3
"""Load on the automation server: many clients at once on a private bus.

    python3 bench/bench_bus_load.py [build dir]   (default build/release)

Starts a private dbus-daemon in a temporary folder, <build>/adrbridge-server and
<build>/adrcenter-sim on it, then measures:
  - cycles/s (CreateInstance, properties, Advise, AdrList_Show, Release) with
    5 and with 50 clients, each client a process of its own;
  - Peer.Ping round trips to the server while 50 clients, 10 steady sinks and
    one pick a second load it;
  - live objects on the bus against what the clients hold at that moment;
  - the server's memory after the load against before it;
  - TakeData calls that reach a sink after its object's Release was answered;
  - picks that a steady sink never received.
Prints one line per measurement with its target; a missed target is marked
MISSED and still exits 0. Exits 1 when the run itself broke (a process died,
a call failed), 2 on bad arguments.
"""

import argparse
import json
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

try:
    import dbus
    import dbus.bus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib
except ImportError:
    # A python3 of its own (pyenv, venv) lacks Debian's bindings; the system's has them.
    system = "/usr/bin/python3"
    if (os.path.exists(system) and not os.environ.get("ADRBRIDGE_BENCH_REEXEC")
            and os.path.realpath(sys.executable) != os.path.realpath(system)):
        os.environ["ADRBRIDGE_BENCH_REEXEC"] = "1"
        os.execv(system, [system] + sys.argv)
    sys.exit("bench_bus_load: needs python3-dbus and python3-gi (scripts/setup.sh installs them)")

import multiprocessing as mp

SERVER_NAME = "kv_AdrBridge.clsAdrList"
FACTORY_PATH = "/kv_AdrBridge/clsAdrList"
FACTORY_IFACE = "kv_AdrBridge.ClassFactory"
OBJECT_IFACE = "kv_AdrBridge._clsAdrList"
EVENT_IFACE = "kv_AdrBridge.__clsAdrList"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
SIM_NAME = "zu_Rerozez.kv_Post.ADRCENTER"
SIM_PATH = "/adrcenter_sim"
SIM_IFACE = "adrbridge.AdrCenterSim"
DB_PATH = "C:\\Daten\\ADRESSEN.KV3DB"
CLIP_AREA = 2  # the storage area the server names in TakeData

CALL_TIMEOUT = 30.0     # seconds a client waits for any one reply
STOP_GRACE = 40.0       # a client that has not ended this long after stop gives up
READY_TIMEOUT = 90.0    # starting 60 interpreters on 2 cores takes a while
PING_PERIOD = 0.020
WATCH_PERIOD = 0.200
SETTLE_SECONDS = 5.0
MAX_PROBE_SECONDS = 900  # beyond the longest phase allowed
PAUSE_BEFORE_MEMORY = 3.0

# The limits of Debian's session bus, so the load meets the bus a user has
# rather than dbus-daemon's much lower built-in ones.
BUS_LIMITS = {
    "max_incoming_bytes": 1000000000, "max_outgoing_bytes": 1000000000,
    "max_message_size": 1000000000, "max_completed_connections": 100000,
    "max_incomplete_connections": 10000, "max_connections_per_user": 100000,
    "max_names_per_connection": 50000, "max_match_rules_per_connection": 50000,
    "max_replies_per_connection": 50000, "auth_timeout": 240000,
}


class Broken(Exception):
    """The run itself failed; its numbers mean nothing."""


# ---------------------------------------------------------------- the world

def proc_cpu(pid):
    """CPU seconds a process has used, or None."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def proc_status(pid):
    """VmRSS in KiB and the thread count of a process, or (None, None)."""
    rss = threads = None
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("Threads:"):
                    threads = int(line.split()[1])
    except OSError:
        pass
    return rss, threads


def _end_with_parent():
    # A benchmark killed outright leaves no bus or server behind.
    try:
        import ctypes
        ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except Exception:
        pass


class World:
    """A private bus in a temporary folder with the server and the address list on it."""

    def __init__(self, build, parent=None):
        self.build = build
        self.dir = tempfile.mkdtemp(prefix="adrbridge-bench-load.", dir=parent)
        self.procs = {}
        self.address = None
        self.env = None
        self.conn = None

    def start(self):
        d = self.dir
        for sub in ("windows", os.path.join("c", "Daten")):
            os.makedirs(os.path.join(d, sub))
        run = os.path.join(d, "run")
        os.mkdir(run)
        os.chmod(run, 0o700)  # the clip store refuses a folder others may read
        with open(os.path.join(d, "windows", "Tenderix.INI"), "w", newline="") as f:
            f.write("[Datei Verzeichnisse]\r\nADRESSEN=C:\\Daten\r\nProgramm=C:\\Programm\r\n")
        self.address = "unix:path=" + os.path.join(d, "bus")
        limits = "".join('<limit name="%s">%d</limit>' % kv for kv in BUS_LIMITS.items())
        with open(os.path.join(d, "bus.conf"), "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    "<busconfig><type>session</type><listen>%s</listen><auth>EXTERNAL</auth>"
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy>%s</busconfig>\n'
                    % (self.address, limits))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("ADRBRIDGE_", "ADRCENTER_", "DBUS_"))}
        env.update({
            "DBUS_SESSION_BUS_ADDRESS": self.address,
            "ADRBRIDGE_WINDOWS_DIR": os.path.join(d, "windows"),
            "ADRBRIDGE_DRIVES": "C=" + os.path.join(d, "c"),
            "ADRBRIDGE_UI": "none",
            "XDG_RUNTIME_DIR": run,
        })
        self.env = env
        self.clip_file = os.path.join(run, "adrbridge", "clipstore", "area-%d.json" % CLIP_AREA)

        self.spawn("dbus-daemon", ["dbus-daemon", "--config-file=" + os.path.join(d, "bus.conf"),
                                   "--nofork"])
        self.wait_for(lambda: os.path.exists(os.path.join(d, "bus")), "the bus")
        self.conn = dbus.bus.BusConnection(self.address)
        self.spawn("server", [os.path.join(self.build, "adrbridge-server")])
        self.wait_for(lambda: self.has_owner(SERVER_NAME), "the server")
        self.spawn("adrcenter-sim", [os.path.join(self.build, "adrcenter-sim")])
        self.wait_for(lambda: self.has_owner(SIM_NAME), "the address list")

    def spawn(self, name, argv):
        log = open(os.path.join(self.dir, name + ".log"), "wb")
        self.procs[name] = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT,
                                            preexec_fn=_end_with_parent)
        log.close()

    def has_owner(self, name):
        return bool(self.conn.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "NameHasOwner", "s", (name,),
                                            timeout=5))

    def wait_for(self, cond, what, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for name, p in self.procs.items():
                if p.poll() is not None:
                    raise Broken("%s ended (exit code %s) while waiting for %s%s"
                                 % (name, p.returncode, what, self.log_tail(name)))
            try:
                if cond():
                    return
            except dbus.exceptions.DBusException:
                pass
            time.sleep(0.02)
        raise Broken(what + " did not come up within %.0f s" % timeout)

    @property
    def server_pid(self):
        return self.procs["server"].pid

    def check_alive(self, during):
        for name in ("server", "adrcenter-sim", "dbus-daemon"):
            p = self.procs.get(name)
            if p is not None and p.poll() is not None:
                raise Broken("%s ended (exit code %s) during %s%s"
                             % (name, p.returncode, during, self.log_tail(name)))

    def log_tail(self, name, lines=15):
        try:
            with open(os.path.join(self.dir, name + ".log"), errors="replace") as f:
                tail = f.read().splitlines()[-lines:]
        except OSError:
            return ""
        return ("\n  " + "\n  ".join(tail)) if tail else ""

    def call(self, path, iface, method, sig="", args=(), name=SERVER_NAME, timeout=10):
        return self.conn.call_blocking(name, path, iface, method, sig, args, timeout=timeout)

    def stop(self):
        if self.conn is not None:
            try:
                self.conn.close()
            except Exception:
                pass
        for name in ("adrcenter-sim", "server", "dbus-daemon"):
            p = self.procs.get(name)
            if p is None or p.poll() is not None:
                continue
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait(5)
        shutil.rmtree(self.dir, ignore_errors=True)


# ------------------------------------------------------- client processes
# Each runs in a fresh interpreter (spawn) with its own bus connection.

def _orphaned(parent=os.getppid()):
    # Evaluated per process: under spawn this module is imported anew in each child.
    return os.getppid() != parent


def _glib_connection(address):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    return dbus.bus.BusConnection(address)


def _error_name(e):
    return e.get_dbus_name() if isinstance(e, dbus.exceptions.DBusException) else type(e).__name__


def cycler_main(idx, address, sh, max_cycles, results):
    """Cycles CreateInstance .. Release until told to stop (or max_cycles)."""
    bus = _glib_connection(address)
    loop = GLib.MainLoop()
    st = {"n": 0, "last_released": 0, "busy": False, "path": None, "cycles": 0,
          "takes": 0, "after_release": 0, "errors": {}, "started": False,
          "stop_at": None, "stuck": None, "step": None, "failed": False}

    class Sink(dbus.service.FallbackObject):
        @dbus.service.method(EVENT_IFACE, in_signature="i", out_signature="i",
                             rel_path_keyword="rel")
        def TakeData(self, area, rel=None):
            st["takes"] += 1
            try:
                n = int(str(rel)[2:]) if str(rel).startswith("/c") else 0
            except ValueError:
                n = 0
            # Calls and replies are dispatched in arrival order, so a release
            # already handled here was answered before this call was sent.
            if 0 < n <= st["last_released"]:
                st["after_release"] += 1
            return area

    Sink(bus, "/sink")

    def call(path, iface, method, sig, args, on_ok, step):
        st["step"] = step
        bus.call_async(SERVER_NAME, path, iface, method, sig, args, on_ok, on_error,
                       timeout=CALL_TIMEOUT)

    def on_error(e):
        name = _error_name(e)
        st["errors"][name] = st["errors"].get(name, 0) + 1
        st["failed"] = True
        if st["step"] == "CreateInstance":
            with sh["held"].get_lock():
                sh["held"].value -= 1
            GLib.timeout_add(100, lambda: next_cycle() and False)
        elif st["step"] == "Release":
            released()
        else:
            release()

    def next_cycle():
        if st["stop_at"] is not None or (max_cycles and st["n"] >= max_cycles):
            st["busy"] = False
            return
        st["busy"] = True
        st["n"] += 1
        st["path"] = None
        st["failed"] = False
        # Counted from the call on: the server may make the object before the reply.
        with sh["held"].get_lock():
            sh["held"].value += 1
        call(FACTORY_PATH, FACTORY_IFACE, "CreateInstance", "", (), created, "CreateInstance")

    def created(path):
        st["path"] = str(path)
        call(st["path"], PROPS_IFACE, "Set", "ssv", (OBJECT_IFACE, "ModulKennung", "BENCH"),
             lambda: call(st["path"], PROPS_IFACE, "Set", "ssv",
                          (OBJECT_IFACE, "DataBasePath", DB_PATH), advise, "DataBasePath"),
             "ModulKennung")

    def advise():
        call(st["path"], OBJECT_IFACE, "Advise", "o", (dbus.ObjectPath("/sink/c%d" % st["n"]),),
             lambda cookie: call(st["path"], OBJECT_IFACE, "AdrList_Show", "avavavav",
                                 ([], [], [], []), lambda *r: release(), "AdrList_Show"),
             "Advise")

    def release():
        call(st["path"], OBJECT_IFACE, "Release", "", (), lambda: released(True), "Release")

    def released(ok=False):
        st["last_released"] = st["n"]
        with sh["held"].get_lock():
            sh["held"].value -= 1
        if ok and not st["failed"]:
            st["cycles"] += 1
            with sh["cycles"].get_lock():
                sh["cycles"].value += 1
        next_cycle()

    def tick():
        now = time.monotonic()
        if _orphaned():
            loop.quit()
            return False
        if not st["started"]:
            if sh["go"].is_set():
                st["started"] = True
                next_cycle()
            elif sh["stop"].is_set():
                loop.quit()
                return False
            return True
        if st["stop_at"] is None and sh["stop"].is_set():
            st["stop_at"] = now
        if not st["busy"] and (st["stop_at"] is not None or (max_cycles and st["n"] >= max_cycles)):
            loop.quit()
            return False
        if st["stop_at"] is not None and now - st["stop_at"] > STOP_GRACE:
            st["stuck"] = st["step"]
            loop.quit()
            return False
        return True

    GLib.timeout_add(20, tick)
    with sh["ready"].get_lock():
        sh["ready"].value += 1
    loop.run()
    results.put(("cycler", idx, {"cycles": st["cycles"], "takes": st["takes"],
                                 "after_release": st["after_release"], "errors": st["errors"],
                                 "stuck": st["stuck"]}))
    bus.close()


def steady_main(idx, address, clip_file, sh, results):
    """Holds one object with one sink for the whole load and notes each pick it gets."""
    bus = _glib_connection(address)
    loop = GLib.MainLoop()
    st = {"path": None, "takes": 0, "ids": set(), "repeats": 0, "unreadable": 0,
          "errors": {}, "ready": False, "released": False, "stop_at": None, "stuck": None,
          "step": None}

    class Sink(dbus.service.FallbackObject):
        @dbus.service.method(EVENT_IFACE, in_signature="i", out_signature="i",
                             rel_path_keyword="rel")
        def TakeData(self, area, rel=None):
            st["takes"] += 1
            try:
                with open(clip_file, encoding="utf-8") as f:
                    ids = json.load(f).get("idList", "")
            except (OSError, ValueError):
                st["unreadable"] += 1
                return area
            if ids in st["ids"]:
                st["repeats"] += 1
            else:
                st["ids"].add(ids)
                sh["seen"][idx] = len(st["ids"])
            return area

    Sink(bus, "/sink")

    def on_error(e):
        name = _error_name(e)
        st["errors"][name] = st["errors"].get(name, 0) + 1
        if st["step"] == "Release":
            done_release()
        elif st["step"] != "CreateInstance":
            release()
        else:
            with sh["held"].get_lock():
                sh["held"].value -= 1
            loop.quit()

    def call(path, iface, method, sig, args, on_ok, step):
        st["step"] = step
        bus.call_async(SERVER_NAME, path, iface, method, sig, args, on_ok, on_error,
                       timeout=CALL_TIMEOUT)

    def created(path):
        st["path"] = str(path)
        call(st["path"], PROPS_IFACE, "Set", "ssv", (OBJECT_IFACE, "ModulKennung", "BENCH"),
             lambda: call(st["path"], OBJECT_IFACE, "Advise", "o",
                          (dbus.ObjectPath("/sink/steady"),), advised, "Advise"),
             "ModulKennung")

    def advised(cookie):
        st["ready"] = True
        st["step"] = None
        with sh["ready"].get_lock():
            sh["ready"].value += 1

    def release():
        call(st["path"], OBJECT_IFACE, "Release", "", (), done_release, "Release")

    def done_release(*_):
        st["released"] = True
        with sh["held"].get_lock():
            sh["held"].value -= 1
        loop.quit()

    def tick():
        if _orphaned():
            loop.quit()
            return False
        if sh["stop"].is_set() and st["stop_at"] is None:
            st["stop_at"] = time.monotonic()
            if st["path"] is not None and st["step"] is None:
                release()
            elif st["path"] is None and st["step"] is None:
                loop.quit()
                return False
        if st["stop_at"] is not None and time.monotonic() - st["stop_at"] > STOP_GRACE:
            st["stuck"] = st["step"]
            loop.quit()
            return False
        return True

    with sh["held"].get_lock():
        sh["held"].value += 1
    call(FACTORY_PATH, FACTORY_IFACE, "CreateInstance", "", (), created, "CreateInstance")
    GLib.timeout_add(20, tick)
    loop.run()
    results.put(("steady", idx, {"takes": st["takes"], "ids": sorted(st["ids"]),
                                 "repeats": st["repeats"], "unreadable": st["unreadable"],
                                 "errors": st["errors"], "stuck": st["stuck"],
                                 "ready": st["ready"]}))
    bus.close()


def prober_main(address, sh, results):
    """Pings the server every 20 ms; each sample is (monotonic time sent, round trip, ok)."""
    bus = dbus.bus.BusConnection(address)
    samples = []
    reference = []
    failures = {}
    with sh["ready"].get_lock():
        sh["ready"].value += 1
    sh["go"].wait(READY_TIMEOUT)
    hard_end = time.monotonic() + MAX_PROBE_SECONDS
    next_at = time.monotonic()
    tick = 0
    while not sh["stop"].is_set() and time.monotonic() < hard_end and not _orphaned():
        t0 = time.monotonic()
        ok = True
        try:
            bus.call_blocking(SERVER_NAME, FACTORY_PATH, "org.freedesktop.DBus.Peer", "Ping",
                              "", (), timeout=5)
        except dbus.exceptions.DBusException as e:
            ok = False
            failures[_error_name(e)] = failures.get(_error_name(e), 0) + 1
        samples.append((t0, time.monotonic() - t0, ok))
        tick += 1
        if tick % 5 == 0:
            # The bus daemon answers this itself: what the crowded machine
            # alone adds to a round trip.
            t1 = time.monotonic()
            try:
                bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus.Peer", "Ping", "", (), timeout=5)
                reference.append((t1, time.monotonic() - t1))
            except dbus.exceptions.DBusException:
                pass
        next_at += PING_PERIOD
        delay = next_at - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        else:
            next_at = time.monotonic()  # late: the next ping goes now, no catching up
    results.put(("prober", 0, {"samples": samples, "reference": reference,
                               "errors": failures}))
    bus.close()


def count_children(xml_text):
    try:
        root = ET.fromstring(xml_text)
        return sum(1 for n in root if n.tag == "node")
    except ET.ParseError:
        return xml_text.count("<node name=")


def watcher_main(address, server_pid, daemon_pid, sh, results):
    """Every 200 ms: live objects on the bus, the clients' holdings around that
    reading, and the server's memory and threads."""
    bus = dbus.bus.BusConnection(address)
    samples = []
    failures = {}
    with sh["ready"].get_lock():
        sh["ready"].value += 1
    sh["go"].wait(READY_TIMEOUT)
    hard_end = time.monotonic() + MAX_PROBE_SECONDS
    next_at = time.monotonic()
    while not sh["stop"].is_set() and time.monotonic() < hard_end and not _orphaned():
        t0 = time.monotonic()
        held_before = sh["held"].value
        try:
            xml_text = bus.call_blocking(SERVER_NAME, FACTORY_PATH,
                                         "org.freedesktop.DBus.Introspectable", "Introspect",
                                         "", (), timeout=5)
            live = count_children(str(xml_text))
        except dbus.exceptions.DBusException as e:
            failures[_error_name(e)] = failures.get(_error_name(e), 0) + 1
            live = None
        held_after = sh["held"].value
        rss, threads = proc_status(server_pid)
        samples.append({"t": t0, "live": live, "held": max(held_before, held_after),
                        "cycles": sh["cycles"].value, "rss": rss, "threads": threads,
                        "cpu": proc_cpu(server_pid), "bus_cpu": proc_cpu(daemon_pid)})
        next_at += WATCH_PERIOD
        delay = next_at - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        else:
            next_at = time.monotonic()
    results.put(("watcher", 0, {"samples": samples, "errors": failures}))
    bus.close()


# ------------------------------------------------------------ the phases

class Group:
    """Processes of one phase with their shared counters and flags."""

    def __init__(self, ctx, world, held, cycles, n_seen=0):
        self.ctx = ctx
        self.world = world
        self.results = ctx.Queue()
        self.sh = {"held": held, "cycles": cycles, "ready": ctx.Value("i", 0),
                   "go": ctx.Event(), "stop": ctx.Event(),
                   "seen": ctx.Array("q", max(n_seen, 1))}
        self.procs = []
        self.expected = 0
        self.collected = []

    def add(self, target, args):
        p = self.ctx.Process(target=target, args=args, daemon=True)
        p.start()
        self.procs.append(p)
        self.expected += 1

    def wait_ready(self, what):
        end = time.monotonic() + READY_TIMEOUT
        while self.sh["ready"].value < self.expected:
            self.world.check_alive(what)
            dead = [p for p in self.procs if p.exitcode is not None]
            if dead:
                raise Broken("a client process of %s ended before it was ready (exit code %s)"
                             % (what, dead[0].exitcode))
            if time.monotonic() > end:
                raise Broken("%d of %d client processes of %s were ready after %.0f s"
                             % (self.sh["ready"].value, self.expected, what, READY_TIMEOUT))
            time.sleep(0.05)

    def finish(self, what, timeout=STOP_GRACE + 20):
        """Stops the processes, collects what each reports, and ends them."""
        self.sh["stop"].set()
        self.sh["go"].set()  # one still waiting for the start ends too
        end = time.monotonic() + timeout
        while len(self.collected) < self.expected and time.monotonic() < end:
            try:
                self.collected.append(self.results.get(timeout=0.2))
            except Exception:
                if all(p.exitcode is not None for p in self.procs):
                    # what the last ones put may still be on its way
                    try:
                        self.collected.append(self.results.get(timeout=1))
                        continue
                    except Exception:
                        break
        self.kill()
        if len(self.collected) < self.expected:
            raise Broken("%d of %d client processes of %s reported nothing"
                         % (self.expected - len(self.collected), self.expected, what))
        return self.collected

    def kill(self):
        for p in self.procs:
            p.join(2)
            if p.exitcode is None:
                p.terminate()
                p.join(2)
            if p.exitcode is None:
                p.kill()
                p.join(2)


def of_kind(collected, kind):
    return [r for k, _, r in collected if k == kind]


def merge_errors(into, errors):
    for k, v in errors.items():
        into[k] = into.get(k, 0) + v


def run_cycling(ctx, world, held, n, seconds, max_cycles, what, log):
    cycles = ctx.Value("q", 0)
    g = Group(ctx, world, held, cycles)
    try:
        for i in range(n):
            g.add(cycler_main, (i, world.address, g.sh, max_cycles, g.results))
        g.wait_ready(what)
        t0 = time.monotonic()
        c0 = cycles.value
        g.sh["go"].set()
        if seconds:
            end = t0 + seconds
            while time.monotonic() < end:
                world.check_alive(what)
                time.sleep(min(0.2, max(0.0, end - time.monotonic())))
            c1, t1 = cycles.value, time.monotonic()
        else:
            end = t0 + 60
            while cycles.value < n * max_cycles and time.monotonic() < end:
                world.check_alive(what)
                time.sleep(0.05)
            c1, t1 = cycles.value, time.monotonic()
        collected = g.finish(what)
    finally:
        g.kill()
    world.check_alive(what)
    res = {"cycles": c1 - c0, "seconds": t1 - t0, "errors": {}, "after_release": 0,
           "stuck": 0, "takes": 0}
    for r in of_kind(collected, "cycler"):
        merge_errors(res["errors"], r["errors"])
        res["after_release"] += r["after_release"]
        res["takes"] += r["takes"]
        res["stuck"] += 1 if r["stuck"] else 0
    log("%s: %d clients, %d cycles in %.1f s" % (what, n, res["cycles"], res["seconds"]))
    return res


def run_load(ctx, world, held, args, log):
    """Phase B: cycling clients, steady sinks, the picker, the prober and the watcher."""
    what = "phase B"
    cycles = ctx.Value("q", 0)
    steady = Group(ctx, world, held, cycles, n_seen=args.sinks)
    load = Group(ctx, world, held, cycles)
    posted = []
    pick_times = []
    pick_errors = {}
    try:
        for i in range(args.sinks):
            steady.add(steady_main, (i, world.address, world.clip_file, steady.sh, steady.results))
        steady.wait_ready(what + " (steady sinks)")
        for i in range(args.clients_b):
            load.add(cycler_main, (i, world.address, load.sh, 0, load.results))
        load.add(prober_main, (world.address, load.sh, load.results))
        load.add(watcher_main, (world.address, world.server_pid,
                                world.procs["dbus-daemon"].pid, load.sh, load.results))
        load.wait_ready(what)

        t0 = time.monotonic()
        c0 = cycles.value
        load.sh["go"].set()
        end = t0 + args.seconds_b
        k = 0
        # One pick a second, each with an id text of its own.
        while True:
            at = t0 + 0.5 + k
            if at >= end:
                break
            while time.monotonic() < at:
                world.check_alive(what)
                time.sleep(min(0.1, max(0.0, at - time.monotonic())))
            ids = str(1001 + k)
            try:
                sent = time.monotonic()
                world.call(SIM_PATH, SIM_IFACE, "PostPick", "ss", ("", ids), name=SIM_NAME,
                           timeout=5)
                posted.append(ids)
                pick_times.append(sent)
            except dbus.exceptions.DBusException as e:
                merge_errors(pick_errors, {_error_name(e): 1})
            k += 1
        while time.monotonic() < end:
            world.check_alive(what)
            time.sleep(min(0.2, max(0.0, end - time.monotonic())))
        c1, t1 = cycles.value, time.monotonic()
        collected = load.finish(what)

        # The last pick may still be on its way to the steady sinks.
        settle_end = time.monotonic() + SETTLE_SECONDS
        while (time.monotonic() < settle_end
               and min(steady.sh["seen"][:args.sinks]) < len(posted)):
            time.sleep(0.05)
        world.check_alive(what)
        steady_collected = steady.finish(what + " (steady sinks)")
    finally:
        load.kill()
        steady.kill()
    world.check_alive(what)

    res = {"cycles": c1 - c0, "seconds": t1 - t0, "errors": {}, "after_release": 0,
           "stuck": 0, "posted": posted, "pick_errors": pick_errors, "t0": t0, "takes": 0,
           "pick_times": pick_times}
    for r in of_kind(collected, "cycler"):
        merge_errors(res["errors"], r["errors"])
        res["after_release"] += r["after_release"]
        res["takes"] += r["takes"]
        res["stuck"] += 1 if r["stuck"] else 0
    res["pings"] = of_kind(collected, "prober")[0]
    res["watch"] = of_kind(collected, "watcher")[0]
    res["steady"] = of_kind(steady_collected, "steady")
    for r in res["steady"]:
        merge_errors(res["errors"], r["errors"])
        res["stuck"] += 1 if r["stuck"] else 0
    log("%s: %d clients + %d steady sinks, %d cycles in %.1f s, %d picks"
        % (what, args.clients_b, args.sinks, res["cycles"], res["seconds"], len(posted)))
    return res


# ------------------------------------------------------------ the report

def percentile(values, q):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[min(len(s) - 1, max(0, int(math.ceil(q * len(s))) - 1))]


def verdict(ok):
    return "ok" if ok else "MISSED"


def print_timeline(load, log):
    """What the server did per 5 s of phase B."""
    t0 = load["t0"]
    pings = load["pings"]["samples"]
    ref = load["pings"]["reference"]
    watch = load["watch"]["samples"]
    span = 5.0
    last = max([s[0] for s in pings] + [w["t"] for w in watch] + [t0]) - t0
    log("  %-9s %6s %7s %7s %7s %8s %6s %6s %8s %7s %7s %7s %7s"
        % ("seconds", "pings", "p50 ms", "p99 ms", "max ms", "bus p99", "live", "held",
           "RSS KiB", "threads", "cyc/s", "srv CPU", "bus CPU"))

    def rate(ws, key, per):
        vals = [w for w in ws if w[key] is not None]
        if len(vals) < 2 or vals[-1]["t"] <= vals[0]["t"]:
            return float("nan")
        return (vals[-1][key] - vals[0][key]) / (vals[-1]["t"] - vals[0]["t"]) * per

    w0 = 0.0
    while w0 < last:
        rt = [s[1] * 1000 for s in pings if w0 <= s[0] - t0 < w0 + span]
        rr = [s[1] * 1000 for s in ref if w0 <= s[0] - t0 < w0 + span]
        ws = [w for w in watch if w0 <= w["t"] - t0 < w0 + span]
        live = max([w["live"] for w in ws if w["live"] is not None] or [0])
        held = max([w["held"] for w in ws] or [0])
        rss = max([w["rss"] or 0 for w in ws] or [0])
        threads = max([w["threads"] or 0 for w in ws] or [0])
        log("  %4.0f-%-4.0f %6d %7.1f %7.1f %7.1f %8.1f %6d %6d %8d %7d %7.0f %6.0f%% %6.0f%%"
            % (w0, w0 + span, len(rt), percentile(rt, 0.5), percentile(rt, 0.99),
               max(rt) if rt else float("nan"), percentile(rr, 0.99), live, held, rss, threads,
               rate(ws, "cycles", 1), rate(ws, "cpu", 100), rate(ws, "bus_cpu", 100)))
        w0 += span
    picks = load["pick_times"]
    slow = [s for s in pings if s[1] > 0.050]
    after_pick = [s for s in slow if any(-0.05 <= s[0] - p < 0.3 for p in picks)]
    log("  pings over 50 ms: %d, of them %d sent from 50 ms before to 300 ms after one of "
        "the %d picks"
        % (len(slow), len(after_pick), len(picks)))


def report(a, b, load, rss_before, rss_after, args):
    lines = []
    rate_a = a["cycles"] / a["seconds"] if a["seconds"] > 0 else 0.0
    rate_b = b["cycles"] / b["seconds"] if b["seconds"] > 0 else 0.0
    ratio = rate_b / rate_a if rate_a > 0 else 0.0
    lines.append("cycles/s: %.1f with %d clients, %.1f with %d clients, ratio %.2f "
                 "(target >= 0.8)  %s" % (rate_a, args.clients_a, rate_b, args.clients_b, ratio,
                                          verdict(ratio >= 0.8)))

    pings = load["pings"]["samples"]
    rt = [s[1] * 1000 for s in pings]
    failed = sum(1 for s in pings if not s[2])
    p99 = percentile(rt, 0.99)
    lines.append("Ping during the load: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%d pings%s; "
                 "target p99 <= 50 ms)  %s"
                 % (percentile(rt, 0.5), p99, max(rt) if rt else float("nan"), len(rt),
                    ", %d failed" % failed if failed else "", verdict(rt and p99 <= 50 and not failed)))
    ref = [s[1] * 1000 for s in load["pings"]["reference"]]
    if ref:
        lines.append("  (meanwhile Ping of the bus daemon itself: p50 %.2f ms, p99 %.2f ms, "
                     "max %.2f ms, %d pings)" % (percentile(ref, 0.5), percentile(ref, 0.99),
                                                 max(ref), len(ref)))

    watch = [w for w in load["watch"]["samples"] if w["live"] is not None]
    if watch:
        peak = max(watch, key=lambda w: (w["live"], -w["held"]))
        worst = max(w["live"] - w["held"] for w in watch)
        lines.append("live objects at the peak: %d while the clients held %d (%d readings, "
                     "largest excess %+d; target <= holdings + 10)  %s"
                     % (peak["live"], peak["held"], len(watch), worst,
                        verdict(peak["live"] <= peak["held"] + 10)))
    else:
        lines.append("live objects at the peak: no reading  MISSED")

    mem = rss_after / rss_before if rss_before else float("nan")
    lines.append("memory after/before: %.2f (%d KiB after, %d KiB before; target <= 1.2)  %s"
                 % (mem, rss_after, rss_before, verdict(mem <= 1.2)))

    after = a["after_release"] + b["after_release"]
    lines.append("events after Release: %d (of %d TakeData to cycling clients; target 0)  %s"
                 % (after, a["takes"] + b["takes"], verdict(after == 0)))

    posted = set(load["posted"])
    lost = 0
    takes = repeats = unreadable = 0
    for r in load["steady"]:
        lost += len(posted - set(r["ids"]))
        takes += r["takes"]
        repeats += r["repeats"]
        unreadable += r["unreadable"]
    extra = ""
    if repeats or unreadable:
        extra = "; %d TakeData read a pick already counted, %d an unreadable area" % (
            repeats, unreadable)
    lines.append("events lost by steady sinks: %d of %d picks x %d sinks (%d TakeData%s; "
                 "target 0)  %s" % (lost, len(posted), len(load["steady"]), takes, extra,
                                    verdict(lost == 0)))
    return lines


def main():
    ap = argparse.ArgumentParser(description="Load benchmark of adrbridge-server on a private bus.")
    ap.add_argument("build", nargs="?", default="build/release",
                    help="build folder with adrbridge-server and adrcenter-sim")
    ap.add_argument("--seconds-a", type=float, default=15, help="phase A length (default 15)")
    ap.add_argument("--seconds-b", type=float, default=60, help="phase B length (default 60)")
    ap.add_argument("--clients-a", type=int, default=5, help="cycling clients in phase A")
    ap.add_argument("--clients-b", type=int, default=50, help="cycling clients in phase B")
    ap.add_argument("--sinks", type=int, default=10, help="steady sinks in phase B")
    ap.add_argument("--warmup-cycles", type=int, default=4,
                    help="cycles per client before the first memory reading")
    ap.add_argument("--tmp", metavar="DIR",
                    help="where the temporary folder (bus, XDG_RUNTIME_DIR) goes; /dev/shm puts "
                         "the clip store on tmpfs, as /run/user/<uid> is (default: $TMPDIR or /tmp)")
    ap.add_argument("--timeline", action="store_true",
                    help="also print ping, objects, memory and threads per 5 s of phase B")
    args = ap.parse_args()
    if not (0 < args.seconds_a <= 600 and 0 < args.seconds_b <= 600):
        ap.error("phases last between 0 and 600 seconds")
    if not (1 <= args.clients_a <= 200 and 1 <= args.clients_b <= 200
            and 1 <= args.sinks <= 100 and 1 <= args.warmup_cycles <= 1000):
        ap.error("clients 1..200, sinks 1..100, warm-up cycles 1..1000")
    build = os.path.abspath(args.build)
    for prog in ("adrbridge-server", "adrcenter-sim"):
        if not os.access(os.path.join(build, prog), os.X_OK):
            ap.error("%s not found in %s (build it first)" % (prog, build))
    if args.tmp and not os.path.isdir(args.tmp):
        ap.error("--tmp: %s is not a folder" % args.tmp)
    if not shutil.which("dbus-daemon"):
        ap.error("dbus-daemon not found (scripts/setup.sh installs it)")

    def log(text):
        print(text, flush=True)

    # An ended run still stops its processes and removes its folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    ctx = mp.get_context("spawn")
    world = World(build, args.tmp)
    try:
        world.start()
        log("server pid %d on a private bus in %s; machine: %d CPUs, load average %.2f"
            % (world.server_pid, world.dir, os.cpu_count() or 0, os.getloadavg()[0]))
        # One object of our own keeps the server up between the clients' objects.
        keeper = str(world.call(FACTORY_PATH, FACTORY_IFACE, "CreateInstance"))
        held = ctx.Value("q", 1)

        warm = run_cycling(ctx, world, held, args.clients_a, 0, args.warmup_cycles, "warm-up", log)
        time.sleep(PAUSE_BEFORE_MEMORY)
        rss_before, threads_before = proc_status(world.server_pid)
        log("server before the load: VmRSS %d KiB, %d threads" % (rss_before, threads_before))

        cpu0 = proc_cpu(world.server_pid)
        a = run_cycling(ctx, world, held, args.clients_a, args.seconds_a, 0, "phase A", log)
        cpu1 = proc_cpu(world.server_pid)
        b = run_load(ctx, world, held, args, log)
        cpu2 = proc_cpu(world.server_pid)
        # The server's own CPU time per cycle tells a collapse of the server
        # from a machine that the clients themselves fill.
        if None not in (cpu0, cpu1, cpu2) and a["cycles"] and b["cycles"]:
            per_a = (cpu1 - cpu0) / a["cycles"] * 1e6
            per_b = (cpu2 - cpu1) / b["cycles"] * 1e6
            log("server CPU per cycle: %.0f us with %d clients, %.0f us with %d clients "
                "(CPU busy: server %.0f%%, machine load average %.2f)"
                % (per_a, args.clients_a, per_b, args.clients_b,
                   100 * (cpu2 - cpu1) / max(b["seconds"], 1e-9), os.getloadavg()[0]))
        time.sleep(PAUSE_BEFORE_MEMORY)
        world.check_alive("the pause after the load")
        rss_after, threads_after = proc_status(world.server_pid)
        log("server after the load: VmRSS %d KiB, %d threads; machine load average %.2f"
            % (rss_after, threads_after, os.getloadavg()[0]))
        if args.timeline:
            print_timeline(b, log)

        errors = {}
        for r in (warm, a, b):
            merge_errors(errors, r["errors"])
        merge_errors(errors, b["pick_errors"])
        merge_errors(errors, b["pings"]["errors"])
        merge_errors(errors, b["watch"]["errors"])
        stuck = warm["stuck"] + a["stuck"] + b["stuck"]

        log("")
        for line in report(a, b, b, rss_before, rss_after, args):
            log(line)

        try:
            world.call("%s" % keeper, OBJECT_IFACE, "Release")
        except dbus.exceptions.DBusException as e:
            merge_errors(errors, {"keeper Release: " + _error_name(e): 1})
        if errors or stuck:
            log("")
            log("the run broke: %s%s" % (
                ", ".join("%s x%d" % kv for kv in sorted(errors.items())) or "no call failed",
                "; %d clients did not end" % stuck if stuck else ""))
            return 1
        return 0
    except Broken as e:
        print("bench_bus_load: the run broke: %s" % e, file=sys.stderr, flush=True)
        return 1
    finally:
        world.stop()


if __name__ == "__main__":
    sys.exit(main())
