"""The measures: each adds its rows to the table."""
import datetime
import json
import os
import random
import re
import shutil
import subprocess
import tempfile
import threading
import time

from contestants import Run
from table import median

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MEMORY_AFTER_S = 4.0


def script_file(root, *parts):
    """Joins bench/ scripts into one file a contestant runs."""
    path = os.path.join(root, "page-script.js")
    with open(path, "w") as out:
        for p in parts:
            with open(os.path.join(HERE, p)) as f:
                out.write(f.read() + "\n")
    return path


def start_and_memory(env, runs, table):
    names = ["planner", "bare"] + (["chromium"] if env.chromium else [])
    marks = {"planner": "header", "bare": "first-script", "chromium": None}
    start = {n: [] for n in names}
    memory = {n: [] for n in names}
    procs = {n: [] for n in names}
    for _ in range(runs):
        for name in names:
            run = Run(env, name)
            try:
                run.start(marks[name])
                ms = run.start_ms()
                start[name].append(ms)
                if ms is not None:
                    time.sleep(max(0.0, run.started + MEMORY_AFTER_S - time.time()))
                    mib, count = run.memory()
                    memory[name].append(mib)
                    procs[name].append(count)
            finally:
                run.stop()
    p = median(start["planner"])
    table.add("start: to header drawn / first script", p, median(start["bare"]), "bare WebKitGTK", "ms", 1.10)
    if env.chromium:
        table.add("start: to header drawn / first script", p, median(start["chromium"]), "Chromium --app", "ms", 0.8)
    m = median(memory["planner"])
    for name, label, goal in (("bare", "bare WebKitGTK", 1.05), ("chromium", "Chromium --app", 0.65)):
        if name in memory:
            table.add(f"memory: PSS, planner {median(procs['planner']):.0f} procs vs {median(procs[name]):.0f}",
                      m, median(memory[name]), label, "MiB", goal)


def asset_fetches(env, runs, table):
    paths = sorted("/" + os.path.relpath(os.path.join(d, n), env.dist)
                   for d, _, names in os.walk(env.dist) for n in names)
    times = {"planner": {p: [] for p in paths}, "bare": {p: [] for p in paths}}
    for _ in range(runs):
        for name in ("planner", "bare"):
            run = Run(env, name)
            try:
                prelude = os.path.join(run.root, "assets.js")
                with open(prelude, "w") as f:
                    f.write("const ASSETS = " + json.dumps(paths) + ";\n")
                with open(os.path.join(HERE, "assets", "fetch.js")) as f, open(prelude, "a") as o:
                    o.write(f.read())
                run.start("header" if name == "planner" else "first-script", prelude)
                result = run.wait_for("result ", limit=120)
                if result is None:
                    continue
                for p, ms in json.loads(result).items():
                    times[name][p].append(ms)
            finally:
                run.stop()
    for p in paths:
        table.add(f"assets: fetch {p} in the page", median(times["planner"][p]), median(times["bare"][p]),
                  "bare, plain bytes", "ms", 2.0)


def bridge(env, runs, table):
    seq = {"planner": [], "bare": []}
    par = {"planner": [], "bare": []}
    write, cp, bare_write = [], [], []
    for _ in range(runs):
        for name in ("planner", "bare"):
            run = Run(env, name)
            try:
                prelude = "bridge/planner_prelude.js" if name == "planner" else "bridge/bare_prelude.js"
                run.start("header" if name == "planner" else "first-script",
                          script_file(run.root, prelude, "bridge/rounds.js"))
                result = run.wait_for("result ", limit=120)
                if result is None:
                    continue
                r = json.loads(result)
                seq[name].append(r["sequential"])
                par[name].append(r["inFlight"])
                if r.get("write") and name == "bare":
                    bare_write.append(64 / (r["write"]["ms"] / 1000))
                elif r.get("write"):
                    written = os.path.join(run.data_dir(), r["write"]["path"])
                    if os.path.getsize(written) == 64 << 20:
                        write.append(64 / (r["write"]["ms"] / 1000))
                        cp.append(copy_rate(written))
            finally:
                run.stop()
    table.add("bridge: greet, sequential", median(seq["planner"]), median(seq["bare"]),
              "bare scheme request", "calls/s", 1 / 1.2, higher_is_better=True)
    table.add("bridge: greet, 1,000 in flight", median(par["planner"]), median(par["bare"]),
              "bare scheme request", "calls/s", 1 / 1.2, higher_is_better=True)
    table.add("bridge: 64 MiB attachment write", median(write), median(cp), "cp, same disk", "MiB/s", 0.5,
              higher_is_better=True)
    table.add("bridge: 64 MiB attachment write", median(write), median(bare_write), "bare scheme, body unread",
              "MiB/s", None, higher_is_better=True)


class MemorySampler:
    """Samples one process's resident and peak memory every few milliseconds, with the instant."""

    def __init__(self, pid):
        self.pid = pid
        self.samples = []  # (epoch ms, VmRSS KiB, VmHWM KiB)
        self.running = True
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while self.running:
            try:
                with open(f"/proc/{self.pid}/status") as f:
                    fields = dict(line.split(":", 1) for line in f if line.startswith(("VmRSS", "VmHWM")))
                self.samples.append((time.time() * 1000, int(fields["VmRSS"].split()[0]),
                                     int(fields["VmHWM"].split()[0])))
            except (OSError, KeyError, ValueError):
                pass
            time.sleep(0.002)

    def stop(self):
        self.running = False
        self.thread.join()


def sampled_run(run, script, extra_env=None, limit=180):
    """Starts `run` with a page script and samples its memory until the script's result; gives
    the result (None when there is none) and the samples."""
    run.start("header", script, extra_env=extra_env)
    sampler = MemorySampler(run.proc.pid)
    result = run.wait_for("result ", limit=limit)
    sampler.stop()
    return (None if result is None else json.loads(result)), sampler.samples


def host_memory_runs(env, runs, prelude_text, script, taken):
    """Runs a page script that sends one big body, sampling the planner's own process: the peak
    growth up to the script's answer and the growth three seconds after it, both in MiB, against
    the resident memory just before. taken(run, result) tells a run whose body went as meant."""
    growth, left = [], []
    for _ in range(runs):
        run = Run(env, "planner")
        try:
            prelude = os.path.join(run.root, "size.js")
            with open(prelude, "w") as f:
                f.write(prelude_text)
            r, samples = sampled_run(run, script_file(run.root, prelude, script))
            if r is None or not taken(run, r):
                continue
            before = [rss for t, rss, _ in samples if t < r["start"]]
            during = [hwm for t, _, hwm in samples if t <= r["end"] + 50]
            after = [rss for t, rss, _ in samples if t >= r["after"] - 200]
            if not before or not during or not after:
                continue
            growth.append((max(during) - before[-1]) / 1024)
            left.append((after[0] - before[-1]) / 1024)
        finally:
            run.stop()
    return median(growth), median(left)


def body_memory(env, runs, table):
    """The host's memory while it takes one big attachment write, against the body's size."""
    for mib in (64, 256):
        written = lambda run, r: os.path.getsize(os.path.join(run.data_dir(), r["path"])) == mib << 20
        growth, left = host_memory_runs(env, runs, f"const BODY_MIB = {mib};\n", "body_memory/write.js",
                                        written)
        table.add(f"memory: host peak growth, {mib} MiB attachment write", growth, mib,
                  "body size", "MiB", 1.5)
        table.add(f"memory: host growth 3 s after, {mib} MiB attachment write", left, mib,
                  "body size", "MiB", 0.1)


class UpdateServer:
    """The updater tests' local HTTPS server, serving one offer whose manifest is exactly
    `size` bytes (its notes fill it) and whose package is missing, so the launch's download
    fails at once."""

    def __init__(self, size):
        self.work = tempfile.mkdtemp(prefix="velquist-bench-update-")
        os.makedirs(os.path.join(self.work, "www"))
        script = os.path.join(os.path.dirname(HERE), "tests", "shell", "services", "updater",
                              "https_server.py")
        self.proc = subprocess.Popen(["python3", script, self.work], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        port = int(self.proc.stdout.readline().split()[1])
        self.endpoint = f"https://127.0.0.1:{port}/manifest/limit.json"
        manifest = {"version": "0.2.0", "notes": "", "pub_date": "2026-12-01T00:00:00Z",
                    "platforms": {"windows-x86_64": {"url": f"https://127.0.0.1:{port}/status/404",
                                                     "signature": "none"}}}
        manifest["notes"] = "n" * (size - len(json.dumps(manifest)))
        with open(os.path.join(self.work, "www", "limit.json"), "w") as f:
            f.write(json.dumps(manifest))
        self.env = {"VELQUIST_TEST_UPDATE_ENDPOINT": self.endpoint,
                    "VELQUIST_TEST_CA_FILE": os.path.join(self.work, "ca.pem")}

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)
        shutil.rmtree(self.work, ignore_errors=True)


MANIFEST_LIMIT = 64 << 10


def update_memory(env, runs, table):
    """The host's resident memory after 20 update checks of a manifest at the size limit, each
    kept as an offer for the rest of the process, against after one."""
    if not os.access(env.planner_test, os.X_OK):
        table.note("update: memory", "velquist-test missing")
        return
    server = UpdateServer(MANIFEST_LIMIT)
    start, one, twenty = [], [], []
    try:
        for _ in range(runs):
            run = Run(env, "planner-test")
            try:
                r, samples = sampled_run(run, script_file(run.root, "update_memory/checks.js"), server.env)
                if r is None:
                    continue
                before = [rss for t, rss, _ in samples if t < r["before"]]
                after_one = [rss for t, rss, _ in samples if r["one"] < t < r["more"]]
                after_all = [rss for t, rss, _ in samples if r["twenty"] < t < r["end"]]
                if not before or not after_one or not after_all:
                    continue
                start.append(before[-1] / 1024)
                one.append(after_one[-1] / 1024)
                twenty.append(after_all[-1] / 1024)
            finally:
                run.stop()
    finally:
        server.close()
    kib = MANIFEST_LIMIT >> 10
    table.add(f"memory: host RSS after 20 update checks, {kib} KiB manifest", median(twenty), median(one),
              "after one check", "MiB")
    growth = [b - a for a, b in zip(start, twenty)]
    table.add(f"memory: host growth over 20 update checks, {kib} KiB manifest", median(growth), 64,
              "bound 64 MiB", "MiB", 1.0)


def announce_memory(env, runs, table):
    """The host's memory while it holds a 1 GiB upload of which one part has come."""
    part_mib = 8
    growth, left = host_memory_runs(env, runs, f"const PART_MIB = {part_mib};\n", "body_memory/announce.js",
                                    lambda run, r: r.get("status") == "part")
    table.add(f"memory: host peak growth, 1 GiB announced, one {part_mib} MiB part sent", growth,
              1024, "announced size", "MiB", 0.05)
    table.add(f"memory: host growth 3 s after, 1 GiB announced, one {part_mib} MiB part sent", left,
              part_mib, "part size", "MiB", 1.5)


def copy_rate(source):
    target = source + ".cp"
    subprocess.run(["sync"], check=False)
    t = time.perf_counter()
    subprocess.run(["cp", source, target], check=True)
    elapsed = time.perf_counter() - t
    os.remove(target)
    return 64 / elapsed


def task_records(count):
    today = datetime.date.today()
    rng = random.Random(7)
    subjects = ["Mathématiques", "Français", "Histoire-géographie", "Anglais", "SVT", "Physique-chimie"]
    tasks = {}
    for i in range(count):
        uid = "%08x-%04x-4%03x-8%03x-%012x" % (rng.getrandbits(32), rng.getrandbits(16), rng.getrandbits(12),
                                               rng.getrandbits(12), rng.getrandbits(48))
        day = today + datetime.timedelta(days=rng.randint(-365, 365))
        attachments = {}
        if i % 5 == 0:
            aid = "%032x" % rng.getrandbits(128)
            attachments[aid] = {"uuid": aid, "name": "énoncé exercice.pdf", "type": "application/pdf"}
        tasks[uid] = {"uuid": uid, "date": day.isoformat(),
                      "content": f"Exercices {i} p. 42 : réviser le chapitre sur les fractions",
                      "subject": subjects[i % len(subjects)], "done": i % 3 == 0, "attachments": attachments}
    return json.dumps(tasks, ensure_ascii=False, indent=2)


def store_pages(env, runs, table):
    text = task_records(10000)
    load, cal, lst, week, open_tasks, failed = [], [], [], [], [], []
    for _ in range(runs):
        run = Run(env, "planner")
        try:
            os.makedirs(run.data_dir(), exist_ok=True)
            for name in ("tasks.json", "bench-tasks.json"):
                with open(os.path.join(run.data_dir(), name), "w") as f:
                    f.write(text)
            run.start("header", script_file(run.root, "store_pages/draw.js"))
            result = run.wait_for("result ", limit=300)
            if result is None:
                errors = [line for line in run.lines() if line.startswith("error ")]
                failed.append(errors[0] if errors else "no result in 300 s")
                continue
            r = json.loads(result)
            if r["entries"] != 10000 or r["inStore"] != 10000:
                failed.append(f"{r['entries']} entries, {r['inStore']} tasks in the planner")
                continue
            load.append(r["load"])
            cal.append(median(r["calendar"]))
            lst.append(median(r["list"]))
            week.append(r["listed"])
            open_tasks.append(r["listedOpen"])
        finally:
            run.stop()
    # how many tasks each view drew, so that a fast figure cannot come from an empty page
    shown = lambda counts: f"{median(counts):.0f}" if counts else "?"
    if failed:
        table.note("store: page draws", f"{len(failed)} of {runs} runs without figures: {failed[0]}")
    table.add("store: load 10,000 tasks (load + entries)", median(load), None, "-", "ms")
    table.add(f"store: week calendar drawn ({shown(week)} tasks in the week)", median(cal), 50, "goal 50 ms",
              "ms", 1.0)
    table.add(f"store: open-task list drawn ({shown(open_tasks)} open tasks)", median(lst), None, "-", "ms")


def google_benchmark(program, args=()):
    if not os.access(program, os.X_OK):
        return None
    out = subprocess.run([program, "--benchmark_format=json", *args], capture_output=True, text=True,
                         timeout=900)
    if out.returncode != 0:
        return None
    data = json.loads(out.stdout)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    rows = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = re.sub(r"/(real_time|process_time|manual_time)$", "", b.get("run_name", b["name"]))
        rows[name] = b["real_time"] * scale[b["time_unit"]]
    return rows


def assets(build, table):
    rows = google_benchmark(os.path.join(build, "bench", "assets_bench"),
                            ["--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"])
    if not rows:
        table.note("assets", "assets_bench missing or failed")
        return
    for name, ms in sorted(rows.items()):
        if name.startswith("BM_AssetAnswer"):
            key = name[len("BM_AssetAnswer"):]
            table.add(f"assets: answer {key}", ms, rows.get("BM_PlainCopy" + key), "plain copy", "ms", 2.0)


def store_file(build, table):
    rows = google_benchmark(os.path.join(build, "bench", "store_bench"),
                            ["--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"])
    if not rows:
        table.note("store", "store_bench missing or failed")
        return
    table.add("store: set to file on disk, 10,000 tasks", rows.get("BM_StoreSetToDisk"),
              rows.get("BM_NlohmannDumpAndWrite"), "nlohmann dump + write", "ms", 1.5)
    table.add("store: file text only, 10,000 tasks", rows.get("BM_StoreFormat"), rows.get("BM_NlohmannDump"),
              "nlohmann dump", "ms")


def update(build, table):
    rows = google_benchmark(os.path.join(build, "bench", "updater_bench"),
                            ["--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"])
    if not rows:
        table.note("update", "updater_bench missing or failed")
        return
    planner = next((v for k, v in rows.items() if "Verify" in k), None)
    reference = next((v for k, v in rows.items() if "Blake2b" in k or "BLAKE2b" in k), None)
    # time per package: the higher rate is the smaller time
    table.add("update: verify 100 MiB (prehashed)", reference / planner if planner and reference else None, 1.0,
              "bare BLAKE2b (speed ratio)", "x", 0.9, higher_is_better=True)
    if planner:
        table.add("update: verify 100 MiB time", planner, reference, "bare BLAKE2b", "ms")


def size(build, table):
    exe = os.path.join(build, "velquist")
    if not os.path.exists(exe):
        table.note("size", "velquist missing")
        return
    with tempfile.TemporaryDirectory() as tmp:
        stripped = os.path.join(tmp, "velquist")
        subprocess.run(["strip", "-o", stripped, exe], check=True)
        total = os.path.getsize(stripped)
    archive = os.path.join(build, "frontend", "libembedded_assets.a")
    embedded = 0
    if os.path.exists(archive):
        out = subprocess.run(["size", "--format=sysv", archive], capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[0].startswith((".rodata", ".data")) and parts[1].isdigit():
                embedded += int(parts[1])
    table.add("size: stripped executable, with assets", total / 1024, None, "-", "KiB")
    table.add("size: stripped executable, without assets", (total - embedded) / 1024, None, "-", "KiB")
