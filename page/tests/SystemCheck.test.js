// The SystemCheck component through a whole check: when its start button
// appears, a run from the press to its result, the hints a run asks for
// itself, and when the benchmark runs.
import { describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import SystemCheck from '@/components/SystemCheck.vue';
import { runBenchmark } from '@/check/measurements.js';
import {
  CATALOGUE,
  COMMANDS,
  fakeNavigator,
  installFakeHost,
  passingCommandAnswers,
  usePageUnderTest,
  WINDOWS_11_HINTS,
} from './helpers.js';
import {
  buttonNamed,
  completeRun,
  mountWith,
  overviewRows,
  PRIMARY_BUTTON,
  shownScreens,
  TEXT_BUTTON,
} from './systemCheckPage.js';

// The benchmark itself, only watched: when it starts and how often.
vi.mock('@/check/measurements.js', async (importOriginal) => {
  const actual = await importOriginal();
  return { ...actual, runBenchmark: vi.fn(actual.runBenchmark) };
});

const page = usePageUnderTest();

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
    expect(page.consoleError).not.toHaveBeenCalled();
  });

  it('does not appear when the hint request is rejected; the failure is logged', async () => {
    const nav = fakeNavigator();
    nav.userAgentData.getHighEntropyValues.mockRejectedValue('blocked');
    vi.stubGlobal('navigator', nav);
    const wrapper = mount(SystemCheck);
    await flushPromises();
    expect(wrapper.find('button').exists()).toBe(false);
    expect(page.consoleError).toHaveBeenCalledWith('Error fetching user agent data:', 'blocked');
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
    expect(page.consoleError).toHaveBeenCalledWith('Error fetching seb info:', 'Access is denied.');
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
    expect(page.consoleError).toHaveBeenCalledWith('Error fetching user agent data:', 'blocked');
  });
});

describe('the benchmark', () => {
  const HELD_MS = 60_000;
  // Every source of a run: the seven commands, the client hints after the first.
  const SOURCES = [COMMANDS[0], 'client hints', ...COMMANDS.slice(1)];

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
