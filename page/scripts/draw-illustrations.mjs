#!/usr/bin/env node
// Draws the four page illustrations as one consistent series.
//
//   node page/scripts/draw-illustrations.mjs [outdir]
//
// outdir defaults to page/src/assets/images. The scene (desk, laptop, chair,
// books, pen cup, legs, torso, head) is shared literally by all four files;
// only the screen symbol and the pose (arms, head tilt) differ.
// No dependencies: plain string building with the shapes and palette of
// illustration-shapes.mjs.

import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { C, blob, capsule, circle, curve, ellipse, f, fingers, g, lerp, path, poly, pt, rrect } from './illustration-shapes.mjs';

// ---------------------------------------------------------------- shared scene

const desk = () => [
  // far legs (behind the top)
  path(C.deskFar, rrect(182, 520, 20, 292, 8)),
  path(C.deskFar, rrect(1086, 520, 20, 292, 8)),
  // top surface, a slab seen slightly from above
  path(C.deskTop, poly([[168, 498], [1112, 498], [1072, 562], [108, 562]], 12)),
  path(C.deskTopLight, poly([[178, 504], [1102, 504], [1098, 511], [173, 511]], 3)),
  // front edge
  path(C.deskEdge, poly([[108, 556], [1072, 556], [1072, 586], [108, 586]], [0, 0, 10, 10])),
  // near legs
  path(C.deskLeg, rrect(126, 576, 28, 282, 10)),
  path(C.deskLegShade, rrect(142, 586, 12, 272, 6)),
  path(C.deskLeg, rrect(1026, 576, 28, 282, 10)),
  path(C.deskLegShade, rrect(1042, 586, 12, 272, 6)),
].join('');

const penCup = () => {
  const pens = [
    // pencil (blue) leaning left
    path('#4E86E8', poly([[190, 470], [200, 470], [176, 392], [167, 395]], 3)),
    path('#F6D7A8', poly([[176, 392], [167, 395], [166, 378]], 1)),
    path('#34354A', poly([[168, 385], [166, 378], [170, 384]], 0)),
    // pink pen straight
    path('#F2668F', rrect(204, 382, 11, 92, 4)),
    path('#C94A72', rrect(204, 382, 11, 14, 4)),
    // dark marker leaning right
    path('#34354A', poly([[218, 470], [229, 472], [248, 402], [238, 399]], 4)),
    path('#5A5C78', poly([[243, 403], [248, 402], [232, 470], [228, 470]], 2)),
  ];
  return [
    path(C.deskShadow, ellipse(210, 546, 44, 8)),
    ...pens,
    path(C.cup, poly([[174, 466], [246, 466], [241, 543], [179, 543]], [4, 4, 14, 14])),
    path(C.cupShade, poly([[222, 466], [246, 466], [241, 543], [218, 543]], [0, 4, 14, 0])),
    path(C.cupInside, ellipse(210, 466, 36, 8)),
    path(C.cupShade, poly([[180, 492], [244, 492], [243.5, 499], [180.5, 499]], 2)),
  ].join('');
};

const books = () => {
  // each book: [x, y, w, h, cover, coverShade, rot]
  const list = [
    [936, 508, 150, 30, C.bookBlue, C.bookBlueShade, 0],
    [948, 479, 128, 29, C.bookLav, C.bookLavShade, 0],
    [930, 452, 140, 27, C.bookMint, C.bookMintShade, 0],
    [952, 420, 118, 30, C.bookPink, C.bookPinkShade, -3],
  ];
  const out = [path(C.deskShadow, ellipse(1010, 538, 86, 9))];
  for (const [x, y, w, h, cover, shade, rot] of list) {
    const cx = x + w / 2;
    const cy = y + h / 2;
    const parts = [
      path(cover, rrect(x, y, w, h, 7)),
      // page block on the right, pages lines
      path(C.pages, rrect(x + w - 26, y + 5, 22, h - 10, 3)),
      path(C.pagesShade, rrect(x + w - 24, y + h / 2 - 1, 18, 2, 1)),
      // spine band and a label on the cover
      path(shade, rrect(x, y, 16, h, [7, 0, 0, 7])),
      path(shade, rrect(x + 30, y + h / 2 - 3, w - 76, 6, 3)),
    ];
    out.push(g(parts.join(''), rot ? `rotate(${rot} ${f(cx)} ${f(cy)})` : ''));
  }
  return out.join('');
};

const SCREEN = { cx: 746, cy: 403 };

const laptop = (symbol) => [
  path(C.deskShadow, poly([[566, 550], [940, 545], [948, 556], [560, 562]], 8)),
  // lid
  path(C.lapBezel, poly([[598, 283], [896, 293], [892, 514], [602, 520]], 16)),
  path(C.lapBezelLight, poly([[598, 283], [896, 293], [895, 310], [598, 300]], [16, 16, 0, 0])),
  path(C.lapScreen, poly([[615, 303], [880, 311], [876, 498], [618, 503]], 6)),
  path(C.lapScreenShade, poly([[615, 303], [880, 311], [879, 330], [615, 322]], [6, 6, 0, 0])),
  path('#4A69B0', circle(747, 298, 3)),
  symbol,
  // base with keyboard
  path(C.lapBase, poly([[592, 514], [900, 508], [934, 545], [568, 551]], 8)),
  path(C.lapKeys, poly([[612, 519], [882, 514], [898, 532], [600, 537]], 4)),
  path(C.lapBase, poly([[700, 540], [800, 538], [802, 546], [698, 548]], 3)),
  path(C.lapBaseEdge, poly([[568, 549], [934, 543], [934, 553], [568, 559]], [0, 0, 6, 6])),
].join('');

// seated legs, chair and torso: drawn back to front
const legs = () => [
  // shins go down from under the seat to the floor
  path(C.trousersShade, capsule([412, 724], [424, 818], 25, 21)),
  path(C.trousers, capsule([508, 722], [536, 812], 25, 21)),
  path(C.trousersShade, ellipse(520, 730, 30, 12, 16)),
  // shoes (heels towards us)
  path(C.shoe, ellipse(430, 840, 36, 19, 4)),
  path(C.shoeSole, poly([[396, 843], [466, 847], [462, 858], [398, 854]], 6)),
  path(C.shoe, ellipse(542, 834, 34, 18, 8)),
  path(C.shoeSole, poly([[510, 837], [576, 844], [572, 855], [510, 848]], 6)),
].join('');

const chairBase = () => [
  path(C.chairDark, rrect(438, 712, 22, 100, 6)),
  path(C.chairDark, poly([[340, 812], [560, 808], [562, 822], [342, 826]], 7)),
  path(C.chairShade, poly([[440, 806], [462, 806], [488, 850], [466, 854]], 7)),
  path(C.wheel, circle(345, 834, 11)),
  path(C.wheel, circle(556, 830, 11)),
  path(C.wheel, circle(479, 860, 12)),
].join('');

const seat = () => [
  path(C.chairShade, poly([[300, 700], [598, 696], [602, 724], [304, 730]], 22)),
  path(C.chair, poly([[300, 680], [598, 676], [600, 708], [302, 714]], 24)),
  path(C.chairLight, poly([[318, 683], [585, 679], [586, 688], [318, 692]], 6)),
].join('');

const hips = () => [
  path(C.trousers, blob([[338, 640], [450, 618], [560, 636], [572, 674], [555, 700], [450, 708], [345, 702], [326, 675]])),
  path(C.trousersShade, blob([[500, 628], [560, 636], [572, 674], [555, 700], [508, 705], [520, 668]])),
].join('');

const TORSO = [
  [408, 408], [355, 420], [322, 452], [318, 500], [330, 560], [340, 620], [350, 650],
  [548, 650], [556, 612], [568, 552], [576, 488], [568, 448], [540, 418], [484, 404],
];

const torso = () => [
  path(C.shirt, blob(TORSO)),
  // shade on the far side and under the shoulder blades
  path(C.shirtShade, blob([[505, 420], [540, 420], [568, 448], [576, 488], [568, 552], [556, 612], [548, 650], [505, 650], [520, 560], [528, 480]])),
  path(C.shirtLight, blob([[322, 470], [334, 440], [362, 422], [392, 416], [366, 432], [344, 454], [332, 490]])),
  // spine fold
  path(C.shirtShade, blob([[446, 470], [452, 470], [456, 560], [450, 640], [444, 640], [444, 560]], 0.8)),
  // collar
  path(C.shirtShade, blob([[406, 404], [445, 396], [486, 402], [480, 416], [445, 410], [410, 418]])),
].join('');

const backrest = () => [
  path(C.chairDark, rrect(436, 640, 26, 70, 6)),
  path(C.chair, rrect(360, 556, 178, 118, 40)),
  path(C.chairShade, poly([[510, 560], [538, 590], [538, 630], [520, 670], [490, 674], [516, 630]], 14)),
  path(C.chairLight, poly([[376, 600], [396, 570], [430, 562], [400, 580], [386, 606]], 8)),
].join('');

// head: back of the head at an angle, ear and cheek towards the laptop
const HEAD = { cx: 447, cy: 318 };

const neck = () => [
  path(C.skinShade, poly([[420, 352], [476, 352], [480, 412], [416, 412]], 14)),
  path(C.skinDeep, poly([[420, 352], [476, 352], [476, 372], [420, 380]], 8)),
].join('');

const head = () => {
  const { cx, cy } = HEAD;
  const X = (dx) => cx + dx;
  const Y = (dy) => cy + dy;
  return [
    // face side (skin), mostly hidden by the hair
    path(C.skin, blob([[X(-40), Y(-52)], [X(20), Y(-64)], [X(58), Y(-30)], [X(66), Y(10)], [X(58), Y(48)], [X(28), Y(66)], [X(-20), Y(64)], [X(-54), Y(30)], [X(-58), Y(-12)]])),
    path(C.skinShade, blob([[X(18), Y(38)], [X(36), Y(50)], [X(56), Y(50)], [X(34), Y(64)], [X(8), Y(62)]])),
    // hair: covers the back and the top of the head
    path(C.hair, blob([[X(-64), Y(-8)], [X(-52), Y(-52)], [X(-10), Y(-74)], [X(40), Y(-66)], [X(64), Y(-36)], [X(60), Y(-14)], [X(34), Y(-6)], [X(22), Y(16)], [X(22), Y(44)], [X(6), Y(62)], [X(-30), Y(60)], [X(-56), Y(34)]])),
    // hair shading and strands
    path(C.hairShade, blob([[X(-20), Y(40)], [X(20), Y(20)], [X(24), Y(44)], [X(6), Y(62)], [X(-30), Y(60)], [X(-50), Y(40)]])),
    path(C.hairLight, blob([[X(-46), Y(-30)], [X(-20), Y(-58)], [X(14), Y(-62)], [X(-14), Y(-46)], [X(-36), Y(-16)]])),
    path(C.hairShade, blob([[X(-4), Y(-40)], [X(24), Y(-36)], [X(40), Y(-10)], [X(18), Y(-22)]])),
    // bun
    path(C.hair, circle(X(-24), Y(-70), 27)),
    path(C.hairLight, ellipse(X(-32), Y(-78), 12, 7, -30)),
    path(C.hairShade, blob([[X(-6), Y(-78)], [X(2), Y(-66)], [X(-10), Y(-48)], [X(-26), Y(-43)], [X(-12), Y(-58)]])),
    // ear
    path(C.skin, ellipse(X(34), Y(8), 13, 19, 12)),
    path(C.skinShade, ellipse(X(36), Y(9), 6, 10, 12)),
  ].join('');
};

// hands and arms
const hand = (cx, cy, rx, ry, rot, fill = C.skin) => path(fill, ellipse(cx, cy, rx, ry, rot));

/** Arm from shoulder over elbow to wrist: sleeve, upper arm, forearm. */
function arm(shoulder, elbow, wrist, { shade = false, sleeve = 0.55 } = {}) {
  const skin = shade ? C.skinShade : C.skin;
  const shirt = shade ? C.shirtShade : C.shirt;
  const s2 = lerp(shoulder, elbow, sleeve);
  return [
    path(skin, capsule(elbow, wrist, 18, 15)),
    path(skin, capsule(shoulder, elbow, 21, 18)),
    path(shirt, capsule(shoulder, s2, 30, 26)),
  ].join('');
}

// ---------------------------------------------------------------- symbols

const { cx: SX, cy: SY } = SCREEN;

const symbols = {
  question: [
    path('#DCEEFF', circle(SX, SY, 70)),
    path('#8DC8FF', circle(SX, SY, 56)),
    path('#FFFFFF', `M${f(SX - 20)} ${f(SY - 14)}` +
      `C${f(SX - 20)} ${f(SY - 32)} ${f(SX - 10)} ${f(SY - 40)} ${f(SX)} ${f(SY - 40)}` +
      `C${f(SX + 14)} ${f(SY - 40)} ${f(SX + 24)} ${f(SY - 30)} ${f(SX + 24)} ${f(SY - 17)}` +
      `C${f(SX + 24)} ${f(SY - 3)} ${f(SX + 9)} ${f(SY)} ${f(SX + 8)} ${f(SY + 12)}` +
      `L${f(SX - 8)} ${f(SY + 12)}` +
      `C${f(SX - 9)} ${f(SY - 6)} ${f(SX + 9)} ${f(SY - 8)} ${f(SX + 9)} ${f(SY - 18)}` +
      `C${f(SX + 9)} ${f(SY - 22)} ${f(SX + 5)} ${f(SY - 26)} ${f(SX)} ${f(SY - 26)}` +
      `C${f(SX - 6)} ${f(SY - 26)} ${f(SX - 6)} ${f(SY - 20)} ${f(SX - 6)} ${f(SY - 14)}Z`),
    path('#FFFFFF', circle(SX, SY + 27, 9)),
  ].join(''),
  arrows: (() => {
    // two arcs chasing each other round the centre, each with a head
    const R = 46;
    const W = 9;
    const arcPath = (a0, a1) => {
      const rad = (a) => (a * Math.PI) / 180;
      const P = (r, a) => [SX + r * Math.cos(rad(a)), SY + r * Math.sin(rad(a))];
      const o0 = P(R + W, a0), o1 = P(R + W, a1), i1 = P(R - W, a1), i0 = P(R - W, a0);
      // arrow head at a1, pointing along the circle (clockwise)
      const tip = P(R, a1 + 20);
      const h1 = P(R + W * 2.4, a1), h2 = P(R - W * 2.4, a1);
      return `M${pt(i0)}L${pt(o0)}A${f(R + W)} ${f(R + W)} 0 0 1 ${pt(o1)}` +
        `L${pt(h1)}L${pt(tip)}L${pt(h2)}L${pt(i1)}` +
        `A${f(R - W)} ${f(R - W)} 0 0 0 ${pt(i0)}Z`;
    };
    return [
      path('#EFE4FF', circle(SX, SY, 70)),
      path('#9F72F2', arcPath(200, 320)),
      path('#9F72F2', arcPath(20, 140)),
    ].join('');
  })(),
  check: [
    path('#D4F7E6', circle(SX, SY, 70)),
    path('#8AEABA', circle(SX, SY, 56)),
    path('#FFFFFF', poly([[SX - 30, SY + 2], [SX - 18, SY - 10], [SX - 6, SY + 2], [SX + 20, SY - 24], [SX + 32, SY - 12], [SX - 6, SY + 26]], 4)),
  ].join(''),
  cross: [
    path('#FFE9EE', circle(SX, SY, 70)),
    path('#FED3DD', circle(SX, SY, 56)),
    path('#FF3A68', rrect(SX - 32, SY - 8, 64, 16, 7) + rrect(SX - 8, SY - 32, 16, 64, 7),
      ` transform="rotate(45 ${f(SX)} ${f(SY)})"`),
  ].join(''),
};

// ---------------------------------------------------------------- poses

// Shoulders of the torso: near (left in the picture) and far (right).
const LS = [352, 446];
const RS = [546, 440];

// The far arm laid on the desk, in shade: over `elbow` to `wrist`, the hand
// at [cx, cy, rotation].
const farArmOnTheDesk = (elbow, wrist, [cx, cy, rot]) =>
  arm(RS, elbow, wrist, { shade: true }) + hand(cx, cy, 17, 12, rot, C.skinShade);

const poses = {
  // a hand scratching the head; the other arm at the keyboard
  fennick: {
    symbol: symbols.question,
    behind: farArmOnTheDesk([588, 528], [640, 520], [652, 520, -10]),
    headTransform: 'rotate(-4 447 380)',
    front: [
      arm(LS, [292, 350], [378, 262]),
      // fingers in the hair
      hand(392, 258, 23, 17, -30),
      path(C.skinShade, capsule([398, 246], [414, 236], 6, 5)),
      fingers(C.skin, [
        [[384, 248], [402, 232], 6, 5],
        [[394, 256], [414, 246], 6, 5],
      ]),
    ].join(''),
  },
  // chin resting on one hand, elbow on the desk
  check: {
    symbol: symbols.arrows,
    behind: [
      path(C.skinShade, capsule([330, 556], [424, 566], 18, 15)),
      hand(432, 564, 18, 12, 4, C.skinShade),
    ].join(''),
    headTransform: 'rotate(7 447 380)',
    front: [
      path(C.skin, capsule(LS, [330, 556], 21, 18)),
      path(C.shirt, capsule(LS, lerp(LS, [330, 556], 0.5), 30, 26)),
      arm(RS, [584, 552], [516, 404], { sleeve: 0.5 }),
      // fist under the jaw
      hand(507, 393, 24, 18, -30),
      fingers(C.skinShade, [
        [[494, 396], [504, 388], 3, 3],
        [[502, 404], [514, 396], 3, 3],
      ]),
      path(C.skin, capsule([488, 386], [510, 368], 7, 6)),
    ].join(''),
  },
  // both arms thrown up
  passed: {
    symbol: symbols.check,
    behind: '',
    headTransform: 'rotate(-3 447 380) translate(0 -4)',
    front: [
      arm(LS, [290, 316], [266, 196], { sleeve: 0.45 }),
      hand(262, 178, 18, 24, -10),
      path(C.skin, capsule([250, 190], [236, 176], 7, 6)),
      arm(RS, [604, 320], [628, 196], { sleeve: 0.45 }),
      hand(632, 178, 18, 24, 10),
      path(C.skin, capsule([644, 190], [658, 176], 7, 6)),
    ].join(''),
  },
  // the head held in one hand, elbow on the desk
  failed: {
    symbol: symbols.cross,
    behind: farArmOnTheDesk([586, 540], [650, 540], [662, 538, -4]),
    headTransform: 'rotate(-16 447 390) translate(-4 14)',
    front: [
      arm(LS, [322, 556], [366, 348], { sleeve: 0.5 }),
      // palm pressed against the side of the head, fingers in the hair
      hand(372, 326, 22, 30, -18),
      fingers(C.skin, [
        [[360, 308], [370, 280], 7.5, 6.5],
        [[372, 306], [386, 278], 7.5, 6.5],
        [[383, 310], [400, 286], 7.5, 6.5],
        [[390, 318], [408, 300], 7, 6],
      ]),
      fingers(C.skinShade, [
        [[369, 300], [377, 284], 2.2, 2],
        [[380, 302], [390, 288], 2.2, 2],
        [[389, 308], [399, 294], 2.2, 2],
      ]),
    ].join(''),
  },
};

// ---------------------------------------------------------------- compose

function illustration(name) {
  const p = poses[name];
  const body = [
    path(C.ground, ellipse(600, 858, 500, 26), ' fill-opacity=".1"'),
    desk(),
    penCup(),
    books(),
    laptop(p.symbol),
    legs(),
    chairBase(),
    seat(),
    hips(),
    p.behind,
    torso(),
    neck(),
    g(head(), p.headTransform),
    backrest(),
    p.front,
  ].join('\n');
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1180 900">\n` +
    // the scene is drawn on a 1180 x 900 grid and enlarged a little about the floor line
    `<g transform="matrix(1.08 0 0 1.08 -47.2 -68.6)">\n${body}\n</g>\n</svg>\n`
  );
}

export const NAMES = ['fennick', 'check', 'passed', 'failed'];
export { illustration };

const isMain = process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url);
if (isMain) {
  const here = dirname(fileURLToPath(import.meta.url));
  const outdir = resolve(process.argv[2] ?? join(here, '..', 'src', 'assets', 'images'));
  mkdirSync(outdir, { recursive: true });
  for (const name of NAMES) {
    const svg = illustration(name);
    writeFileSync(join(outdir, `${name}.svg`), svg);
    console.log(`${name}.svg ${svg.length} bytes`);
  }
}
