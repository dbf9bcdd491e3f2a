import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  fetchUserAgentData,
  meetsArchitectureRule,
  meetsCoreCountRule,
  meetsOsRule,
  runBenchmark,
} from '@/check/measurements.js';
import { fakeBenchmarkClock } from './helpers.js';

afterEach(() => vi.restoreAllMocks());

// Rows of a rule's table on one platform: each value with the same verdict.
const on = (platform, values, expected) => values.map((value) => [platform, value, expected]);

describe('operating-system rule (Windows 11 and later)', () => {
  it.each([
    ...on('Windows', ['13.0.0', '15.0.0', '13', '100.2.3'], true),
    ...on(
      'Windows',
      ['10.0.0', '12.9.9', '0.3.0', '', undefined, 'abc.0.0', '.13.0', ' 13.0.0', '0x10.0.0'],
      false,
    ),
    ['windows', '15.0.0', false],
    ['macOS', '14.5.0', false],
    ['Linux', '6.1.0', false],
    [undefined, '15.0.0', false],
  ])('platform %j, version %j → %s', (platform, platformVersion, expected) => {
    expect(meetsOsRule({ platform, platformVersion, architecture: 'x86' })).toBe(expected);
  });
});

describe('architecture rule', () => {
  it.each([
    ...on('Windows', ['x86'], true),
    ...on('Windows', ['arm', 'x86_64', '', undefined], false),
    ['Linux', 'x86', false],
    ['macOS', 'x86', false],
    ['macOS', 'arm', false],
  ])('platform %j, architecture %j → %s', (platform, architecture, expected) => {
    expect(meetsArchitectureRule({ platform, architecture, platformVersion: '15.0.0' })).toBe(
      expected,
    );
  });
});

describe('core-count rule', () => {
  const windowsAgent = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36';
  const linuxAgent = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36';
  it.each([
    [4, windowsAgent, true],
    [16, windowsAgent, true],
    [3, windowsAgent, false],
    [0, windowsAgent, false],
    [undefined, windowsAgent, false],
    [16, linuxAgent, false],
    [16, 'Mozilla/5.0 (windows NT 10.0)', false],
    [8, undefined, false],
  ])('hardwareConcurrency %j with %j → %s', (hardwareConcurrency, userAgent, expected) => {
    expect(meetsCoreCountRule({ hardwareConcurrency, userAgent })).toBe(expected);
  });

  it('reads the browser navigator when called without one', () => {
    vi.stubGlobal('navigator', { hardwareConcurrency: 4, userAgent: windowsAgent });
    expect(meetsCoreCountRule()).toBe(true);
    vi.unstubAllGlobals();
  });
});

describe('benchmark', () => {
  it.each([1000000, 2500000, 0])('counts %i loop passes within the time', (passes) => {
    const restore = fakeBenchmarkClock(passes);
    try {
      expect(runBenchmark(1000)).toBe(passes);
    } finally {
      restore();
    }
  });

  it('runs until the deadline set from the first clock read', () => {
    const reads = [500, 500, 1499.9, 1500, 1500];
    Object.defineProperty(performance, 'now', { value: () => reads.shift(), configurable: true });
    try {
      // Two reads before the deadline count two passes; the read at it ends the loop.
      expect(runBenchmark(1000)).toBe(2);
      expect(reads).toEqual([1500]);
    } finally {
      delete performance.now;
    }
  });
});

describe('fetchUserAgentData', () => {
  it('asks for the five hints in order and yields the dictionary', async () => {
    const hints = { platform: 'Windows', platformVersion: '15.0.0', architecture: 'x86' };
    const getHighEntropyValues = vi.fn(async () => hints);
    await expect(fetchUserAgentData({ userAgentData: { getHighEntropyValues } })).resolves.toBe(
      hints,
    );
    expect(getHighEntropyValues).toHaveBeenCalledWith([
      'architecture',
      'model',
      'platform',
      'platformVersion',
      'uaFullVersion',
    ]);
  });

  it('yields null without a console line when the browser has no client hints', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(fetchUserAgentData({})).resolves.toBeNull();
    expect(error).not.toHaveBeenCalled();
  });

  it('logs a rejected request and yields nothing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = new Error('denied');
    const nav = { userAgentData: { getHighEntropyValues: () => Promise.reject(failure) } };
    await expect(fetchUserAgentData(nav)).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith('Error fetching user agent data:', failure);
  });
});
