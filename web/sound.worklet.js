// The song's player on the audio thread: libopenmpt (npm's chiptune3 build)
// renders the song image the program synthesized, at the context's rate, as
// 16-bit samples like the desktop's output, and reports the frame at which each
// new order and row begins, so that the page can tell which row is being heard.
import createLibrary from './libopenmpt.worklet.js';

let lib = null;
const library = createLibrary().then((l) => { lib = l; });

// A render quantum is split into pieces this long: the finest step of the
// reported positions.
const PIECE = 32;

class SongProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.channels = options.processorOptions.channels === 1 ? 1 : 2;
    this.song = 0;
    this.buffer = 0;
    this.playing = false;
    this.held = false; // the show paused: silence, the song where it is
    this.position = -1;
    this.epoch = 0;
    this.port.onmessage = (e) => this.command(e.data);
    library.then(() => this.port.postMessage({ cmd: 'ready', version: lib._openmpt_get_library_version() }),
                 (e) => this.port.postMessage({ cmd: 'ready', error: String(e) }));
  }

  command(m) {
    if (m.cmd === 'load') {
      this.release();
      const bytes = new Uint8Array(m.image);
      const copy = lib._malloc(bytes.length);
      if (copy) {
        lib.HEAPU8.set(bytes, copy);
        this.song = lib._openmpt_module_create_from_memory2(copy, bytes.length, 0, 0, 0, 0, 0, 0, 0);
        lib._free(copy);
      }
      if (this.song) {
        // The song never ends, and renders without dither noise: the same
        // samples as on the desktop.
        lib._openmpt_module_set_repeat_count(this.song, -1);
        const name = lib._malloc(8);
        lib.HEAPU8.set([100, 105, 116, 104, 101, 114, 0], name); // "dither"
        lib._openmpt_module_ctl_set_integer(this.song, name, 0n);
        lib._free(name);
        this.buffer = lib._malloc(PIECE * 4);
      }
      this.port.postMessage({ cmd: 'loaded', ok: this.song !== 0 && this.buffer !== 0 });
    } else if (m.cmd === 'play') {
      this.playing = this.song !== 0;
    } else if (m.cmd === 'seek') {
      // The page ran the show on its clock while the sound could not play:
      // the song goes on from the row on the screen.
      if (this.song) lib._openmpt_module_set_position_order_row(this.song, m.order, m.row);
      this.epoch = m.epoch;
      this.position = -1;
    } else if (m.cmd === 'pause') {
      this.held = !!m.paused;
    } else if (m.cmd === 'free') {
      this.playing = false;
    this.held = false; // the show paused: silence, the song where it is
      this.release();
    }
  }

  release() {
    if (this.song) lib._openmpt_module_destroy(this.song);
    if (this.buffer) lib._free(this.buffer);
    this.song = this.buffer = 0;
  }

  process(inputs, outputs) {
    if (!this.playing || this.held) return true; // silence until the show starts, and while paused
    const out = outputs[0];
    const frames = out[0].length;
    const marks = [];
    for (let done = 0; done < frames; done += PIECE) {
      const n = Math.min(PIECE, frames - done);
      const got = this.channels === 2
        ? lib._openmpt_module_read_interleaved_stereo(this.song, sampleRate, n, this.buffer)
        : lib._openmpt_module_read_mono(this.song, sampleRate, n, this.buffer);
      const samples = new Int16Array(lib.HEAPU8.buffer, this.buffer, got * this.channels);
      for (let i = 0; i < got; ++i) {
        for (let c = 0; c < out.length; ++c) {
          const v = samples[i * this.channels + (c < this.channels ? c : 0)] / 32768;
          out[c][done + i] = v;
        }
      }
      const order = lib._openmpt_module_get_current_order(this.song);
      const row = lib._openmpt_module_get_current_row(this.song);
      const position = ((order & 0xFFFF) | ((row & 0xFFFF) << 16)) >>> 0;
      // The row begins within this piece: from its first frame on, it is the
      // one heard.
      if (position !== this.position) {
        this.position = position;
        marks.push(currentFrame + done, position);
      }
    }
    if (marks.length) this.port.postMessage({ cmd: 'marks', epoch: this.epoch, marks });
    return true;
  }
}

registerProcessor('vantor-song', SongProcessor);
