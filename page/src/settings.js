// Institution details shown on the page. The requirements document has no
// public address yet; both links to it read this one value, which lives in
// links.json because the host reads it too: the window may show that
// document and nothing else beyond the page.
import links from './links.json';

export const REQUIREMENTS_DOCUMENT_URL = links.requirementsDocument;

export const INSTITUTION_NAME = 'velm Berufsfachschule Orsach';
export const DEPARTMENT_NAME = 'Abteilung TAVIR';
export const STREET_ADDRESS = 'Lindenweg 14';
export const POSTCODE_AND_TOWN = '4827 Orsach';

export const FOOTER_ADDRESS_LINE = [
  INSTITUTION_NAME,
  DEPARTMENT_NAME,
  STREET_ADDRESS,
  POSTCODE_AND_TOWN,
].join(' | ');
