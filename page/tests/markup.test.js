// The whole page's markup on every screen, compared character for character
// with the files in markup/: how the page is written may change, what it
// renders may not. Left out are the developers' template comments, which a
// production build drops (Vue's own v-if placeholders stay), and the data-*
// marks that fennick-check and the end-to-end tests read, checked on their own.
import { describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { createMemoryHistory } from 'vue-router';
import App from '@/App.vue';
import { createAppRouter } from '@/router/index.js';
import { CHECK_ROWS } from '@/check/catalogue.js';
import {
  CATALOGUE,
  fakeNavigator,
  installFakeHost,
  passingCommandAnswers,
  usePageUnderTest,
} from './helpers.js';

usePageUnderTest();

async function mountPage(navigator = fakeNavigator()) {
  vi.stubGlobal('navigator', navigator);
  const router = createAppRouter(createMemoryHistory());
  router.push('/');
  await router.isReady();
  const wrapper = mount(App, { global: { plugins: [router] } });
  await flushPromises();
  return wrapper;
}

async function press(wrapper, label) {
  await wrapper
    .findAll('button')
    .find((b) => b.text() === label)
    .trigger('click');
}

const MARKS = / data-(screen|run|action|row|status|cell)="[^"]*"/g;

function rendered(wrapper) {
  return (
    wrapper
      .html({ raw: true })
      .replace(/<!--(?!v-if-->)[\s\S]*?-->/g, '')
      .replace(MARKS, '') + '\n'
  );
}

// What a reader of the marks sees: the screen, the run's document (each row's
// id, status and error; what it found is held to the answers elsewhere),
// whether the start button is there, and each overview row by id, status and
// its two cells.
function marks(wrapper) {
  const screens = wrapper.findAll('[data-screen]');
  expect(screens).toHaveLength(1);
  const run = screens[0].attributes('data-run');
  return {
    screen: screens[0].attributes('data-screen'),
    run: run === undefined ? null : JSON.parse(run).rows.map((r) => [r.id, r.status, r.error]),
    start: wrapper.findAll('[data-action]').map((b) => [b.attributes('data-action'), b.text()]),
    rows: wrapper.findAll('[data-row]').map((li) => [
      li.attributes('data-row'),
      li.attributes('data-status'),
      li.find('[data-cell="feature"]').text(),
      li.find('[data-cell="requirement"]').text(),
    ]),
  };
}

async function settle() {
  await vi.runAllTimersAsync();
  await flushPromises();
}

// A failing run whose device id holds every character that means something
// in markup: it must show as text, never become an element.
function failingAnswers() {
  const answers = passingCommandAnswers();
  answers.check_safe_exam_browser = { error: 'Access is denied.' };
  answers.get_unique_hardware_hash = { value: `<b>&"x'</b>` };
  return answers;
}

const START_BUTTON = 'Jetzt check starten';

// A screen reached from the start with the host answering as `answers()`
// does: each step a button pressed by its label, or a function of the page
// (settle: the run let finish).
function through(answers, ...steps) {
  return async () => {
    installFakeHost(answers());
    const wrapper = await mountPage();
    for (const step of steps) {
      await (typeof step === 'function' ? step() : press(wrapper, step));
    }
    return wrapper;
  };
}

const SCREENS = [
  [
    'start, hints pending',
    () => {
      const navigator = fakeNavigator();
      navigator.userAgentData.getHighEntropyValues = () => new Promise(() => {});
      return mountPage(navigator);
    },
  ],
  ['start', () => mountPage()],
  ['running', through(passingCommandAnswers, START_BUTTON)],
  ['passed', through(passingCommandAnswers, START_BUTTON, settle)],
  ['failed', through(failingAnswers, START_BUTTON, settle)],
  ['start, back from a result', through(failingAnswers, START_BUTTON, settle, 'Zurück zur Startseite')],
];

describe('the rendered page', () => {
  it.each(SCREENS)('%s: exactly the markup on file', async (name, show) => {
    const wrapper = await show();
    const file = `./markup/${name.replace(/[ ,]+/g, '-')}.html`;
    await expect(rendered(wrapper)).toMatchFileSnapshot(file);
    wrapper.unmount();
  });
});

describe('the marks a reader goes by', () => {
  const START = [['start', 'Jetzt check starten']];
  const rowsOf = (requirementOf, statusOf) =>
    CHECK_ROWS.map(({ id, feature }, i) => [id, statusOf(id), feature, requirementOf(i)]);
  const passedRows = rowsOf(
    (i) => CATALOGUE[i][1] ?? '9f3a0c1d2e4b5a67',
    () => 'met',
  );
  const failedRows = rowsOf(
    (i) => CATALOGUE[i][1] ?? `<b>&"x'</b>`,
    (id) => (id === 'seb' ? 'unmet' : 'met'),
  );
  const passedRun = CHECK_ROWS.map(({ id }) => [id, true, null]);
  const failedRun = CHECK_ROWS.map(({ id }) =>
    id === 'seb' ? [id, false, 'Access is denied.'] : [id, true, null],
  );

  it.each([
    ['start, hints pending', { screen: 'start', run: null, start: [], rows: [] }],
    ['start', { screen: 'start', run: null, start: START, rows: [] }],
    ['running', { screen: 'running', run: null, start: [], rows: [] }],
    ['passed', { screen: 'passed', run: passedRun, start: [], rows: passedRows }],
    ['failed', { screen: 'failed', run: failedRun, start: [], rows: failedRows }],
    ['start, back from a result', { screen: 'start', run: null, start: START, rows: [] }],
  ])('%s: %j', async (name, expected) => {
    const [, show] = SCREENS.find(([screen]) => screen === name);
    const wrapper = await show();
    expect(marks(wrapper)).toEqual(expected);
    wrapper.unmount();
  });
});
