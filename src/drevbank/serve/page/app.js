"use strict";
// The token the server put in the page: every request of the page carries it.
const TOKEN = document.querySelector('meta[name="drevbank-token"]').content;
const state = { edition: 0, languages: false, banks: [], bank: null, sounds: [], shown: [], sort: { key: "number", down: false },
                selected: null, info: null, variation: 1, audioUrl: null };
const $ = (id) => document.getElementById(id);
const ROW = 26;

function show(text, ok) {
  const m = $("message");
  m.textContent = text;
  m.className = ok ? "ok" : "";
  m.style.display = text ? "block" : "none";
}

async function api(method, path, body, headers) {
  headers = Object.assign({ "X-Drevbank-Token": TOKEN }, headers);
  const response = await fetch(path, { method, body, headers, credentials: "same-origin" });
  if (!response.ok) {
    let message = response.status + " " + response.statusText;
    try { const e = await response.json(); if (e.error) message = e.error; } catch (_) {}
    throw new Error(message);
  }
  return response;
}
const json = async (path) => (await api("GET", path)).json();

// A group tag or format as the command line shows it: 0x and four hexadecimal digits.
const hex16 = (v) => "0x" + v.toString(16).toUpperCase().padStart(4, "0");

function bankQuery(extra) {
  const q = new URLSearchParams();
  // Where the play-by-play bank is one per language, its requests name theirs.
  if (state.bank.bank === "pbp" && state.languages) q.set("lang", state.bank.lang);
  for (const [k, v] of Object.entries(extra || {})) if (v !== undefined && v !== "") q.set(k, v);
  const text = q.toString();
  return text ? "?" + text : "";
}
const soundPath = (s) => "/api/sound/" + state.bank.bank + "/" + s.number;
const soundQuery = (s, extra) => bankQuery(Object.assign({ category: s.category }, extra));
// A dialog's codec and MicroTalk rate as query keys: EA-XA has no frame rate, so a rate typed
// before EA-XA was chosen is not sent.
const codecKeys = (codec, bitrate) => (codec === "ea-xa" ? { codec } : { codec, bitrate: bitrate.trim() });

async function start() {
  try {
    const banks = await json("/api/banks");
    state.edition = banks.edition;
    state.languages = banks.languages;
    state.banks = banks.banks;
    $("where").textContent = "NHL " + banks.edition + " — " + banks.folder;
    const tabs = $("tabs");
    banks.banks.forEach((b, i) => {
      const tab = document.createElement("button");
      tab.textContent = b.title;
      tab.onclick = () => chooseBank(i);
      tabs.appendChild(tab);
    });
    await chooseBank(0);
  } catch (e) { show(e.message); }
}

async function chooseBank(i) {
  state.bank = state.banks[i];
  [...$("tabs").children].forEach((t, k) => t.classList.toggle("active", k === i));
  state.selected = null;
  $("details").innerHTML = '<p class="hint">Choose a sound to see its details, play it and see its waveform.</p>';
  await loadBank();
}

async function loadBank() {
  try {
    const list = await json("/api/bank/" + state.bank.bank + bankQuery());
    state.sounds = list.sounds;
    const categories = [...new Set(list.sounds.map((s) => s.category))].sort((a, b) => a - b);
    const select = $("filterCategory");
    const was = select.value;
    select.innerHTML = '<option value="">all</option>' + categories.map((c) => `<option>${c}</option>`).join("");
    if (categories.includes(Number(was))) select.value = was;
    applyView();
  } catch (e) { state.sounds = []; applyView(); show(e.message); }
}

function applyView() {
  const number = $("filterNumber").value.trim();
  const category = $("filterCategory").value;
  const { key, down } = state.sort;
  state.shown = state.sounds.filter((s) => (number === "" || String(s.number).startsWith(number)) &&
                                           (category === "" || String(s.category) === category));
  const value = (s) => (s[key] === null || s[key] === undefined ? -1 : s[key]);
  state.shown.sort((a, b) => (value(a) - value(b) || a.number - b.number || a.category - b.category) * (down ? -1 : 1));
  [...$("head").children].forEach((h) => { h.classList.toggle("sorted", h.dataset.key === key); h.classList.toggle("down", down); });
  $("count").textContent = state.shown.length + " of " + state.sounds.length + " sounds";
  $("spacer").style.height = state.shown.length * ROW + "px";
  render(true);
}

// Only the rows in view (and a few around them) are in the document: a bank of tens of
// thousands of sounds scrolls as fast as a small one.
let rendered = "";
function render(force) {
  const scroller = $("scroller");
  const first = Math.max(0, Math.floor(scroller.scrollTop / ROW) - 5);
  const last = Math.min(state.shown.length, Math.ceil((scroller.scrollTop + scroller.clientHeight) / ROW) + 5);
  const key = first + ":" + last;
  if (!force && key === rendered) return;
  rendered = key;
  const spacer = $("spacer");
  spacer.textContent = "";
  const seconds = (s) => (s.seconds === null || s.seconds === undefined ? "-" : s.seconds.toFixed(3));
  const format = (s) => (s.format === null ? "-" : hex16(s.format));
  for (let i = first; i < last; i++) {
    const s = state.shown[i];
    const row = document.createElement("div");
    row.className = "row grid" + (isSelected(s) ? " selected" : "");
    row.style.top = i * ROW + "px";
    row.dataset.number = s.number;
    row.dataset.category = s.category;
    for (const [text, numeric] of [[s.category, false], [s.number, true], [s.variations ?? "-", true], [seconds(s), true],
                                   [s.header_size, true], [format(s), false], [s.data_size, true]]) {
      const cell = document.createElement("div");
      cell.textContent = text;
      if (numeric) cell.className = "num";
      row.appendChild(cell);
    }
    row.onclick = () => select(s);
    row.ondragover = (e) => { e.preventDefault(); row.classList.add("drop"); };
    row.ondragleave = () => row.classList.remove("drop");
    row.ondrop = (e) => { e.preventDefault(); row.classList.remove("drop"); if (e.dataTransfer.files.length) replace(s, e.dataTransfer.files[0]); };
    spacer.appendChild(row);
  }
}
const isSelected = (s) => state.selected && state.selected.number === s.number && state.selected.category === s.category;

async function select(s) {
  state.selected = s;
  state.variation = 1;
  render(true);
  const details = $("details");
  details.innerHTML = "";
  const title = document.createElement("h2");
  title.textContent = "Sound " + s.number + " (category " + s.category + ")";
  details.appendChild(title);
  try {
    state.info = await json(soundPath(s) + soundQuery(s));
  } catch (e) { state.info = null; addText(details, "p", e.message, "error"); }
  const variations = (state.info && state.info.variations) || [];
  const canvas = document.createElement("canvas");
  canvas.id = "wave";
  canvas.width = 800;
  canvas.height = 220;
  const audio = document.createElement("audio");
  audio.id = "player";
  audio.controls = true;
  if (variations.length) details.append(canvas, audio);
  const table = document.createElement("table");
  const field = (name, value) => {
    const tr = table.insertRow();
    tr.insertCell().textContent = name;
    tr.insertCell().textContent = value;
  };
  field("header size", s.header_size + " bytes");
  field("data", s.data_size + " bytes at " + s.data_offset);
  const h = state.info && state.info.header;
  if (h) {
    field("group tag", hex16(h.group_tag)); field("number in header", h.number); field("parameter bytes", h.parameter_bytes);
    field("variations", h.variations); field("pick count", h.pick_count); field("unit", h.unit); field("data units", h.data_units);
  } else if (state.info) {
    field("header", "format " + (s.format === null ? "-" : hex16(s.format)) +
                    ": not a sound group header drevbank recognises");
  }
  details.appendChild(table);

  const raw = document.createElement("p");
  raw.className = "line";
  raw.append(link("Export raw .hdr", soundPath(s) + "/raw.hdr" + soundQuery(s), s.number + ".hdr"), " ",
             link("Export raw .dat", soundPath(s) + "/raw.dat" + soundQuery(s), s.number + ".dat"));
  details.appendChild(raw);

  for (const v of variations) {
    const box = document.createElement("div");
    box.className = "variation";
    box.dataset.index = v.index;
    const line = document.createElement("div");
    line.className = "line";
    const play = document.createElement("button");
    play.textContent = "▶ Play " + v.index;
    play.className = "play";
    play.onclick = () => playVariation(v.index);
    line.append(play, v.codec + ", " + (v.channels || "?") + " ch, " + (v.rate || "?") + " Hz, " +
                (v.seconds === null || v.seconds === undefined ? "?" : v.seconds.toFixed(3)) + " s ",
                link("WAV", soundPath(s) + "/" + v.index + ".wav" + soundQuery(s), s.number + "-" + v.index + ".wav"));
    box.appendChild(line);
    const more = document.createElement("div");
    more.className = "hint";
    more.textContent = "offset " + v.offset + ", parameters " + (v.parameters || "-") + ", version " + v.version +
                       ", samples " + v.samples + ", stream " + v.stream_bytes + " bytes";
    box.appendChild(more);
    details.appendChild(box);
  }
  const actions = document.createElement("p");
  const file = document.createElement("input");
  file.type = "file";
  file.accept = ".wav,audio/wav";
  file.id = "replaceFile";
  file.style.display = "none";
  file.onchange = () => { if (file.files.length) replace(s, file.files[0]); };
  const pick = document.createElement("button");
  pick.textContent = "Replace with a WAV…";
  pick.onclick = () => file.click();
  const del = document.createElement("button");
  del.textContent = "Delete";
  del.className = "danger";
  del.onclick = () => remove(s);
  const ren = document.createElement("button");
  ren.textContent = "Rename…";
  ren.id = "renameButton";
  ren.onclick = () => rename(s);
  actions.append(pick, " ", ren, " ", del, file);
  details.appendChild(actions);
  if (variations.length) await showVariation(1, false);
}

function link(text, href, name) {
  const a = document.createElement("a");
  a.className = "button";
  a.textContent = text;
  a.href = href;
  a.download = name;
  return a;
}
function addText(parent, tag, text, cls) {
  const e = document.createElement(tag);
  e.textContent = text;
  if (cls) e.className = cls;
  parent.appendChild(e);
  return e;
}

// One fetch per variation feeds both the audio element and the waveform.
async function showVariation(k, play) {
  const s = state.selected;
  state.variation = k;
  document.querySelectorAll(".variation").forEach((b) => b.classList.toggle("chosen", Number(b.dataset.index) === k));
  try {
    const bytes = await (await api("GET", soundPath(s) + "/" + k + ".wav" + soundQuery(s))).arrayBuffer();
    // A later choice (another sound, or another variation clicked while this one loaded) wins.
    if (state.selected !== s || state.variation !== k) return;
    drawWave(bytes);
    if (state.audioUrl) URL.revokeObjectURL(state.audioUrl);
    state.audioUrl = URL.createObjectURL(new Blob([bytes], { type: "audio/wav" }));
    const audio = $("player");
    audio.src = state.audioUrl;
    // Which variation the player holds, for a reader that must not take the one before.
    audio.dataset.variation = k;
    if (play) await audio.play();
  } catch (e) { show(e.message); }
}
const playVariation = (k) => showVariation(k, true);

// The 16-bit PCM WAV drevbank writes: the samples of the data chunk, the channels mixed.
function drawWave(buffer) {
  const view = new DataView(buffer);
  let channels = 1, data = null;
  for (let at = 12; at + 8 <= buffer.byteLength;) {
    const id = String.fromCharCode(...new Uint8Array(buffer, at, 4));
    const size = view.getUint32(at + 4, true);
    if (id === "fmt ") channels = view.getUint16(at + 10, true);
    if (id === "data") { data = { at: at + 8, size: Math.min(size, buffer.byteLength - at - 8) }; break; }
    at += 8 + size + (size & 1);
  }
  const canvas = $("wave");
  if (!canvas || !data) return;
  const g = canvas.getContext("2d");
  const w = canvas.width, h = canvas.height, mid = h / 2;
  g.fillStyle = "#10161d";
  g.fillRect(0, 0, w, h);
  g.strokeStyle = "#2c3a48";
  g.beginPath(); g.moveTo(0, mid); g.lineTo(w, mid); g.stroke();
  const frames = Math.floor(data.size / 2 / channels);
  g.fillStyle = "#5fb3ff";
  for (let x = 0; x < w; x++) {
    const from = Math.floor((x * frames) / w), to = Math.max(from + 1, Math.floor(((x + 1) * frames) / w));
    let lo = 0, hi = 0;
    for (let f = from; f < to && f < frames; f++) {
      let sum = 0;
      for (let c = 0; c < channels; c++) sum += view.getInt16(data.at + (f * channels + c) * 2, true);
      const v = sum / channels / 32768;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    g.fillRect(x, mid - hi * mid, 1, Math.max(1, (hi - lo) * mid));
  }
  canvas.dataset.frames = frames;
}

// The WAV's own name goes with it, for drevbank's messages and the history.
const named = (file) => ({ "X-Drevbank-File-Name": encodeURIComponent(file.name) });

async function change(path, body, what, headers) {
  try {
    const done = await (await api("POST", path, body, headers)).json();
    // A change made without a state in the history says so: Undo cannot take it back.
    const text = done.done || what;
    show(done.warning ? text + "\n" + done.warning : text, true);
    for (const c of done.changes || []) $("message").appendChild(changeFields(c, done));
    return true;
  } catch (e) { show(e.message); return false; }
}

// The fields of one change of a change's answer, as a definition list under the message:
// what changed, where the new sound's header and data went, and what the history kept.
function changeFields(c, done) {
  const list = document.createElement("dl");
  list.className = "change";
  const field = (term, value, cls) => {
    if (value === null || value === undefined || value === "") return;
    addText(list, "dt", term);
    addText(list, "dd", String(value), cls);
  };
  // A change's value holds only the members its kind has: a missing one is undefined.
  const sound = (number, category) => number == null ? null : number + " (category " + category + ")";
  field("Change", c.kind + (done.dryRun ? " (dry run)" : ""));
  field("Sound", sound(c.number, c.category));
  field("New number", sound(c.newNumber, c.newCategory));
  field("Index", c.index);
  if (c.headerBytes != null) {
    field("Header", c.headerBytes + " bytes" + (c.headerOffset == null ? "" : " at offset " + c.headerOffset));
  }
  if (c.dataOffset != null) {
    field("Data", (c.dataBytes == null ? "" : c.dataBytes + " bytes ") + "at offset " + c.dataOffset +
          (c.audio ? " of " + c.audio : ""));
  }
  field("Codec", c.codec);
  field("Note", c.note);
  if (c.kind === "undo") {
    field("Took back", c.command + " (state " + c.state + ", " + c.time + ")");
    for (const bank of c.cut || []) field("Cut", bank.path + " to " + bank.bytes + " bytes");
    if (c.restoredBytes != null) field("Restored", c.audio + " (" + c.restoredBytes + " bytes)");
  } else if (!done.dryRun) {
    field("History", done.state != null ? "kept as state " + done.state + "; Undo takes it back"
      : "no state kept; Undo cannot take this change back", done.state != null ? "" : "warning");
  }
  return list;
}

async function refreshAfterChange(keep) {
  await loadBank();
  const again = keep && state.sounds.find((x) => x.number === keep.number && x.category === keep.category);
  if (again) await select(again);
  else { state.selected = null; render(true); $("details").innerHTML = ""; }
}

// What a sound's own stream is, as its first variation says: the codec a replacement takes by
// default, and for MicroTalk the frame rate in kbit/s.
async function ownCodec(s) {
  const info = state.selected === s && state.info ? state.info : await json(soundPath(s) + soundQuery(s));
  const v = (info.variations || [])[0];
  return v && v.codec ? { codec: v.codec, kbits: v.kbits } : null;
}

// The codec a sound made like `own` takes by default, and its rate: MicroTalk keeps its
// variant and frame rate; every other model gives EA-XA.
function codecText(own) {
  return own.codec.startsWith("microtalk") ? own.codec + (own.kbits ? ", " + own.kbits + " kbit/s" : "") : "ea-xa";
}

// The new sound is made like the one it replaces: the dialog shows the codec and rate that
// will be used, and lets them be changed before the recording is sent.
async function replace(s, file) {
  let own = null;
  try { own = await ownCodec(s); } catch (_) {}
  const microtalk = own && own.codec.startsWith("microtalk");
  $("replaceWhat").textContent = "Sound " + s.number + " (category " + s.category + ") with " + file.name;
  $("replaceAsSound").textContent = own ? "as the sound: " + codecText(own) : "as the sound";
  $("replaceCodec").value = "";
  $("replaceBitrate").value = "";
  $("replaceBitrate").placeholder = own && own.kbits ? String(own.kbits) : "the sound's";
  $("replaceHint").textContent = own && !microtalk && own.codec !== "ea-xa"
    ? "The sound is " + own.codec + "; a recording becomes EA-XA unless another codec is chosen."
    : "";
  state.replacing = { s, file };
  $("replaceDialog").showModal();
}
$("replaceCancel").onclick = () => { state.replacing = null; $("replaceDialog").close(); };
$("replaceGo").onclick = async () => {
  const { s, file } = state.replacing || {};
  state.replacing = null;
  $("replaceDialog").close();
  if (!s) return;
  const query = soundQuery(s, codecKeys($("replaceCodec").value, $("replaceBitrate").value));
  if (await change(soundPath(s) + "/replace" + query, await file.arrayBuffer(), undefined, named(file))) {
    await refreshAfterChange(s);
  }
};

async function remove(s) {
  if (!confirm("Delete sound " + s.number + " (category " + s.category + ")? History keeps it for Undo.")) return;
  if (await change(soundPath(s) + "/delete" + soundQuery(s))) await refreshAfterChange(null);
}

// The sound gets a new number; on play-by-play categories 1 and 3 the number decides the
// category, so a rename across 800 moves it from one to the other.
async function rename(s) {
  const answer = prompt("New number for sound " + s.number + " (category " + s.category + "):", "");
  if (answer === null) return;
  const number = answer.trim();
  if (!number) { show("Give the new number."); return; }
  if (await change(soundPath(s) + "/rename/" + encodeURIComponent(number) + soundQuery(s))) {
    await loadBank();
    const renamed = state.sounds.find((x) => String(x.number) === number);
    if (renamed) await select(renamed);
    else { state.selected = null; render(true); $("details").innerHTML = ""; }
  }
}

$("addButton").onclick = () => {
  // What decides the category of an added sound: on rink speech always category 5; on
  // play-by-play the number (1 below 800, 3 from 800) unless another category is given.
  const rink = state.bank.bank === "rink";
  const category = $("addCategory");
  category.disabled = rink;
  category.placeholder = rink ? "5: rink speech adds to no other" : "by the number: 1 below 800, 3 from 800";
  $("addCategoryHint").textContent = rink ? "" : "Categories 1 and 3 follow the number; give another to add to it.";
  describeAddModel();
  $("addDialog").showModal();
};

// The model an added sound is made like, as drevbank chooses it: the sound "like" names (in
// the new sound's category when it holds that number), else the first sound of that category
// whose header drevbank recognises. The category: 5 on rink speech; the one given; else by
// the number, 1 below 800 and 3 from 800.
function addModel() {
  const rink = state.bank.bank === "rink";
  const number = Number($("addNumber").value.trim());
  const given = rink ? "" : $("addCategory").value.trim();
  const category = rink ? 5 : given !== "" ? Number(given) : number >= 800 ? 3 : 1;
  const like = $("addLike").value.trim();
  if (like !== "") {
    const n = Number(like);
    return state.sounds.find((x) => x.number === n && x.category === category) ||
           state.sounds.find((x) => x.number === n);
  }
  return state.sounds.find((x) => x.category === category && x.format !== null);
}

// The codec choice names the codec and rate the model gives, as they will be used.
async function describeAddModel() {
  const model = addModel();
  let own = null;
  if (model) { try { own = await ownCodec(model); } catch (_) {} }
  $("addAsModel").textContent = own ? "as the model, sound " + model.number + ": " + codecText(own) : "as the model";
  $("addBitrate").placeholder = own && own.kbits ? String(own.kbits) : "the model's";
}
for (const id of ["addNumber", "addCategory", "addLike"]) $(id).addEventListener("change", describeAddModel);
$("addCancel").onclick = () => $("addDialog").close();
$("addGo").onclick = async () => {
  const file = $("addFile").files[0];
  if (!file) { show("Choose a WAV to add."); return; }
  const number = $("addNumber").value.trim();
  const category = $("addCategory").disabled ? "" : $("addCategory").value.trim();
  const query = bankQuery(Object.assign({ category, like: $("addLike").value.trim() },
                                         codecKeys($("addCodec").value, $("addBitrate").value)));
  $("addDialog").close();
  if (await change("/api/sound/" + state.bank.bank + "/" + encodeURIComponent(number) + "/add" + query,
                   await file.arrayBuffer(), undefined, named(file))) {
    await loadBank();
    const added = state.sounds.find((x) => String(x.number) === number);
    if (added) await select(added);
  }
};

function openPanel(title, fill) {
  $("panelTitle").textContent = title;
  const body = $("panelBody");
  body.innerHTML = "";
  fill(body);
  if (!$("panel").open) $("panel").showModal();
}
$("panelClose").onclick = () => $("panel").close();

$("verifyButton").onclick = async () => {
  try {
    const findings = await json("/api/verify");
    openPanel("Verify", (body) => {
      if (!findings.length) addText(body, "p", "No findings: every index and bank is consistent.");
      const list = document.createElement("ul");
      for (const f of findings) addText(list, "li", f.severity + " " + f.kind + " " + f.file + ": " + f.detail, f.severity);
      body.appendChild(list);
    });
  } catch (e) { show(e.message); }
};

async function showHistory() {
  try {
    const states = await json("/api/history");
    openPanel("History", (body) => {
      if (!states.length) addText(body, "p", "No change to take back.");
      const list = document.createElement("ul");
      for (const s of states) {
        addText(list, "li", "#" + s.number + " " + (s.unusable ? "unusable: " + s.unusable
                                                               : s.time + " — " + s.command));
      }
      body.appendChild(list);
      if (states.length) {
        const undo = document.createElement("button");
        undo.id = "undoButton";
        undo.textContent = "Undo the newest change";
        undo.onclick = async () => {
          if (await change("/api/undo")) { await refreshAfterChange(state.selected); await showHistory(); }
        };
        body.appendChild(undo);
      }
    });
  } catch (e) { show(e.message); }
}
$("historyButton").onclick = showHistory;

$("quitButton").onclick = async () => {
  if (!confirm("Stop drevbank serve?")) return;
  try { await api("POST", "/api/quit"); } catch (_) {}
  document.body.innerHTML = '<p class="stopped">drevbank serve has stopped; close this tab.</p>';
};

$("filterNumber").oninput = applyView;
$("filterCategory").onchange = applyView;
$("scroller").onscroll = () => render(false);
window.onresize = () => render(true);
[...$("head").children].forEach((h) => (h.onclick = () => {
  state.sort = { key: h.dataset.key, down: state.sort.key === h.dataset.key ? !state.sort.down : false };
  applyView();
}));
// The token stays out of the address bar (and of the history) once the page is loaded.
if (location.search) history.replaceState(null, "", "/");
start();
