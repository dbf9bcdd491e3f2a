// The whole page's markup on every screen, compared character for character
// with the files in markup/: how the page is written may change, what it
// renders may not. The one thing left out is the developers' template
// comments, which a production build drops (Vue's own v-if placeholders stay).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { createMemoryHistory } from 'vue-router';
import App from '@/App.vue';
import { createAppRouter } from '@/router/index.js';
import {
  fakeNavigator,
  installFakeHost,
  passingCommandAnswers,
  removeFakeHost,
  steadyClock,
} from './helpers.js';

let restoreClock;

beforeEach(() => {
  vi.useFakeTimers();
  restoreClock = steadyClock();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  restoreClock();
  removeFakeHost();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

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

function rendered(wrapper) {
  return wrapper.html({ raw: true }).replace(/<!--(?!v-if-->)[\s\S]*?-->/g, '') + '\n';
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
  [
    'running',
    async () => {
      installFakeHost(passingCommandAnswers());
      const wrapper = await mountPage();
      await press(wrapper, 'Jetzt check starten');
      return wrapper;
    },
  ],
  [
    'passed',
    async () => {
      installFakeHost(passingCommandAnswers());
      const wrapper = await mountPage();
      await press(wrapper, 'Jetzt check starten');
      await settle();
      return wrapper;
    },
  ],
  [
    'failed',
    async () => {
      installFakeHost(failingAnswers());
      const wrapper = await mountPage();
      await press(wrapper, 'Jetzt check starten');
      await settle();
      return wrapper;
    },
  ],
  [
    'start, back from a result',
    async () => {
      installFakeHost(failingAnswers());
      const wrapper = await mountPage();
      await press(wrapper, 'Jetzt check starten');
      await settle();
      await press(wrapper, 'Zurück zur Startseite');
      return wrapper;
    },
  ],
];

describe('the rendered page', () => {
  it.each(SCREENS)('%s: exactly the markup on file', async (name, show) => {
    const wrapper = await show();
    const file = `./markup/${name.replace(/[ ,]+/g, '-')}.html`;
    await expect(rendered(wrapper)).toMatchFileSnapshot(file);
    wrapper.unmount();
  });
});
