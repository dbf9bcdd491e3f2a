// The check's four screens: how long the running screen shows before anything
// is asked, and each screen's heading, which is also what the live region
// says when that screen appears (the running screen's gear is decoration and
// not part of it).

// Nothing is asked during this delay; the running screen is on show.
export const START_DELAY_MS = 5000;

export const HEADINGS = {
  start: 'TAVIR - Fennick',
  running: 'Dein Check läuft gerade',
  passed: 'Dein Gerät erfüllt die Anforderungen 👍',
  failed: 'Dein Gerät erfüllt leider nicht alle Anforderungen 😮',
};
