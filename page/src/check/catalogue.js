import {
  fetchCpuInfo,
  fetchDiskInfo,
  fetchMemoryInfo,
  fetchSebInfo,
  fetchUniqueHash,
  fetchVmrcInfo,
  fetchWlanInfo,
} from './sources.js';
import {
  fetchUserAgentData,
  meetsArchitectureRule,
  meetsCoreCountRule,
  meetsOsRule,
  runBenchmark,
} from './measurements.js';
// Which row is which: read by fennick-check too, so a row renamed here keeps
// its id there.
import CHECK_ROWS from './rows.json';

export { CHECK_ROWS };

// Both in KiB. The memory bound lies a little below 16 GiB so that a 16 GiB
// machine passes; the disk bound is 123 GiB, which a drive sold as "128 GB"
// (125000000 KiB) does not reach.
export const MIN_TOTAL_MEMORY_KIB = 16000000;
export const MIN_TOTAL_DISK_KIB = 128974848;

export const BENCHMARK_DURATION_MS = 1000;
export const BENCHMARK_MIN_PASSES = 1000000;

// The eight sources, each under the name its answer goes by. Every source
// catches its own failure; the hints are the page's own, the rest commands.
const SOURCES = {
  cpu: fetchCpuInfo,
  hints: async () => ({ value: await fetchUserAgentData() }),
  memory: fetchMemoryInfo,
  disk: fetchDiskInfo,
  wlan: fetchWlanInfo,
  seb: fetchSebInfo,
  vmrc: fetchVmrcInfo,
  hash: fetchUniqueHash,
};

/**
 * Asks all eight sources at once, in the order above, and returns what they
 * answered by name, whatever order they settle in: `answers` holds each
 * value (undefined for a failed call), `errors` what each failed call
 * rejected with.
 */
export async function gatherAnswers() {
  const names = Object.keys(SOURCES);
  const settled = await Promise.all(names.map((name) => SOURCES[name]()));
  const answers = {};
  const errors = {};
  names.forEach((name, i) => {
    answers[name] = settled[i].value;
    if ('error' in settled[i]) {
      errors[name] = settled[i].error;
    }
  });
  return { answers, errors };
}

function atLeast(value, minimum) {
  return typeof value === 'number' && value !== 0 && value >= minimum;
}

// What a row found, as plain data of one type per row: null where its
// source gave nothing usable.
const text = (value) => (typeof value === 'string' ? value : null);
const flag = (value) => (typeof value === 'boolean' ? value : null);
const count = (value) => (Number.isInteger(value) && value >= 0 ? value : null);

// The memory or disk row from its command's record of total_<what> and
// avail_<what> in KiB. A failed query answers zeros; that is no finding.
function size(record, what, minimum) {
  const total = record[`total_${what}`];
  const kib = count(total);
  return [
    atLeast(total, minimum),
    kib ? { total_kib: kib, free_kib: count(record[`avail_${what}`]) } : null,
  ];
}

/**
 * The eleven check rows in catalogue order, each with its id, status, what
 * it found and the error its command failed with (or null), or null when the
 * hints, the memory or the disk answer is missing. Statuses are computed in
 * order, so the one-second benchmark runs last.
 */
export function buildCheckRows({ answers, errors = {} }) {
  const { cpu, hints, memory, disk, wlan, seb, vmrc, hash } = answers;
  if (hints == null || memory == null || disk == null) {
    return null;
  }
  const nav = globalThis.navigator;
  // Each row: its requirement, the command source its error comes from, and
  // its rule, which runs only when the row is built (in the order rows.json
  // gives) and yields [status, found].
  const rules = {
    os: [
      'Windows 11',
      null,
      () => [
        meetsOsRule(hints),
        { platform: text(hints.platform), platform_version: text(hints.platformVersion) },
      ],
    ],
    // Shown as text: whatever the command answered never becomes markup.
    device_id: [typeof hash === 'string' ? hash : '', 'hash', () => [true, text(hash)]],
    architecture: [
      'x86_64 (Windows)',
      null,
      () => [
        meetsArchitectureRule(hints),
        { architecture: text(hints.architecture), bitness: text(hints.bitness) },
      ],
    ],
    processor: [
      'Mindestens Intel Core i5 8. Gen / AMD Ryzen 5',
      'cpu',
      () => [cpu?.ok === true, flag(cpu?.ok)],
    ],
    cores: [
      'Mindestens 4 Kerne (Windows)',
      null,
      () => [meetsCoreCountRule(nav), count(nav?.hardwareConcurrency)],
    ],
    memory: ['Mindestens 16GB', 'memory', () => size(memory, 'memory', MIN_TOTAL_MEMORY_KIB)],
    disk: ['Mindestens 128GB', 'disk', () => size(disk, 'disk', MIN_TOTAL_DISK_KIB)],
    wifi: ['WLAN-Adapter vorhanden', 'wlan', () => [wlan === true, flag(wlan)]],
    seb: ['Safe Exam Browser installiert', 'seb', () => [seb === true, flag(seb)]],
    vmrc: [
      'VMware Remote Console (direkt oder über Workstation/Player) installiert',
      'vmrc',
      () => [vmrc === true, flag(vmrc)],
    ],
    benchmark: [
      "Mindestens 1'000000 Benchmark Punkte",
      null,
      () => {
        const passes = runBenchmark(BENCHMARK_DURATION_MS);
        return [passes >= BENCHMARK_MIN_PASSES, passes];
      },
    ],
  };
  return CHECK_ROWS.map(({ id, feature }) => {
    const [requirement, source, rule] = rules[id];
    const [status, found] = rule();
    const error = source && typeof errors[source] === 'string' ? errors[source] : null;
    return { id, feature, requirement, status, found, error };
  });
}

export function isPassed(rows) {
  return rows.length > 0 && rows.every((row) => row.status === true);
}

/**
 * The finished run as one document, what fennick-check reports from: each
 * row's id, status, found value and error, in the overview's order.
 */
export function runDocument(rows) {
  return JSON.stringify({
    rows: rows.map(({ id, status, found, error }) => ({ id, status, found, error })),
  });
}
