#!/usr/bin/python3
"""Drives the page in headless Chromium (Debian's chromium, chromium-driver
and python3-selenium): loads it from disk, gives it the samples through its
file input, converts in every direction, compares the downloaded bytes with
the native build's files, sees the preview's canvas drawn, a broken
file's error, Stop end a run after the current file and a file past the
page's limit refused. Usage: test_page.py PAGE NATIVE_MESHFERRY SOURCE_DIR"""

import io
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

page, native, source = pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3])
work = pathlib.Path(tempfile.mkdtemp())
failures = []


def start_browser():
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--use-angle=swiftshader",
                     "--enable-unsafe-swiftshader", "--window-size=1280,900"):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"download.prompt_for_download": False,
                                              "profile.default_content_setting_values.automatic_downloads": 1})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def native_outputs(direction, inputs):
    out = work / ("native-" + direction)
    out.mkdir()
    # Failures are the page's to show too: the files that convert are compared.
    subprocess.run([native, direction, "--overwrite", "--keep-going", "-q", "-o", str(out)] + [str(i) for i in inputs],
                   stderr=subprocess.DEVNULL)
    return {p.name: p.read_bytes() for p in out.iterdir()}


def downloaded(folder, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        files = [p for p in folder.iterdir() if not p.name.endswith(".crdownload")]
        if files and not any(p.name.endswith(".crdownload") for p in folder.iterdir()):
            return files
        time.sleep(0.2)
    return []


def pick(browser, inputs):
    browser.find_element(By.ID, "clear").click()
    # The driver adds to what the input holds: emptied first.
    browser.execute_script("document.getElementById('pick-files').value = ''")
    browser.find_element(By.ID, "pick-files").send_keys("\n".join(str(i.resolve()) for i in inputs))


def wait_for_summary(browser):
    WebDriverWait(browser, 120).until(lambda b: b.find_element(By.ID, "summary").text.strip() != "")
    return browser.find_element(By.ID, "summary").text


def run(browser, direction, inputs):
    """Picks the inputs, converts them in that direction and waits for the
    run's summary."""
    pick(browser, inputs)
    Select(browser.find_element(By.ID, "mode")).select_by_value(direction)
    browser.execute_script("document.getElementById('summary').textContent = ''")
    browser.find_element(By.ID, "convert").click()
    return wait_for_summary(browser)


def first_status(browser):
    return browser.find_element(By.CSS_SELECTOR, "#files tr td:nth-child(4)").text


def convert(browser, direction, inputs):
    folder = work / ("web-" + direction)
    folder.mkdir()
    browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(folder)})
    summary = run(browser, direction, inputs)
    files = downloaded(folder)
    result = {}
    for file in files:
        if file.suffix == ".zip":
            with zipfile.ZipFile(file) as archive:
                result.update({pathlib.Path(n).name: archive.read(n) for n in archive.namelist()})
        else:
            result[file.name] = file.read_bytes()
    return summary, result


def check(condition, text):
    print(("ok: " if condition else "FAILED: ") + text)
    if not condition:
        failures.append(text)


samples = source / "samples"
xm = sorted(samples.glob("*.xm"))
glb = native_outputs("xm2gltf", xm)
glb_folder = work / "native-xm2gltf"
cases = [("xm2ase", xm), ("ase2xm", sorted(samples.glob("*.ase"))), ("xm2gltf", xm),
         ("gltf2xm", [glb_folder / "cube.glb"]), ("xm2obj", xm), ("obj2xm", sorted((source / "fuzz/obj-corpus").glob("*.obj")))]

browser = start_browser()
try:
    browser.get(page.resolve().as_uri())
    check("Nothing is uploaded" in browser.page_source, "the page says that nothing is uploaded")
    # Downloads, not the folder picker, which needs a person to answer it.
    box = browser.find_element(By.ID, "into-folder")
    if box.is_displayed() and box.is_selected():
        box.click()
    for direction, inputs in cases:
        expected = native_outputs(direction, inputs) if direction != "xm2gltf" else glb
        summary, got = convert(browser, direction, inputs)
        check(got == expected and bool(got) and summary.startswith(f"{len(got)} file"),
              f"{direction}: {len(got)} downloaded files are the native build's bytes ({summary})")

    # The preview of the first sample: drawn, with the facts beside it.
    pick(browser, [samples / "ripple.xm"])
    browser.find_element(By.CSS_SELECTOR, "#files button").click()
    WebDriverWait(browser, 60).until(lambda b: "vertices" in b.find_element(By.ID, "preview-name").text)
    time.sleep(0.5)
    drawn = browser.execute_script("""
        const view = document.getElementById('view');
        const copy = document.createElement('canvas');
        copy.width = view.width; copy.height = view.height;
        const context = copy.getContext('2d');
        context.drawImage(view, 0, 0);
        const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
        let lit = 0;
        for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 60) ++lit;
        return lit;""")
    check(drawn > 1000, f"the preview's canvas is drawn ({drawn} lit pixels)")
    check('"vertex_count"' in browser.find_element(By.ID, "facts").text or "vert" in browser.find_element(By.ID, "facts").text,
          "the facts of info --json stand beside the preview")

    # A broken file's error names the file and the line.
    broken = work / "broken.ase"
    broken.write_text("*3DSMAX_ASCIIEXPORT\t200\n*GEOMOBJECT {\n\t*MESH {\n\t\t*MESH_NUMVERTEX x\n")
    native_message = subprocess.run([native, "ase2xm", "-o", str(work), str(broken)], capture_output=True, text=True)
    run(browser, "ase2xm", [broken])
    status = first_status(browser)
    expected = (native_message.stderr or native_message.stdout).strip().replace(str(work) + "/", "")
    check(status == expected and "broken.ase:4:" in status,
          f"the broken file's error is the native build's, naming the file and its line: {status!r}")

    # Stop ends the run after the file being converted: pressed as the run
    # starts, while the first file is under way.
    stop_folder = work / "web-stop"
    stop_folder.mkdir()
    browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(stop_folder)})
    pick(browser, xm)
    Select(browser.find_element(By.ID, "mode")).select_by_value("xm2ase")
    browser.execute_script("""document.getElementById('summary').textContent = '';
        document.getElementById('convert').click(); document.getElementById('stop').click();""")
    summary = wait_for_summary(browser)
    check(summary == f"1 file converted; stopped before {xm[1].name}.", f"Stop ends the run after the current file: {summary!r}")

    # A file past the page's limit is refused by its size, before it is read.
    huge = work / "huge.xm"
    with open(huge, "wb") as out:
        out.truncate(1100 * 1024 * 1024)
    run(browser, "xm2ase", [huge])
    status = first_status(browser)
    check(status == "huge.xm: 1.1 GB is more than the 1.0 GB this page converts at once; the command line meshferry "
          "converts it", f"a file past the limit is refused by its size: {status!r}")
finally:
    browser.quit()
    shutil.rmtree(work)

if failures:
    print(f"{len(failures)} checks of the page failed")
    sys.exit(1)
print("The page converted every direction to the native build's bytes")
