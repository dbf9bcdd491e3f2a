import { afterEach, beforeEach, vi } from 'vitest';

/**
 * Stands in for the host: answers each command call through the global
 * callback functions, like the host's response scripts do. `answers` maps a
 * command name to { value } or { error }, and optionally a delay in ms so
 * that answers can arrive out of order.
 */
export function installFakeHost(answers) {
  const messages = [];
  const post = vi.fn((message) => {
    messages.push(message);
    const answer = answers[message.cmd] ?? { error: `command ${message.cmd} not found` };
    const settle = () => {
      if ('error' in answer) {
        window[`_${message.error}`](answer.error);
      } else {
        window[`_${message.callback}`](answer.value);
      }
    };
    setTimeout(settle, answer.delay ?? 0);
  });
  Object.defineProperty(window, '__HOST_IPC__', { value: post, configurable: true });
  return { post, messages };
}

export function removeFakeHost() {
  delete window.__HOST_IPC__;
}

/**
 * Makes performance.now() report a clock under which every benchmark run
 * loops exactly `passes` times: the first read sets the deadline, the next
 * `passes` reads lie before it, the one after lies past it.
 */
export function fakeBenchmarkClock(passes) {
  let reads = 0;
  Object.defineProperty(performance, 'now', {
    value: () => {
      if (++reads <= passes + 1) {
        return 0;
      }
      reads = 0; // the next benchmark run starts a fresh count
      return 1_000_000;
    },
    configurable: true,
    writable: true,
  });
  return () => delete performance.now;
}

export const WINDOWS_11_HINTS = {
  architecture: 'x86',
  model: '',
  platform: 'Windows',
  platformVersion: '15.0.0',
  uaFullVersion: '126.0.6478.127',
};

export function fakeNavigator({
  hints = WINDOWS_11_HINTS,
  hardwareConcurrency = 8,
  userAgent = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36',
} = {}) {
  const nav = { hardwareConcurrency, userAgent };
  if (hints !== null) {
    nav.userAgentData = {
      getHighEntropyValues: vi.fn(async () => hints),
    };
  }
  return nav;
}

/** The page's seven commands, in the order a run asks them. */
export const COMMANDS = [
  'check_cpu',
  'get_memory_info',
  'get_disk_info',
  'check_wifi_adapter',
  'check_safe_exam_browser',
  'check_vmrc',
  'get_unique_hardware_hash',
];

/** Answers of a Windows laptop that meets every requirement. */
export function passingCommandAnswers() {
  return {
    check_cpu: { value: { ok: true, cpu: 'Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz' } },
    get_memory_info: { value: { total_memory: 16651428, avail_memory: 9012345 } },
    get_disk_info: { value: { total_disk: 249427964, avail_disk: 120000000 } },
    check_wifi_adapter: { value: true },
    check_safe_exam_browser: { value: true },
    check_vmrc: { value: true },
    get_unique_hardware_hash: { value: '9f3a0c1d2e4b5a67' },
  };
}

export const CATALOGUE = [
  ['Betriebssystem', 'Windows 11'],
  ['Geräte ID', null],
  ['Architektur', 'x86_64 (Windows)'],
  ['Prozessor', 'Mindestens Intel Core i5 8. Gen / AMD Ryzen 5'],
  ['Prozessorkerne', 'Mindestens 4 Kerne (Windows)'],
  ['Arbeitsspeicher', 'Mindestens 16GB'],
  ['Massenspeicher', 'Mindestens 128GB'],
  ['Netzwerk', 'WLAN-Adapter vorhanden'],
  ['SEB', 'Safe Exam Browser installiert'],
  ['VMRC', 'VMware Remote Console (direkt oder über Workstation/Player) installiert'],
  ['Benchmark', "Mindestens 1'000000 Benchmark Punkte"],
];

/**
 * A clock that advances a little on every read, fast enough for the
 * benchmark to pass, whoever else reads it (Vue measures its renders with
 * it). The step is a power of two so the arithmetic stays exact.
 */
export function steadyClock(readsPerMillisecond = 2048) {
  let reads = 0;
  Object.defineProperty(performance, 'now', {
    value: () => reads++ / readsPerMillisecond,
    configurable: true,
    writable: true,
  });
  return () => delete performance.now;
}

/**
 * The hooks a page test runs under: fake timers, the steady clock, and
 * console.error silenced and watched; each test's fakes undone after it.
 * Returns the running test's state: `consoleError`, the watch on
 * console.error, and `restoreClock`, which a test that sets another clock
 * replaces.
 */
export function usePageUnderTest() {
  const state = { consoleError: null, restoreClock: () => {} };
  beforeEach(() => {
    vi.useFakeTimers();
    state.restoreClock = steadyClock();
    state.consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    state.restoreClock();
    removeFakeHost();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
  return state;
}
