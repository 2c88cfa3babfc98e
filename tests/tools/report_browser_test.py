#!/usr/bin/python3
"""The report page driven as a reader drives it, through Selenium and
Debian's chromedriver in a headless chromium.

The example (s109 in two dimensions) is scaled in a scratch folder with a
seed of its own, velk-report writes its page, and velk-export turns the
run's result files into tables: those tables and the vote file are what
the page is checked against, never the data the page carries. A roll call
is chosen by the address and another by a click on its row; for each the
panel gives the run's yeas, nays and errors, the cut is drawn where the run
put it with the arrow to its yea side, and the ringed legislators are the
run's errors. Every point has the colour the legend gives its vote. A
legislator chosen by a click on his point lists as many roll calls as the
run counts errors for him, and a click on one of them chooses that roll
call with him ringed. No script error, no console error and no request
beyond the page may occur. Screenshots at 1280 x 800 and 390 x 844 go to
$VELK_KEEP_SCREENSHOTS (else the scratch folder, removed at the end).

    report_browser_test.py [--build DIR] [unittest arguments...]

The binaries are DIR's (or $VELK_BUILD's) velk, velk-report and
velk-export, each also looked for in DIR/src/tools; $VELK_BIN, $VELK_REPORT
and $VELK_EXPORT name them one by one. Exits 0 with "skipped: ..." when
Selenium or chromedriver is not installed, non-zero on any failure.
"""

import argparse
import csv
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError as e:  # only a missing client is a reason to skip
    webdriver = None
    missing_selenium = str(e)

SOURCE = Path(os.environ.get("VELK_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLE = SOURCE / "examples" / "s109"
SEED = "4242"
# Every number of the result files has three decimals: a value is off by at
# most this much.
HALF_UNIT = 0.0005
# A page that waits longer than this for what a click started is broken; the
# waits bound a hang, they do not time the page.
PATIENCE = 60


def fail(message):
    print("report_browser_test: " + message, file=sys.stderr)
    sys.exit(1)


def find_binary(build, name, variable):
    """The binary $variable names, else build/name or build/src/tools/name."""
    if os.environ.get(variable):
        return Path(os.environ[variable])
    for candidate in (build / name, build / "src" / "tools" / name):
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return candidate
    fail(f"no {name} in {build} or {build / 'src' / 'tools'} (build it, or set {variable})")


def run(command, folder, **environment):
    """Runs a command in a folder; a failure fails the test with its output."""
    env = dict(os.environ, **environment)
    done = subprocess.run([str(c) for c in command], cwd=folder, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done


class ScaledRun:
    """The example scaled in folder, its page, and its results as the run's
    files give them (through velk-export) with the votes of its vote file.

    legislators: input row -> {name, errors, x (coordinates)}, the kept ones
    rollcalls:   position -> {yeas, nays, errors, polarity, cut, normal}, the kept ones
    votes:       input row -> the vote file's digits of that legislator
    """

    def __init__(self, folder, velk, report, export):
        self.folder = folder
        folder.mkdir()
        for name in ("s109.vot", "members.csv", "VELKSTRT_2006.DAT"):
            shutil.copy(EXAMPLE / name, folder / name)
        run([velk], folder, VELK_SEED=SEED, OMP_NUM_THREADS="2")
        run([report, "."], folder)
        self.page = (folder / "report.html").resolve().as_uri()
        run([export, ".", "-o", "tables"], folder)
        self.dims = int(self._table("fit.csv")[0]["dims"])
        if self.dims != 2:
            raise AssertionError(f"the example's run has {self.dims} dimensions; this test draws two")
        self.legislators = {}
        for row in self._table("legislators.csv"):
            if row["kept"] == "TRUE":
                self.legislators[int(row["input_row"])] = {
                    "party": row["party"],
                    "name": row["name"].strip(),
                    "errors": int(row["errors"]),
                    "x": [float(row[f"dim{k + 1}"]) for k in range(self.dims)],
                }
        self.rollcalls = {}
        for row in self._table("rollcalls.csv"):
            if row["kept"] == "TRUE":
                self.rollcalls[int(row["position"])] = {
                    "yeas": int(row["yeas"]),
                    "nays": int(row["nays"]),
                    "errors": int(row["errors"]),
                    "polarity": int(row["polarity"]),
                    "cut": float(row["cut"]),
                    "normal": [float(row[f"normal{k + 1}"]) for k in range(self.dims)],
                }
        if (folder / "rollcall_labels.csv").exists():
            raise AssertionError("the example has roll call labels; this test names roll calls by their positions")
        self.votes = self._votes()

    def _table(self, name):
        with open(self.folder / "tables" / name, newline="") as f:
            return list(csv.DictReader(f))

    def _votes(self):
        # The control file's fourth line is the vote file's layout, as
        # (36A1,645I1): the name field, then one digit a roll call.
        control = (self.folder / "VELKSTRT_2006.DAT").read_text().splitlines()
        layout = re.fullmatch(r"\s*\((\d+)A1,(\d+)I1\)\s*", control[3])
        if not layout:
            raise AssertionError(f"unexpected vote file layout {control[3]!r}")
        width, count = int(layout[1]), int(layout[2])
        lines = (self.folder / control[0].strip()).read_text().splitlines()
        return {r: lines[r - 1][width:width + count] for r in self.legislators}

    def vote(self, position, row):
        """'yea', 'nay', 'not voting' or 'not a member', as the vote file has it."""
        code = int(self.votes[row][position - 1])
        return "not a member" if code == 0 else "yea" if code <= 3 else "nay" if code <= 6 else "not voting"

    def side(self, position, row):
        """Which side of the roll call's cut the legislator is on by the
        results: 'yea' or 'nay', or None when he is too near the cut for
        their three decimals to tell."""
        rc, x = self.rollcalls[position], self.legislators[row]["x"]
        margin = rc["polarity"] * (sum(n * v for n, v in zip(rc["normal"], x)) - rc["cut"])
        slack = HALF_UNIT * (1 + sum(map(abs, x)) + sum(map(abs, rc["normal"]))) + self.dims * HALF_UNIT**2
        return None if abs(margin) <= slack else "yea" if margin > 0 else "nay"

    def misclassified(self, position, row):
        """True or False for a cast vote the results place, None when they
        cannot tell (not cast, or too near the cut)."""
        vote = self.vote(position, row)
        side = self.side(position, row)
        return None if vote not in ("yea", "nay") or side is None else vote != side


def start_browser(profile, scratch, downloads):
    options = webdriver.ChromeOptions()
    options.add_experimental_option("prefs", {"download.default_directory": str(downloads),
                                              "download.prompt_for_download": False})
    options.binary_location = shutil.which("chromium") or shutil.which("chromium-browser") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-quic", "--disable-dev-shm-usage",
                     # The network is off: no name resolves.
                     "--host-resolver-rules=MAP * ~NOTFOUND", f"--user-data-dir={profile}"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    service = Service(executable_path=shutil.which("chromedriver"), log_path=str(scratch / "chromedriver.log"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(downloads)})
    return driver


def png_size(path):
    """The width and height in a PNG's header."""
    head = Path(path).read_bytes()[:24]
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


# What the page shows in the picture, in one look: every point (its index,
# centre and painted fill), the rings, the cut and its arrow, the legend's
# keys with their colours.
PICTURE = """
const num = (e, a) => Number(e.getAttribute(a));
const fill = e => getComputedStyle(e).fill;
return {
  points: [...document.querySelectorAll('#picture .pt')].map(p =>
      ({i: num(p, 'data-i'), cx: num(p, 'cx'), cy: num(p, 'cy'), fill: fill(p)})),
  rings: [...document.querySelectorAll('#picture .ring')].map(r =>
      ({i: num(r, 'data-i'), cx: num(r, 'cx'), cy: num(r, 'cy')})),
  cuts: [...document.querySelectorAll('#picture line.cut')].map(l =>
      ['x1', 'y1', 'x2', 'y2'].map(a => num(l, a))),
  arrows: [...document.querySelectorAll('#picture line.arrow')].map(l =>
      ['x1', 'y1', 'x2', 'y2'].map(a => num(l, a))),
  keys: Object.fromEntries([...document.querySelectorAll('#legend .key')].filter(k => k.querySelector('.swatch'))
      .map(k => [k.textContent.trim(), getComputedStyle(k.querySelector('.swatch')).backgroundColor]))
};
"""

# The definitions of a panel section, term to value.
TERMS = """
const s = document.getElementById(arguments[0]);
if (!s) return null;
return Object.fromEntries([...s.querySelectorAll('dt')].map(dt => [dt.textContent, dt.nextElementSibling.textContent]));
"""


class ReportPageTest(unittest.TestCase):
    binaries = None  # velk, velk-report, velk-export

    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="velk-report-browser-"))
        cls.driver = None
        try:
            cls.shots = Path(os.environ.get("VELK_KEEP_SCREENSHOTS") or cls.scratch / "screenshots")
            cls.shots.mkdir(parents=True, exist_ok=True)
            cls.scaled = ScaledRun(cls.scratch / "s109", *cls.binaries)
            cls.downloads = cls.scratch / "downloads"
            cls.downloads.mkdir()
            cls.driver = start_browser(cls.scratch / "profile", cls.scratch, cls.downloads)
            cls.driver.set_script_timeout(PATIENCE)
            cls.set_viewport(1280, 800)
            cls.driver.get(cls.scaled.page)
            cls.wait_ready()
            # Who is who on the page: its legislators' lines of the vote file
            # and names, its roll calls' positions and labels (check_names
            # holds them against the results).
            cls.row_of, cls.page_names, cls.position_of, cls.page_labels = cls.driver.execute_script(
                "const d = JSON.parse(document.getElementById('velk-data').textContent);"
                " return [d.legislators.inputRow, d.legislators.name, d.rollCalls.position, d.rollCalls.label];")
        except BaseException:
            cls.tearDownClass()  # unittest does not when this fails
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.driver:
            cls.driver.quit()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    # ------------------------------------------------------------ helpers

    @classmethod
    def set_viewport(cls, width, height):
        """Sizes the window so that the page is laid out in width x height."""
        cls.driver.set_window_size(width, height)
        inner = cls.driver.execute_script("return [window.innerWidth, window.innerHeight]")
        if inner != [width, height]:
            cls.driver.set_window_size(2 * width - inner[0], 2 * height - inner[1])

    @classmethod
    def wait_ready(cls):
        cls.wait_for("return document.documentElement.dataset.ready === '1'", "the page to be set up")

    @classmethod
    def wait_for(cls, script, what, *arguments):
        try:
            WebDriverWait(cls.driver, PATIENCE).until(lambda d: d.execute_script(script, *arguments))
        except TimeoutException:
            raise AssertionError(f"waited in vain for {what}") from None

    def open(self, fragment=""):
        """The page afresh, with the choice of the address fragment."""
        self.driver.get("about:blank")
        for log in ("browser", "performance"):  # what came before is not this page's
            self.driver.get_log(log)
        self.driver.get(self.scaled.page + fragment)
        self.wait_ready()

    def js(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def hash_is(self, fragment):
        self.wait_for("return location.hash === arguments[0]", f"the address to become {fragment}", fragment)

    def assert_clean(self):
        """No script error kept by the page, no severe console message, no
        request for anything but the page itself (or a picture inside it)."""
        self.assertIsNone(self.js("return document.documentElement.getAttribute('data-errors')"), "script errors")
        severe = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(severe, [], "console errors")
        asked = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                asked.append(message["params"]["request"]["url"])
        self.assertTrue(asked, "no request seen: the recording does not work")
        for url in asked:
            self.assertTrue(url.startswith(self.scaled.page) or url.startswith("data:"), f"the page asked for {url}")

    def check_names(self):
        """The page's legislators and roll calls are the run's."""
        self.assertEqual(sorted(self.row_of), sorted(self.scaled.legislators))
        for i, row in enumerate(self.row_of):
            self.assertEqual(self.page_names[i].strip(), self.scaled.legislators[row]["name"], f"vote-file line {row}")
        self.assertEqual(sorted(self.position_of), sorted(self.scaled.rollcalls))
        self.assertEqual(self.page_labels, [str(p) for p in self.position_of])

    def check_rollcall(self, position):
        """What the page shows of the chosen roll call against the results.
        Gives the picture as PICTURE reads it."""
        rc, label = self.scaled.rollcalls[position], str(position)
        self.assertEqual(self.js("return document.querySelector('#panel-rollcall h3').textContent"),
                         f"Roll call {label}")
        terms = self.js(TERMS, "panel-rollcall")
        self.assertEqual(terms["Position"], label)
        for term in ("Yeas", "Nays", "Errors"):
            self.assertEqual(int(terms[term]), rc[term.lower()], f"{term} of roll call {label}")

        seen = self.js(PICTURE)
        # The rings: as many as the run's errors, each on its point, and
        # every legislator the results place clearly is ringed exactly when
        # the vote file's vote is on the wrong side of the run's cut.
        points = {p["i"]: p for p in seen["points"]}
        ringed = [r["i"] for r in seen["rings"]]
        self.assertEqual(len(ringed), rc["errors"], f"rings of roll call {label}")
        self.assertEqual(len(set(ringed)), len(ringed), "a legislator ringed twice")
        for r in seen["rings"]:
            self.assertEqual((r["cx"], r["cy"]), (points[r["i"]]["cx"], points[r["i"]]["cy"]), "a ring off its point")
        unclear = 0
        for i, row in enumerate(self.row_of):
            wrong = self.scaled.misclassified(position, row)
            if wrong is None:
                self.assertTrue(i not in ringed or self.scaled.vote(position, row) in ("yea", "nay"),
                                f"{self.page_names[i]} is ringed but did not vote on roll call {label}")
                unclear += self.scaled.vote(position, row) in ("yea", "nay")
            else:
                self.assertEqual(i in ringed, wrong, f"{self.page_names[i]} on roll call {label}: "
                                 f"voted {self.scaled.vote(position, row)}, the run's cut puts him on the "
                                 f"{self.scaled.side(position, row)} side")
        self.assertLessEqual(unclear, 5, "too many legislators on the cut to check the rings")
        names = self.js("return [...document.querySelectorAll('#panel-rollcall .list li')].map(li => li.textContent)")
        self.assertEqual(sorted(names), sorted(self.page_names[i] for i in ringed), "the panel's list is not the rings")

        # The cut: one line, on the run's cutting plane, the arrow pointing
        # to its yea side. The picture's scale comes from the points, placed
        # at the results' coordinates.
        self.assertEqual(len(seen["cuts"]), 1, f"cut lines of roll call {label}")
        to_coords = self.picture_scale(seen["points"])
        x1, y1, x2, y2 = seen["cuts"][0]
        for end in (to_coords(x1, y1), to_coords(x2, y2)):
            self.assertAlmostEqual(sum(n * v for n, v in zip(rc["normal"], end)), rc["cut"], delta=0.005,
                                   msg=f"an end of roll call {label}'s line is off its cut")
        self.assertEqual(len(seen["arrows"]), 1)
        ax1, ay1, ax2, ay2 = seen["arrows"][0]
        tail, head = to_coords(ax1, ay1), to_coords(ax2, ay2)
        along = sum(n * (h - t) for n, h, t in zip(rc["normal"], head, tail))
        self.assertGreater(rc["polarity"] * along, 0, f"roll call {label}'s arrow points to the nay side")
        return seen

    def picture_scale(self, points):
        """From the picture's units back to coordinates: per axis the line
        through the points' centres against their coordinates."""
        fits = []
        for k, key in enumerate(("cx", "cy")):
            pairs = [(self.scaled.legislators[self.row_of[p["i"]]]["x"][k], p[key]) for p in points]
            mx = sum(a for a, _ in pairs) / len(pairs)
            my = sum(b for _, b in pairs) / len(pairs)
            slope = sum((a - mx) * (b - my) for a, b in pairs) / sum((a - mx) ** 2 for a, _ in pairs)
            self.assertGreater(abs(slope), 100, "the points do not spread with their coordinates")
            fits.append((my - slope * mx, slope))
        return lambda u, v: ((u - fits[0][0]) / fits[0][1], (v - fits[1][0]) / fits[1][1])

    def most_errors(self):
        return max(self.scaled.rollcalls, key=lambda p: (self.scaled.rollcalls[p]["errors"], -p))

    def closest(self, besides=None, errors=1):
        """The closest vote with at least so many errors, but not the roll
        call besides."""
        votes = [p for p, rc in self.scaled.rollcalls.items() if rc["errors"] >= errors and p != besides]
        return min(votes, key=lambda p: (abs(self.scaled.rollcalls[p]["yeas"] - self.scaled.rollcalls[p]["nays"]), p))

    def click_row(self, table, column, text):
        """Clicks the row of the table whose cell of the column has the text,
        found by the table's search box."""
        search = self.driver.find_element(By.ID, table.replace("-table", "-search"))
        search.clear()
        search.send_keys(text)
        titles = [th.text for th in self.driver.find_elements(By.CSS_SELECTOR, f"#{table} thead th")]
        k = titles.index(column)
        for tr in self.driver.find_elements(By.CSS_SELECTOR, f"#{table} tbody tr[data-i]"):
            if tr.find_elements(By.TAG_NAME, "td")[k].text == text:
                tr.click()
                return
        self.fail(f"no row of {table} has {column} {text}")

    def click_point(self, i):
        """A click on legislator i's point, as a mouse makes it; the point
        must be clear of the others at its centre."""
        point = self.driver.find_element(By.CSS_SELECTOR, f'#picture .pt[data-i="{i}"]')
        self.js("arguments[0].scrollIntoView({block: 'center'})", point)
        ActionChains(self.driver).move_to_element(point).click().perform()

    def clear_point(self, candidates):
        """The first of the candidates whose point is on top at its centre."""
        self.js("document.getElementById('picture').scrollIntoView({block: 'center'})")
        return self.js("for (const i of arguments[0]) {"
                       " const p = document.querySelector('#picture .pt[data-i=\"' + i + '\"]');"
                       " const b = p.getBoundingClientRect();"
                       " if (document.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2) === p) return i; }"
                       " return null;", candidates)

    def screenshot(self, name, width, height):
        path = self.shots / name
        self.assertTrue(self.driver.save_screenshot(str(path)), f"no screenshot {name}")
        self.assertEqual(png_size(path), (width, height), f"{name} is not the window's size")
        self.assertGreater(path.stat().st_size, 20000, f"{name}: an empty page makes a small screenshot")
        print(f"report_browser_test: screenshot {path}", file=sys.stderr)

    # ------------------------------------------------------------ tests

    def test_page_names_the_runs_legislators_and_roll_calls(self):
        self.open()
        self.check_names()
        self.assert_clean()

    def test_roll_call_chosen_by_the_address(self):
        position = self.most_errors()
        self.open(f"#rollcall={position}")
        self.check_rollcall(position)
        self.assert_clean()

    def test_roll_call_chosen_by_its_row(self):
        first = self.most_errors()
        self.open(f"#rollcall={first}")
        position = self.closest(first, errors=5)
        self.click_row("rollcall-table", "Label", str(position))
        self.hash_is(f"#rollcall={position}")
        self.check_rollcall(position)
        self.assert_clean()

    def test_points_have_the_colours_of_their_votes(self):
        position = self.closest()
        self.open(f"#rollcall={position}")
        seen = self.js(PICTURE)
        keys = seen["keys"]
        colours = {"yea": keys["yea"], "nay": keys["nay"], "not voting": keys["not voting"], "not a member": "none"}
        self.assertEqual(len(set(colours.values())), 4, f"the legend's colours are not distinct: {keys}")
        found = set()
        for p in seen["points"]:
            vote = self.scaled.vote(position, self.row_of[p["i"]])
            found.add(vote)
            self.assertEqual(p["fill"], colours[vote], f"{self.page_names[p['i']]} voted {vote}")
        self.assertTrue({"yea", "nay", "not voting"} <= found, f"roll call {position} has only {found}")
        self.assert_clean()

    def test_legislator_chosen_by_his_point(self):
        position = self.most_errors()
        self.open(f"#rollcall={position}")
        # A ringed legislator with other errors besides, his point clear of
        # the others.
        ringed = [r["i"] for r in self.js(PICTURE)["rings"]
                  if self.scaled.legislators[self.row_of[r["i"]]]["errors"] > 1]
        i = self.clear_point(ringed)
        self.assertIsNotNone(i, "no ringed point is clear of the others")
        row = self.row_of[i]
        leg = self.scaled.legislators[row]
        self.click_point(i)
        self.hash_is(f"#rollcall={position}&legislator={row}")
        self.assertEqual(self.js("return document.querySelector('#panel-legislator h3').textContent"), leg["name"])
        terms = self.js(TERMS, "panel-legislator")
        self.assertEqual(terms["Vote-file line"], str(row))
        self.assertEqual(int(terms["Errors"]), leg["errors"])
        self.assertEqual(terms[f"On {position}"], self.scaled.vote(position, row) + ", misclassified")

        # His list: as many roll calls as his errors; those the results
        # place clearly on his wrong side in it, those on his right side not.
        listed = self.js(
            "return [...document.querySelectorAll('#panel-legislator .list li')].map(li => li.textContent)")
        self.assertEqual(len(listed), leg["errors"], f"roll calls listed for {leg['name']}")
        self.assertIn(str(position), listed)
        for p in self.scaled.rollcalls:
            wrong = self.scaled.misclassified(p, row)
            if wrong is not None:
                self.assertEqual(str(p) in listed, wrong, f"roll call {p} in {leg['name']}'s list")

        # Another of them, by a click on it: chosen, with him ringed.
        other = next(label for label in listed if label != str(position))
        button = next(b for b in self.driver.find_elements(By.CSS_SELECTOR, "#panel-legislator .list button")
                      if b.text == other)
        self.js("arguments[0].scrollIntoView({block: 'center'})", button)
        button.click()
        self.hash_is(f"#rollcall={other}&legislator={row}")
        seen = self.check_rollcall(int(other))
        self.assertIn(i, [r["i"] for r in seen["rings"]], f"{leg['name']} is not ringed on roll call {other}")
        self.assertEqual(self.js("return document.querySelector('#panel-legislator h3').textContent"), leg["name"])
        self.assert_clean()

    def test_closest_votes_first_as_the_exported_table_has_them(self):
        self.open()
        self.driver.find_element(By.ID, "rollcall-closest").click()
        shown = self.js("const d = JSON.parse(document.getElementById('velk-data').textContent);"
                        " return [...document.querySelectorAll('#rollcall-table tbody tr[data-i]')].slice(0, 25)"
                        ".map(tr => d.rollCalls.position[Number(tr.dataset.i)]);")
        rcs = self.scaled.rollcalls
        expected = sorted(rcs, key=lambda p: (-min(rcs[p]["yeas"], rcs[p]["nays"]) / (rcs[p]["yeas"] + rcs[p]["nays"]), p))
        self.assertEqual(shown, expected[:25])
        # The margin column says the smaller side's share.
        titles = [th.text for th in self.driver.find_elements(By.CSS_SELECTOR, "#rollcall-table thead th")]
        first = self.driver.find_element(By.CSS_SELECTOR, "#rollcall-table tbody tr[data-i]")
        cell = first.find_elements(By.TAG_NAME, "td")[titles.index("Margin")].text
        rc = rcs[expected[0]]
        self.assertEqual(cell, f"{100 * min(rc['yeas'], rc['nays']) / (rc['yeas'] + rc['nays']):.1f}%")
        self.assert_clean()

    def test_one_party_shown_in_the_points_the_rows_and_the_counts(self):
        position = self.closest()
        self.open(f"#rollcall={position}")
        democrats = [r for r, leg in self.scaled.legislators.items() if leg["party"] == "D"]
        Select(self.driver.find_element(By.ID, "group-filter")).select_by_visible_text(f"only D ({len(democrats)})")
        self.wait_for("return document.getElementById('legislator-count').textContent === arguments[0]",
                      "the table to show the party", f"{len(democrats)} of {len(self.row_of)} legislators")
        shown = self.js("return [...document.querySelectorAll('#picture .pt:not(.off)')].map(p => Number(p.dataset.i))")
        self.assertEqual(sorted(self.row_of[i] for i in shown), sorted(democrats))
        votes = [self.scaled.vote(position, r) for r in democrats]
        terms = self.js(TERMS, "panel-rollcall")
        self.assertEqual(re.sub(r", \d+ misclassified$", "", terms["Among D"]),
                         f"{votes.count('yea')} yea, {votes.count('nay')} nay, {votes.count('not voting')} not voting")
        # The rings and the list are of the party alone.
        ringed = [r["i"] for r in self.js(PICTURE)["rings"]]
        self.assertTrue(all(self.row_of[i] in democrats for i in ringed))
        self.hash_is(f"#rollcall={position}&group=D")
        self.assert_clean()

    def test_download_is_the_table_as_shown_in_velk_exports_bytes(self):
        self.open("#group=R")
        for old in self.downloads.iterdir():
            old.unlink()
        self.driver.find_element(By.ID, "legislator-download").click()
        path = self.downloads / "legislators-shown.csv"
        for _ in range(PATIENCE * 10):
            if path.exists() and path.stat().st_size > 0:
                break
            time.sleep(0.1)
        self.assertTrue(path.exists(), "nothing downloaded")
        with open(self.scaled.folder / "tables" / "legislators.csv", newline="") as f:
            table = csv.DictReader(f)
            header = table.fieldnames
            exported = {row["input_row"]: row for row in table}
        with open(path, newline="") as f:
            rows = list(csv.DictReader(f))
        republicans = sorted(r for r, leg in self.scaled.legislators.items() if leg["party"] == "R")
        self.assertEqual(sorted(int(r["input_row"]) for r in rows), republicans)
        for row in rows:
            for column, value in row.items():
                self.assertIn(column, header, f"{column} is not a column of velk-export's table")
                self.assertEqual(value, exported[row["input_row"]][column], f"{column} of line {row['input_row']}")
        self.assertGreaterEqual(len(rows[0]), 8)
        self.assert_clean()

    def test_two_senators_compared_where_the_vote_file_parts_them(self):
        rows = sorted(self.scaled.legislators)
        first, second = rows[1], rows[-2]
        self.open(f"#legislator={first}")
        self.driver.find_element(By.ID, "compare").click()
        find = self.driver.find_element(By.ID, "find")
        find.send_keys(self.scaled.legislators[second]["name"])
        find.send_keys(Keys.ENTER)
        self.wait_for("return !!document.getElementById('panel-compare')", "the comparison")
        parted = [p for p in self.scaled.rollcalls
                  if {self.scaled.vote(p, first), self.scaled.vote(p, second)} == {"yea", "nay"}]
        # A long list shows its first few hundred until asked for the rest.
        more = self.driver.find_elements(By.CSS_SELECTOR, "#panel-compare .list .more button")
        if more:
            self.assertEqual(more[0].text, f"show all {len(parted)}")
            self.js("arguments[0].scrollIntoView({block: 'center'})", more[0])
            more[0].click()
        listed = self.js("return [...document.querySelectorAll('#panel-compare .list li')].map(li => li.textContent)")
        self.assertEqual(sorted(int(t.split(":")[0]) for t in listed), sorted(parted))
        for text in listed:
            p = int(text.split(":")[0])
            self.assertEqual(text, f"{p}: {self.scaled.vote(p, first)} / {self.scaled.vote(p, second)}")
        self.hash_is(f"#legislator={first}&compare={second}")
        self.assert_clean()

    def test_zoomed_in_a_crowded_point_is_chosen_by_a_click(self):
        self.open()
        self.js("document.getElementById('picture').scrollIntoView({block: 'center'})")
        hidden = self.js("for (const p of document.querySelectorAll('#picture .pt')) {"
                         " const b = p.getBoundingClientRect(), x = b.x + b.width / 2, y = b.y + b.height / 2;"
                         " const top = document.elementFromPoint(x, y);"
                         " if (top === p || !top.matches('.pt')) continue;"
                         " const t = top.getBoundingClientRect();"
                         " if (Math.hypot(t.x + t.width / 2 - x, t.y + t.height / 2 - y) >= 1) return Number(p.dataset.i); }"
                         " return null;")
        self.assertIsNotNone(hidden, "no point is covered by another")
        point = self.driver.find_element(By.CSS_SELECTOR, f'#picture .pt[data-i="{hidden}"]')
        for _ in range(4):
            ActionChains(self.driver).scroll_from_origin(ScrollOrigin.from_element(point), 0, -400).perform()
        self.wait_for("return document.getElementById('picture').viewBox.baseVal.width < 300", "the zoom")
        self.click_point(hidden)
        self.hash_is(f"#legislator={self.row_of[hidden]}")
        self.assertEqual(self.js("return document.querySelector('#panel-legislator h3').textContent"),
                         self.page_names[hidden])
        self.assert_clean()

    def test_keyboard_alone_chooses_a_row(self):
        self.open()
        search = self.driver.find_element(By.ID, "legislator-search")
        search.click()
        for _ in range(40):
            if self.js("return !!document.activeElement.closest('#legislator-table tbody tr')"):
                break
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
        self.assertTrue(self.js("return !!document.activeElement.closest('#legislator-table tbody tr')"),
                        "Tab never reached a row")
        ActionChains(self.driver).send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ENTER).perform()
        i = self.js("return Number(document.activeElement.dataset.i)")
        self.hash_is(f"#legislator={self.row_of[i]}")
        self.assertEqual(self.js("return Number(document.activeElement.dataset.p)"), 2)
        self.assert_clean()

    def test_roll_calls_found_by_their_numbers_and_descriptions(self):
        # The run again, with a date and a description for each roll call.
        folder = self.scratch / "described"
        shutil.copytree(self.scaled.folder, folder)
        words = {p: "".join(chr(ord("a") + (p // 26 ** k) % 26) for k in range(3)) + "qz" for p in self.scaled.rollcalls}
        with open(folder / "rollcall_labels.csv", "w", newline="") as f:
            f.write("position,congress,rollnumber,date,description\n")
            for p in range(1, max(self.scaled.rollcalls) + 1):
                f.write(f'{p},109,{p},2005-{1 + p % 12:02d}-01,"On the motion, {words.get(p, "none")}"\n')
        run([self.binaries[1], "."], folder)
        page = (folder / "report.html").resolve().as_uri()
        # A roll number that is also in some senator's icpsr.
        icpsrs = [row["icpsr"] for row in csv.DictReader(open(folder / "members.csv", newline=""))]
        number = next(p for p in sorted(self.scaled.rollcalls) if p >= 100 and any(str(p) in i for i in icpsrs))
        self.driver.get("about:blank")
        for log in ("browser", "performance"):
            self.driver.get_log(log)
        self.driver.get(page + f"#rollcall={number}")
        self.wait_ready()
        self.assertEqual(self.js("return document.querySelector('#panel-rollcall h3').textContent"),
                         f"Roll call {number}")
        terms = self.js(TERMS, "panel-rollcall")
        self.assertEqual(terms["description"], f"On the motion, {words[number]}")
        self.assertEqual(terms["date"], f"2005-{1 + number % 12:02d}-01")
        # Typed in the find box: the number is the roll call, a word of its
        # description finds another.
        find = self.driver.find_element(By.ID, "find")
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        other = min(p for p in self.scaled.rollcalls if p != number)
        find.send_keys(words[other], Keys.ENTER)
        self.hash_is(f"#rollcall={other}")
        find.clear()
        find.send_keys(str(number), Keys.ENTER)
        self.hash_is(f"#rollcall={number}")
        self.assertIsNone(self.js("return document.getElementById('panel-legislator')"))
        self.assert_clean_of(page)

    def assert_clean_of(self, page):
        saved = self.scaled.page
        try:
            self.scaled.page = page
            self.assert_clean()
        finally:
            self.scaled.page = saved

    def test_screenshots_at_a_laptops_and_a_phones_size(self):
        try:
            # The closest vote, as a reader would first look at one.
            position = self.closest()
            self.open(f"#rollcall={position}")
            self.js("window.scrollTo(0, 0)")
            self.screenshot("report-selenium-1280x800.png", 1280, 800)
            # At a phone's width the page is one column, no wider than the
            # window, with a roll call and a legislator chosen.
            self.set_viewport(390, 844)
            row = max(self.scaled.legislators, key=lambda r: (self.scaled.legislators[r]["errors"], -r))
            self.open(f"#rollcall={position}&legislator={row}")
            self.assertEqual(self.js("return document.querySelector('#panel-legislator h3').textContent"),
                             self.scaled.legislators[row]["name"])
            self.assertLessEqual(self.js("return document.documentElement.scrollWidth"), 390, "wider than the window")
            # The chosen legislator's name, large at this width, stays inside
            # the picture.
            box = self.js("const b = document.querySelector('#picture .focus-label').getBBox();"
                          " return [b.x, b.x + b.width];")
            self.assertGreaterEqual(box[0], 0, "the name runs off the picture's left edge")
            self.assertLessEqual(box[1], 1000, "the name runs off the picture's right edge")
            self.js("window.scrollTo(0, 0)")
            self.screenshot("report-selenium-390x844.png", 390, 844)
            self.assert_clean()
        finally:
            self.set_viewport(1280, 800)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("VELK_BUILD", SOURCE / "build"),
                        help="the build folder (default $VELK_BUILD, else build/)")
    args, rest = parser.parse_known_args()
    if webdriver is None:
        print(f"skipped: Selenium is not installed ({missing_selenium}); apt-get install python3-selenium")
        return 0
    if not shutil.which("chromedriver"):
        print("skipped: chromedriver is not on PATH; apt-get install chromium-driver")
        return 0
    build = Path(args.build).resolve()
    ReportPageTest.binaries = (find_binary(build, "velk", "VELK_BIN"),
                               find_binary(build, "velk-report", "VELK_REPORT"),
                               find_binary(build, "velk-export", "VELK_EXPORT"))
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful() or result.testsRun == 0:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
