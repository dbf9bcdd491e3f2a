import { describe, expect, it } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { createMemoryHistory } from 'vue-router';
import App from '@/App.vue';
import VelmHeader from '@/components/VelmHeader.vue';
import VelmFooter from '@/components/VelmFooter.vue';
import VelmLogo from '@/components/VelmLogo.vue';
import SystemCheck from '@/components/SystemCheck.vue';
import ResultPanel from '@/components/ResultPanel.vue';
import ResultActions from '@/components/ResultActions.vue';
import HomeView from '@/views/HomeView.vue';
import router, { createAppRouter } from '@/router/index.js';
import { FOOTER_ADDRESS_LINE } from '@/settings.js';

// Tag and class list of an element and of its element children, recursively,
// as far as `depth` levels down.
function outline(element, depth) {
  const node = [element.tagName.toLowerCase(), element.getAttribute('class') ?? ''];
  if (depth === 0) {
    return node;
  }
  return [...node, [...element.children].map((child) => outline(child, depth - 1))];
}

const LOGO = ['svg', 'fill-current text-velm-anthrazit h-16', [['path', '']]];

describe('page shell', () => {
  it('declares every component under its own name', () => {
    const components = {
      App,
      VelmHeader,
      VelmFooter,
      VelmLogo,
      SystemCheck,
      ResultPanel,
      ResultActions,
      HomeView,
    };
    for (const [identifier, component] of Object.entries(components)) {
      expect(component.name).toBe(identifier);
    }
  });

  it('frames the routed view with header and footer', async () => {
    const appRouter = createAppRouter(createMemoryHistory());
    appRouter.push('/');
    await appRouter.isReady();
    const wrapper = mount(App, { global: { plugins: [appRouter] } });
    await flushPromises();

    expect(outline(wrapper.element, 6)).toEqual([
      'div',
      'h-full',
      [
        [
          'div',
          'flex min-h-full flex-col text-velm-anthrazit',
          [
            [
              'header',
              'px-5 sm:px-8 xl:mx-24',
              [
                [
                  'div',
                  'flex h-24 justify-between',
                  [
                    ['a', 'flex-shrink-0 self-end focus:ring-velm-main', [LOGO]],
                    ['nav', 'flex items-center', []],
                  ],
                ],
              ],
            ],
            [
              'main',
              'mb-auto flex-grow bg-velm-weiss',
              [['div', 'mt-14 px-5 sm:px-8 xl:mx-24', [['div', 'flex flex-col', expect.any(Array)]]]],
            ],
            [
              'footer',
              'w-full bg-velm-grau-200',
              [
                [
                  'div',
                  'flex justify-between px-5 sm:px-8 xl:mx-24',
                  [
                    ['div', 'my-6', [LOGO, ['div', 'mt-12 text-base', []]]],
                    ['div', '', []],
                  ],
                ],
              ],
            ],
          ],
        ],
      ],
    ]);
    expect(wrapper.find('header a').attributes('href')).toBe('/');
    // The header's logo link is named for screen readers; both drawings are hidden from them.
    expect(wrapper.find('header a').attributes('aria-label')).toBe(
      'velm Berufsfachschule Orsach, Startseite',
    );
    expect(wrapper.findAll('svg#logo-velm-new').map((svg) => svg.attributes('aria-hidden'))).toEqual([
      'true',
      'true',
    ]);
    expect(wrapper.attributes('lang')).toBe('de');
    expect(wrapper.find('header nav').text()).toBe('');
    expect(wrapper.find('footer .mt-12').text()).toBe(FOOTER_ADDRESS_LINE);
  });

  it('writes the address line as institution | department | street | postcode and town', () => {
    const parts = FOOTER_ADDRESS_LINE.split(' | ');
    expect(parts.slice(0, 2)).toEqual(['velm Berufsfachschule Orsach', 'Abteilung TAVIR']);
    expect(parts).toHaveLength(4);
    expect(parts[2]).toMatch(/^\S.* \d+[a-z]?$/);
    expect(parts[3]).toMatch(/^\d{4,5} \S/);
  });

  it('draws the logo mark as one filled path in the current colour', () => {
    const svg = mount(VelmLogo, { attrs: { class: 'h-16' } }).element;
    expect(svg.getAttribute('id')).toBe('logo-velm-new');
    expect(svg.getAttribute('viewBox')).toBe('0 0 99.8 169.5');
    expect(svg.getAttribute('class')).toBe('fill-current text-velm-anthrazit h-16');
    expect([...svg.children].map((c) => c.tagName)).toEqual(['path']);
    // The mark as drawn once: a shield whose top a "v" cuts.
    expect(svg.firstElementChild.getAttribute('d')).toBe(
      'M0 0H18L49.9 104L81.8 0H99.8V100C99.8 131.5 79.5 155 49.9 169.5C20.3 155 0 131.5 0 100Z' +
        'M29.5 0H70.3L49.9 66.5Z',
    );
  });

  it('routes "/" to the home view through HTML5 history without a base', () => {
    expect(router.getRoutes().map((r) => [r.path, r.name, r.components.default])).toEqual([
      ['/', 'home', HomeView],
    ]);
    expect(router.options.history.base).toBe('');
    expect(router.options.history.location).toBe('/');
  });
});
