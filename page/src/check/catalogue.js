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
// Which row is which, and which source feeds it: read by fennick-check too,
// so a row renamed here keeps its id and its found value there.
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
// catches its own failure.
const SOURCES = {
  cpu: fetchCpuInfo,
  hints: fetchUserAgentData,
  memory: fetchMemoryInfo,
  disk: fetchDiskInfo,
  wlan: fetchWlanInfo,
  seb: fetchSebInfo,
  vmrc: fetchVmrcInfo,
  hash: fetchUniqueHash,
};

/**
 * Asks all eight sources at once, in the order above, and returns their
 * answers by name, whatever order they settle in.
 */
export async function gatherAnswers() {
  const names = Object.keys(SOURCES);
  const answers = await Promise.all(names.map((name) => SOURCES[name]()));
  return Object.fromEntries(names.map((name, i) => [name, answers[i]]));
}

function atLeast(value, minimum) {
  return typeof value === 'number' && value !== 0 && value >= minimum;
}

/**
 * The eleven check rows in catalogue order, or null when the hints, the
 * memory or the disk answer is missing. Statuses are computed in order, so
 * the one-second benchmark runs last. `observed`, when given, receives what
 * the page measured itself in this run: hints, processor count, passes.
 */
export function buildCheckRows(answers, observed = undefined) {
  const { cpu, hints, memory, disk, wlan, seb, vmrc, hash } = answers;
  if (observed) {
    observed.hints = hints ?? null;
  }
  if (hints == null || memory == null || disk == null) {
    return null;
  }
  // Each rule runs only when its row is built, in the order rows.json gives.
  const rules = {
    os: ['Windows 11', () => meetsOsRule(hints)],
    // Shown as text: whatever the command answered never becomes markup.
    device_id: [typeof hash === 'string' ? hash : '', () => true],
    architecture: ['x86_64 (Windows)', () => meetsArchitectureRule(hints)],
    processor: ['Mindestens Intel Core i5 8. Gen / AMD Ryzen 5', () => cpu?.ok === true],
    cores: [
      'Mindestens 4 Kerne (Windows)',
      () => meetsCoreCountRule(globalThis.navigator, observed),
    ],
    memory: ['Mindestens 16GB', () => atLeast(memory.total_memory, MIN_TOTAL_MEMORY_KIB)],
    disk: ['Mindestens 128GB', () => atLeast(disk.total_disk, MIN_TOTAL_DISK_KIB)],
    wifi: ['WLAN-Adapter vorhanden', () => wlan === true],
    seb: ['Safe Exam Browser installiert', () => seb === true],
    vmrc: [
      'VMware Remote Console (direkt oder über Workstation/Player) installiert',
      () => vmrc === true,
    ],
    benchmark: [
      "Mindestens 1'000000 Benchmark Punkte",
      () => runBenchmark(BENCHMARK_DURATION_MS, BENCHMARK_MIN_PASSES, observed),
    ],
  };
  return CHECK_ROWS.map(({ id, feature }) => {
    const [requirement, rule] = rules[id];
    return { id, feature, requirement, status: rule() };
  });
}

export function isPassed(rows) {
  return rows.length > 0 && rows.every((row) => row.status === true);
}
