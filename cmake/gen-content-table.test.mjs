// The content table's generator over a page build of our own making: what it
// stores for each file (an HTML page's UTF-8 repaired, everything else as it
// is) and the type it gives each file by its leading bytes. The expected
// bytes and types are worked out by hand here.
//
// Runs under `node --test cmake/` and under the page's vitest (its
// vite.config.js includes this file); assertions use node:assert in both.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliDecompressSync } from 'node:zlib';

const { test } = process.env.VITEST ? await import('vitest') : await import('node:test');

const generator = join(dirname(fileURLToPath(import.meta.url)), 'gen-content-table.mjs');
const bytes = (text) => Buffer.from(text, 'latin1');
const R = '\xEF\xBF\xBD'; // U+FFFD in UTF-8

// Writes `files` (key to latin1 text) as a page build, runs the generator and
// reads back each entry: its type (null for nullptr) and its stored bytes.
function generate(files) {
  const dir = mkdtempSync(join(tmpdir(), 'fennick-content-table-'));
  try {
    for (const [key, text] of Object.entries(files)) {
      mkdirSync(dirname(join(dir, 'dist', key)), { recursive: true });
      writeFileSync(join(dir, 'dist', key), bytes(text));
    }
    const out = join(dir, 'table.cpp');
    const run = spawnSync(process.execPath, [generator, join(dir, 'dist'), out], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    const source = readFileSync(out, 'utf8');
    const streams = new Map(
      [...source.matchAll(/const unsigned char (k\d+)\[\] = \{([^}]*)\};/g)].map(([, name, list]) => [
        name,
        Buffer.from(list.split(',').map(Number)),
      ]),
    );
    const entries = {};
    for (const [, key, name, type] of source.matchAll(/\{("[^"]*"), (k\d+), sizeof k\d+, ("[^"]*"|nullptr)\},/g)) {
      entries[JSON.parse(key)] = {
        type: type === 'nullptr' ? null : JSON.parse(type),
        stored: brotliDecompressSync(streams.get(name)),
      };
    }
    return entries;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('an HTML page is stored with one U+FFFD for each maximal ill-formed subpart, other files as they are', () => {
  const broken =
    '<p>caf\xE9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xED\xA0\x80 \xC0\xAF \xF4\x90\x80\x80 \xE2\x82Z \x80\x80 \xEF\xBB\xBF end\xC3';
  const repaired =
    `<p>caf${R} \xE2\x82\xAC \xF0\x9F\x98\x80 ${R}${R}${R} ${R}${R} ${R}${R}${R}${R} ${R}Z ${R}${R} \xEF\xBB\xBF end${R}`;
  const entries = generate({
    'index.html': '\xEF\xBB\xBF<!DOCTYPE html>',
    'broken.html': broken,
    'docs/broken.html': broken,
    'broken.txt': broken,
    'broken.js': broken,
  });
  assert.deepEqual(Object.keys(entries), ['/broken.html', '/broken.js', '/broken.txt', '/docs/broken.html', '/index.html']);
  assert.equal(entries['/broken.html'].stored.toString('latin1'), repaired);
  assert.equal(entries['/docs/broken.html'].stored.toString('latin1'), repaired);
  assert.equal(entries['/broken.txt'].stored.toString('latin1'), broken);
  assert.equal(entries['/broken.js'].stored.toString('latin1'), broken);
  // A byte-order mark is well-formed: it stays, and is no white space before a tag.
  assert.equal(entries['/index.html'].stored.toString('latin1'), '\xEF\xBB\xBF<!DOCTYPE html>');
  assert.equal(entries['/index.html'].type, null);
});

test('each file gets the type its leading bytes give it, after the repair, or none', () => {
  const cases = [
    ['<!DOCTYPE html>', 'text/html'],
    ['\t\n\f\r <html>', 'text/html'],
    ['<HtMl lang=en>', 'text/html'],
    ['<!-- c -->', 'text/html'],
    ['<b>bold</b>', 'text/html'],
    ['<p>', 'text/html'],
    ['<?xml version="1.0"?>', 'text/xml'],
    ['#!/bin/sh\n', 'text/x-shellscript'],
    ['#!AMR\n', 'audio/amr'], // before the shorter "#!" of scripts
    ['\x89PNG\r\n\x1A\n', 'image/png'],
    ['wOFF\x00\x01\x00\x00', 'application/font-woff'],
    ['wOF2\x00\x01\x00\x00', 'application/font-woff'],
    ['\x00\x00\x01\x00', 'image/vnd.microsoft.icon'],
    ['GIF89a', 'image/gif'],
    ['%PDF-1.7', 'application/pdf'],
    ['MZ\x90', 'application/vnd.microsoft.portable-executable'],
    ['\x00\x00\x00\x18ftypmp42', 'video/mp4'],
    ['\x00\x00\x00\x1CftypM4A ', 'audio/m4a'],
    ['\x00\x00\x00\x1Cftypavif', 'image/avif'],
    ['\x00\x00\x00\x1Cftypheix', 'image/heif'],
    ['\x00\x00\x00\x14ftypqt  ', 'video/quicktime'],
    ['RIFF\x10\x00\x00\x00WEBP', 'image/webp'],
    ['RIFF\x10\x00\x00\x00WAVE', 'audio/x-wav'],
    ['RIFF\x10\x00\x00\x00AVI ', 'video/x-msvideo'],
    ['a'.repeat(257) + 'ustar', 'application/x-tar'], // the signature 257 bytes in, ending the file
    // none
    ['a'.repeat(256) + 'ustar', null],
    ['<bold>', null],
    ['<brx', null],
    ['<html', null],
    ['  <a', null],
    ['hello', null],
    ['', null],
    ['RIFF\x10\x00\x00\x00WEB', null],
    ['\x00\x00\x00\x1Cftypavi', null],
    ['*,:before{box-sizing:border-box}', null],
    ['<svg xmlns="http://www.w3.org/2000/svg"/>', null],
  ];
  const files = { 'index.html': '<!DOCTYPE html>' };
  cases.forEach(([text], i) => (files[`case${String(i).padStart(2, '0')}.bin`] = text));
  // The same bytes as an HTML page are typed after their repair: no PNG then.
  files['png.html'] = '\x89PNG\r\n\x1A\n';
  const entries = generate(files);
  cases.forEach(([text, type], i) => {
    const entry = entries[`/case${String(i).padStart(2, '0')}.bin`];
    assert.equal(entry.type, type, JSON.stringify(text));
    assert.equal(entry.stored.toString('latin1'), text);
  });
  assert.equal(entries['/png.html'].type, null);
  assert.equal(entries['/png.html'].stored.toString('latin1'), `${R}PNG\r\n\x1A\n`);
});
