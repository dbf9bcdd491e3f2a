import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '@/api/invoke.js';
import { removeFakeHost } from './helpers.js';

function ownCallbackNames() {
  return Object.getOwnPropertyNames(window).filter((name) => /^_\d+$/.test(name));
}

describe('invoke', () => {
  let posted;
  afterEach(() => {
    removeFakeHost();
    vi.restoreAllMocks();
  });

  function captureHost() {
    posted = [];
    Object.defineProperty(window, '__HOST_IPC__', {
      value: (message) => posted.push(message),
      configurable: true,
    });
  }

  it('draws both ids from crypto and posts exactly cmd, callback and error', () => {
    captureHost();
    const ids = [4294967295, 0];
    vi.spyOn(crypto, 'getRandomValues').mockImplementation((array) => {
      expect(array).toBeInstanceOf(Uint32Array);
      expect(array).toHaveLength(1);
      array[0] = ids.shift();
      return array;
    });
    invoke('get_memory_info');
    expect(posted).toEqual([{ cmd: 'get_memory_info', callback: 4294967295, error: 0 }]);
    expect(Object.keys(posted[0])).toEqual(['cmd', 'callback', 'error']);
    window._4294967295('done');
  });

  it('draws again a number that a pending call or its own success function already has', async () => {
    captureHost();
    // The first call takes 5 and 6; the second draws 5, 6 (both pending), 7,
    // and 7 again (its own success function) before 8.
    const ids = [5, 6, 5, 6, 7, 7, 8];
    vi.spyOn(crypto, 'getRandomValues').mockImplementation((array) => {
      array[0] = ids.shift();
      return array;
    });
    const first = invoke('check_cpu');
    const second = invoke('check_vmrc');
    expect(posted.map(({ callback, error }) => [callback, error])).toEqual([
      [5, 6],
      [7, 8],
    ]);
    window._7('second');
    window._5('first');
    await expect(first).resolves.toBe('first');
    await expect(second).resolves.toBe('second');
  });

  it('defines both functions non-writable, non-enumerable and deletable', () => {
    captureHost();
    invoke('check_vmrc');
    const { callback, error } = posted[0];
    for (const id of [callback, error]) {
      const descriptor = Object.getOwnPropertyDescriptor(window, `_${id}`);
      expect(descriptor).toMatchObject({ writable: false, enumerable: false, configurable: true });
      expect(typeof descriptor.value).toBe('function');
    }
    expect(Object.keys(window)).not.toContain(`_${callback}`);
    window[`_${callback}`](true);
  });

  it.each([
    ['success', 'callback', 'resolves', { ok: true, cpu: 'x' }],
    ['failure', 'error', 'rejects', 'command check_cpux not found'],
  ])('after the %s function runs, both functions are gone', async (_, member, outcome, value) => {
    captureHost();
    const before = ownCallbackNames();
    const call = invoke('check_cpu');
    expect(ownCallbackNames()).toHaveLength(before.length + 2);
    window[`_${posted[0][member]}`](value);
    await expect(call)[outcome].toEqual(value);
    expect(ownCallbackNames()).toEqual(before);
  });

  it('spreads arguments after the three members, so they can replace them', () => {
    captureHost();
    invoke('check_cpu', { verbose: 1, cmd: 'other' });
    expect(posted[0]).toMatchObject({ cmd: 'other', verbose: 1 });
    window[`_${posted[0].callback}`](null);
  });

  it('stays pending until the host answers', async () => {
    captureHost();
    vi.useFakeTimers();
    let settled = false;
    const call = invoke('check_cpu').then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(settled).toBe(false);
    vi.useRealTimers();
    window[`_${posted[0].callback}`](1);
    await call;
    expect(settled).toBe(true);
  });

  it('rejects and leaves nothing behind when there is no host to post to', async () => {
    removeFakeHost();
    const before = ownCallbackNames();
    await expect(invoke('check_cpu')).rejects.toBeInstanceOf(TypeError);
    expect(ownCallbackNames()).toEqual(before);
  });
});
