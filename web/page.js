// The page around the show: the start-up options, About, the "Please wait..."
// bar, the canvas, the keyboard and the sound. The program (vantor.js and
// vantor.wasm, built from the same C++ as the desktop program) calls into the
// object `page` below; the song plays in sound.worklet.js. The numbers the
// two pass each other, and the rate list, come from page_codes.js, which the
// build writes from their C++ definitions.
//
// ?embed is for putting the show in another page's iframe (see README). Two
// address options are for checks: ?clock=virtual runs the show on a
// virtual clock, one frame period per frame as the capture tool does, so that
// every frame is the same on every run; ?probe keeps what each presented frame
// showed in window.vantorProbe for the browser test.
//
// The sound heard is placed on the performance clock from the context's own
// time alone, less the latencies it reports where they are plausible (see
// readContext); where the sound does not run at all (no device, a context that
// stays suspended) the show runs on the clock, silently, until the sound can
// follow it again.

import { OPTION, EVENT, RATES, DEFAULT_RATE_INDEX, VERSION } from './page_codes.js';

const $ = (id) => document.getElementById(id);
const query = new URLSearchParams(location.search);
const virtualClock = query.get('clock') === 'virtual';
const probing = query.has('probe');
// ?embed: the page inside another site's frame: a poster, one click starts the
// show with the default options, and the picture fills the frame.
const embedded = query.has('embed');

let options = -1;
// START was pressed (or the poster clicked): the page no longer reloads.
let started = false;

// Sound: the context is made by the START press, which lets it play.
let audio = null;
let workletLoaded = null;
let node = null;
let analyser = null;
let soundReady = null;
let loadedReply = null;
const marks = { frame: [], position: [] };
let heardIndex = 0;
// The clock: 'sound' follows the rows heard, 'silent' a song of the page's own
// that nobody hears, on the performance clock. Each switch to the sound starts
// a new epoch of row reports; older ones are dropped.
let clock = 'sound';
let epoch = 0;
let epochStart = 0;
let songPlaying = false;
let songImage = null;
let shownPosition = 0;
let lastContextTime = -1;
let lastContextMove = 0;
let silentSong = null;

// Display.
const stage = $('stage');
const screen = $('screen');
let context2d = null;
let fullscreenShow = false;
let showing = false;
let lastPaint = 0;
let refreshMs = 1000 / 60;
const events = [];
const yieldChannel = new MessageChannel();
const yieldQueue = [];
yieldChannel.port1.onmessage = () => { const wake = yieldQueue.shift(); if (wake) wake(); };
const yieldNow = (wake) => { yieldQueue.push(wake); yieldChannel.port2.postMessage(0); };

// What the test probe keeps.
const probe = probing ? { frames: [], captureAt: new Set(), captures: {}, ended: false } : null;
if (probe) window.vantorProbe = probe;

function choices() {
  const full = document.querySelector('input[name=mode]:checked').value === 'full';
  // The rate list's order is the program's rate index.
  const rateIndex = Math.max(0, $('rate').selectedIndex);
  return (full ? OPTION.FULL_SCREEN : 0) | ($('doubled').checked ? OPTION.DOUBLED : 0) |
         ($('stereo').checked ? OPTION.STEREO : 0) | (rateIndex << OPTION.RATE_SHIFT) |
         (virtualClock ? OPTION.VIRTUAL_CLOCK : 0) | (probing ? OPTION.PROBE : 0);
}
const chosenRate = (choice) => RATES[(choice >> OPTION.RATE_SHIFT) & OPTION.RATE_MASK].rate;

// A latency the context reports, if it is a plausible one (some engines give
// none, 0 or nonsense).
const latency = (value, most) => (Number.isFinite(value) && value >= 0 && value <= most ? value : 0);
// Firefox on Linux asks its sound server for the output latency with its
// sound graph locked: a read that meets the server's call for more sound
// waits for ever, and the page freezes with the show. There it is not read.
const outputLatencyUnsafe = 'mozInnerScreenX' in window && /Linux/.test(navigator.platform || '');
const baseLatency = () => latency(audio.baseLatency, 0.5);
const outputLatency = () => (outputLatencyUnsafe ? 0 : latency(audio.outputLatency, 1));

// The context's time as seen from the page moves on in the blocks its device
// asks for (a few milliseconds in Chromium, tens in Firefox and WebKitGTK):
// it stands still, then jumps, and a row whose sound began inside a jump was
// shown up to a block late. Against the performance clock the context keeps to
// a line, and no reading of its time is ahead of that line: the reading least
// behind it over the last LINE_WINDOW_MS places the line (the window lets it
// follow the two clocks' drift). A reading that falls LINE_BREAK_S behind the
// line (the sound stalled, or was held up and starts again) starts it afresh.
// How long a block is: the median of the context time's last jumps (one
// block each, or two where the page reads less often than blocks come; a
// stall's jump is one of many).
// The output timestamp is not used: WebKitGTK's runs ahead of the performance
// clock, and Firefox's is made from the output latency.
const LINE_WINDOW_MS = 2000;
const LINE_BREAK_S = 0.25;
const JUMPS = 31;
// Readings [performance time, context time less performance time] that may
// still be the least behind within the window, oldest first; the first is.
const ahead = [];
const jumps = [];
const contextLine = { lead: 0, block: 0, time: -1 };
function readContext(now) {
  const t = audio.currentTime;
  if (t !== contextLine.time) {
    if (contextLine.time >= 0 && t > contextLine.time) {
      jumps.push(t - contextLine.time);
      if (jumps.length > JUMPS) jumps.shift();
      contextLine.block = [...jumps].sort((x, y) => x - y)[jumps.length >> 1];
    }
    contextLine.time = t;
  }
  const lead = t - now / 1000;
  while (ahead.length && ahead[0][0] < now - LINE_WINDOW_MS) ahead.shift();
  if (ahead.length && lead < ahead[0][1] - LINE_BREAK_S) ahead.length = 0;
  while (ahead.length && ahead[ahead.length - 1][1] <= lead) ahead.pop();
  ahead.push([now, lead]);
  contextLine.lead = ahead[0][1];
}
function restartLine() {
  ahead.length = jumps.length = 0;
  contextLine.block = 0;
  contextLine.time = -1;
}

// The time at which the sound leaving the context is heard, as context time
// for a moment on the performance clock: the line's, less the context's
// latencies. A block the context has just rendered waits at least for the
// one the device plays: the base latency is at least a block. An output
// latency not known (not read, or given as none) is taken as two more, the
// device's own: the one it plays and the one queued behind it (with one, the
// rows a picture needs had often not been reported yet in Firefox). Never
// past what the context has rendered, though (its time now): the worklet has
// reported no row beyond that, as when the device was held up and the line
// ran ahead of it.
function heardContextTime(perf) {
  readContext(performance.now());
  const block = contextLine.block;
  const heard = perf / 1000 + contextLine.lead - Math.max(baseLatency(), block) - (outputLatency() || 2 * block);
  return Math.min(heard, contextLine.time);
}

// The index of the last row report at or before a frame of the context.
function markAt(frame, from) {
  let i = from;
  while (i + 1 < marks.frame.length && marks.frame[i + 1] <= frame) ++i;
  return i;
}

// Whether the sound moves on: the context runs and its time advanced within
// the last STALL_MS. The song has GRACE_MS after each start to begin and to
// send its first row report.
const STALL_MS = 500;
const GRACE_MS = 1000;
let silentContextTime = 0;
function soundRuns(perf) {
  if (!audio) return false;
  const t = audio.currentTime;
  if (t !== lastContextTime) {
    lastContextTime = t;
    lastContextMove = perf;
  }
  const moving = audio.state === 'running' && perf - lastContextMove < STALL_MS;
  // Back to the sound only once it has really moved on (half a second of
  // context time), not on a context that stirs and stops again.
  if (clock === 'silent') return moving && t - silentContextTime >= STALL_MS / 1000;
  if (perf - epochStart < GRACE_MS) return true;
  return moving && marks.frame.length > 0;
}

// Asks for the sound again; where it cannot start the promise may never settle.
function resumeSound() {
  if (audio && audio.state !== 'running' && audio.state !== 'closed') audio.resume().catch(() => {});
}

function toSilent(perf) {
  clock = 'silent';
  silentContextTime = audio ? audio.currentTime : 0;
  $('silent').hidden = false;
  resumeSound();
  // The page's own library is loaded only now: while the bar grows it would
  // hold up the page, and where the sound plays it is never needed.
  if (!silentLoading)
    silentLoading = import('./libopenmpt.worklet.js').then((m) => m.default()).then((l) => { silentLibrary = l; },
                                                                                    (e) => console.error(e));
}

// The sound is back: the song's player jumps to the row on the screen, and
// its reports count from then on.
function toSound(perf) {
  clock = 'sound';
  epoch += 1;
  epochStart = perf;
  marks.frame.length = 0;
  marks.position.length = 0;
  heardIndex = 0;
  restartLine();
  node.port.postMessage({ cmd: 'seek', epoch, order: shownPosition & 0xFFFF, row: shownPosition >>> 16 });
  freeSilentSong();
  $('silent').hidden = true;
}

// The row heard at a moment, or null before the song's first reported row is
// heard.
function heardPosition(perf) {
  if (!marks.frame.length) return null;
  const frame = heardContextTime(perf) * audio.sampleRate;
  if (frame < marks.frame[0]) return null;
  // The position never runs backwards.
  heardIndex = markAt(frame, heardIndex);
  return marks.position[heardIndex];
}

// The silent clock: the same song, rendered by the page where nobody hears it,
// in step with the performance clock from the row on the screen when the sound
// stopped. Null until the page's own library has loaded.
const SILENT_PIECE = 64;
let silentLibrary = null;
let silentLoading = null;
function silentPosition(perf) {
  const lib = silentLibrary;
  if (!silentSong) {
    if (!lib || !songImage) return null;
    const bytes = new Uint8Array(songImage);
    const copy = lib._malloc(bytes.length);
    if (!copy) return null;
    lib.HEAPU8.set(bytes, copy);
    const song = lib._openmpt_module_create_from_memory2(copy, bytes.length, 0, 0, 0, 0, 0, 0, 0);
    lib._free(copy);
    if (!song) return null;
    lib._openmpt_module_set_repeat_count(song, -1);
    lib._openmpt_module_set_position_order_row(song, shownPosition & 0xFFFF, shownPosition >>> 16);
    silentSong = { song, buffer: lib._malloc(SILENT_PIECE * 2), frame: 0, base: perf, position: shownPosition,
                   rate: audio ? audio.sampleRate : 44100 };
  }
  const s = silentSong;
  const target = Math.floor((perf - s.base) * s.rate / 1000);
  while (s.frame < target) {
    const n = Math.min(SILENT_PIECE, target - s.frame);
    if (!lib._openmpt_module_read_mono(s.song, s.rate, n, s.buffer)) break;
    s.frame += n;
    const order = lib._openmpt_module_get_current_order(s.song);
    const row = lib._openmpt_module_get_current_row(s.song);
    s.position = ((order & 0xFFFF) | ((row & 0xFFFF) << 16)) >>> 0;
  }
  return s.position;
}
function freeSilentSong() {
  if (!silentSong) return;
  silentLibrary._openmpt_module_destroy(silentSong.song);
  silentLibrary._free(silentSong.buffer);
  silentSong = null;
}

// The picture being drawn now reaches the screen with the browser's next paint
// and stays there for a refresh: it shows the row heard halfway through, so
// that a row's first picture comes at most half a refresh before or after its
// sound, not up to a whole refresh after it.
function onScreen() {
  const now = performance.now();
  if (!showing || lastPaint === 0) return now;
  let t = lastPaint + refreshMs;
  while (t < now) t += refreshMs;
  return t + refreshMs / 2;
}

const page = {
  options: () => options,

  progressOpen() {
    stage.hidden = false;
    $('progress').hidden = false;
    if (probe) probe.beat();
  },
  progressBar(width) {
    $('progress').querySelector('.bar').style.width = Math.max(0, Math.min(width, 285)) + 'px';
  },
  progressClose() {
    $('progress').hidden = true;
    if (probe) clearInterval(probe.beating);
  },

  showStage(full, w, h, cssW, cssH) {
    screen.width = w;
    screen.height = h;
    // A canvas in the browser's memory, not on its graphics processor: every
    // picture is written whole from the program's memory, and WebKitGTK's
    // accelerated canvas (Skia on GL) corrupts its web process now and then
    // under such uploads (tests/browser/webkit_crash/README.md).
    context2d = screen.getContext('2d', { alpha: false, willReadFrequently: true });
    if (!context2d) return false;
    context2d.imageSmoothingEnabled = false;
    fullscreenShow = full;
    windowSize = [cssW, cssH];
    fitScreen();
    addEventListener('resize', fitScreen);
    screen.hidden = false;
    showing = true;
    return true;
  },

  present(pixels, w, h, number, position, ms, hashLow, hashHigh, step) {
    context2d.putImageData(new ImageData(pixels, w, h), 0, 0);
    controlsFrame();
    if (!probe) return;
    const hash = hashHigh.toString(16).padStart(8, '0') + hashLow.toString(16).padStart(8, '0');
    const frame = { n: number, position, ms, step, hash, put: performance.now(), shown: 0 };
    probe.frames.push(frame);
    if (probe.captureAt.has(number)) {
      const back = context2d.getImageData(0, 0, w, h).data;
      let same = back.length === pixels.length;
      for (let i = 0; same && i < back.length; ++i) same = back[i] === pixels[i];
      const rgb = new Uint8Array(w * h * 3);
      for (let i = 0, j = 0; i < back.length; i += 4, j += 3) {
        rgb[j] = back[i]; rgb[j + 1] = back[i + 1]; rgb[j + 2] = back[i + 2];
      }
      let text = '';
      for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
      probe.captures[number] = { width: w, height: h, rgb: btoa(text), same, position, hash: frame.hash };
    }
  },

  afterFrame(fast, wake) {
    if (fast) {
      yieldNow(wake);
      return;
    }
    requestAnimationFrame((t) => {
      if (lastPaint > 0 && t - lastPaint > 4 && t - lastPaint < 50)
        refreshMs += (t - lastPaint - refreshMs) * 0.05;
      lastPaint = t;
      if (probe) notePaint(t);
      // The program goes on after the paint of this frame, not inside it.
      yieldNow(wake);
    });
  },

  nextEvent: () => events.length ? events.shift() : EVENT.NONE,

  message(text, caption, warning) {
    const box = $('message');
    box.querySelector('.caption').textContent = (warning ? '\u26a0 ' : '') + caption;
    box.querySelector('.text').innerText = text;
    box.hidden = false;
    box.querySelector('button').onclick = () => {
      box.hidden = true;
      if (!showing && stage.hidden) $('ended').hidden = false;
    };
  },

  showEnd() {
    showing = false;
    $('end').hidden = true;
    exitFullscreen();
    stage.hidden = true;
    // A start-up failure's message box is answered first.
    $('ended').hidden = !$('message').hidden;
    if (probe) probe.ended = true;
  },

  async soundOpen(rate, channels) {
    try {
      await workletLoaded;
      node = new AudioWorkletNode(audio, 'vantor-song', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [channels],
        processorOptions: { channels },
      });
      soundReady = new Promise((resolve) => { node.port.onmessage = (e) => {
        const m = e.data;
        if (m.cmd === 'ready') resolve(!m.error);
        else if (m.cmd === 'loaded' && loadedReply) loadedReply(m.ok);
        else if (m.cmd === 'marks' && m.epoch === epoch) {
          for (let i = 0; i < m.marks.length; i += 2) {
            marks.frame.push(m.marks[i]);
            marks.position.push(m.marks[i + 1]);
          }
        }
      }; });
      analyser = audio.createAnalyser();
      analyser.fftSize = 2048;
      node.connect(audio.destination);
      node.connect(analyser);
      return await soundReady;
    } catch (e) {
      console.error(e);
      return false;
    }
  },
  soundLoad(image) {
    // A copy stays here for the silent clock's song.
    songImage = image.slice(0);
    return new Promise((resolve) => {
      loadedReply = resolve;
      node.port.postMessage({ cmd: 'load', image }, [image]);
    });
  },
  soundStart() {
    resumeSound();
  },
  soundPlay() {
    node.port.postMessage({ cmd: 'play' });
    songPlaying = true;
    epochStart = performance.now();
  },
  soundPosition() {
    const perf = performance.now();
    const sounding = soundRuns(perf);
    if (clock === 'sound' && !sounding) toSilent(perf);
    else if (clock === 'silent' && sounding) toSound(perf);
    const position = clock === 'silent' ? silentPosition(onScreen()) : heardPosition(onScreen());
    if (position !== null) shownPosition = position;
    return shownPosition;
  },
  soundFree() {
    songPlaying = false;
    freeSilentSong();
    if (node) {
      node.port.postMessage({ cmd: 'free' });
      node.disconnect();
    }
    if (audio) audio.close().catch(() => {});
  },
};

// The 640x480 picture at the size the desktop's rule gives the screen (the
// largest whole factor that fits), asked of the program itself. A window's
// picture keeps its size where it fits, and on a smaller screen (a phone)
// takes the same rule. Both follow the screen as it turns.
let windowSize = null;
function fitScreen() {
  const [w, h] = windowSize;
  const size = fullscreenShow ? vantor._web_fullscreen_size(stage.clientWidth, stage.clientHeight)
    : !embedded && w <= stage.clientWidth && h <= stage.clientHeight ? (w << 16) | h
      : vantor._web_fit_size(stage.clientWidth, stage.clientHeight, w, h);
  screen.style.width = (size >>> 16) + 'px';
  screen.style.height = (size & 0xFFFF) + 'px';
}

// The probe: when each frame reached the screen, which row was heard then, and
// for each new row on the screen how long after its sound it came.
function notePaint(t) {
  const frames = probe.frames;
  for (let i = frames.length - 1; i >= 0 && frames[i].shown === 0; --i) {
    const f = frames[i];
    f.shown = t;
    f.clock = clock;
    if (!audio || clock !== 'sound' || !marks.frame.length || f.position < 0) continue;
    const heard = heardContextTime(t);
    f.heardFrame = heard * audio.sampleRate;
    const k = markAt(f.heardFrame, 0);
    f.heardPosition = f.heardFrame >= marks.frame[0] ? marks.position[k] : 0;
    // The first report of this frame's row, on the performance clock.
    let m = marks.position.lastIndexOf(f.position);
    while (m > 0 && marks.position[m - 1] === f.position) --m;
    if (m >= 0) f.rowHeardAt = t + (marks.frame[m] / audio.sampleRate - heard) * 1000;
  }
}
if (probe) {
  probe.level = () => {
    if (!analyser) return 0;
    const data = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(data);
    let sum = 0;
    for (const v of data) sum += v * v;
    return Math.sqrt(sum / data.length);
  };
  // The latencies the page took (none it did not read).
  probe.latencies = () => audio ? { base: baseLatency(), output: outputLatency(), read: !outputLatencyUnsafe,
                                    block: contextLine.block, rate: audio.sampleRate } : null;
  probe.clock = () => clock;
  // The longest the page went without running a task of its own while the
  // bar grew: how long a click or key would have waited.
  probe.longestGapMs = 0;
  probe.beat = () => {
    let last = performance.now();
    probe.beating = setInterval(() => {
      const now = performance.now();
      probe.longestGapMs = Math.max(probe.longestGapMs, now - last);
      last = now;
    }, 20);
  };
  probe.context = () => audio && { state: audio.state, time: audio.currentTime, marks: marks.frame.length };
}

// ---- The viewer's controls: the keys, the position display, the timeline ----
// The desktop's media-player keys. The program takes the commands between two
// frames and ignores them where they do not apply (a frame step while
// playing, a jump during the start-up). A held key repeats only the frame
// steps: a pile of queued jumps or pauses is never what was meant.
const CONTROL_KEYS = {
  ' ': { event: EVENT.TOGGLE_PAUSE, repeats: false },
  '.': { event: EVENT.FRAME_FORWARD, repeats: true },
  ',': { event: EVENT.FRAME_BACK, repeats: true },
  ArrowRight: { event: EVENT.NEXT_STEP, repeats: false },
  PageDown: { event: EVENT.NEXT_STEP, repeats: false },
  ArrowLeft: { event: EVENT.PREVIOUS_STEP, repeats: false },
  PageUp: { event: EVENT.PREVIOUS_STEP, repeats: false },
  Home: { event: EVENT.FIRST_STEP, repeats: false },
  i: { event: EVENT.TOGGLE_POSITION, repeats: false },
  I: { event: EVENT.TOGGLE_POSITION, repeats: false },
};
addEventListener('keydown', (e) => {
  if (!showing || e.ctrlKey || e.altKey || e.metaKey) return;
  const key = CONTROL_KEYS[e.key];
  if (!key) return;
  // Space and Enter on a focused button are that button's.
  if (e.key === ' ' && e.target instanceof HTMLButtonElement) return;
  e.preventDefault();
  if (!e.repeat || key.repeats) events.push(key.event);
});

// The frames shown in the last second, for the position display.
const shownTimes = [];
function measuredFps(now) {
  while (shownTimes.length && now - shownTimes[0] > 1000) shownTimes.shift();
  return shownTimes.length;
}

const place = $('place');
function updatePlace() {
  const text = vantor ? vantor.UTF8ToString(vantor._web_place(measuredFps(performance.now()))) : '';
  if (place.textContent !== text) place.textContent = text;
  place.hidden = text === '';
}

// The timeline: a button a step, made once the program can name them. It
// shows while paused, while the pointer moves over the show (for a while)
// and while the focus is on it.
const timelineBar = $('timeline');
const TIMELINE_SHOWS_MS = 2000;
let pointerMoved = -Infinity;
let timelineSteps = [];
let runningStep = -1;
function makeTimeline() {
  if (timelineSteps.length || !vantor) return;
  const list = timelineBar.querySelector('ol');
  for (let n = 1; n <= vantor._web_step_count(); ++n) {
    const name = vantor.UTF8ToString(vantor._web_step_name(n));
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = String(n);
    button.title = `Step ${n}: ${name}`;
    button.setAttribute('aria-label', `Step ${n}: ${name}`);
    button.addEventListener('click', (e) => {
      if (showing) events.push(EVENT.JUMP + n);
      // Clicked, it keeps no focus: Space goes on pausing the show.
      if (e.detail > 0) button.blur();
    });
    item.append(button);
    list.append(item);
    timelineSteps.push(button);
  }
}
function updateTimeline(paused) {
  makeTimeline();
  const step = vantor ? vantor._web_current_step() : 0;
  if (step !== runningStep) {
    runningStep = step;
    timelineSteps.forEach((b, k) => {
      if (k + 1 === step) b.setAttribute('aria-current', 'step');
      else b.removeAttribute('aria-current');
    });
  }
  const shown = showing && step > 0 &&
    (paused || performance.now() - pointerMoved < TIMELINE_SHOWS_MS || timelineBar.contains(document.activeElement));
  timelineBar.classList.toggle('shown', shown);
  $('touch-pause').textContent = paused ? 'Resume' : 'Pause';
}
stage.addEventListener('pointermove', () => { pointerMoved = performance.now(); });

// Each frame presented, and each turn while paused.
function controlsFrame() {
  shownTimes.push(performance.now());
  updatePlace();
  updateTimeline(!!(vantor && vantor._web_paused()));
}
page.idle = () => {
  updatePlace();
  updateTimeline(!!(vantor && vantor._web_paused()));
  if (probe) probe.idles += 1;
};

// The song held still and put at another row: the rows reported after a seek
// start a new epoch, and until the first is heard the show gets the row it
// asked for, never one from before.
let soundHeldAt = 0;
page.soundPause = (paused) => {
  if (node) node.port.postMessage({ cmd: 'pause', paused });
  const now = performance.now();
  if (paused) soundHeldAt = now;
  else if (soundHeldAt && silentSong) silentSong.base += now - soundHeldAt;
  if (!paused) soundHeldAt = 0;
};
page.soundSeek = (order, row) => {
  shownPosition = (order & 0xFFFF | (row & 0xFFFF) << 16) >>> 0;
  freeSilentSong(); // made again from the new row
  if (!node) return;
  epoch += 1;
  epochStart = performance.now();
  marks.frame.length = 0;
  marks.position.length = 0;
  heardIndex = 0;
  node.port.postMessage({ cmd: 'seek', epoch, order, row });
};

// Touch: the tap's menu (below) also pauses and goes to the scene before or
// after.
$('touch-pause').addEventListener('click', () => { if (showing) events.push(EVENT.TOGGLE_PAUSE); });
$('touch-previous').addEventListener('click', () => { if (showing) events.push(EVENT.PREVIOUS_STEP); });
$('touch-next').addEventListener('click', () => { if (showing) events.push(EVENT.NEXT_STEP); });
if (probe) {
  probe.idles = 0;
  probe.paused = () => !!(vantor && vantor._web_paused());
}

addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  if (!stage.hidden) { events.push(EVENT.ESCAPE_DOWN); e.preventDefault(); }
});
addEventListener('keyup', (e) => {
  if (e.key === 'Escape' && !stage.hidden) events.push(EVENT.ESCAPE_UP);
});
// Full screen where the browser has it (some only under a prefix, some, as
// on phones, not for a page's elements at all: there the stage still covers
// the page).
const fullscreenElement = () => document.fullscreenElement || document.webkitFullscreenElement || null;
function enterFullscreen() {
  const ask = stage.requestFullscreen || stage.webkitRequestFullscreen;
  if (!ask) return;
  try {
    const asked = ask.call(stage);
    if (asked && asked.catch) asked.catch(() => {});
  } catch (e) { /* refused: the stage covers the page */ }
}
function exitFullscreen() {
  if (!fullscreenElement()) return;
  const leave = document.exitFullscreen || document.webkitExitFullscreen;
  try {
    const left = leave.call(document);
    if (left && left.catch) left.catch(() => {});
  } catch (e) { /* already out */ }
}
// Leaving full screen (the browser takes Escape for that itself) or leaving
// the page ends the show, as closing the window does on the desktop.
const fullscreenChanged = () => {
  if (fullscreenShow && showing && !fullscreenElement()) events.push(EVENT.LEFT_SHOW);
};
document.addEventListener('fullscreenchange', fullscreenChanged);
document.addEventListener('webkitfullscreenchange', fullscreenChanged);
// A tap, click or key while the show runs silently asks for the sound again
// (browsers let sound start from such a gesture).
for (const type of ['pointerdown', 'keydown', 'touchend'])
  addEventListener(type, () => { if (clock === 'silent') resumeSound(); }, true);
addEventListener('pagehide', () => events.push(EVENT.LEFT_SHOW));
// A touch screen has no Escape key, and a phone's browser may give the page no
// full screen to leave: a tap on the show offers a button that ends it, for a
// few seconds.
let endOffer = 0;
stage.addEventListener('pointerup', (e) => {
  if (e.pointerType !== 'touch' || !showing || e.target.closest('button')) return;
  $('end').hidden = false;
  $('touch-menu').hidden = false;
  clearTimeout(endOffer);
  endOffer = setTimeout(() => { $('end').hidden = true; $('touch-menu').hidden = true; }, 4000);
});
$('end').addEventListener('click', () => {
  $('end').hidden = true;
  if (showing) events.push(EVENT.LEFT_SHOW);
});

// The program is compiled while the options are shown. On the virtual clock
// the song is rendered by the program itself, in step with the clock, with a
// libopenmpt of its own. What the browser lacks, or a file that cannot be
// loaded, is said in the page's own message box.
function lacking() {
  if (typeof WebAssembly !== 'object') return 'This browser cannot run WebAssembly, which the show is made of.';
  if (!virtualClock && typeof AudioWorkletNode !== 'function')
    return isSecureContext ? 'This browser has no AudioWorklet, which plays the show\'s song.'
      : 'The show\'s song needs a secure address: open the page over https (or from this computer).';
  return null;
}
// The options are painted first: the program's files come after them (in a
// tab the browser does not paint, a little later).
const painted = new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(resolve, 0));
  setTimeout(resolve, 200);
});
const program = (async () => {
  const missing = lacking();
  if (missing) throw new Error(missing);
  await painted;
  const openmpt = virtualClock ? (await import('./libopenmpt.worklet.js')).default() : null;
  const createVantor = (await import('./vantor.js')).default;
  return createVantor({
    page,
    openmpt: await openmpt,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onExit: () => page.showEnd(),
    onAbort: (what) => loadFailed(what),
  });
})();
// The program, once compiled: the page asks it for sizes while the show runs.
let vantor = null;
let failed = false;
program.then((m) => { vantor = m; }, (e) => loadFailed(e));

// One clear message, in the page's own box, instead of a blank page: which
// file is missing if one is, else what the browser said.
async function missingFile() {
  for (const name of ['vantor.js', 'vantor.wasm', 'libopenmpt.worklet.js', 'sound.worklet.js']) {
    try {
      const r = await fetch(name, { method: 'HEAD', cache: 'no-store' });
      if (!r.ok) return `${name} is missing (the server answers ${r.status}).`;
    } catch (e) {
      return `${name} cannot be fetched.`;
    }
  }
  return null;
}
async function loadFailed(what) {
  if (failed) return;
  failed = true;
  showing = false;
  exitFullscreen();
  stage.hidden = true;
  $('options').hidden = true;
  closeAbout();
  $('poster').hidden = true;
  $('flash-notice').hidden = true;
  let detail = String(what && what.message || what || '').split('\n')[0]
    .replace(/^(Aborted\(|RuntimeError: |Error: )+/, '').replace(/\)$/, '').replace(/\. Build with .*$/, '');
  if (detail.length > 160) detail = detail.slice(0, 157) + '...';
  if (!lacking()) detail = (await missingFile()) || `A file of the show is damaged: ${detail}`;
  if (probe) probe.loadFailed = detail;
  $('ended').querySelector('p').innerHTML = 'The show could not be loaded. <a href="">Try again</a>';
  page.message(`The show could not be loaded.\n\n${detail}\n\nReload the page to try again.`, 'Vantor 64k', true);
}

function start() {
  started = true;
  options = choices();
  $('options').hidden = true;
  closeAbout();
  $('poster').hidden = true;
  $('flash-notice').hidden = true;
  if (!virtualClock) {
    audio = new AudioContext({ sampleRate: chosenRate(options), latencyHint: 'interactive' });
    workletLoaded = audio.audioWorklet.addModule('sound.worklet.js');
    workletLoaded.catch((e) => console.error(e));
    // Started now, inside the press: WebKit lets a context start only from a
    // gesture, and when the worklet loaded late on a busy machine the context
    // started later stayed suspended, and the show ran silently.
    resumeSound();
  }
  const full = (options & OPTION.FULL_SCREEN) !== 0;
  stage.classList.toggle('full', full);
  stage.classList.toggle('windowed', !full);
  stage.hidden = false;
  if (full) enterFullscreen();
  program.then((m) => m.callMain([]), () => {});
}

// The rate list, in the program's order, labelled as on the desktop.
function fillRates() {
  const list = $('rate');
  RATES.forEach(({ rate, entry }, k) => {
    const chosen = k === DEFAULT_RATE_INDEX;
    list.add(new Option(entry, String(rate), chosen, chosen));
  });
}

function init() {
  fillRates();
  const windowed = document.querySelector('input[value=window]');
  const full = document.querySelector('input[value=full]');
  const mode = () => { $('doubled').disabled = !windowed.checked; };
  windowed.addEventListener('change', mode);
  full.addEventListener('change', mode);
  mode();
  $('start').addEventListener('click', () => { if (!failed) start(); });
  $('version').textContent = `Version ${VERSION}`;
  $('about').addEventListener('click', openAbout);
  $('about-box').querySelector('.close').addEventListener('click', closeAbout);
  // Tab goes round About's own controls, as in the desktop's modal dialog (the
  // browser would otherwise move on to its own bars).
  $('about-box').addEventListener('keydown', (e) => {
    if (e.key !== 'Tab') return;
    const controls = [...$('about-box').querySelectorAll('button, a[href], input, select, textarea')];
    const at = controls.indexOf(document.activeElement);
    const next = (at + (e.shiftKey ? controls.length - 1 : 1)) % controls.length;
    e.preventDefault();
    controls[at < 0 ? 0 : next].focus();
  });
  // Enter and Escape do nothing here: there is no default button.
  $('options').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === 'Escape') e.preventDefault();
  });
  $('flash-notice').hidden = false;
  if (embedded) {
    document.body.classList.add('embed');
    $('poster').addEventListener('click', () => { if (!failed) start(); });
    $('poster').querySelector('img').addEventListener('error', (e) => { e.target.hidden = true; });
    $('poster').hidden = false;
    return;
  }
  $('options').hidden = false;
  $('rate').focus();
  keepOffline();
}

// About is modal, as on the desktop: the options cannot be used while it is
// open, and Escape (the dialog's own cancel) or its button closes it.
function openAbout() {
  if (!$('about-box').open) $('about-box').showModal();
}
function closeAbout() {
  if ($('about-box').open) $('about-box').close();
}
$('about-box').addEventListener('close', () => { if (!started) $('about').focus(); });

// The page offline: sw.js keeps this build's files and serves them on later
// visits (see there). Not inside another site's frame, and not where the
// browser has no workers or refuses them (a private window): the page then
// comes from the network as before.
function keepOffline() {
  if (!('serviceWorker' in navigator)) return;
  const workers = navigator.serviceWorker;
  // A newer build fetched on an earlier visit waits while a page of the older
  // one is open. This page has only just opened, from the older build: if it
  // is the only one, the newer build takes over and the page loads again from
  // it, before the visitor has done anything. A build fetched during this
  // visit waits for the next.
  if (workers.controller) {
    workers.getRegistration().then((registration) => {
      if (!registration || !registration.waiting || started) return;
      workers.addEventListener('controllerchange', () => { if (!started) location.reload(); });
      registration.waiting.postMessage('take-over-if-alone');
    }, () => {});
  }
  // Once the program is ready: the worker fetches every file once more, which
  // must not hold up the page's own loads.
  program.catch(() => {}).then(() => workers.register('sw.js')).catch(() => { /* refused: the network serves the page */ });
}
init();
