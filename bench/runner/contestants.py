"""Starting and stopping the contestants: the planner, the bare web view and Chromium.

Every start gets a fresh home, data and profile folder, a time limit, and is ended with its whole
session (its web, network and renderer processes) before the next one begins.
"""
import http.server
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

CHROMIUM = "/usr/lib/chromium/chromium"
START_LIMIT_S = 30


class Display:
    """One Xvfb server for the whole run."""

    def __enter__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ":" + f.readline().strip()
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(10)


class Environment:
    def __init__(self, build, display):
        self.build = build
        self.display = display
        self.planner = os.path.join(build, "velquist")
        # the test build: the same planner, pointed at a local update server by its environment
        self.planner_test = os.path.join(build, "velquist-test")
        self.bare = os.path.join(build, "bench", "bare_webview")
        self.probe = os.path.join(build, "bench", "libvelquist_page_probe.so")
        self.dist = os.path.join(build, "frontend-dist")
        self.chromium = CHROMIUM if os.access(CHROMIUM, os.X_OK) else None


def session_pids(sid):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == sid:  # session id
                pids.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return pids


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Run:
    """One start of one contestant, with its own folders."""

    def __init__(self, env, name):
        self.env = env
        self.name = name
        self.root = tempfile.mkdtemp(prefix=f"velquist-bench-{name}-")
        self.out = os.path.join(self.root, "probe.out")
        self.proc = None
        self.started = None
        self.server = None

    def data_dir(self):
        return os.path.join(self.root, "data", "org.brondaxe.velquist")

    def base_env(self):
        e = dict(os.environ)
        e.update({
            "DISPLAY": self.env.display,
            "HOME": os.path.join(self.root, "home"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_STATE_HOME": os.path.join(self.root, "state"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
        })
        for k in ("WAYLAND_DISPLAY", "WEBKIT_INSPECTOR_SERVER", "GTK_MODULES"):
            e.pop(k, None)
        os.makedirs(e["HOME"], exist_ok=True)
        return e

    def start(self, mark, script=None, prelude=None, extra_env=None):
        e = self.base_env()
        e.update(extra_env or {})
        if self.name == "chromium":
            self.server = MarkServer(self.env.dist, self.out, script)
            argv = [self.env.chromium, f"--app=http://127.0.0.1:{self.server.port}/",
                    f"--user-data-dir={os.path.join(self.root, 'profile')}", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--no-sandbox", "--disable-gpu"]
        else:
            e["GTK_MODULES"] = self.env.probe
            e["VELQUIST_PROBE_OUT"] = self.out
            e["VELQUIST_PROBE_MARK"] = mark
            if script:
                e["VELQUIST_PROBE_SCRIPT"] = script
            if prelude:
                e["VELQUIST_PROBE_PRELUDE"] = prelude
            binaries = {"planner": self.env.planner, "planner-test": self.env.planner_test}
            argv = [binaries.get(self.name, self.env.bare)]
        self.started = time.time()
        self.proc = subprocess.Popen(argv, env=e, start_new_session=True, cwd=self.root,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def lines(self):
        try:
            with open(self.out) as f:
                return f.read().splitlines()
        except OSError:
            return []

    def wait_for(self, prefix, limit=START_LIMIT_S):
        deadline = self.started + limit
        while time.time() < deadline:
            for line in self.lines():
                if line.startswith(prefix):
                    return line[len(prefix):].strip()
            if self.proc.poll() is not None and prefix != "mark ":
                # a finished script writes its line before the window closes
                for line in self.lines():
                    if line.startswith(prefix):
                        return line[len(prefix):].strip()
                return None
            time.sleep(0.005)
        return None

    def start_ms(self):
        mark = self.wait_for("mark ")
        return None if mark is None else float(mark) - self.started * 1000

    def memory(self):
        pids = session_pids(self.proc.pid)
        return sum(pss_kib(p) for p in pids) / 1024, len(pids)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(5)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                pass
        if self.proc:
            # stragglers of the session (web and network processes) go too
            for pid in session_pids(self.proc.pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
        if self.server:
            self.server.close()
        shutil.rmtree(self.root, ignore_errors=True)


class MarkServer:
    """Serves the built front end on loopback for Chromium, with a first script that reports
    the instant it runs (and, when asked, a page script's result) back to the runner."""

    def __init__(self, dist, out, script):
        files = {}
        for folder, _, names in os.walk(dist):
            for n in names:
                path = os.path.join(folder, n)
                with open(path, "rb") as f:
                    files["/" + os.path.relpath(path, dist)] = f.read()
        probe = ("<script>fetch('/__mark?t='+(performance.timeOrigin+performance.now()))"
                 ".then(async()=>{" + (
                     "const r=await (async()=>{" + open(script).read() + "})();"
                     "fetch('/__result',{method:'POST',body:JSON.stringify(r)});" if script else "")
                 + "});</script>")
        files["/index.html"] = files["/index.html"].replace(b"<head>", b"<head>" + probe.encode(), 1)
        types = {".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                 ".woff2": "font/woff2", ".png": "image/png"}

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *a):
                pass

            def record(self, line):
                with open(out, "a") as f:
                    f.write(line + "\n")

            def answer(self, body, ctype):
                self.send_response(200)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = self.path.split("?")[0]
                if path == "/__mark":
                    self.record("mark " + self.path.split("t=")[1])
                    self.answer(b"", "text/plain")
                    return
                body = files.get(path, files["/index.html"])
                self.answer(body, types.get(os.path.splitext(path)[1], "text/html"))

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                if self.path == "/__result":
                    self.record("result " + body.decode())
                self.answer(b"", "text/plain")

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
