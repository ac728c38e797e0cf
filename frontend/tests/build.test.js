// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

// The host embeds the built files as they are, so the bundle's shape is part of the contract.
const root = fileURLToPath(new URL('..', import.meta.url));
let outDir;
let files;
let css;

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'velquist-dist-'));
  await build({ root, logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  files = readdirSync(join(outDir, 'assets'));
  css = readFileSync(join(outDir, 'assets', files.find((f) => f.endsWith('.css'))), 'utf8');
}, 120000);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

describe('built front end', () => {
  it('is one script module, one stylesheet and the icon font', () => {
    expect(files.filter((f) => f.endsWith('.js'))).toEqual([expect.stringMatching(/^index-.+\.js$/)]);
    expect(files.filter((f) => f.endsWith('.css'))).toEqual([expect.stringMatching(/^index-.+\.css$/)]);
    expect(files.filter((f) => f.endsWith('.woff2'))).toEqual([
      expect.stringMatching(/^material-symbols-sharp-latin-wght-normal-.+\.woff2$/),
    ]);
    expect(files).toHaveLength(3);
  });

  it('has a page that loads them from /assets in its head', () => {
    const html = readFileSync(join(outDir, 'index.html'), 'utf8');
    const head = html.slice(html.indexOf('<head>'), html.indexOf('</head>'));
    const js = files.find((f) => f.endsWith('.js'));
    const sheet = files.find((f) => f.endsWith('.css'));
    expect(html).toMatch(/^<!doctype html>\s*<html lang="en">\s*<head>\s*<meta charset="UTF-8" \/>/);
    expect(head).toContain(`<script type="module" crossorigin src="/assets/${js}"></script>`);
    expect(head).toContain(`<link rel="stylesheet" crossorigin href="/assets/${sheet}">`);
    expect(head).toContain('<meta name="viewport" content="width=device-width, initial-scale=1.0" />');
    expect(head).toContain('<title>Velquist</title>');
    expect(head).not.toContain('rel="icon"');
    expect(html).toMatch(/<body>\s*<div id="app"><\/div>\s*<\/body>/);
  });

  it.each([
    ['the font face', /font-display:block;font-weight:100 700;src:url\(\/assets\/material-symbols-sharp-latin-wght-normal-[^)]+\.woff2\) format\("woff2-variations"\);unicode-range:U\+0000-00FF,U\+0131,U\+0152-0153,U\+02BB-02BC,U\+02C6,U\+02DA,U\+02DC,U\+0304,U\+0308,U\+0329,U\+2000-206F,U\+2074,U\+20AC,U\+2122,U\+2191,U\+2193,U\+2212,U\+2215,U\+FEFF,U\+FFFD}/],
    ['the unticked box glyph', /input\[type=checkbox\]:before{content:"check_box_outline_blank"/],
    ['the ticked box glyph', /input\[type=checkbox\]:checked:before{content:"check_box"}/],
    ['the ring of a blank subject', /\.Task select:invalid{box-shadow:0 0 0 2px var\(--accent\)}/],
    ['the self-sizing text area', /\.Task textarea{field-sizing:content;resize:none/],
    ['the grey bar of a ticked task', /\.Task:has\(input\[type=checkbox\]:checked\){box-shadow:inset 1em 0 gray}/],
  ])('keeps %s', (_, rule) => {
    expect(css).toMatch(rule);
  });

  it('rings an empty text area in the accent even while focused', () => {
    const focus = css.indexOf('.Task textarea:focus');
    const invalid = css.indexOf('.Task textarea:invalid{box-shadow:0 0 0 2px var(--accent)}');
    expect(focus).toBeGreaterThan(-1);
    expect(invalid).toBeGreaterThan(focus);
  });
});
