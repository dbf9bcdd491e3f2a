// The shapes and colours the page illustrations are drawn with (see
// draw-illustrations.mjs): SVG path data built as plain strings, coordinates
// rounded to one decimal.

// ---------------------------------------------------------------- helpers

const f = (n) => {
  const r = Math.round(n * 10) / 10;
  return Object.is(r, -0) ? '0' : String(r);
};
const pt = ([x, y]) => `${f(x)} ${f(y)}`;

const path = (fill, d, extra = '') => `<path fill="${fill}"${extra} d="${d}"/>`;

/** Closed polygon with rounded corners (radius r, or one radius per corner). */
function poly(points, r = 0) {
  const n = points.length;
  const rs = Array.isArray(r) ? r : points.map(() => r);
  let d = '';
  for (let i = 0; i < n; i++) {
    const p = points[i];
    const a = points[(i - 1 + n) % n];
    const b = points[(i + 1) % n];
    const la = Math.hypot(a[0] - p[0], a[1] - p[1]);
    const lb = Math.hypot(b[0] - p[0], b[1] - p[1]);
    const rr = Math.min(rs[i], la / 2, lb / 2);
    const p1 = [p[0] + ((a[0] - p[0]) * rr) / la, p[1] + ((a[1] - p[1]) * rr) / la];
    const p2 = [p[0] + ((b[0] - p[0]) * rr) / lb, p[1] + ((b[1] - p[1]) * rr) / lb];
    d += `${i === 0 ? 'M' : 'L'}${pt(p1)}`;
    d += rr > 0 ? `Q${pt(p)} ${pt(p2)}` : `L${pt(p2)}`;
  }
  return d + 'Z';
}

/** Smooth closed curve through the points (Catmull-Rom turned into cubics). */
function blob(points, tension = 1) {
  const n = points.length;
  const k = tension / 6;
  let d = `M${pt(points[0])}`;
  for (let i = 0; i < n; i++) {
    const p0 = points[(i - 1 + n) % n];
    const p1 = points[i];
    const p2 = points[(i + 1) % n];
    const p3 = points[(i + 2) % n];
    const c1 = [p1[0] + (p2[0] - p0[0]) * k, p1[1] + (p2[1] - p0[1]) * k];
    const c2 = [p2[0] - (p3[0] - p1[0]) * k, p2[1] - (p3[1] - p1[1]) * k];
    d += `C${pt(c1)} ${pt(c2)} ${pt(p2)}`;
  }
  return d + 'Z';
}

/** Open smooth curve through the points (for shapes built from two edges). */
function curve(points, tension = 1, move = true) {
  const n = points.length;
  const k = tension / 6;
  let d = move ? `M${pt(points[0])}` : `L${pt(points[0])}`;
  for (let i = 0; i < n - 1; i++) {
    const p0 = points[Math.max(i - 1, 0)];
    const p1 = points[i];
    const p2 = points[i + 1];
    const p3 = points[Math.min(i + 2, n - 1)];
    const c1 = [p1[0] + (p2[0] - p0[0]) * k, p1[1] + (p2[1] - p0[1]) * k];
    const c2 = [p2[0] - (p3[0] - p1[0]) * k, p2[1] - (p3[1] - p1[1]) * k];
    d += `C${pt(c1)} ${pt(c2)} ${pt(p2)}`;
  }
  return d;
}

/** Ellipse as a path, optionally rotated by rot degrees. */
function ellipse(cx, cy, rx, ry, rot = 0) {
  const t = (rot * Math.PI) / 180;
  const dx = Math.cos(t) * rx;
  const dy = Math.sin(t) * rx;
  const a = [cx - dx, cy - dy];
  const b = [cx + dx, cy + dy];
  return `M${pt(a)}A${f(rx)} ${f(ry)} ${f(rot)} 1 0 ${pt(b)}A${f(rx)} ${f(ry)} ${f(rot)} 1 0 ${pt(a)}Z`;
}
const circle = (cx, cy, r) => ellipse(cx, cy, r, r);

/** Rounded rectangle. */
const rrect = (x, y, w, h, r) => poly([[x, y], [x + w, y], [x + w, y + h], [x, y + h]], r);

/** Tapered capsule from p0 (radius r0) to p1 (radius r1): a limb. */
function capsule(p0, p1, r0, r1 = r0) {
  const dx = p1[0] - p0[0];
  const dy = p1[1] - p0[1];
  const len = Math.hypot(dx, dy);
  const ux = dx / len;
  const uy = dy / len;
  // tangent of two circles: angle offset from the perpendicular
  const s = (r0 - r1) / len;
  const c = Math.sqrt(Math.max(0, 1 - s * s));
  const nx = -uy * c + ux * s;
  const ny = ux * c + uy * s;
  const mx = uy * c + ux * s;
  const my = -ux * c + uy * s;
  const a0 = [p0[0] + nx * r0, p0[1] + ny * r0];
  const a1 = [p1[0] + nx * r1, p1[1] + ny * r1];
  const b1 = [p1[0] + mx * r1, p1[1] + my * r1];
  const b0 = [p0[0] + mx * r0, p0[1] + my * r0];
  return (
    `M${pt(a0)}L${pt(a1)}A${f(r1)} ${f(r1)} 0 0 0 ${pt(b1)}` +
    `L${pt(b0)}A${f(r0)} ${f(r0)} 0 0 0 ${pt(a0)}Z`
  );
}

const lerp = (a, b, t) => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t];
const g = (content, transform) => (transform ? `<g transform="${transform}">${content}</g>` : content);

// ---------------------------------------------------------------- palette

const C = {
  ground: '#23407A',
  deskTop: '#6F9EF3',
  deskTopLight: '#88B1F7',
  deskEdge: '#5182DD',
  deskLeg: '#5182DD',
  deskLegShade: '#426FC8',
  deskFar: '#3A63B4',
  deskShadow: '#5D8BE3',
  lapBezel: '#243D7C',
  lapBezelLight: '#2F4E96',
  lapScreen: '#F5FAFF',
  lapScreenShade: '#E6F0FC',
  lapBase: '#4064B6',
  lapBaseEdge: '#2B4791',
  lapKeys: '#33529E',
  chair: '#2F63C9',
  chairLight: '#3D74DB',
  chairShade: '#23509F',
  chairDark: '#1D3B7C',
  wheel: '#172A55',
  skin: '#F5C1A1',
  skinShade: '#E3A282',
  skinDeep: '#CF8767',
  hair: '#7A472A',
  hairShade: '#5D331C',
  hairLight: '#98603B',
  shirt: '#F58AAF',
  shirtShade: '#DE6C95',
  shirtLight: '#FAA7C4',
  trousers: '#F79A3F',
  trousersShade: '#DF7E24',
  shoe: '#34354A',
  shoeSole: '#23243A',
  cup: '#FFC93F',
  cupShade: '#EAAE1E',
  cupInside: '#C98F10',
  bookBlue: '#8DC8FF',
  bookBlueShade: '#6AB0F2',
  bookLav: '#C9A6FB',
  bookLavShade: '#B48BEE',
  bookMint: '#8AEABA',
  bookMintShade: '#62D39C',
  bookPink: '#FFB3C6',
  bookPinkShade: '#F48EA9',
  pages: '#FFF8EA',
  pagesShade: '#EFE4CF',
};

/** Fingers of one colour: a capsule each, from [start, end, r0, r1]. */
const fingers = (fill, list) => list.map(([a, b, r0, r1]) => path(fill, capsule(a, b, r0, r1))).join('');

export { C, blob, capsule, circle, curve, ellipse, f, fingers, g, lerp, path, poly, pt, rrect };
