import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { flushPromises, mount } from '@vue/test-utils';
import SystemCheck from '@/components/SystemCheck.vue';
import { runBenchmark } from '@/check/measurements.js';
import { REQUIREMENTS_DOCUMENT_URL } from '@/settings.js';
import {
  CATALOGUE,
  fakeNavigator,
  installFakeHost,
  passingCommandAnswers,
  removeFakeHost,
  steadyClock,
  WINDOWS_11_HINTS,
} from './helpers.js';

// The benchmark itself, only watched: when it starts and how often.
vi.mock('@/check/measurements.js', async (importOriginal) => {
  const actual = await importOriginal();
  return { ...actual, runBenchmark: vi.fn(actual.runBenchmark) };
});

const PRIMARY_BUTTON =
  'relative isolate inline-block w-full overflow-hidden rounded-full border-2 border-velm-anthrazit bg-white px-6 py-2.5 text-lg !font-bold text-velm-anthrazit outline-none ring-velm-anthrazit transition-opacity before:absolute before:left-0 before:top-0 before:-z-10 before:h-full before:w-0 before:rounded-full before:bg-velm-grau-200 before:transition-all hover:before:w-full focus-visible:ring focus-visible:ring-offset-2 focus-visible:before:w-full md:w-max';
const TEXT_BUTTON =
  'relative block font-bold outline-none after:absolute after:inset-x-0 after:bottom-0 after:h-[0.09375em] after:bg-current hover:after:animate-swish focus:ring-velm-anthrazit focus-visible:ring focus-visible:ring-offset-2';
const INLINE_LINK =
  'relative whitespace-nowrap outline-none after:absolute after:inset-x-0 after:bottom-0 after:h-[0.09375em] after:bg-current after:will-change-transform hover:after:animate-swish focus:ring-velm-anthrazit focus-visible:ring focus-visible:ring-offset-2 hover:enabled:text-gray-900';
const PANEL_TAIL = 'px-5 py-11 md:p-20 lg:flex lg:w-1/2 lg:flex-col lg:justify-between';

// Each screen by its heading, as a person tells them apart.
const SCREEN_HEADINGS = {
  start: 'TAVIR - Fennick',
  running: 'Dein Check läuft gerade',
  passed: 'Dein Gerät erfüllt die Anforderungen',
  failed: 'Dein Gerät erfüllt leider nicht alle Anforderungen',
};

// The panel's classes are the screen's look (its colour and layout), so this
// one table holds them as they are.
const SCREEN_PANELS = {
  start: `w-full flex-grow rounded-3xl bg-velm-lichtblau ${PANEL_TAIL}`,
  running: 'rounded-3xl bg-velm-grau-200 px-5 py-11 md:-mt-12 md:py-16 md:pl-20 md:pr-32',
  passed: `flex-grow rounded-3xl bg-velm-mintgruen-500 ${PANEL_TAIL}`,
  failed: `flex-grow rounded-3xl bg-velm-lotusrot-500 ${PANEL_TAIL}`,
};

const squeeze = (text) => text.replace(/\s+/g, ' ').trim();

function shownScreens(wrapper) {
  return wrapper.findAll('h1').map((h1) => {
    const heading = squeeze(h1.text());
    const found = Object.entries(SCREEN_HEADINGS).find(([, start]) => heading.startsWith(start));
    return found ? found[0] : `unknown heading: ${heading}`;
  });
}

// The coloured panel around the screen's heading.
function screenPanel(wrapper) {
  return wrapper.find('h1').element.closest('.rounded-3xl');
}

// Each overview row as a person reads it: feature, requirement, status text.
function overviewRows(wrapper) {
  return wrapper.findAll('[data-row]').map((li) => [
    li.find('[data-cell="feature"]').text(),
    li.find('[data-cell="requirement"]').text(),
    squeeze(li.element.lastElementChild.textContent),
  ]);
}

function buttonNamed(wrapper, label) {
  return wrapper.findAll('button').find((b) => b.text() === label);
}

let restoreClock;
let consoleError;

beforeEach(() => {
  vi.useFakeTimers();
  restoreClock = steadyClock();
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  restoreClock();
  removeFakeHost();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function mountWith(navigatorOptions) {
  vi.stubGlobal('navigator', fakeNavigator(navigatorOptions));
  const wrapper = mount(SystemCheck);
  await flushPromises();
  return wrapper;
}

// Puts the check into a state directly: its rows, whether a run is on.
async function show(wrapper, state) {
  Object.assign(wrapper.vm, state);
  await nextTick();
}

async function completeRun(wrapper) {
  await buttonNamed(wrapper, 'Jetzt check starten').trigger('click');
  await vi.advanceTimersByTimeAsync(5000);
  await vi.runAllTimersAsync();
  await flushPromises();
}

describe('start button', () => {
  it('appears only once the hints have arrived', async () => {
    let answer;
    const nav = fakeNavigator();
    nav.userAgentData.getHighEntropyValues = () => new Promise((r) => (answer = r));
    vi.stubGlobal('navigator', nav);
    const wrapper = mount(SystemCheck);
    await flushPromises();
    expect(shownScreens(wrapper)).toEqual(['start']);
    expect(wrapper.find('button').exists()).toBe(false);
    answer({ platform: 'Windows', platformVersion: '15.0.0', architecture: 'x86' });
    await flushPromises();
    expect(wrapper.find('button').text()).toBe('Jetzt check starten');
    expect(wrapper.find('button').attributes('class')).toBe(PRIMARY_BUTTON);
  });

  it('never appears without navigator.userAgentData, and nothing is logged', async () => {
    const wrapper = await mountWith({ hints: null });
    expect(wrapper.find('button').exists()).toBe(false);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it('does not appear when the hint request is rejected; the failure is logged', async () => {
    const nav = fakeNavigator();
    nav.userAgentData.getHighEntropyValues.mockRejectedValue('blocked');
    vi.stubGlobal('navigator', nav);
    const wrapper = mount(SystemCheck);
    await flushPromises();
    expect(wrapper.find('button').exists()).toBe(false);
    expect(consoleError).toHaveBeenCalledWith('Error fetching user agent data:', 'blocked');
  });
});

describe('a check run', () => {
  it('waits 5000 ms on the running screen before asking anything, then shows the passed screen', async () => {
    const { post } = installFakeHost(passingCommandAnswers());
    const wrapper = await mountWith();
    await buttonNamed(wrapper, 'Jetzt check starten').trigger('click');
    expect(shownScreens(wrapper)).toEqual(['running']);
    expect(wrapper.find('h1').text()).toBe('Dein Check läuft gerade ⚙️');
    expect(wrapper.find('h1 span').classes()).toEqual(['inline-block', 'animate-spin']);
    expect(wrapper.find('button').exists()).toBe(false);

    await vi.advanceTimersByTimeAsync(4999);
    expect(post).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(post).toHaveBeenCalledTimes(7);
    await vi.runAllTimersAsync();
    await flushPromises();

    expect(shownScreens(wrapper)).toEqual(['passed']);
    expect(wrapper.find('h1').text()).toBe('Dein Gerät erfüllt die Anforderungen 👍');
    expect(overviewRows(wrapper)).toEqual(
      CATALOGUE.map(([feature, requirement]) => [
        feature,
        requirement ?? '9f3a0c1d2e4b5a67',
        'erreicht',
      ]),
    );
  });

  it('shows the failed screen with exactly the failing row marked', async () => {
    const answers = passingCommandAnswers();
    answers.check_safe_exam_browser = { error: 'Access is denied.' };
    installFakeHost(answers);
    const wrapper = await mountWith();
    await completeRun(wrapper);

    expect(shownScreens(wrapper)).toEqual(['failed']);
    expect(wrapper.find('h1').text()).toBe('Dein Gerät erfüllt leider nicht alle Anforderungen 😮');
    const statuses = overviewRows(wrapper).map(([feature, , status]) => [feature, status]);
    expect(statuses.filter(([, status]) => status !== 'erreicht')).toEqual([
      ['SEB', 'nicht erreicht'],
    ]);
    const failedRow = wrapper.findAll('#uebersicht + ul > li')[8];
    expect(failedRow.find('.bg-velm-n-rot svg').attributes('viewBox')).toBe('0 0 12 11');
    expect(wrapper.findAll('.bg-velm-n-green svg path')[0].attributes()).toMatchObject({
      d: 'M1 4.9375L2.99377 7.16664C3.39129 7.6111 4.08697 7.6111 4.48449 7.16664L10 1',
      stroke: 'white',
      'stroke-width': '2',
      'stroke-linecap': 'round',
    });
    expect(consoleError).toHaveBeenCalledWith('Error fetching seb info:', 'Access is denied.');
  });

  it.each(['get_memory_info', 'get_disk_info'])(
    'returns to the start screen with its button when %s fails',
    async (command) => {
      const answers = passingCommandAnswers();
      answers[command] = { error: 'failed' };
      installFakeHost(answers);
      const wrapper = await mountWith();
      await completeRun(wrapper);
      expect(shownScreens(wrapper)).toEqual(['start']);
      expect(wrapper.find('#uebersicht').exists()).toBe(false);
      expect(buttonNamed(wrapper, 'Jetzt check starten')).toBeDefined();
    },
  );

  it('"Check erneut starten" removes the overview at once and asks every source afresh', async () => {
    const { post } = installFakeHost(passingCommandAnswers());
    const wrapper = await mountWith();
    await completeRun(wrapper);
    const rerun = buttonNamed(wrapper, 'Check erneut starten');
    expect(rerun.attributes('class')).toBe(PRIMARY_BUTTON.replace('inline-block', 'block'));

    await rerun.trigger('click');
    expect(wrapper.find('#uebersicht').exists()).toBe(false);
    expect(shownScreens(wrapper)).toEqual(['running']);
    await vi.runAllTimersAsync();
    await flushPromises();
    expect(post).toHaveBeenCalledTimes(14);
    expect(shownScreens(wrapper)).toEqual(['passed']);
  });

  it('a re-run that builds no rows ends on the start screen, not on the old results', async () => {
    const answers = passingCommandAnswers();
    installFakeHost(answers);
    const wrapper = await mountWith();
    await completeRun(wrapper);
    expect(shownScreens(wrapper)).toEqual(['passed']);

    answers.get_disk_info = { error: 'The device is not ready.' };
    await buttonNamed(wrapper, 'Check erneut starten').trigger('click');
    await vi.runAllTimersAsync();
    await flushPromises();
    expect(shownScreens(wrapper)).toEqual(['start']);
    expect(wrapper.vm.systemChecks).toEqual([]);
  });

  it('"Zurück zur Startseite" shows the start screen with its button, without a new hint request', async () => {
    installFakeHost(passingCommandAnswers());
    const nav = fakeNavigator();
    vi.stubGlobal('navigator', nav);
    const wrapper = mount(SystemCheck);
    await flushPromises();
    await completeRun(wrapper);
    const requests = nav.userAgentData.getHighEntropyValues.mock.calls.length;

    const back = buttonNamed(wrapper, 'Zurück zur Startseite');
    expect(back.attributes('class')).toBe(TEXT_BUTTON);
    await back.trigger('click');
    expect(shownScreens(wrapper)).toEqual(['start']);
    expect(buttonNamed(wrapper, 'Jetzt check starten')).toBeDefined();
    expect(nav.userAgentData.getHighEntropyValues).toHaveBeenCalledTimes(requests);
  });
});

describe('a run asks for the hints itself', () => {
  async function mountThenAnswerTheRun(runHints) {
    installFakeHost(passingCommandAnswers());
    const nav = fakeNavigator({ hints: WINDOWS_11_HINTS });
    vi.stubGlobal('navigator', nav);
    const wrapper = mount(SystemCheck);
    await flushPromises();
    runHints(nav.userAgentData.getHighEntropyValues);
    await completeRun(wrapper);
    expect(nav.userAgentData.getHighEntropyValues).toHaveBeenCalledTimes(2);
    return wrapper;
  }

  it.each([
    ['Windows 10', ['Betriebssystem'], { ...WINDOWS_11_HINTS, platformVersion: '10.0.0' }],
    ['Windows on Arm', ['Architektur'], { ...WINDOWS_11_HINTS, architecture: 'arm' }],
    [
      'macOS',
      ['Betriebssystem', 'Architektur'],
      { ...WINDOWS_11_HINTS, platform: 'macOS', platformVersion: '14.5.0', architecture: 'arm' },
    ],
  ])('mounted on Windows 11, a run answered with %s fails exactly %j', async (_, failing, hints) => {
    const wrapper = await mountThenAnswerTheRun((ask) => ask.mockResolvedValue(hints));
    expect(shownScreens(wrapper)).toEqual(['failed']);
    const rows = overviewRows(wrapper);
    expect(rows.map(([feature]) => feature)).toEqual(CATALOGUE.map(([feature]) => feature));
    expect(rows.filter(([, , status]) => status !== 'erreicht').map(([feature]) => feature)).toEqual(
      failing,
    );
  });

  it('a run whose own request is rejected ends on the start screen and logs why', async () => {
    const wrapper = await mountThenAnswerTheRun((ask) => ask.mockRejectedValue('blocked'));
    expect(shownScreens(wrapper)).toEqual(['start']);
    expect(wrapper.find('#uebersicht').exists()).toBe(false);
    expect(consoleError).toHaveBeenCalledWith('Error fetching user agent data:', 'blocked');
  });
});

describe('the benchmark', () => {
  const HELD_MS = 60_000;
  const SOURCES = [
    'check_cpu',
    'client hints',
    'get_memory_info',
    'get_disk_info',
    'check_wifi_adapter',
    'check_safe_exam_browser',
    'check_vmrc',
    'get_unique_hardware_hash',
  ];

  it.each(SOURCES)('waits for %s, then runs once', async (source) => {
    const answers = passingCommandAnswers();
    if (source in answers) {
      answers[source].delay = HELD_MS;
    }
    installFakeHost(answers);
    const nav = fakeNavigator();
    vi.stubGlobal('navigator', nav);
    const wrapper = mount(SystemCheck);
    await flushPromises();
    if (source === 'client hints') {
      nav.userAgentData.getHighEntropyValues.mockImplementation(
        () => new Promise((resolve) => setTimeout(() => resolve(WINDOWS_11_HINTS), HELD_MS)),
      );
    }
    runBenchmark.mockClear();

    await buttonNamed(wrapper, 'Jetzt check starten').trigger('click');
    await vi.advanceTimersByTimeAsync(5000 + HELD_MS - 1);
    expect(runBenchmark).not.toHaveBeenCalled();
    expect(shownScreens(wrapper)).toEqual(['running']);

    await vi.advanceTimersByTimeAsync(1);
    await vi.runAllTimersAsync();
    await flushPromises();
    expect(runBenchmark).toHaveBeenCalledTimes(1);
    expect(shownScreens(wrapper)).toEqual(['passed']);
  });
});

describe('screens', () => {
  const passedRows = [{ feature: 'Betriebssystem', requirement: 'Windows 11', status: true }];
  const failedRows = [...passedRows, { feature: 'VMRC', requirement: 'x', status: false }];

  it.each([
    [[], false, 'start', false],
    [[], true, 'running', false],
    [passedRows, true, 'running', false],
    [passedRows, false, 'passed', true],
    [failedRows, false, 'failed', true],
  ])('rows %j, running %s → %s screen, overview %s', async (rows, running, screen, overview) => {
    const wrapper = await mountWith();
    await show(wrapper, { systemChecks: rows, systemChecksRunning: running });
    expect(shownScreens(wrapper)).toEqual([screen]);
    expect(screenPanel(wrapper).getAttribute('class')).toBe(SCREEN_PANELS[screen]);
    expect(wrapper.find('#uebersicht').exists()).toBe(overview);
  });

  it.each([
    [
      'start',
      [],
      false,
      'TAVIR - Fennick ' +
        'Hier kannst du ganz einfach prüfen, ob dein Gerät den Anforderungen der Abteilung TAVIR ' +
        'entspricht. Unser praktisches Tool ermöglicht es dir, schnell und unkompliziert ' +
        'festzustellen, ob dein Gerät kompatibel ist. So kannst du sicherstellen, dass du für den ' +
        'Schulalltag optimal ausgestattet bist. Einfach den Check starten und herausfinden, ob dein ' +
        'Gerät den Vorgaben der TAVIR entspricht. Viel Erfolg! ' +
        'Hinweis: Dieser Check prüft die minimalen Anforderungen die im Dokument ' +
        'Anforderungen an mobile Geräte TAVIR-Informatik beschrieben sind. ' +
        'Jetzt check starten',
    ],
    [
      'running',
      [],
      true,
      'Dein Check läuft gerade ⚙️ ' +
        'Bitte habe etwas Geduld, während wir deine Gerätekompatibilität überprüfen. Das Ergebnis ' +
        'wird in Kürze angezeigt. ' +
        'Falls diese Ansicht nicht innerhalb 15 Sekunden verschwindet, lade die Seite neu und ' +
        'starte den Check erneut.',
    ],
    [
      'passed',
      [{ feature: 'a', requirement: '', status: true }],
      false,
      'Dein Gerät erfüllt die Anforderungen 👍 ' +
        'Wir freuen uns, dir mitteilen zu können, dass dein Gerät den Anforderungen der Abteilung ' +
        'TAVIR entspricht und somit für den Einsatz im Unterricht zugelassen ist. Du musst nichts ' +
        'weiter unternehmen. ' +
        'Check erneut starten Zurück zur Startseite',
    ],
    [
      'failed',
      [{ feature: 'a', requirement: '', status: false }],
      false,
      'Dein Gerät erfüllt leider nicht alle Anforderungen 😮 ' +
        'Wir bedauern, dir mitteilen zu müssen, dass dein Gerät nicht alle Anforderungen erfüllt, ' +
        'die für den Einsatz im Unterricht an der Abteilung TAVIR erforderlich sind. Welche ' +
        'Anforderungen nicht erfüllt sind siehst du weiter unten in der ' +
        'Übersicht Resultate TAVIR - Fennick. Wende dich bitte an deine Lehrperson, um weitere ' +
        'Schritte zu besprechen. ' +
        'Falls du ein neues Gerät kaufen möchtest, findest du auf der Seite ' +
        'Anforderungen an mobile Geräte Abteilung TAVIR eine Übersicht mit den Anforderungen. ' +
        'Check erneut starten Zurück zur Startseite',
    ],
  ])('the %s panel reads word for word', async (screen, rows, running, text) => {
    const wrapper = await mountWith();
    await show(wrapper, { systemChecks: rows, systemChecksRunning: running });
    expect(shownScreens(wrapper)).toEqual([screen]);
    expect(squeeze(screenPanel(wrapper).textContent)).toBe(text);
  });

  it('renders feature and requirement as text, never as markup', async () => {
    const wrapper = await mountWith();
    await show(wrapper, {
      systemChecks: [{ id: 'os', feature: '<i>Label</i>', requirement: 'mit <b>Markup</b>', status: true }],
    });
    const cells = wrapper.findAll('#uebersicht + ul > li div.md\\:flex > div');
    expect(cells[0].text()).toBe('<i>Label</i>');
    expect(cells[1].text()).toBe('mit <b>Markup</b>');
    expect(wrapper.find('#uebersicht + ul i, #uebersicht + ul b').exists()).toBe(false);
  });

  it('links to the requirements document in the same view, and to the overview', async () => {
    const wrapper = await mountWith();
    const startLink = wrapper.find('a');
    expect(startLink.text()).toBe('Anforderungen an mobile Geräte TAVIR-Informatik');

    await show(wrapper, {
      systemChecks: [{ feature: 'VMRC', requirement: 'x', status: false }],
    });
    const [overviewLink, documentLink] = wrapper.findAll('a');
    expect(overviewLink.attributes()).toEqual({ href: '#uebersicht', class: INLINE_LINK });
    expect(documentLink.text()).toBe('Anforderungen an mobile Geräte Abteilung TAVIR');
    for (const link of [startLink, documentLink]) {
      expect(link.attributes()).toEqual({
        href: REQUIREMENTS_DOCUMENT_URL,
        target: '_self',
        class: INLINE_LINK,
      });
    }
    expect(REQUIREMENTS_DOCUMENT_URL).toMatch(/^https:\/\/www\.example\.(org|com|net)\//);
  });

  it.each([
    [[], false, 'fennick'],
    [[], true, 'check'],
    [[{ feature: 'a', requirement: '', status: true }], false, 'passed'],
    [[{ feature: 'a', requirement: '', status: false }], false, 'failed'],
  ])('rows %j, running %s shows the %s illustration', async (rows, running, name) => {
    const wrapper = await mountWith();
    await show(wrapper, { systemChecks: rows, systemChecksRunning: running });
    const images = wrapper.findAll('img');
    expect(images.length).toBeGreaterThan(0);
    for (const image of images) {
      // Present and empty: the heading beside it says what the picture shows.
      expect(image.attributes('alt')).toBe('');
      expect(image.attributes('src')).toMatch(new RegExp(`/${name}(-[\\w-]{8})?\\.svg$`));
    }
  });
});

describe('screen changes for screen readers and the keyboard', () => {
  const liveRegion = (wrapper) => wrapper.find('[aria-live="polite"]');
  const focusedText = () => document.activeElement?.textContent.replace(/\s+/g, ' ').trim();

  async function mountAttached(answers) {
    installFakeHost(answers);
    vi.stubGlobal('navigator', fakeNavigator());
    const wrapper = mount(SystemCheck, { attachTo: document.body });
    await flushPromises();
    return wrapper;
  }

  it('announces each new screen by its heading and moves focus from the gone button onto it', async () => {
    const answers = passingCommandAnswers();
    const wrapper = await mountAttached(answers);
    // Each move keeps the view where it is.
    const focusing = vi.spyOn(HTMLElement.prototype, 'focus');
    // Loading the page announces nothing and takes no focus.
    expect(liveRegion(wrapper).text()).toBe('');
    expect(liveRegion(wrapper).attributes('role')).toBe('status');
    expect(document.activeElement).toBe(document.body);

    const steps = [
      ['Jetzt check starten', 'Dein Check läuft gerade'],
      [null, 'Dein Gerät erfüllt die Anforderungen 👍'],
      ['Zurück zur Startseite', 'TAVIR - Fennick'],
      ['Jetzt check starten', 'Dein Check läuft gerade'],
      [null, 'Dein Gerät erfüllt die Anforderungen 👍'],
      ['Check erneut starten', 'Dein Check läuft gerade'],
    ];
    for (const [button, heading] of steps) {
      if (button) {
        const element = buttonNamed(wrapper, button);
        element.element.focus();
        await element.trigger('click');
      } else {
        await vi.runAllTimersAsync();
        await flushPromises();
      }
      expect(liveRegion(wrapper).text()).toBe(heading);
      expect(document.activeElement.tagName).toBe('H1');
      expect(focusedText().startsWith(heading)).toBe(true);
    }

    answers.check_vmrc = { value: false };
    await vi.runAllTimersAsync();
    await flushPromises();
    expect(liveRegion(wrapper).text()).toBe('Dein Gerät erfüllt leider nicht alle Anforderungen 😮');
    expect(focusedText()).toBe('Dein Gerät erfüllt leider nicht alle Anforderungen 😮');
    const onHeadings = focusing.mock.contexts
      .map((element, i) => [element, focusing.mock.calls[i]])
      .filter(([element]) => element.tagName === 'H1');
    expect(onHeadings).toHaveLength(steps.length + 1);
    for (const [, args] of onHeadings) expect(args).toEqual([{ preventScroll: true }]);
    focusing.mockRestore();
    wrapper.unmount();
  });

  it('leaves focus where the user put it outside the check, and still announces', async () => {
    const wrapper = await mountAttached(passingCommandAnswers());
    const elsewhere = document.createElement('a');
    elsewhere.href = '/';
    document.body.prepend(elsewhere);
    await buttonNamed(wrapper, 'Jetzt check starten').trigger('click');
    elsewhere.focus();
    await vi.runAllTimersAsync();
    await flushPromises();
    expect(liveRegion(wrapper).text()).toBe('Dein Gerät erfüllt die Anforderungen 👍');
    expect(document.activeElement).toBe(elsewhere);
    elsewhere.remove();
    wrapper.unmount();
  });

  it('keeps the decoration out of the accessible names: the gear and the status icons', async () => {
    const wrapper = await mountWith();
    await show(wrapper, { systemChecksRunning: true });
    expect(wrapper.find('h1 span').attributes('aria-hidden')).toBe('true');
    await show(wrapper, {
      systemChecksRunning: false,
      systemChecks: [
        { feature: 'a', requirement: '', status: true },
        { feature: 'b', requirement: '', status: false },
      ],
    });
    const icons = wrapper.findAll('#uebersicht + ul svg');
    expect(icons).toHaveLength(2);
    for (const icon of icons) {
      expect(icon.attributes('aria-hidden')).toBe('true');
    }
    expect(wrapper.find('#uebersicht').element.tagName).toBe('H2');
  });
});
