// The page around the show: the start-up options, About, the "Please wait..."
// bar, the canvas, the keyboard and the sound. The program (vantor.js and
// vantor.wasm, built from the same C++ as the desktop program) calls into the
// object `page` below; the song plays in sound.worklet.js.
//
// Two address options are for checks: ?clock=virtual runs the show on a
// virtual clock, one frame period per frame as the capture tool does, so that
// every frame is the same on every run; ?probe keeps what each presented frame
// showed in window.vantorProbe for the browser test.
import createVantor from './vantor.js';

const $ = (id) => document.getElementById(id);
const query = new URLSearchParams(location.search);
const virtualClock = query.get('clock') === 'virtual';
const probing = query.has('probe');

let options = -1;

// Sound: the context is made by the START press, which lets it play.
let audio = null;
let workletLoaded = null;
let node = null;
let analyser = null;
let soundReady = null;
let loadedReply = null;
const marks = { frame: [], position: [] };
let heardIndex = 0;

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
  return (full ? 1 : 0) | ($('doubled').checked ? 2 : 0) | ($('stereo').checked ? 4 : 0) |
         (rateIndex << 4) | (virtualClock ? 0x100 : 0) | (probing ? 0x200 : 0);
}

// The time at which the sound now leaving the context is heard, as context time
// for a moment on the performance clock. The context's output timestamp is the
// frame the device plays at a known moment: the context time less the context's
// own latency and the device's output latency. Without one, those latencies
// are taken off the context's time directly.
function heardContextTime(perf) {
  const ts = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
  if (ts && ts.performanceTime > 0)
    return ts.contextTime + (perf - ts.performanceTime) / 1000;
  return audio.currentTime - (audio.baseLatency || 0) - (audio.outputLatency || 0) +
         (perf - performance.now()) / 1000;
}

// The index of the last row report at or before a frame of the context.
function markAt(frame, from) {
  let i = from;
  while (i + 1 < marks.frame.length && marks.frame[i + 1] <= frame) ++i;
  return i;
}

// The picture being drawn now reaches the screen with the browser's next paint.
function nextPaint() {
  const now = performance.now();
  if (!showing || lastPaint === 0) return now;
  let t = lastPaint + refreshMs;
  while (t < now) t += refreshMs;
  return t;
}

const page = {
  options: () => options,

  progressOpen() {
    stage.hidden = false;
    $('progress').hidden = false;
  },
  progressBar(width) {
    $('progress').querySelector('.bar').style.width = Math.max(0, Math.min(width, 285)) + 'px';
  },
  progressClose() {
    $('progress').hidden = true;
  },

  showStage(full, w, h, cssW, cssH) {
    screen.width = w;
    screen.height = h;
    context2d = screen.getContext('2d', { alpha: false });
    if (!context2d) return false;
    context2d.imageSmoothingEnabled = false;
    fullscreenShow = full;
    if (full) {
      fitScreen();
      addEventListener('resize', fitScreen);
    } else {
      screen.style.width = cssW + 'px';
      screen.style.height = cssH + 'px';
    }
    screen.hidden = false;
    showing = true;
    return true;
  },

  present(pixels, w, h, number, position, ms, hashLow, hashHigh, step) {
    context2d.putImageData(new ImageData(pixels, w, h), 0, 0);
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
      // On after the paint this frame makes, not inside it.
      yieldNow(wake);
    });
  },

  nextEvent: () => events.length ? events.shift() : 0,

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
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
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
        else if (m.cmd === 'marks') {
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
    return new Promise((resolve) => {
      loadedReply = resolve;
      node.port.postMessage({ cmd: 'load', image }, [image]);
    });
  },
  soundStart() {
    audio.resume();
  },
  soundPlay() {
    node.port.postMessage({ cmd: 'play' });
  },
  soundPosition() {
    if (!marks.frame.length) return 0;
    const frame = heardContextTime(nextPaint()) * audio.sampleRate;
    if (frame < marks.frame[0]) return 0;
    // The position never runs backwards.
    heardIndex = markAt(frame, heardIndex);
    return marks.position[heardIndex];
  },
  soundFree() {
    if (node) {
      node.port.postMessage({ cmd: 'free' });
      node.disconnect();
    }
    if (audio) audio.close().catch(() => {});
  },
};

// The 640x480 picture at the size the desktop's rule gives the screen (the
// largest whole factor that fits), asked of the program itself.
function fitScreen() {
  const size = vantor._web_fullscreen_size(stage.clientWidth, stage.clientHeight);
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
    if (!audio || !marks.frame.length || f.position < 0) continue;
    const ts = audio.getOutputTimestamp();
    f.heardFrame = heardContextTime(t) * audio.sampleRate;
    f.latencyCheck = (audio.currentTime - audio.baseLatency - (audio.outputLatency || 0)) -
                     (ts.contextTime + (performance.now() - ts.performanceTime) / 1000);
    const k = markAt(f.heardFrame, 0);
    f.heardPosition = f.heardFrame >= marks.frame[0] ? marks.position[k] : 0;
    // The first report of this frame's row, on the performance clock.
    let m = marks.position.lastIndexOf(f.position);
    while (m > 0 && marks.position[m - 1] === f.position) --m;
    if (m >= 0) {
      const heardAt = ts.performanceTime + (marks.frame[m] / audio.sampleRate - ts.contextTime) * 1000;
      f.rowHeardAt = heardAt;
    }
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
  probe.latencies = () => audio ? { base: audio.baseLatency, output: audio.outputLatency, rate: audio.sampleRate } : null;
}

addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  if (!stage.hidden) { events.push(1); e.preventDefault(); }
});
addEventListener('keyup', (e) => {
  if (e.key === 'Escape' && !stage.hidden) events.push(2);
});
// Leaving full screen (the browser takes Escape for that itself) or the page
// ends the show, as closing the window does on the desktop.
document.addEventListener('fullscreenchange', () => {
  if (fullscreenShow && showing && !document.fullscreenElement) events.push(3);
});
addEventListener('pagehide', () => events.push(3));

// The program is compiled while the options are shown. On the virtual clock
// the song is rendered by the program itself, in step with the clock, with a
// libopenmpt of its own.
const library = virtualClock
  ? import('./libopenmpt.worklet.js').then((m) => m.default()) : Promise.resolve(null);
const program = library.then((openmpt) => createVantor({
  page,
  openmpt,
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onExit: () => page.showEnd(),
}));
// The program, once compiled: the page asks it for sizes while the show runs.
let vantor = null;
program.then((m) => { vantor = m; });

function start() {
  options = choices();
  $('options').hidden = true;
  $('about-box').hidden = true;
  if (!virtualClock) {
    audio = new AudioContext({ sampleRate: Number($('rate').options[(options >> 4) & 3].value), latencyHint: 'interactive' });
    workletLoaded = audio.audioWorklet.addModule('sound.worklet.js');
    workletLoaded.catch((e) => console.error(e));
  }
  stage.classList.toggle('full', (options & 1) !== 0);
  stage.classList.toggle('windowed', (options & 1) === 0);
  stage.hidden = false;
  if (options & 1) stage.requestFullscreen().catch(() => {});
  program.then((m) => m.callMain([]));
}

function init() {
  const windowed = document.querySelector('input[value=window]');
  const full = document.querySelector('input[value=full]');
  const mode = () => { $('doubled').disabled = !windowed.checked; };
  windowed.addEventListener('change', mode);
  full.addEventListener('change', mode);
  mode();
  $('start').addEventListener('click', start);
  $('about').addEventListener('click', () => { $('about-box').hidden = false; });
  $('about-box').querySelector('.close').addEventListener('click', () => { $('about-box').hidden = true; });
  // Enter and Escape do nothing here: there is no default button.
  $('options').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === 'Escape') e.preventDefault();
  });
  $('options').hidden = false;
  $('rate').focus();
}
init();
