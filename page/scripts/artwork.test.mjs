// Checks on the artwork that would otherwise fail silently: illustrations that
// are stale, malformed or pull in outside resources, a favicon.ico of the wrong
// shape, a logo path that differs between favicon.svg and the Vue component.
//
// Runs under `node --test page/scripts/` and under vitest (vite.config.js
// includes scripts/**/*.test.mjs); assertions use node:assert in both.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { illustration, NAMES } from './draw-illustrations.mjs';
import { drawIcon, encodeIco } from './make-favicon-ico.mjs';

const { test } = process.env.VITEST ? await import('vitest') : await import('node:test');

const here = dirname(fileURLToPath(import.meta.url));
const page = join(here, '..');
const images = join(page, 'src', 'assets', 'images');
const hostIcons = join(page, '..', 'host', 'icons');

/** Minimal well-formedness check: balanced tags, quoted attributes, one root. */
function checkXml(text, label) {
  const body = text.replace(/^<\?xml[^>]*\?>\s*/, '');
  const stack = [];
  let roots = 0;
  const tag = /<(\/?)([A-Za-z][\w:.-]*)((?:\s+[\w:.-]+="[^"<]*")*)\s*(\/?)>/g;
  let last = 0;
  let m;
  while ((m = tag.exec(body))) {
    const between = body.slice(last, m.index);
    assert.ok(!between.includes('<') && !between.includes('>'), `${label}: malformed markup near offset ${m.index}`);
    last = tag.lastIndex;
    const [, close, name, , selfClose] = m;
    if (close) {
      assert.equal(stack.pop(), name, `${label}: </${name}> closes the wrong element`);
    } else {
      if (stack.length === 0) roots++;
      if (!selfClose) stack.push(name);
    }
  }
  assert.ok(!/[<>]/.test(body.slice(last)), `${label}: malformed markup at the end`);
  assert.deepEqual(stack, [], `${label}: unclosed elements`);
  assert.equal(roots, 1, `${label}: exactly one root element`);
}

/** Nothing that loads or runs anything from elsewhere. */
function checkSelfContained(text, label) {
  for (const bad of [/<image\b/i, /<script\b/i, /<foreignObject\b/i, /<use\b/i, /\bhref\s*=/i, /url\(\s*(?!#)/i, /@import/i, /data:/i, /\bon\w+\s*=/i]) {
    assert.ok(!bad.test(text), `${label}: must not contain ${bad}`);
  }
  const urls = text.match(/https?:\/\/[^"'\s)]*/g) ?? [];
  assert.deepEqual(urls.filter((u) => u !== 'http://www.w3.org/2000/svg'), [], `${label}: external references`);
}

for (const name of NAMES) {
  test(`illustration ${name}.svg is well formed, self-contained and up to date`, () => {
    const file = join(images, `${name}.svg`);
    const text = readFileSync(file, 'utf8');
    checkXml(text, name);
    checkSelfContained(text, name);
    assert.match(text, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 1180 900"[ >]/);
    // transparent background: no rectangle or path covering the whole view box first
    assert.ok(!/<rect\b/.test(text), `${name}: no background rectangle`);
    assert.ok(text.length > 8000 && text.length < 30000, `${name}: ${text.length} bytes`);
    // tidy coordinates: at most one decimal
    for (const [, d] of text.matchAll(/\sd="([^"]*)"/g)) {
      assert.ok(!/\d\.\d\d/.test(d), `${name}: coordinate with more than one decimal in ${d.slice(0, 60)}`);
    }
    assert.equal(text, illustration(name), `${name}.svg differs from draw-illustrations.mjs; run node page/scripts/draw-illustrations.mjs`);
  });
}

test('the illustrations share the scene and differ in the screen and the pose', () => {
  const texts = NAMES.map((n) => readFileSync(join(images, `${n}.svg`), 'utf8'));
  // the desk (first drawn shapes) is literally the same in all four
  const head = (t) => t.split('\n').slice(0, 6).join('\n');
  for (const t of texts) assert.equal(head(t), head(texts[0]));
  assert.equal(new Set(texts).size, NAMES.length);
});

test('favicon.ico has one 32 x 32 32-bit image with mask, 4286 bytes', () => {
  const ico = readFileSync(join(page, 'public', 'favicon.ico'));
  assert.equal(ico.length, 4286);
  // ICONDIR
  assert.equal(ico.readUInt16LE(0), 0);
  assert.equal(ico.readUInt16LE(2), 1);
  assert.equal(ico.readUInt16LE(4), 1);
  // ICONDIRENTRY
  assert.equal(ico[6], 32);
  assert.equal(ico[7], 32);
  assert.equal(ico[8], 0);
  assert.equal(ico[9], 0);
  assert.equal(ico.readUInt16LE(10), 1);
  assert.equal(ico.readUInt16LE(12), 32);
  assert.equal(ico.readUInt32LE(14), 40 + 4096 + 128);
  assert.equal(ico.readUInt32LE(18), 22);
  // BITMAPINFOHEADER
  assert.equal(ico.readUInt32LE(22), 40);
  assert.equal(ico.readInt32LE(26), 32);
  assert.equal(ico.readInt32LE(30), 64);
  assert.equal(ico.readUInt16LE(34), 1);
  assert.equal(ico.readUInt16LE(36), 32);
  assert.equal(ico.readUInt32LE(38), 0);
  // the AND mask marks exactly the fully transparent pixels
  const px = 62;
  const mask = px + 4096;
  let transparent = 0;
  for (let row = 0; row < 32; row++) {
    for (let x = 0; x < 32; x++) {
      const alpha = ico[px + (row * 32 + x) * 4 + 3];
      const bit = (ico[mask + row * 4 + (x >> 3)] >> (7 - (x & 7))) & 1;
      assert.equal(bit, alpha === 0 ? 1 : 0, `mask bit at row ${row}, column ${x}`);
      if (alpha === 0) transparent++;
    }
  }
  assert.ok(transparent > 0 && transparent < 64, 'only the rounded corners are transparent');
  assert.deepEqual(ico, encodeIco(drawIcon()), 'favicon.ico differs from make-favicon-ico.mjs; run node page/scripts/make-favicon-ico.mjs');
});

test('the logo path is the same in favicon.svg and logo-path.js', async () => {
  const svg = readFileSync(join(page, 'public', 'favicon.svg'), 'utf8');
  checkXml(svg, 'favicon.svg');
  checkSelfContained(svg, 'favicon.svg');
  assert.match(svg, /^<svg [^>]*viewBox="0 0 99\.8 169\.5"/);
  assert.match(svg, /^<svg [^>]*fill="#353535"/);
  const paths = [...svg.matchAll(/<path\b([^>]*)\/>/g)];
  assert.equal(paths.length, 1, 'one path');
  assert.ok(!/\b(fill|stroke|style|class)=/.test(paths[0][1]), 'the path carries no colour of its own');
  assert.ok(!/stroke/.test(svg), 'no strokes');
  const d = paths[0][1].match(/\sd="([^"]+)"/)[1];
  const { LOGO_PATH } = await import('../src/assets/images/logo-path.js');
  assert.equal(typeof LOGO_PATH, 'string');
  assert.equal(LOGO_PATH, d);
  assert.match(LOGO_PATH, /^M[\d\s.,MLHVCSQTAZmlhvcsqtaz-]+$/);
});

test('app-icon.svg is a white path on an almost black rounded square', () => {
  const svg = readFileSync(join(hostIcons, 'app-icon.svg'), 'utf8');
  checkXml(svg, 'app-icon.svg');
  checkSelfContained(svg, 'app-icon.svg');
  assert.match(svg, /viewBox="0 0 256 256"/);
  assert.ok(!/<text\b/.test(svg), 'the letter is a path, not text');
  assert.match(svg, /fill="#1a1a1a"/);
  assert.match(svg, /fill="#ffffff"/);
  assert.ok(statSync(join(hostIcons, 'make-icons.sh')).mode & 0o111, 'make-icons.sh is executable');
});

test('make-icons.sh renders the PNGs and the raw window icon', (t) => {
  const probe = spawnSync('sh', ['-c', 'command -v rsvg-convert']);
  if (probe.status !== 0) {
    // Counted as skipped by both runners, so the summary shows it was not run.
    t.skip('rsvg-convert not installed; make-icons.sh not run');
    return;
  }
  const out = mkdtempSync(join(tmpdir(), 'fennick-icons-'));
  try {
    const run = spawnSync('sh', [join(hostIcons, 'make-icons.sh'), out], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    for (const size of [16, 24, 32, 48, 64, 256]) {
      const png = readFileSync(join(out, `icon-${size}.png`));
      assert.equal(png.toString('latin1', 1, 4), 'PNG');
      assert.equal(png.readUInt32BE(16), size);
      assert.equal(png.readUInt32BE(20), size);
      assert.equal(png[24], 8, 'bit depth 8');
      assert.equal(png[25], 6, 'colour type RGBA');
    }
    const raw = readFileSync(join(out, 'window-icon-32.rgba'));
    assert.equal(raw.length, 4096);
    const at = (x, y) => [...raw.subarray((y * 32 + x) * 4, (y * 32 + x) * 4 + 4)];
    assert.equal(at(0, 0)[3], 0, 'transparent corner');
    assert.deepEqual(at(2, 16), [0x1a, 0x1a, 0x1a, 255], 'almost black square');
    assert.deepEqual(at(13, 16), [255, 255, 255, 255], 'white letter (stem of the F)');
    assert.deepEqual(at(20, 7), [255, 255, 255, 255], 'white letter (top bar, rows run top to bottom)');
    assert.deepEqual(at(20, 24), [0x1a, 0x1a, 0x1a, 255], 'no bar at the bottom');
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});

test('generated files exist where the page build imports them', () => {
  for (const name of NAMES) assert.ok(existsSync(join(images, `${name}.svg`)));
  assert.ok(existsSync(join(images, 'logo-path.js')));
});
