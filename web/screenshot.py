#!/usr/bin/python3
"""The README's picture of the page (docs/web.png), taken in headless
Chromium: the samples listed for XM to ASE and ripple.xm in the preview.
Usage: screenshot.py PAGE SOURCE_DIR OUTPUT_PNG"""

import pathlib
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

page, source, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
options = webdriver.ChromeOptions()
for argument in ("--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                 "--window-size=1280,820", "--hide-scrollbars"):
    options.add_argument(argument)
browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    browser.get(page.resolve().as_uri())
    samples = sorted((source / "samples").glob("*.xm")) + sorted((source / "samples").glob("*.ase"))
    browser.find_element(By.ID, "pick-files").send_keys("\n".join(str(p.resolve()) for p in samples))
    rows = browser.find_elements(By.CSS_SELECTOR, "#files button")
    rows[[p.name for p in samples].index("ripple.xm")].click()
    WebDriverWait(browser, 60).until(lambda b: "vertices" in b.find_element(By.ID, "preview-name").text)
    time.sleep(0.5)
    browser.save_screenshot(output)
finally:
    browser.quit()
