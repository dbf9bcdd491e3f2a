// The SystemCheck component's screens: which one shows for which state, what
// each says word for word, its links and pictures, and how a change of screen
// reaches screen readers and the keyboard.
import { describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import SystemCheck from '@/components/SystemCheck.vue';
import { REQUIREMENTS_DOCUMENT_URL } from '@/settings.js';
import { fakeNavigator, installFakeHost, passingCommandAnswers, usePageUnderTest } from './helpers.js';
import {
  buttonNamed,
  INLINE_LINK,
  mountWith,
  SCREEN_PANELS,
  screenPanel,
  show,
  shownScreens,
  squeeze,
} from './systemCheckPage.js';

usePageUnderTest();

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
