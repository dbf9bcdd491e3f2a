// What the SystemCheck component's tests share: the classes and headings of
// its screens, reading what it shows as a person would, and mounting it.
import { vi } from 'vitest';
import { nextTick } from 'vue';
import { flushPromises, mount } from '@vue/test-utils';
import SystemCheck from '@/components/SystemCheck.vue';
import { fakeNavigator } from './helpers.js';

export const PRIMARY_BUTTON =
  'relative isolate inline-block w-full overflow-hidden rounded-full border-2 border-velm-anthrazit bg-white px-6 py-2.5 text-lg !font-bold text-velm-anthrazit outline-none ring-velm-anthrazit transition-opacity before:absolute before:left-0 before:top-0 before:-z-10 before:h-full before:w-0 before:rounded-full before:bg-velm-grau-200 before:transition-all hover:before:w-full focus-visible:ring focus-visible:ring-offset-2 focus-visible:before:w-full md:w-max';
export const TEXT_BUTTON =
  'relative block font-bold outline-none after:absolute after:inset-x-0 after:bottom-0 after:h-[0.09375em] after:bg-current hover:after:animate-swish focus:ring-velm-anthrazit focus-visible:ring focus-visible:ring-offset-2';
export const INLINE_LINK =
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
export const SCREEN_PANELS = {
  start: `w-full flex-grow rounded-3xl bg-velm-lichtblau ${PANEL_TAIL}`,
  running: 'rounded-3xl bg-velm-grau-200 px-5 py-11 md:-mt-12 md:py-16 md:pl-20 md:pr-32',
  passed: `flex-grow rounded-3xl bg-velm-mintgruen-500 ${PANEL_TAIL}`,
  failed: `flex-grow rounded-3xl bg-velm-lotusrot-500 ${PANEL_TAIL}`,
};

export const squeeze = (text) => text.replace(/\s+/g, ' ').trim();

export function shownScreens(wrapper) {
  return wrapper.findAll('h1').map((h1) => {
    const heading = squeeze(h1.text());
    const found = Object.entries(SCREEN_HEADINGS).find(([, start]) => heading.startsWith(start));
    return found ? found[0] : `unknown heading: ${heading}`;
  });
}

// The coloured panel around the screen's heading.
export function screenPanel(wrapper) {
  return wrapper.find('h1').element.closest('.rounded-3xl');
}

// Each overview row as a person reads it: feature, requirement, status text.
export function overviewRows(wrapper) {
  return wrapper.findAll('[data-row]').map((li) => [
    li.find('[data-cell="feature"]').text(),
    li.find('[data-cell="requirement"]').text(),
    squeeze(li.element.lastElementChild.textContent),
  ]);
}

export function buttonNamed(wrapper, label) {
  return wrapper.findAll('button').find((b) => b.text() === label);
}


export async function mountWith(navigatorOptions) {
  vi.stubGlobal('navigator', fakeNavigator(navigatorOptions));
  const wrapper = mount(SystemCheck);
  await flushPromises();
  return wrapper;
}

// Puts the check into a state directly: its rows, whether a run is on.
export async function show(wrapper, state) {
  Object.assign(wrapper.vm, state);
  await nextTick();
}

export async function completeRun(wrapper) {
  await buttonNamed(wrapper, 'Jetzt check starten').trigger('click');
  await vi.advanceTimersByTimeAsync(5000);
  await vi.runAllTimersAsync();
  await flushPromises();
}
