// Turns the page's row list (page/src/check/rows.json) into a C++ header, so
// that fennick-check names each row from the same file the page builds its
// rows from. Non-ASCII text is written as octal escapes: the
// header means the same bytes whatever charset a compiler assumes.
import { readFileSync, writeFileSync, existsSync } from 'node:fs';

const [rowsFile, outFile] = process.argv.slice(2);
if (!rowsFile || !outFile) {
  console.error('usage: gen-check-rows.mjs <rows.json> <output .h>');
  process.exit(2);
}

function fail(message) {
  console.error(`gen-check-rows: ${rowsFile}: ${message}`);
  process.exit(1);
}

const rows = JSON.parse(readFileSync(rowsFile, 'utf8'));
if (!Array.isArray(rows) || rows.length === 0) fail('expected a non-empty array of rows');
const seen = new Set();
for (const row of rows) {
  for (const key of ['id', 'feature']) {
    if (typeof row?.[key] !== 'string' || row[key] === '') fail(`a row without a ${key}: ${JSON.stringify(row)}`);
  }
  if (!/^[a-z][a-z_]*$/.test(row.id)) fail(`row id ${JSON.stringify(row.id)} is not lower-case ASCII`);
  if (seen.has(row.id)) fail(`row id ${row.id} appears twice`);
  seen.add(row.id);
}

function literal(text) {
  let out = '"';
  for (const byte of Buffer.from(text, 'utf8')) {
    if (byte >= 0x20 && byte < 0x7f && byte !== 0x22 && byte !== 0x5c && byte !== 0x3f) {
      out += String.fromCharCode(byte);
    } else {
      out += '\\' + byte.toString(8).padStart(3, '0');
    }
  }
  return out + '"';
}

const lines = [
  '// Generated from page/src/check/rows.json at build time. Do not edit.',
  '#pragma once',
  '#include <string_view>',
  '',
  'namespace fennick {',
  '',
  'struct CheckRowInfo {',
  '  std::string_view id;       // stable, ASCII: what scripts key on',
  '  std::string_view feature;  // the German label the page shows',
  '};',
  '',
  'inline constexpr CheckRowInfo kCheckRows[] = {',
  ...rows.map((r) => `    {${literal(r.id)}, ${literal(r.feature)}},`),
  '};',
  '',
  '}  // namespace fennick',
  '',
];
const text = lines.join('\n');
if (!existsSync(outFile) || readFileSync(outFile, 'utf8') !== text) writeFileSync(outFile, text);
