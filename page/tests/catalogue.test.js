import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  buildCheckRows,
  CHECK_ROWS,
  gatherAnswers,
  isPassed,
  runDocument,
} from '@/check/catalogue.js';
import {
  CATALOGUE,
  COMMANDS,
  fakeBenchmarkClock,
  fakeNavigator,
  installFakeHost,
  passingCommandAnswers,
  removeFakeHost,
  WINDOWS_11_HINTS,
} from './helpers.js';

let restoreClock;
let consoleError;

function useNavigator(options) {
  vi.stubGlobal('navigator', fakeNavigator(options));
}

async function runWith(answers, navigatorOptions) {
  useNavigator(navigatorOptions);
  installFakeHost(answers);
  return buildCheckRows(await gatherAnswers());
}

function statusOf(rows, feature) {
  return rows.find((row) => row.feature === feature).status;
}

function failingFeatures(rows) {
  return rows.filter((row) => !row.status).map((row) => row.feature);
}

beforeEach(() => {
  restoreClock = fakeBenchmarkClock(1000000);
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  restoreClock();
  removeFakeHost();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('a check run', () => {
  it('builds the eleven rows in catalogue order, all passed, on a qualifying laptop', async () => {
    const rows = await runWith(passingCommandAnswers());
    expect(rows.map((row) => [row.feature, row.requirement])).toEqual(
      CATALOGUE.map(([feature, requirement]) => [feature, requirement ?? '9f3a0c1d2e4b5a67']),
    );
    expect(rows.map((row) => row.id)).toEqual(CHECK_ROWS.map((row) => row.id));
    expect(failingFeatures(rows)).toEqual([]);
    expect(isPassed(rows)).toBe(true);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it('asks the seven commands in order, with no arguments', async () => {
    useNavigator();
    const { messages } = installFakeHost(passingCommandAnswers());
    await gatherAnswers();
    expect(messages.map((m) => m.cmd)).toEqual(COMMANDS);
    expect(messages.every((m) => Object.keys(m).length === 3)).toBe(true);
  });

  it('matches each answer to its source whatever order they arrive in', async () => {
    const answers = passingCommandAnswers();
    const delays = [70, 10, 60, 20, 50, 30, 40];
    Object.values(answers).forEach((answer, i) => (answer.delay = delays[i]));
    answers.check_vmrc.value = false;
    const rows = await runWith(answers);
    expect(rows.map((row) => row.feature)).toEqual(CATALOGUE.map(([feature]) => feature));
    expect(failingFeatures(rows)).toEqual(['VMRC']);
    expect(isPassed(rows)).toBe(false);
  });

  it('starts all eight sources before any answer arrives', async () => {
    const nav = fakeNavigator();
    vi.stubGlobal('navigator', nav);
    const { post } = installFakeHost(passingCommandAnswers());
    const pending = gatherAnswers();
    expect(post).toHaveBeenCalledTimes(7);
    expect(nav.userAgentData.getHighEntropyValues).toHaveBeenCalledTimes(1);
    await pending;
  });
});

describe('thresholds', () => {
  // The size a row demands, by the command that reports it: its total in KiB
  // and whether the row passes.
  const sizes = (command, total, feature, cases) =>
    cases.map(([value, expected]) => [total, value, expected, command, feature]);
  it.each([
    ...sizes('get_memory_info', 'total_memory', 'Arbeitsspeicher', [
      [16000000, true],
      [15999999, false],
      [16777216, true],
      [0, false],
      [undefined, false],
      ['16000000', false],
    ]),
    ...sizes('get_disk_info', 'total_disk', 'Massenspeicher', [
      [128974848, true],
      [128974847, false],
      [125000000, false],
      [134217728, true],
      [0, false],
      [undefined, false],
    ]),
  ])('%s %j KiB → %s', async (total, value, expected, command, feature) => {
    const answers = passingCommandAnswers();
    answers[command].value = { [total]: value, [total.replace('total_', 'avail_')]: 1 };
    expect(statusOf(await runWith(answers), feature)).toBe(expected);
  });

  it.each([
    [1000000, true],
    [999999, false],
  ])('benchmark with %i loop passes → %s', async (passes, expected) => {
    restoreClock();
    restoreClock = fakeBenchmarkClock(passes);
    expect(statusOf(await runWith(passingCommandAnswers()), 'Benchmark')).toBe(expected);
  });
});

describe('rows that demand the JSON boolean true', () => {
  const cases = [
    ['check_cpu', 'Prozessor', (value) => ({ ok: value, cpu: 'Intel(R) Core(TM) i5-8250U' })],
    ['check_wifi_adapter', 'Netzwerk', (value) => value],
    ['check_safe_exam_browser', 'SEB', (value) => value],
    ['check_vmrc', 'VMRC', (value) => value],
  ];
  it.each(cases.flatMap((c) => [[...c, 'true'], [...c, 1], [...c, false], [...c, null]]))(
    '%s answering %#: row %s fails',
    async (command, feature, wrap, value) => {
      const answers = passingCommandAnswers();
      answers[command].value = wrap(value);
      const rows = await runWith(answers);
      expect(failingFeatures(rows)).toEqual([feature]);
    },
  );
});

describe('a failing command', () => {
  it.each([
    ['check_cpu', 'Error fetching cpu info:', 'Prozessor'],
    ['check_wifi_adapter', 'Error fetching wlan info:', 'Netzwerk'],
    ['check_safe_exam_browser', 'Error fetching seb info:', 'SEB'],
    ['check_vmrc', 'Error fetching vmrc info:', 'VMRC'],
  ])('%s logs %j and fails row %s only', async (command, prefix, feature) => {
    const answers = passingCommandAnswers();
    answers[command] = { error: 'Access is denied.' };
    const rows = await runWith(answers);
    expect(consoleError.mock.calls).toEqual([
      [prefix, 'Access is denied.'],
    ]);
    expect(rows).toHaveLength(11);
    expect(failingFeatures(rows)).toEqual([feature]);
  });

  it('get_unique_hardware_hash logs its prefix; the row passes with an empty cell', async () => {
    const answers = passingCommandAnswers();
    answers.get_unique_hardware_hash = { error: 'no network adapter address found' };
    const rows = await runWith(answers);
    expect(consoleError.mock.calls).toEqual([
      ['Error fetching unique hash:', 'no network adapter address found'],
    ]);
    expect(rows[1]).toEqual({
      id: 'device_id',
      feature: 'Geräte ID',
      requirement: '',
      status: true,
      found: null,
      error: 'no network adapter address found',
    });
    expect(isPassed(rows)).toBe(true);
  });

  it.each([
    ['get_memory_info', 'Error fetching memory info:'],
    ['get_disk_info', 'Error fetching disk info:'],
  ])('%s logs %j and no rows are built', async (command, prefix) => {
    const answers = passingCommandAnswers();
    answers[command] = { error: 'denied' };
    expect(await runWith(answers)).toBeNull();
    expect(consoleError.mock.calls).toEqual([[prefix, 'denied']]);
  });
});

describe('missing hints', () => {
  it('no client hints in the browser: no rows, nothing logged', async () => {
    expect(await runWith(passingCommandAnswers(), { hints: null })).toBeNull();
    expect(consoleError).not.toHaveBeenCalled();
  });

  it('a rejected hint request: no rows, the failure logged', async () => {
    useNavigator();
    navigator.userAgentData.getHighEntropyValues.mockRejectedValue('NotAllowedError');
    installFakeHost(passingCommandAnswers());
    expect(buildCheckRows(await gatherAnswers())).toBeNull();
    expect(consoleError).toHaveBeenCalledWith('Error fetching user agent data:', 'NotAllowedError');
  });

  it('macOS fails both hint rows and the Windows-only core row; all eleven rows are built', async () => {
    const rows = await runWith(passingCommandAnswers(), {
      hints: { ...WINDOWS_11_HINTS, platform: 'macOS', platformVersion: '14.5.0', architecture: 'arm' },
      userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)',
    });
    expect(rows).toHaveLength(11);
    expect(failingFeatures(rows)).toEqual(['Betriebssystem', 'Architektur', 'Prozessorkerne']);
  });
});

describe('the device identifier cell', () => {
  // The page shows it as text (the page's markup tests hold it to that), so
  // the row keeps it as the command answered it; only a string is shown.
  it('shows the identifier as the command answered it', () => {
    const answers = {
      hints: WINDOWS_11_HINTS,
      memory: { total_memory: 16000000 },
      disk: { total_disk: 128974848 },
      wlan: true,
      seb: true,
      vmrc: true,
    };
    const rowFor = (hash) => buildCheckRows({ answers: { ...answers, hash } })[1].requirement;
    expect(rowFor('00ff')).toBe('00ff');
    expect(rowFor('<img src=x onerror=alert(1)>')).toBe('<img src=x onerror=alert(1)>');
    expect(rowFor(42)).toBe('');
    expect(rowFor(undefined)).toBe('');
  });
});

describe('verdict', () => {
  it.each([
    [[], false],
    [[{ status: true }], true],
    [[{ status: true }, { status: false }], false],
    [[{ status: 'true' }], false],
  ])('%j → %s', (rows, expected) => {
    expect(isPassed(rows)).toBe(expected);
  });
});

describe('what each row found', () => {
  // Worked by hand from the answers below: the figures in KiB, the hints as
  // the browser names them, the passes as the fake clock counts them.
  async function foundBy(answers, navigatorOptions = {}) {
    restoreClock();
    restoreClock = fakeBenchmarkClock(3141592);
    const rows = await runWith(answers, navigatorOptions);
    return Object.fromEntries(rows.map((row) => [row.id, [row.found, row.error]]));
  }

  it("is each source's answer, shaped per row, with the error of a failed command", async () => {
    const answers = passingCommandAnswers();
    answers.get_memory_info.value = { total_memory: 16777216, avail_memory: 8388608 };
    answers.get_disk_info.value = { total_disk: 250000000, avail_disk: 120000000 };
    answers.check_safe_exam_browser.value = false;
    answers.check_vmrc = { error: 'Zugriff verweigert' };
    answers.get_unique_hardware_hash = { error: 'program not found' };
    expect(
      await foundBy(answers, { hints: { ...WINDOWS_11_HINTS, bitness: '64' }, hardwareConcurrency: 8 }),
    ).toEqual({
      os: [{ platform: 'Windows', platform_version: '15.0.0' }, null],
      device_id: [null, 'program not found'],
      architecture: [{ architecture: 'x86', bitness: '64' }, null],
      processor: [true, null],
      cores: [8, null],
      memory: [{ total_kib: 16777216, free_kib: 8388608 }, null],
      disk: [{ total_kib: 250000000, free_kib: 120000000 }, null],
      wifi: [true, null],
      seb: [false, null],
      vmrc: [null, 'Zugriff verweigert'],
      benchmark: [3141592, null],
    });
  });

  it('is nothing where a source leaves a part out or answers zeros', async () => {
    const answers = passingCommandAnswers();
    answers.check_cpu.value = { cpu: 'x' };
    answers.get_memory_info.value = { total_memory: 16777216, avail_memory: -1 };
    answers.get_disk_info.value = { total_disk: 0, avail_disk: 0 };
    answers.check_wifi_adapter.value = 'true';
    answers.get_unique_hardware_hash.value = 42;
    answers.check_safe_exam_browser = { error: { code: 5 } };
    const found = await foundBy(answers, {
      hints: { architecture: 'x86', platformVersion: '15.0.0' },
      hardwareConcurrency: 2.5,
    });
    expect(found.os).toEqual([{ platform: null, platform_version: '15.0.0' }, null]);
    expect(found.architecture).toEqual([{ architecture: 'x86', bitness: null }, null]);
    expect(found.processor).toEqual([null, null]);
    expect(found.cores).toEqual([null, null]);
    expect(found.memory).toEqual([{ total_kib: 16777216, free_kib: null }, null]);
    expect(found.disk).toEqual([null, null]);
    expect(found.wifi).toEqual([null, null]);
    expect(found.device_id).toEqual([null, null]);
    // Only a text is an error a person can read.
    expect(found.seb).toEqual([null, null]);
  });

  it('keeps a full disk as a figure', async () => {
    const answers = passingCommandAnswers();
    answers.get_disk_info.value = { total_disk: 250000000, avail_disk: 0 };
    expect((await foundBy(answers)).disk).toEqual([{ total_kib: 250000000, free_kib: 0 }, null]);
  });

  it('goes into one document of ids, statuses, findings and errors, in overview order', () => {
    const rows = [
      { id: 'seb', feature: 'SEB', requirement: 'x', status: false, found: false, error: null },
      { id: 'device_id', feature: 'Geräte ID', requirement: '', status: true, found: null, error: 'kein "Wert"' },
    ];
    expect(runDocument(rows)).toBe(
      '{"rows":[{"id":"seb","status":false,"found":false,"error":null},' +
        '{"id":"device_id","status":true,"found":null,"error":"kein \\"Wert\\""}]}',
    );
  });
});

// fennick-check reads rows.json at its build to name each row; these hold the
// file to what the page does.
describe('the row list shared with fennick-check', () => {
  it('gives every row a distinct ASCII id, in the order the rows are built', async () => {
    const ids = CHECK_ROWS.map((row) => row.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const id of ids) expect(id).toMatch(/^[a-z][a-z_]*$/);
    const rows = await runWith(passingCommandAnswers());
    expect(rows.map((row) => row.feature)).toEqual(CHECK_ROWS.map((row) => row.feature));
  });

  // For each row: what takes its source away.
  const starve = {
    os: (run) => (run.hints = { ...WINDOWS_11_HINTS, platformVersion: '10.0.0' }),
    architecture: (run) => (run.hints = { ...WINDOWS_11_HINTS, architecture: 'arm' }),
    cores: (run) => (run.hardwareConcurrency = 2),
    benchmark: (run) => (run.passes = 10),
    processor: (run) => (run.answers.check_cpu.value.ok = false),
    memory: (run) => (run.answers.get_memory_info.value.total_memory = 0),
    disk: (run) => (run.answers.get_disk_info.value.total_disk = 0),
    wifi: (run) => (run.answers.check_wifi_adapter.value = false),
    seb: (run) => (run.answers.check_safe_exam_browser.value = false),
    vmrc: (run) => (run.answers.check_vmrc.value = false),
    device_id: (run) =>
      (run.answers.get_unique_hardware_hash = { error: 'no address' }),
  };

  it.each(CHECK_ROWS.map((row) => [row.id, row.feature]))(
    'row %s loses its source: only that row changes',
    async (id, feature) => {
      expect(Object.keys(starve)).toContain(id);
      const run = { answers: passingCommandAnswers(), hints: WINDOWS_11_HINTS };
      starve[id](run);
      restoreClock();
      restoreClock = fakeBenchmarkClock(run.passes ?? 1000000);
      const rows = await runWith(run.answers, {
        hints: run.hints,
        hardwareConcurrency: run.hardwareConcurrency ?? 8,
      });
      restoreClock();
      restoreClock = fakeBenchmarkClock(1000000);
      const baseline = await runWith(passingCommandAnswers());
      const changed = rows.filter((row, i) => JSON.stringify(row) !== JSON.stringify(baseline[i]));
      expect(changed.map((row) => row.feature)).toEqual([feature]);
    },
  );
});
