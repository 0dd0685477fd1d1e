// Writes the whole game as one self-contained HTML file: the site's page with the program's
// script and its WebAssembly (in base64) inside it, and the favicon as a data address. It
// plays wherever it is opened, from a web server or from disk (a USB stick, an e-mail's
// attachment), as no browser lets a page opened from disk fetch files beside it. What only a
// site can have (its manifest, its service worker) is left out.
//
//   node single_file.mjs SITE_DIR OUTPUT
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [site, output] = process.argv.slice(2);
if (!site || !output) {
  console.error('usage: node single_file.mjs SITE_DIR OUTPUT');
  process.exit(2);
}
const read = (file, encoding) => readFileSync(join(site, file), encoding);

// Replaces the one place `pattern` matches in `text`; the page and this script must agree.
function replaceOnce(text, pattern, replacement) {
  const matches = text.match(new RegExp(pattern.source, 'g')) ?? [];
  if (matches.length !== 1) throw new Error(`index.html: ${matches.length} matches for ${pattern}`);
  return text.replace(pattern, () => replacement);
}

// A script's text inside the page must not end its element early, nor open a comment that
// would change how the page reads it.
function inlineScript(source) {
  if (/<\/script|<!--/i.test(source)) throw new Error('the script holds </script or <!--');
  return source;
}

let page = read('index.html', 'utf8');
page = replaceOnce(page, / data-service-worker="[^"]*"/, '');
page = replaceOnce(page, /\n<link rel="manifest"[^>]*>/, '');
page = replaceOnce(page, /\n<link rel="apple-touch-icon"[^>]*>/, '');
page = replaceOnce(page, /href="favicon\.png"/,
                   `href="data:image/png;base64,${read('favicon.png').toString('base64')}"`);
page = replaceOnce(page, /<script src="numerandia\.js"[^>]*><\/script>/,
                   '<script id="numerandia-program" type="application/octet-stream">' +
                   read('numerandia.wasm').toString('base64') + '</script>\n' +
                   `<script>${inlineScript(read('numerandia.js', 'utf8'))}</script>`);
writeFileSync(output, page);
