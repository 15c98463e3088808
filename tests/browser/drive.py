"""Drives the page of drevbank serve in headless Chromium; see run.sh.

usage: drive.py ADDRESS TAKE.wav PROFILE_DIR SCREENSHOT.png
"""
import http.server
import json
import sys
import threading
import time
import urllib.parse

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
# The network log: which requests the page made and what drevbank answered.
options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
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


requests = {}  # the network log so far, by request id


def responses():
    """Every request answered since the last call: url, status, the Sec-Fetch-Site it carried
    and whether drevbank's cookie went with it."""
    answered = []
    for entry in browser.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        method, params = message["method"], message["params"]
        if not method.startswith("Network."):
            continue
        request = requests.setdefault(params.get("requestId"), {})
        if method == "Network.requestWillBeSent":
            request["url"] = params["request"]["url"]
        elif method == "Network.requestWillBeSentExtraInfo":
            headers = {k.lower(): v for k, v in params["headers"].items()}
            request["site"] = headers.get("sec-fetch-site")
            request["cookie"] = any(c["cookie"]["name"] == "drevbank_token" and not c["blockedReasons"]
                                    for c in params.get("associatedCookies", []))
        # A response the page may not read (a media element's, blocked once it arrives) is
        # seen only in the extra information.
        elif method in ("Network.responseReceived", "Network.responseReceivedExtraInfo"):
            status = params["response"]["status"] if "response" in params else params["statusCode"]
            if "status" not in request:
                request["status"] = status
                answered.append(request)
    return answered


def other_origin(page):
    """A second web server on another port of this machine, serving `page` at /."""
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = page.encode()
            self.send_response(200 if self.path == "/" else 404)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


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
    check(browser.execute_script("const l = document.querySelector('link[rel=icon]'); return !!l && l.href.startsWith('data:')"),
          "the page carries its icon")
    failed = [(r.get("url"), r["status"]) for r in responses() if r["status"] >= 400]
    check(not failed, "every request of the page answered (no missing icon): %r" % failed)

    # Sorted by each column in turn: its title shows the arrow, and no title (arrow included)
    # runs past its column into the next.
    for key in browser.execute_script("return [...document.querySelectorAll('#head div')].map((h) => h.dataset.key)"):
        browser.find_element(By.CSS_SELECTOR, '#head div[data-key="%s"]' % key).click()
        arrow, overflowing = browser.execute_script("""
            const sorted = document.querySelector('#head div.sorted');
            const side = sorted.classList.contains('num') ? '::before' : '::after';
            return [getComputedStyle(sorted, side).content,
                    [...document.querySelectorAll('#head div')].filter((h) => h.scrollWidth > h.clientWidth)
                                                             .map((h) => h.textContent + " " + h.scrollWidth + "/" + h.clientWidth + " px")];""")
        check(arrow == '"▲"', "sorted by %s: the arrow shows (%r)" % (key, arrow))
        check(not overflowing, "sorted by %s: titles fit their columns: %r" % (key, overflowing))

    # What decides an added sound's category, as the Add dialog tells it.
    click("addButton")
    placeholder = browser.find_element(By.ID, "addCategory").get_attribute("placeholder")
    check("number" in placeholder and "model" not in placeholder, "the category placeholder: %r" % placeholder)
    # The codec choice names the model's codec, as the new sound will take it.
    wait.until(lambda b: "as the model, sound " in b.find_element(By.ID, "addAsModel").text)
    model = browser.find_element(By.ID, "addAsModel").text
    check(model.endswith(": ea-xa") or ": microtalk" in model, "the add dialog's codec: %r" % model)
    click("addCancel")

    # A sound of two variations, first in the table once sorted by variations, falling.
    header = browser.find_element(By.CSS_SELECTOR, '#head div[data-key="variations"]')
    header.click()
    header.click()
    row = browser.find_element(By.CSS_SELECTOR, ".row")
    number, category = row.get_attribute("data-number"), row.get_attribute("data-category")
    row.click()
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".variation")) >= 2)
    # The group tag as the table shows the format: in hexadecimal.
    tag, shown_format = browser.execute_script("""
        const cells = [...document.querySelectorAll('#details td')];
        const at = cells.findIndex((c) => c.textContent === 'group tag');
        return [cells[at + 1].textContent, document.querySelector('.row.selected').children[5].textContent];""")
    check(tag == shown_format and tag.startswith("0x"), "group tag %r, format column %r" % (tag, shown_format))

    # The second variation: played, its duration the one info gives.
    expected = browser.execute_script("return state.info.variations[1].seconds")
    browser.find_elements(By.CSS_SELECTOR, ".variation button.play")[1].click()
    # Read in the same script that sees it loaded: the details (and the player with them) may
    # be drawn again between two scripts. The player holds the first variation until the
    # second's WAV has come, so the wait is for the second's duration.
    duration = wait.until(lambda b: b.execute_script(
        "const a = document.getElementById('player');"
        " return a && a.dataset.variation === '2' && isFinite(a.duration) && a.duration > 0"
        " ? a.duration : null"))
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
    # The Replace dialog names the codec the new sound takes: the sound's own.
    wait.until(lambda b: b.find_element(By.ID, "replaceDialog").get_attribute("open") is not None)
    wait.until(lambda b: "as the sound: " in b.find_element(By.ID, "replaceAsSound").text)
    own = browser.find_element(By.ID, "replaceAsSound").text
    check(own.startswith("as the sound: ea-xa") or own.startswith("as the sound: microtalk"),
          "the dialog names the codec the sound keeps: %r" % own)
    click("replaceGo")
    wait.until(lambda b: "replaced sound" in b.find_element(By.ID, "message").text)
    message = browser.find_element(By.ID, "message").text
    check(" with take.wav (" in message, "the message names the file dropped: %r" % message)
    wait.until(lambda b: row_text(number, category) not in (None, before))
    after = row_text(number, category)
    check(after != before, "the row changed: %r → %r" % (before, after))
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".variation")) == 1)

    # Undo from the history panel; the row is as before.
    click("historyButton")
    wait.until(lambda b: b.find_elements(By.ID, "undoButton"))
    recorded = browser.find_element(By.ID, "panelBody").text
    check("take.wav --wav" in recorded and "upload.wav" not in recorded and "--lang" not in recorded,
          "the history records the file's name and no language on NHL 2003: %r" % recorded)
    click("undoButton")
    wait.until(lambda b: row_text(number, category) == before)
    click("panelClose")

    # Rename from the sound's details: the page asks for the new number, the sound shows
    # under it, and undo gives it its old number back.
    browser.execute_script(
        "const f = document.getElementById('filterNumber'); f.value = ''; f.dispatchEvent(new Event('input'));")
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".row")) > 1)
    renamed_to = browser.execute_script("""
        const s = state.selected;
        const taken = new Set(state.sounds.filter((x) => x.category === s.category).map((x) => x.number));
        let n = s.category === 3 ? 1000 : 500;
        while (taken.has(n)) n++;
        return n;""")
    click("renameButton")
    prompt = wait.until(lambda b: b.switch_to.alert)
    prompt.send_keys(str(renamed_to))
    prompt.accept()
    wait.until(lambda b: "renamed sound %s" % number in b.find_element(By.ID, "message").text)
    wait.until(lambda b: browser.execute_script(
        "return state.sounds.some((x) => x.number === arguments[0])", renamed_to))
    check(browser.execute_script("return !state.sounds.some((x) => x.number === Number(arguments[0]) && x.category === Number(arguments[1]))",
                                 number, category), "the old number is gone after the rename")
    click("historyButton")
    wait.until(lambda b: b.find_elements(By.ID, "undoButton"))
    check("drevbank rename pbp %s %d" % (number, renamed_to) in browser.find_element(By.ID, "panelBody").text,
          "the history records the rename")
    click("undoButton")
    wait.until(lambda b: browser.execute_script(
        "return state.sounds.some((x) => x.number === Number(arguments[0]) && x.category === Number(arguments[1]))",
        number, category))
    click("panelClose")

    rows = browser.execute_script("return state.sounds.length")

    # A page on another port of this machine: the browser sends drevbank's cookie with what
    # it loads from there, but says where it comes from, and drevbank refuses it all.
    base = address.split("/?")[0]
    sound = "%s/api/sound/pbp/%s/1.wav?category=%s" % (base, number, category)
    hostile = other_origin("""<!doctype html><title>elsewhere</title>
        <audio id="probe" preload="auto" src="%s"
               onloadedmetadata="document.title = 'loaded'" onerror="document.title = 'refused'"></audio>
        <script>fetch("%s/api/banks", { mode: "no-cors", credentials: "include" }).catch(() => {});</script>
        """ % (sound, base))
    responses()
    browser.get("http://127.0.0.1:%d/" % hostile.server_address[1])
    wait.until(lambda b: b.title in ("loaded", "refused"))
    check(browser.title == "refused", "a page elsewhere could load a sound (%s)" % browser.title)
    seen = []
    wait.until(lambda b: seen.extend(responses()) or
               len([r for r in seen if r.get("url", "").startswith(base)]) >= 2)
    answers = {urllib.parse.urlsplit(r["url"]).path: r for r in seen if r.get("url", "").startswith(base)}
    for path in (urllib.parse.urlsplit(sound).path, "/api/banks"):
        r = answers.get(path, {})
        check(r.get("cookie") and r.get("site") == "same-site",
              "the browser sent %s the cookie, saying same-site: %r" % (path, r))
        check(r.get("status") == 403, "drevbank refused the other page's %s: %r" % (path, r))
    hostile.shutdown()

    print("browser: %s rows, variation 2 plays %.3f s, %d waveform pixels, replaced and undone, "
          "renamed and undone, another origin refused" % (rows, duration, lit))
finally:
    browser.quit()
