// What the page measures itself: client hints, processor count, benchmark.

export const HINT_NAMES = ['architecture', 'model', 'platform', 'platformVersion', 'uaFullVersion'];

// Windows-based browsers report platformVersion 13.0.0 and up on Windows 11
// and at most 10.0.0 on Windows 10, so the major number alone tells them apart.
export const MIN_WINDOWS_MAJOR = 13;

/**
 * Hint values, null when the browser has no client hints at all (not a
 * fault, so nothing is logged), or undefined when the request failed.
 */
export async function fetchUserAgentData(nav = globalThis.navigator) {
  const userAgentData = nav?.userAgentData;
  if (!userAgentData) {
    return null;
  }
  try {
    return await userAgentData.getHighEntropyValues(HINT_NAMES);
  } catch (error) {
    console.error('Error fetching user agent data:', error);
    return undefined;
  }
}

// A missing or non-numeric part yields NaN, which satisfies no comparison.
function versionPart(parts, index) {
  const part = parts[index];
  return part !== undefined && /^\d+$/.test(part) ? Number(part) : NaN;
}

export function meetsOsRule(hints) {
  if (hints?.platform !== 'Windows') {
    return false;
  }
  const version = hints.platformVersion;
  if (typeof version !== 'string' || version === '') {
    return false;
  }
  const parts = version.split('.');
  const major = versionPart(parts, 0);
  return major >= MIN_WINDOWS_MAJOR;
}

export function meetsArchitectureRule(hints) {
  return hints?.platform === 'Windows' && hints.architecture === 'x86';
}

export function meetsCoreCountRule(nav = globalThis.navigator) {
  const count = nav?.hardwareConcurrency;
  if (!count) {
    return false;
  }
  const userAgent = nav.userAgent;
  return typeof userAgent === 'string' && userAgent.includes('Windows') && count >= 4;
}

/**
 * Counts busy-loop passes for `durationMs`: the benchmark's score.
 * Deliberately synchronous: any yield would lower the count and change what
 * the threshold means.
 */
export function runBenchmark(durationMs) {
  let passes = 0;
  const deadline = performance.now() + durationMs;
  while (performance.now() < deadline) {
    passes++;
  }
  return passes;
}
