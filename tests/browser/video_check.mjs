// Plays a captured video in headless Chromium and checks what a viewer gets:
// the browser decodes it, a frame drawn at a known time matches the tool's
// still of that frame, the duration is right, and the sound track decodes to
// the right length.
//   node video_check.mjs DIR VIDEO STILL SECONDS_AT WIDTH HEIGHT VIDEO_SECONDS SOUND_SECONDS
// DIR is served over HTTP; VIDEO and STILL are file names in it.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import puppeteer from 'puppeteer-core';

const [dir, video, still, atText, wText, hText, videoText, soundText] = process.argv.slice(2);
const at = Number(atText), width = Number(wText), height = Number(hText);
const videoSeconds = Number(videoText), soundSeconds = Number(soundText);
const types = {'.html': 'text/html', '.mp4': 'video/mp4', '.png': 'image/png'};

const page_html = `<!doctype html><meta charset="utf-8"><title>capture</title>
<video id="v" muted playsinline preload="auto" src="${video}"></video>
<img id="s" src="${still}"><link rel="icon" href="data:,">`;

// Byte ranges, as a browser asks for them when it seeks in a video.
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).slice(1) || 'index.html';
  if (name === 'index.html') {
    res.writeHead(200, {'Content-Type': 'text/html'});
    return res.end(page_html);
  }
  const file = path.join(dir, path.basename(name));
  if (!fs.existsSync(file) || !types[path.extname(file)]) {
    res.writeHead(404);
    return res.end();
  }
  const size = fs.statSync(file).size;
  const type = types[path.extname(file)];
  const range = /bytes=(\d*)-(\d*)/.exec(req.headers.range || '');
  if (range) {
    const start = range[1] ? Number(range[1]) : 0;
    const end = range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
    res.writeHead(206, {'Content-Type': type, 'Accept-Ranges': 'bytes',
                        'Content-Range': `bytes ${start}-${end}/${size}`,
                        'Content-Length': end - start + 1});
    return fs.createReadStream(file, {start, end}).pipe(res);
  }
  res.writeHead(200, {'Content-Type': type, 'Accept-Ranges': 'bytes', 'Content-Length': size});
  fs.createReadStream(file).pipe(res);
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/index.html`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantor-chromium-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--autoplay-policy=no-user-gesture-required'],
});
let failures = 0;
const check = (ok, text) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${text}`);
  if (!ok) failures++;
};
try {
  const page = await browser.newPage();
  page.on('console', m => console.log(`page: ${m.text()}`));
  await page.goto(url, {waitUntil: 'load'});
  const result = await page.evaluate(async (at, timeoutMs) => {
    const v = document.getElementById('v');
    const s = document.getElementById('s');
    const within = (p, what) => Promise.race([p, new Promise((_, no) =>
        setTimeout(() => no(new Error(`no ${what} within ${timeoutMs} ms`)), timeoutMs))]);
    const out = {h264: v.canPlayType('video/mp4; codecs="avc1.640028, mp4a.40.2"')};
    if (v.readyState < 1)
      await within(new Promise((ok, no) => {
        v.addEventListener('loadedmetadata', ok, {once: true});
        v.addEventListener('error', () => no(new Error(`video error ${v.error && v.error.code}`)),
                           {once: true});
      }), 'metadata');
    out.duration = v.duration;
    out.width = v.videoWidth;
    out.height = v.videoHeight;
    // The frame at the time asked for: seeked, then presented (a frame callback),
    // so that drawing takes the new picture rather than an empty one.
    const presented = new Promise(ok => v.requestVideoFrameCallback((now, meta) => ok(meta)));
    const seeked = new Promise(ok => v.addEventListener('seeked', ok, {once: true}));
    v.currentTime = at;
    await within(seeked, 'seeked');
    const meta = await within(presented, 'video frame');
    out.mediaTime = meta.mediaTime;
    await s.decode();
    const draw = source => {
      const c = document.createElement('canvas');
      c.width = out.width;
      c.height = out.height;
      const g = c.getContext('2d', {willReadFrequently: true});
      g.drawImage(source, 0, 0, c.width, c.height);
      return g.getImageData(0, 0, c.width, c.height).data;
    };
    const a = draw(v), b = draw(s);
    const sum = [0, 0, 0];
    let lit = 0;
    for (let i = 0; i < a.length; i += 4) {
      for (let k = 0; k < 3; k++) sum[k] += Math.abs(a[i + k] - b[i + k]);
      if (a[i] + a[i + 1] + a[i + 2] > 30) lit++;
    }
    const n = a.length / 4;
    out.mae = sum.map(x => x / n);
    out.lit = lit / n;
    out.stillSize = [s.naturalWidth, s.naturalHeight];
    // The sound track as the browser decodes it.
    const bytes = await (await fetch(v.src)).arrayBuffer();
    const audio = await new OfflineAudioContext(2, 44100, 44100).decodeAudioData(bytes);
    out.soundSeconds = audio.duration;
    out.soundChannels = audio.numberOfChannels;
    return out;
  }, at, 20000);
  console.log(JSON.stringify(result));
  check(result.h264 === 'probably' || result.h264 === 'maybe', `H.264/AAC playable: ${result.h264}`);
  check(result.width === width && result.height === height,
        `picture ${result.width}x${result.height}, expected ${width}x${height}`);
  check(Math.abs(result.duration - videoSeconds) < 0.03,
        `duration ${result.duration} s, expected ${videoSeconds} s`);
  check(result.stillSize[0] === width && result.stillSize[1] === height, 'the still has the video size');
  check(result.lit > 0.02, `the frame shows a picture (${(100 * result.lit).toFixed(1)}% lit)`);
  check(result.mae.every(x => x < 3),
        `frame at ${at} s (media time ${result.mediaTime}) against the still: mean absolute error ` +
        result.mae.map(x => x.toFixed(2)).join(' / ') + ' (R/G/B, below 3)');
  check(Math.abs(result.soundSeconds - soundSeconds) < 0.05 && result.soundChannels === 2,
        `sound ${result.soundSeconds} s in ${result.soundChannels} channels, expected ${soundSeconds} s`);
} catch (e) {
  check(false, String(e));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
process.exit(failures ? 1 : 0);
