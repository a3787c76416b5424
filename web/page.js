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
// every frame is the same on every run; ?probe loads the browser test's probe
// (probe.js), which keeps what each presented frame showed in
// window.vantorProbe.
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

// ---- The page's state: a structure a concern, each with its first values ----

// The show: the options START took and the program that runs them.
const show = {
  options: -1,
  // START was pressed (or the poster clicked): the page no longer reloads.
  started: false,
  // The program, once compiled: the page asks it for sizes while the show runs.
  vantor: null,
  // The program could not be loaded: the page says so, and START does nothing.
  failed: false,
};

// Sound: the context is made by the START press, which lets it play; the song
// plays in the worklet's node.
const sound = {
  context: null,
  workletLoaded: null,
  node: null,
  // Answers the program's load of the song, once the worklet has it.
  loadedReply: null,
  // A copy of the song, for the silent clock's.
  image: null,
  // Since when the song has been held still (soundPause); 0 while it plays.
  heldAt: 0,
};

// The clock: 'sound' follows the rows heard, 'silent' a song of the page's own
// that nobody hears, on the performance clock. Each switch to the sound, and
// each seek, starts a new epoch of row reports (startEpoch); older ones are
// dropped.
const clock = {
  mode: 'sound',
  epoch: 0,
  epochStart: 0,
  // The epoch's row reports (the context's frame at which each row began, and
  // the row), and the last one heard.
  marks: { frame: [], position: [] },
  heardIndex: 0,
  // The row on the screen.
  shownPosition: 0,
  // The context's time when it last moved on, and when (soundRuns); its time
  // when the show went silent.
  lastContextTime: -1,
  lastContextMove: 0,
  silentContextTime: 0,
};
function startEpoch(perf) {
  Object.assign(clock, { epoch: clock.epoch + 1, epochStart: perf, marks: { frame: [], position: [] }, heardIndex: 0 });
}

// The context's time placed on the performance clock (readContext): the lead
// of its line and the block it moves in, the context time last read, the
// readings [performance time, context time less performance time] that may
// still be the least behind within the window (oldest first; the first is),
// and the context time's last jumps.
const newLine = () => ({ lead: 0, block: 0, time: -1, ahead: [], jumps: [] });
const contextLine = newLine();

// The silent clock's song (silentPosition): the page's own library, loaded
// only once the sound stops, and the song made with it.
const silent = { library: null, loading: null, song: null };

// The screen: the canvas and how its picture is fitted to the stage, and the
// browser's paints, from which onScreen tells when a picture will show.
const stage = $('stage');
const screen = $('screen');
const display = {
  context2d: null,
  fullscreen: false,
  // The window's picture in CSS pixels, [width, height] (fitScreen).
  windowSize: null,
  // The show's picture is on the stage: from showStage to the show's end.
  showing: false,
  // The browser's last paint and its refresh period as measured (afterFrame).
  lastPaint: 0,
  refreshMs: 1000 / 60,
};

// The viewer's controls: the commands the program takes between frames, the
// frames shown in the last second (the position display), the timeline's
// buttons, and the touch screen's offer to end the show.
const controls = {
  events: [],
  shownTimes: [],
  pointerMoved: -Infinity,
  timelineSteps: [],
  runningStep: -1,
  endOffer: 0,
  // The button the last press began on (pressedHere).
  pressed: null,
};

// The program goes on in a task of its own (afterFrame).
const yieldChannel = new MessageChannel();
const yieldQueue = [];
yieldChannel.port1.onmessage = () => { const wake = yieldQueue.shift(); if (wake) wake(); };
const yieldNow = (wake) => { yieldQueue.push(wake); yieldChannel.port2.postMessage(0); };

// The moments the browser test's probe watches (probe.js fills these in with
// ?probe); without it they do nothing.
const watch = {
  progress(open) {}, presented(pixels, w, h, number, position, ms, hashLow, hashHigh, step) {},
  painted(t) {}, soundOpened() {}, idle() {}, ended() {}, failed(detail) {},
};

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
const baseLatency = () => latency(sound.context.baseLatency, 0.5);
const outputLatency = () => (outputLatencyUnsafe ? 0 : latency(sound.context.outputLatency, 1));

// The context's time as seen from the page moves on in the blocks its device
// asks for (a few milliseconds in Chromium, tens in Firefox and WebKitGTK):
// it stands still, then jumps, and a row whose sound began inside a jump was
// shown up to a block late. Against the performance clock the context keeps to
// a line, and no reading of its time is ahead of that line: the reading least
// behind it over the last LINE_WINDOW_MS places the line (the window lets it
// follow the two clocks' drift). A reading that falls LINE_BREAK_S behind the
// line (the sound stalled, or was held up and starts again) starts it afresh.
// A line that no reading came within LINE_DROP_BLOCKS blocks of for the last
// LINE_RECENT_MS is placed anew by those recent readings: the device played
// on through a block the context had not rendered in time, and the context
// now runs that much behind (in Firefox, some tens of milliseconds a few
// times a show; a line kept for its whole window put the rows it chose up to
// 40 ms late for two seconds each time). A reading back near the old line
// lifts it again at once.
// How long a block is: the mean of the context time's last jumps, leaving out
// a stall's (over three times their median). Firefox's device asks for blocks
// of two sizes in turn (512 and 896 frames, or 384 and 1024, at 44.1 kHz):
// their median flipped between the two, and with it the heard time by three
// times their difference (26 ms), a late or early picture each time. A jump
// is one block, or two where the page reads less often than blocks come.
// The output timestamp is not used: WebKitGTK's runs ahead of the performance
// clock, and Firefox's is made from the output latency.
const LINE_WINDOW_MS = 2000;
const LINE_BREAK_S = 0.25;
const LINE_RECENT_MS = 400;
const LINE_DROP_BLOCKS = 2;
const LINE_DROP_S = 0.01;
const JUMPS = 63;
function typicalJump(jumps) {
  const most = 3 * [...jumps].sort((x, y) => x - y)[jumps.length >> 1];
  let sum = 0, n = 0;
  for (const j of jumps) if (j <= most) { sum += j; ++n; }
  return sum / n;
}
function readContext(now) {
  const { ahead, jumps } = contextLine;
  const t = sound.context.currentTime;
  if (t !== contextLine.time) {
    if (contextLine.time >= 0 && t > contextLine.time) {
      jumps.push(t - contextLine.time);
      if (jumps.length > JUMPS) jumps.shift();
      contextLine.block = typicalJump(jumps);
    }
    contextLine.time = t;
  }
  const lead = t - now / 1000;
  while (ahead.length && ahead[0][0] < now - LINE_WINDOW_MS) ahead.shift();
  if (ahead.length && lead < ahead[0][1] - LINE_BREAK_S) ahead.length = 0;
  while (ahead.length && ahead[ahead.length - 1][1] <= lead) ahead.pop();
  ahead.push([now, lead]);
  let recent = 0;
  while (ahead[recent][0] < now - LINE_RECENT_MS) ++recent;
  const drop = Math.max(LINE_DROP_BLOCKS * contextLine.block, LINE_DROP_S);
  if (ahead[0][1] - ahead[recent][1] > drop) ahead.splice(0, recent);
  contextLine.lead = ahead[0][1];
}
function restartLine() {
  Object.assign(contextLine, newLine());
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
  const marks = clock.marks;
  let i = from;
  while (i + 1 < marks.frame.length && marks.frame[i + 1] <= frame) ++i;
  return i;
}

// Whether the sound moves on: the context runs and its time advanced within
// the last STALL_MS. The song has GRACE_MS after each start to begin and to
// send its first row report.
const STALL_MS = 500;
const GRACE_MS = 1000;
function soundRuns(perf) {
  const audio = sound.context;
  if (!audio) return false;
  const t = audio.currentTime;
  if (t !== clock.lastContextTime) {
    clock.lastContextTime = t;
    clock.lastContextMove = perf;
  }
  const moving = audio.state === 'running' && perf - clock.lastContextMove < STALL_MS;
  // Back to the sound only once it has really moved on (half a second of
  // context time), not on a context that stirs and stops again.
  if (clock.mode === 'silent') return moving && t - clock.silentContextTime >= STALL_MS / 1000;
  if (perf - clock.epochStart < GRACE_MS) return true;
  return moving && clock.marks.frame.length > 0;
}

// Asks for the sound again; where it cannot start the promise may never settle.
function resumeSound() {
  const audio = sound.context;
  if (audio && audio.state !== 'running' && audio.state !== 'closed') audio.resume().catch(() => {});
}

function toSilent(perf) {
  clock.mode = 'silent';
  clock.silentContextTime = sound.context ? sound.context.currentTime : 0;
  $('silent').hidden = false;
  resumeSound();
  // The page's own library is loaded only now: while the bar grows it would
  // hold up the page, and where the sound plays it is never needed.
  if (!silent.loading)
    silent.loading = import('./libopenmpt.worklet.js').then((m) => m.default()).then((l) => { silent.library = l; },
                                                                                      (e) => console.error(e));
}

// The sound is back: the song's player jumps to the row on the screen, and
// its reports count from then on.
function toSound(perf) {
  clock.mode = 'sound';
  startEpoch(perf);
  restartLine();
  const shown = clock.shownPosition;
  sound.node.port.postMessage({ cmd: 'seek', epoch: clock.epoch, order: shown & 0xFFFF, row: shown >>> 16 });
  freeSilentSong();
  $('silent').hidden = true;
}

// The row heard at a moment, or null before the song's first reported row is
// heard.
function heardPosition(perf) {
  const marks = clock.marks;
  if (!marks.frame.length) return null;
  const frame = heardContextTime(perf) * sound.context.sampleRate;
  if (frame < marks.frame[0]) return null;
  // The position never runs backwards.
  clock.heardIndex = markAt(frame, clock.heardIndex);
  return marks.position[clock.heardIndex];
}

// The silent clock: the same song, rendered by the page where nobody hears it,
// in step with the performance clock from the row on the screen when the sound
// stopped. Null until the page's own library has loaded.
const SILENT_PIECE = 64;
function silentPosition(perf) {
  const lib = silent.library;
  if (!silent.song) {
    if (!lib || !sound.image) return null;
    const bytes = new Uint8Array(sound.image);
    const copy = lib._malloc(bytes.length);
    if (!copy) return null;
    lib.HEAPU8.set(bytes, copy);
    const song = lib._openmpt_module_create_from_memory2(copy, bytes.length, 0, 0, 0, 0, 0, 0, 0);
    lib._free(copy);
    if (!song) return null;
    const shown = clock.shownPosition;
    lib._openmpt_module_set_repeat_count(song, -1);
    lib._openmpt_module_set_position_order_row(song, shown & 0xFFFF, shown >>> 16);
    silent.song = { song, buffer: lib._malloc(SILENT_PIECE * 2), frame: 0, base: perf, position: shown,
                    rate: sound.context ? sound.context.sampleRate : 44100 };
  }
  const s = silent.song;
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
  if (!silent.song) return;
  silent.library._openmpt_module_destroy(silent.song.song);
  silent.library._free(silent.song.buffer);
  silent.song = null;
}

// The picture being drawn now reaches the screen with the browser's next paint
// and stays there for a refresh: it shows the row heard halfway through, so
// that a row's first picture comes at most half a refresh before or after its
// sound, not up to a whole refresh after it.
function onScreen() {
  const now = performance.now();
  if (!display.showing || display.lastPaint === 0) return now;
  let t = display.lastPaint + display.refreshMs;
  while (t < now) t += display.refreshMs;
  return t + display.refreshMs / 2;
}

const page = {
  options: () => show.options,

  progressOpen() {
    stage.hidden = false;
    $('progress').hidden = false;
    watch.progress(true);
  },
  progressBar(width) {
    $('progress').querySelector('.bar').style.width = Math.max(0, Math.min(width, 285)) + 'px';
  },
  progressClose() {
    $('progress').hidden = true;
    watch.progress(false);
  },

  showStage(full, w, h, cssW, cssH) {
    screen.width = w;
    screen.height = h;
    // A canvas in the browser's memory, not on its graphics processor: every
    // picture is written whole from the program's memory, and WebKitGTK's
    // accelerated canvas (Skia on GL) corrupts its web process now and then
    // under such uploads (tests/browser/webkit_crash/README.md).
    const context2d = screen.getContext('2d', { alpha: false, willReadFrequently: true });
    if (!context2d) return false;
    context2d.imageSmoothingEnabled = false;
    display.context2d = context2d;
    display.fullscreen = full;
    display.windowSize = [cssW, cssH];
    fitScreen();
    addEventListener('resize', fitScreen);
    screen.hidden = false;
    display.showing = true;
    return true;
  },

  present(pixels, w, h, number, position, ms, hashLow, hashHigh, step) {
    display.context2d.putImageData(new ImageData(pixels, w, h), 0, 0);
    controlsFrame();
    watch.presented(pixels, w, h, number, position, ms, hashLow, hashHigh, step);
  },

  afterFrame(fast, wake) {
    if (fast) {
      yieldNow(wake);
      return;
    }
    requestAnimationFrame((t) => {
      const lastPaint = display.lastPaint;
      if (lastPaint > 0 && t - lastPaint > 4 && t - lastPaint < 50)
        display.refreshMs += (t - lastPaint - display.refreshMs) * 0.05;
      display.lastPaint = t;
      watch.painted(t);
      // The program goes on after the paint of this frame, not inside it.
      yieldNow(wake);
    });
  },

  nextEvent: () => controls.events.length ? controls.events.shift() : EVENT.NONE,

  message(text, caption, warning) {
    const box = $('message');
    box.querySelector('.caption').textContent = (warning ? '\u26a0 ' : '') + caption;
    box.querySelector('.text').innerText = text;
    box.hidden = false;
    box.querySelector('button').onclick = () => {
      box.hidden = true;
      if (!display.showing && stage.hidden) $('ended').hidden = false;
    };
  },

  showEnd() {
    display.showing = false;
    $('end').hidden = true;
    exitFullscreen();
    stage.hidden = true;
    // A start-up failure's message box is answered first.
    $('ended').hidden = !$('message').hidden;
    watch.ended();
  },

  async soundOpen(rate, channels) {
    try {
      await sound.workletLoaded;
      const node = new AudioWorkletNode(sound.context, 'vantor-song', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [channels],
        processorOptions: { channels },
      });
      sound.node = node;
      const ready = new Promise((resolve) => { node.port.onmessage = (e) => {
        const m = e.data;
        if (m.cmd === 'ready') resolve(!m.error);
        else if (m.cmd === 'loaded' && sound.loadedReply) sound.loadedReply(m.ok);
        else if (m.cmd === 'marks' && m.epoch === clock.epoch) {
          const marks = clock.marks;
          for (let i = 0; i < m.marks.length; i += 2) {
            marks.frame.push(m.marks[i]);
            marks.position.push(m.marks[i + 1]);
          }
        }
      }; });
      node.connect(sound.context.destination);
      watch.soundOpened();
      return await ready;
    } catch (e) {
      console.error(e);
      return false;
    }
  },
  soundLoad(image) {
    // A copy stays here for the silent clock's song.
    sound.image = image.slice(0);
    return new Promise((resolve) => {
      sound.loadedReply = resolve;
      sound.node.port.postMessage({ cmd: 'load', image }, [image]);
    });
  },
  soundStart() {
    resumeSound();
  },
  soundPlay() {
    sound.node.port.postMessage({ cmd: 'play' });
    clock.epochStart = performance.now();
  },
  soundPosition() {
    const perf = performance.now();
    const sounding = soundRuns(perf);
    if (clock.mode === 'sound' && !sounding) toSilent(perf);
    else if (clock.mode === 'silent' && sounding) toSound(perf);
    const position = clock.mode === 'silent' ? silentPosition(onScreen()) : heardPosition(onScreen());
    if (position !== null) clock.shownPosition = position;
    return clock.shownPosition;
  },
  soundFree() {
    freeSilentSong();
    if (sound.node) {
      sound.node.port.postMessage({ cmd: 'free' });
      sound.node.disconnect();
    }
    if (sound.context) sound.context.close().catch(() => {});
  },
};

// The 640x480 picture at the size the desktop's rule gives the screen (the
// largest whole factor that fits), asked of the program itself. A window's
// picture keeps its size where it fits, and on a smaller screen (a phone)
// takes the same rule. Both follow the screen as it turns.
function fitScreen() {
  const [w, h] = display.windowSize;
  const vantor = show.vantor;
  const size = display.fullscreen ? vantor._web_fullscreen_size(stage.clientWidth, stage.clientHeight)
    : !embedded && w <= stage.clientWidth && h <= stage.clientHeight ? (w << 16) | h
      : vantor._web_fit_size(stage.clientWidth, stage.clientHeight, w, h);
  screen.style.width = (size >>> 16) + 'px';
  screen.style.height = (size & 0xFFFF) + 'px';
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
  if (!display.showing || e.ctrlKey || e.altKey || e.metaKey) return;
  const key = CONTROL_KEYS[e.key];
  if (!key) return;
  // Space and Enter on a focused button are that button's.
  if (e.key === ' ' && e.target instanceof HTMLButtonElement) return;
  e.preventDefault();
  if (!e.repeat || key.repeats) controls.events.push(key.event);
});

// The frames shown in the last second, for the position display.
function measuredFps(now) {
  const shownTimes = controls.shownTimes;
  while (shownTimes.length && now - shownTimes[0] > 1000) shownTimes.shift();
  return shownTimes.length;
}

const place = $('place');
function updatePlace() {
  const vantor = show.vantor;
  const text = vantor ? vantor.UTF8ToString(vantor._web_place(measuredFps(performance.now()))) : '';
  if (place.textContent !== text) place.textContent = text;
  place.hidden = text === '';
}

// The timeline: a button a step, made once the program can name them. It
// shows while paused, while the pointer moves over the show (for a while)
// and while the focus is on it.
const timelineBar = $('timeline');
const TIMELINE_SHOWS_MS = 2000;
function makeTimeline() {
  const vantor = show.vantor;
  if (controls.timelineSteps.length || !vantor) return;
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
      if (display.showing) controls.events.push(EVENT.JUMP + n);
      // Clicked, it keeps no focus: Space goes on pausing the show.
      if (e.detail > 0) button.blur();
    });
    item.append(button);
    list.append(item);
    controls.timelineSteps.push(button);
  }
}
function updateTimeline(paused) {
  makeTimeline();
  const step = show.vantor ? show.vantor._web_current_step() : 0;
  if (step !== controls.runningStep) {
    controls.runningStep = step;
    controls.timelineSteps.forEach((b, k) => {
      if (k + 1 === step) b.setAttribute('aria-current', 'step');
      else b.removeAttribute('aria-current');
    });
  }
  const shown = display.showing && step > 0 &&
    (paused || performance.now() - controls.pointerMoved < TIMELINE_SHOWS_MS || timelineBar.contains(document.activeElement));
  timelineBar.classList.toggle('shown', shown);
  $('touch-pause').textContent = paused ? 'Resume' : 'Pause';
}
stage.addEventListener('pointermove', () => { controls.pointerMoved = performance.now(); });

// Each frame presented, and each turn while paused.
const programPaused = () => !!(show.vantor && show.vantor._web_paused());
function controlsFrame() {
  controls.shownTimes.push(performance.now());
  updatePlace();
  updateTimeline(programPaused());
}
page.idle = () => {
  updatePlace();
  updateTimeline(programPaused());
  watch.idle();
};

// The song held still and put at another row: the rows reported after a seek
// start a new epoch, and until the first is heard the show gets the row it
// asked for, never one from before.
page.soundPause = (paused) => {
  if (sound.node) sound.node.port.postMessage({ cmd: 'pause', paused });
  const now = performance.now();
  if (paused) sound.heldAt = now;
  else if (sound.heldAt && silent.song) silent.song.base += now - sound.heldAt;
  if (!paused) sound.heldAt = 0;
};
page.soundSeek = (order, row) => {
  clock.shownPosition = (order & 0xFFFF | (row & 0xFFFF) << 16) >>> 0;
  freeSilentSong(); // made again from the new row
  if (!sound.node) return;
  startEpoch(performance.now());
  sound.node.port.postMessage({ cmd: 'seek', epoch: clock.epoch, order, row });
};

// A phone's browser may send a tap's click after its pointerup has shown the
// tap's buttons, and hit-test it anew: it would land on the button now under
// the finger (Pause, in the middle). The tap's buttons take a click only from
// a press that began on them, or from the keyboard (a click without detail).
addEventListener('pointerdown', (e) => { controls.pressed = e.target.closest ? e.target.closest('button') : null; }, true);
const pressedHere = (e) => e.detail === 0 || controls.pressed === e.currentTarget;

// Touch: the tap's menu (below) also pauses and goes to the scene before or
// after.
for (const [id, command] of [['touch-pause', EVENT.TOGGLE_PAUSE], ['touch-previous', EVENT.PREVIOUS_STEP],
                             ['touch-next', EVENT.NEXT_STEP]])
  $(id).addEventListener('click', (e) => { if (display.showing && pressedHere(e)) controls.events.push(command); });

addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  if (!stage.hidden) { controls.events.push(EVENT.ESCAPE_DOWN); e.preventDefault(); }
});
addEventListener('keyup', (e) => {
  if (e.key === 'Escape' && !stage.hidden) controls.events.push(EVENT.ESCAPE_UP);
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
  if (display.fullscreen && display.showing && !fullscreenElement()) controls.events.push(EVENT.LEFT_SHOW);
};
document.addEventListener('fullscreenchange', fullscreenChanged);
document.addEventListener('webkitfullscreenchange', fullscreenChanged);
// A tap, click or key while the show runs silently asks for the sound again
// (browsers let sound start from such a gesture).
for (const type of ['pointerdown', 'keydown', 'touchend'])
  addEventListener(type, () => { if (clock.mode === 'silent') resumeSound(); }, true);
addEventListener('pagehide', () => controls.events.push(EVENT.LEFT_SHOW));
// A touch screen has no Escape key, and a phone's browser may give the page no
// full screen to leave: a tap on the show offers a button that ends it, for a
// few seconds.
stage.addEventListener('pointerup', (e) => {
  if (e.pointerType !== 'touch' || !display.showing || e.target.closest('button')) return;
  $('end').hidden = false;
  $('touch-menu').hidden = false;
  clearTimeout(controls.endOffer);
  controls.endOffer = setTimeout(() => { $('end').hidden = true; $('touch-menu').hidden = true; }, 4000);
});
$('end').addEventListener('click', (e) => {
  if (!pressedHere(e)) return;
  $('end').hidden = true;
  if (display.showing) controls.events.push(EVENT.LEFT_SHOW);
});

// ?probe: the browser test's probe, loaded before the options show and the
// program is fetched, so that it sees all of both (its hooks are in watch).
const probeLoaded = probing ? import('./probe.js').then((m) => m.attach(watch, {
  show, sound, clock, contextLine, display,
  heardContextTime, markAt, baseLatency, outputLatency, outputLatencyUnsafe,
})) : null;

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
  if (probeLoaded) await probeLoaded;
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
program.then((m) => { show.vantor = m; }, (e) => loadFailed(e));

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
  if (show.failed) return;
  show.failed = true;
  display.showing = false;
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
  watch.failed(detail);
  $('ended').querySelector('p').innerHTML = 'The show could not be loaded. <a href="">Try again</a>';
  page.message(`The show could not be loaded.\n\n${detail}\n\nReload the page to try again.`, 'Vantor 64k', true);
}

function start() {
  show.started = true;
  show.options = choices();
  $('options').hidden = true;
  closeAbout();
  $('poster').hidden = true;
  $('flash-notice').hidden = true;
  if (!virtualClock) {
    sound.context = new AudioContext({ sampleRate: chosenRate(show.options), latencyHint: 'interactive' });
    sound.workletLoaded = sound.context.audioWorklet.addModule('sound.worklet.js');
    sound.workletLoaded.catch((e) => console.error(e));
    // Started now, inside the press: WebKit lets a context start only from a
    // gesture, and when the worklet loaded late on a busy machine the context
    // started later stayed suspended, and the show ran silently.
    resumeSound();
  }
  const full = (show.options & OPTION.FULL_SCREEN) !== 0;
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
  $('start').addEventListener('click', () => { if (!show.failed) start(); });
  $('version').textContent = `Version ${VERSION}`;
  $('about').addEventListener('click', openAbout);
  $('about-box').querySelector('.close').addEventListener('click', closeAbout);
  // Tab goes round About's own controls, as in the desktop's modal dialog (the
  // browser would otherwise move on to its own bars).
  $('about-box').addEventListener('keydown', (e) => {
    if (e.key !== 'Tab') return;
    const focusable = [...$('about-box').querySelectorAll('button, a[href], input, select, textarea')];
    const at = focusable.indexOf(document.activeElement);
    const next = (at + (e.shiftKey ? focusable.length - 1 : 1)) % focusable.length;
    e.preventDefault();
    focusable[at < 0 ? 0 : next].focus();
  });
  // Enter and Escape do nothing here: there is no default button.
  $('options').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === 'Escape') e.preventDefault();
  });
  $('flash-notice').hidden = false;
  if (embedded) {
    document.body.classList.add('embed');
    $('poster').addEventListener('click', () => { if (!show.failed) start(); });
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
$('about-box').addEventListener('close', () => { if (!show.started) $('about').focus(); });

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
      if (!registration || !registration.waiting || show.started) return;
      workers.addEventListener('controllerchange', () => { if (!show.started) location.reload(); });
      registration.waiting.postMessage('take-over-if-alone');
    }, () => {});
  }
  // Once the program is ready: the worker fetches every file once more, which
  // must not hold up the page's own loads.
  program.catch(() => {}).then(() => workers.register('sw.js')).catch(() => { /* refused: the network serves the page */ });
}
if (probeLoaded) probeLoaded.then(init);
else init();
