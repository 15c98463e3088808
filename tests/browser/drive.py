"""Drives the page of drevbank serve in headless Chromium; see run.sh.

usage: drive.py ADDRESS TAKE.wav PROFILE_DIR SCREENSHOT.png
"""
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

address, take, profile, screenshot = sys.argv[1:5]

options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--autoplay-policy=no-user-gesture-required", "--window-size=1400,860",
             "--user-data-dir=" + profile]:
    options.add_argument(flag)
browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
# The table redraws its visible rows as data arrives: an element found a moment ago may be gone
# by the time it is read, which a wait takes as "not yet".
wait = WebDriverWait(browser, 20, ignored_exceptions=(StaleElementReferenceException,))


def check(condition, what):
    if not condition:
        raise SystemExit("browser: FAILED: " + what)


def click(element_id):
    # Clicked again should a redraw replace the element between finding and clicking it.
    wait.until(lambda b: b.find_element(By.ID, element_id).click() or True)


def row_text(number, category):
    # Found and read in one step in the page, so a redraw in between cannot go stale.
    return browser.execute_script(
        "const r = document.querySelector(arguments[0]); return r ? r.innerText : null;",
        f'.row[data-number="{number}"][data-category="{category}"]')


try:
    browser.get(address)
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".row")) > 10)
    check("NHL 2003" in browser.find_element(By.ID, "where").text, "the edition is shown")
    tabs = [t.text for t in browser.find_elements(By.CSS_SELECTOR, "nav button")]
    check(tabs == ["Play-by-play", "Rink speech"], "one tab per bank: %r" % tabs)
    check(browser.get_cookie("drevbank_token") is not None, "the page set the token cookie")
    check("token" not in browser.current_url, "the token left the address bar")

    # A sound of two variations, first in the table once sorted by variations, falling.
    header = browser.find_element(By.CSS_SELECTOR, '#head div[data-key="variations"]')
    header.click()
    header.click()
    row = browser.find_element(By.CSS_SELECTOR, ".row")
    number, category = row.get_attribute("data-number"), row.get_attribute("data-category")
    row.click()
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".variation")) >= 2)

    # The second variation: played, its duration the one info gives.
    expected = browser.execute_script("return state.info.variations[1].seconds")
    browser.find_elements(By.CSS_SELECTOR, ".variation button.play")[1].click()
    wait.until(lambda b: b.execute_script(
        "const a = document.getElementById('player'); return a && isFinite(a.duration) && a.duration > 0"))
    duration = browser.execute_script("return document.getElementById('player').duration")
    check(abs(duration - expected) < 0.01, "audio duration %.4f s, info says %.4f s" % (duration, expected))

    # The waveform: frames decoded and drawn in the wave's colour.
    wait.until(lambda b: b.execute_script("return Number(document.getElementById('wave').dataset.frames) > 0"))
    lit = browser.execute_script("""
        const c = document.getElementById('wave');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let lit = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i + 2] > 200 && d[i] < 150) lit++;
        return lit;""")
    check(lit > 2000, "the waveform is drawn (%d lit pixels)" % lit)

    # The picture for the README: the sound chosen, its waveform drawn.
    time.sleep(0.3)
    browser.save_screenshot(screenshot)

    # Filtered to its number, so the row stays in view whatever its new place in the order.
    browser.find_element(By.ID, "filterNumber").send_keys(number)
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".row")) == 1)
    before = row_text(number, category)

    # Replace by uploading the recording; the row changes.
    upload = browser.find_element(By.ID, "replaceFile")
    browser.execute_script("arguments[0].style.display = 'block'", upload)
    upload.send_keys(take)
    wait.until(lambda b: "replaced sound" in b.find_element(By.ID, "message").text)
    wait.until(lambda b: row_text(number, category) not in (None, before))
    after = row_text(number, category)
    check(after != before, "the row changed: %r → %r" % (before, after))
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".variation")) == 1)

    # Undo from the history panel; the row is as before.
    click("historyButton")
    wait.until(lambda b: b.find_elements(By.ID, "undoButton"))
    click("undoButton")
    wait.until(lambda b: row_text(number, category) == before)
    click("panelClose")

    print("browser: %s rows, variation 2 plays %.3f s, %d waveform pixels, replaced and undone"
          % (browser.execute_script("return state.sounds.length"), duration, lit))
finally:
    browser.quit()
