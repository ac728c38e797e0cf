"""The table the runner prints: planner figure, reference figure, ratio and the goal."""
import statistics


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


class Table:
    def __init__(self):
        self.rows = []

    def add(self, measure, planner, reference, reference_name, unit, goal=None, higher_is_better=False):
        ratio = planner / reference if planner is not None and reference else None
        verdict = ""
        if goal is not None and ratio is not None:
            met = ratio >= goal if higher_is_better else ratio <= goal
            verdict = ("met" if met else "MISSED") + (" (>= " if higher_is_better else " (<= ") + f"{goal})"
        self.rows.append((measure, planner, reference, reference_name, unit, ratio, verdict))

    def note(self, measure, text):
        self.rows.append((measure, None, None, text, "", None, ""))

    def print(self):
        def fmt(v):
            if v is None:
                return "-"
            if abs(v) >= 100:
                return f"{v:.0f}"
            if abs(v) >= 1:
                return f"{v:.2f}"
            return f"{v:.4f}"

        head = ("measure", "planner", "reference", "against", "unit", "ratio", "goal")
        lines = [head] + [
            (m, fmt(p), fmt(r), name, u, "-" if q is None else f"{q:.2f}x", g)
            for m, p, r, name, u, q, g in self.rows
        ]
        widths = [max(len(line[i]) for line in lines) for i in range(len(head))]
        for n, line in enumerate(lines):
            print("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(line)).rstrip())
            if n == 0:
                print("  ".join("-" * w for w in widths))
