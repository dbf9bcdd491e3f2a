// Turns the page's outside links (page/src/links.json) into a C++ header, so
// that the window lets through exactly the address the page links to.
import { readFileSync, writeFileSync, existsSync } from 'node:fs';

const [linksFile, outFile] = process.argv.slice(2);
if (!linksFile || !outFile) {
  console.error('usage: gen-page-links.mjs <links.json> <output .h>');
  process.exit(2);
}

const links = JSON.parse(readFileSync(linksFile, 'utf8'));
const url = links?.requirementsDocument;
// An address the host compares byte for byte: plain https, no quote, no
// backslash, nothing a C++ literal would have to escape.
if (typeof url !== 'string' || !/^https:\/\/[\x21-\x7e]+$/.test(url) || /["\\?]/.test(url)) {
  console.error(`gen-page-links: ${linksFile}: requirementsDocument must be a plain https address`);
  process.exit(1);
}

const text = [
  '// Generated from page/src/links.json at build time. Do not edit.',
  '#pragma once',
  '#include <string_view>',
  '',
  'namespace fennick {',
  '',
  '// The requirements document both of the page\'s links open in the window.',
  `inline constexpr std::string_view kRequirementsDocumentUrl = "${url}";`,
  '',
  '}  // namespace fennick',
  '',
].join('\n');

if (!existsSync(outFile) || readFileSync(outFile, 'utf8') !== text) writeFileSync(outFile, text);
