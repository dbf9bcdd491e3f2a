// Compresses every file of the page build with Brotli (quality 11) and writes
// them as one C++ source: a sorted table from "/path" to the stored stream.
// Runs on the build machine with Node's own Brotli, so it serves native and
// cross builds alike. The output is rewritten only when the page changed, and
// the compression is skipped when a digest of dist/ (and of this script) says
// nothing changed.
//
// What the host would otherwise work out on every request is decided here,
// once a file: an HTML page is stored with its UTF-8 repaired, and each file
// carries the type its leading bytes give it (none where they give none; the
// host then goes by the extension of the path asked for).
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const [distDir, outFile] = process.argv.slice(2);
if (!distDir || !outFile) {
  console.error('usage: gen-content-table.mjs <dist dir> <output .cpp>');
  process.exit(2);
}
if (!existsSync(join(distDir, 'index.html'))) {
  console.error(`gen-content-table: ${distDir}/index.html is missing; build the page first`);
  process.exit(1);
}

// Lossy UTF-8: one U+FFFD for each maximal ill-formed subpart (the WHATWG
// decoder's rule); a byte-order mark stays as it is.
const utf8 = new TextDecoder('utf-8', { ignoreBOM: true });
const repairUtf8 = (bytes) => Buffer.from(utf8.decode(bytes), 'utf8');

// Magic numbers of common non-text formats, each at its offset. Order matters
// only where one signature is a prefix of another (the longer comes first).
const SIGNATURES = [
  // images
  [0, '\x89PNG\r\n\x1A\n', 'image/png'],
  [0, '\xFF\xD8\xFF', 'image/jpeg'],
  [0, 'GIF87a', 'image/gif'],
  [0, 'GIF89a', 'image/gif'],
  [0, 'BM', 'image/bmp'],
  [0, '\x00\x00\x01\x00', 'image/vnd.microsoft.icon'],
  [0, '\x00\x00\x02\x00', 'image/x-icon'],
  [0, 'II*\x00', 'image/tiff'],
  [0, 'MM\x00*', 'image/tiff'],
  [0, '8BPS', 'image/vnd.adobe.photoshop'],
  [0, '\x00\x00\x00\x0CjP  \r\n\x87\n', 'image/jp2'],
  [0, '\xFF\x0A', 'image/jxl'],
  // fonts
  [0, 'wOFF\x00\x01\x00\x00', 'application/font-woff'],
  [0, 'wOF2\x00\x01\x00\x00', 'application/font-woff'],
  [0, '\x00\x01\x00\x00\x00', 'application/font-sfnt'],
  [0, 'OTTO', 'application/font-sfnt'],
  // audio and video
  [0, 'ID3', 'audio/mpeg'],
  [0, '\xFF\xFB', 'audio/mpeg'],
  [0, 'OggS', 'audio/ogg'],
  [0, 'fLaC', 'audio/x-flac'],
  [0, 'MThd', 'audio/midi'],
  [0, '#!AMR', 'audio/amr'],
  [0, '\x1A\x45\xDF\xA3', 'video/webm'],
  [0, 'FLV\x01', 'video/x-flv'],
  // documents and archives
  [0, '%PDF-', 'application/pdf'],
  [0, '{\\rtf', 'application/rtf'],
  [0, '\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1', 'application/x-ole-storage'],
  [0, 'PK\x03\x04', 'application/zip'],
  [0, 'PK\x05\x06', 'application/zip'],
  [0, '\x1F\x8B', 'application/gzip'],
  [0, 'BZh', 'application/x-bzip2'],
  [0, '\xFD7zXZ\x00', 'application/x-xz'],
  [0, '7z\xBC\xAF\x27\x1C', 'application/x-7z-compressed'],
  [0, 'Rar!\x1A\x07', 'application/vnd.rar'],
  [0, '\x28\xB5\x2F\xFD', 'application/zstd'],
  [257, 'ustar', 'application/x-tar'],
  [0, 'SQLite format 3\x00', 'application/vnd.sqlite3'],
  [0, '\x00asm', 'application/wasm'],
  // executables
  [0, 'MZ', 'application/vnd.microsoft.portable-executable'],
  [0, '\x7FELF', 'application/x-executable'],
  [0, '\xCA\xFE\xBA\xBE', 'application/java-vm'],
  [0, 'dex\n', 'application/vnd.android.dex'],
  // text forms
  [0, '<?xml', 'text/xml'],
  [0, '#!', 'text/x-shellscript'],
].map(([offset, bytes, type]) => ({ offset, bytes: Buffer.from(bytes, 'latin1'), type }));

// The HTML patterns of the WHATWG sniffing rules, after leading white space,
// ASCII-case-insensitive, and each followed by a space or ">".
const HTML_PATTERNS = ['<!DOCTYPE HTML', '<HTML', '<HEAD', '<SCRIPT', '<IFRAME', '<H1', '<DIV', '<FONT', '<TABLE',
  '<A', '<STYLE', '<TITLE', '<B', '<BODY', '<BR', '<P', '<!--'];

const at = (b, offset, sig) => b.length >= offset + sig.length && b.subarray(offset, offset + sig.length).equals(sig);

function isHtml(b) {
  let i = 0;
  while (i < b.length && [0x09, 0x0a, 0x0c, 0x0d, 0x20].includes(b[i])) i++;
  const upper = b.subarray(i, i + 16).toString('latin1').replace(/[a-z]/g, (c) => c.toUpperCase());
  return HTML_PATTERNS.some((p) => upper.length > p.length && upper.startsWith(p) && ' >'.includes(upper[p.length]));
}

// The type the leading bytes give a file, or null.
function typeOfBytes(b) {
  const text = (from, to) => b.subarray(from, to).toString('latin1');
  // RIFF containers and ISO media name their kind a few bytes in.
  if (text(0, 4) === 'RIFF' && b.length >= 12) {
    const kind = new Map([['WEBP', 'image/webp'], ['WAVE', 'audio/x-wav'], ['AVI ', 'video/x-msvideo']]).get(text(8, 12));
    if (kind) return kind;
  }
  if (text(4, 8) === 'ftyp' && b.length >= 12) {
    const brands = new Map([['avif', 'image/avif'], ['heic', 'image/heif'], ['heix', 'image/heif'],
      ['qt  ', 'video/quicktime'], ['M4A ', 'audio/m4a']]);
    return brands.get(text(8, 12)) ?? 'video/mp4';
  }
  const signature = SIGNATURES.find((s) => at(b, s.offset, s.bytes));
  if (signature) return signature.type;
  return isHtml(b) ? 'text/html' : null;
}

function walk(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((d) => {
    const p = join(dir, d.name);
    return d.isDirectory() ? walk(p) : d.isFile() ? [p] : [];
  });
}

const files = walk(distDir)
  .map((p) => ({ key: '/' + relative(distDir, p).split(sep).join('/'), bytes: readFileSync(p) }))
  .sort((a, b) => (Buffer.compare(Buffer.from(a.key), Buffer.from(b.key))));

const digest = createHash('sha256').update(readFileSync(fileURLToPath(import.meta.url))).update('\0');
for (const f of files) digest.update(f.key).update('\0').update(f.bytes).update('\0');
const stamp = `// dist digest ${digest.digest('hex')}`;

if (existsSync(outFile) && readFileSync(outFile, 'utf8').startsWith(stamp + '\n')) process.exit(0);

const out = [stamp, '// Generated from dist/ at build time. Do not edit.', '#include "content/table.h"', '', 'namespace fennick {', 'namespace {', ''];
files.forEach((f, i) => {
  const bytes = f.key.endsWith('.html') ? repairUtf8(f.bytes) : f.bytes;
  f.type = typeOfBytes(bytes);
  const stream = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  const lines = [];
  for (let o = 0; o < stream.length; o += 40) lines.push(Array.from(stream.subarray(o, o + 40)).join(','));
  out.push(`// ${f.key}: ${bytes.length} bytes, ${stream.length} stored`);
  out.push(`const unsigned char k${i}[] = {\n${lines.join(',\n')}};`);
});
out.push('', 'const ContentEntry kTable[] = {');
files.forEach((f, i) => out.push(`    {${JSON.stringify(f.key)}, k${i}, sizeof k${i}, ${f.type ? JSON.stringify(f.type) : 'nullptr'}},`));
out.push('};', '', '}  // namespace', '', 'std::span<const ContentEntry> content_table() { return kTable; }', '', '}  // namespace fennick', '');
writeFileSync(outFile, out.join('\n'));
