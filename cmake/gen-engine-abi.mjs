// Writes the test engine's WebView2 interfaces from the published table
// (host/tests/webview2-abi.json), never from the shell's own declarations:
// every interface with all its methods in published order, its IID, and an
// implementation of each that answers every method with a record of the call
// by its published name (`Unplayed<I>`). The engine's objects derive from the
// latter and play only what they mean to, so a method the shell calls through
// a wrong slot lands on one the engine does not play and fails the test.
//
//   node gen-engine-abi.mjs TABLE OUT.h
import { readFileSync, writeFileSync } from 'node:fs';

const [table, out] = process.argv.slice(2);
if (!table || !out) {
  console.error('usage: node gen-engine-abi.mjs TABLE OUT.h');
  process.exit(2);
}
const { sdk, interfaces } = JSON.parse(readFileSync(table, 'utf8'));

// Published value types the windows headers do not declare. Enumerations are
// 32-bit; the structures are passed by value and laid out as published.
const structs = {
  EventRegistrationToken: 'struct EventRegistrationToken {\n  std::int64_t value;\n};',
  COREWEBVIEW2_COLOR: 'struct COREWEBVIEW2_COLOR {\n  BYTE A;\n  BYTE R;\n  BYTE G;\n  BYTE B;\n};',
  COREWEBVIEW2_PHYSICAL_KEY_STATUS:
    'struct COREWEBVIEW2_PHYSICAL_KEY_STATUS {\n  UINT32 RepeatCount;\n  UINT32 ScanCode;\n  BOOL IsExtendedKey;\n' +
    '  BOOL IsMenuKeyDown;\n  BOOL WasKeyDown;\n  BOOL IsKeyReleased;\n};',
};

const names = Object.keys(interfaces);
const bare = (type) => type.replace(/^const\s+/, '').replace(/\*+$/, '').trim();

// kIid + the name after "ICoreWebView2"; the web view itself keeps its name.
const iidName = (name) => {
  const rest = name.slice('ICoreWebView2'.length);
  return rest === '' || rest.startsWith('_') ? `kIidCoreWebView2${rest}` : `kIid${rest}`;
};
const guid = (iid) => {
  const h = iid.replace(/-/g, '');
  const bytes = [];
  for (let i = 16; i < 32; i += 2) bytes.push(`0x${h.slice(i, i + 2)}`);
  return `{0x${h.slice(0, 8)}, 0x${h.slice(8, 12)}, 0x${h.slice(12, 16)}, {${bytes.join(', ')}}}`;
};

// Bases before what extends them.
const ordered = [];
const placed = new Set();
const place = (name) => {
  if (placed.has(name) || !interfaces[name]) return;
  place(interfaces[name].base);
  placed.add(name);
  ordered.push(name);
};
names.forEach(place);

const chain = (name) => {
  const all = [];
  for (let n = name; interfaces[n]; n = interfaces[n].base) all.unshift(n);
  return all;
};

const referenced = new Set();
const enums = new Set();
for (const name of names) {
  for (const [, params] of interfaces[name].methods) {
    for (const p of params) {
      const t = bare(p);
      if (structs[t]) referenced.add(t);
      else if (t.startsWith('COREWEBVIEW2_')) enums.add(t);
      else if (t.startsWith('ICoreWebView2') && !interfaces[t]) referenced.add(t);
    }
  }
}

const params = (list, named) => list.map((t, i) => (named ? `${t} p${i}` : t)).join(', ');
const lines = [];
const emit = (s) => lines.push(s);

emit('#pragma once');
emit(`// Generated from host/tests/webview2-abi.json (${sdk}) by cmake/gen-engine-abi.mjs.`);
emit('#include <windows.h>');
emit('#include <objidl.h>');
emit('#include <oaidl.h>');
emit('#include <unknwn.h>');
emit('');
emit('#include <cstdint>');
emit('');
emit('namespace fennick::wv2::engine {');
emit('');
emit('// Records a call of a method the engine does not play and answers E_NOTIMPL.');
emit('HRESULT unplayed(const char* method);');
emit('');
for (const s of ['EventRegistrationToken', ...[...referenced].filter((t) => structs[t] && t !== 'EventRegistrationToken')])
  emit(structs[s]);
for (const e of [...enums].sort()) emit(`using ${e} = int;`);
emit('');
for (const n of [...names, ...[...referenced].filter((t) => !structs[t])].sort()) emit(`struct ${n};`);
emit('');
for (const n of ordered) emit(`inline constexpr GUID ${iidName(n)} = ${guid(interfaces[n].iid)};`);
emit('');
for (const n of ordered) {
  emit(`struct ${n} : ${interfaces[n].base} {`);
  for (const [m, ps] of interfaces[n].methods)
    emit(`  virtual HRESULT STDMETHODCALLTYPE ${m}(${params(ps, false)}) = 0;`);
  emit('};');
}
emit('');
emit('// Every method of I, and of its bases, answered by unplayed().');
emit('template <class I>');
emit('class Unplayed;');
for (const n of ordered) {
  emit('template <>');
  emit(`class Unplayed<${n}> : public ${n} {`);
  emit(' public:');
  for (const owner of chain(n)) {
    for (const [m, ps] of interfaces[owner].methods)
      emit(`  HRESULT STDMETHODCALLTYPE ${m}(${params(ps, false)}) override { return unplayed("${owner}::${m}"); }`);
  }
  emit('};');
}
emit('');
emit('}  // namespace fennick::wv2::engine');
writeFileSync(out, lines.join('\n') + '\n');
