// Writes the site's service worker from its template: the cache's name is the program's
// version and a digest of every file the site serves, so that a new build, and only a new
// build, replaces what browsers keep.
//
//   node service_worker.mjs TEMPLATE SITE_DIR OUTPUT VERSION FILE...
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [template, site, output, version, ...files] = process.argv.slice(2);
if (!template || !site || !output || !version || files.length === 0) {
  console.error('usage: node service_worker.mjs TEMPLATE SITE_DIR OUTPUT VERSION FILE...');
  process.exit(2);
}

const digest = createHash('sha256');
for (const file of files) {
  digest.update(file + '\0');
  digest.update(readFileSync(join(site, file)));
}
const siteVersion = `${version}-${digest.digest('hex').slice(0, 16)}`;
// The site's address itself stands for its page, as a browser asks for it.
const siteFiles = ['./', ...files];

const source = readFileSync(template, 'utf8');
for (const placeholder of ['@SITE_VERSION@', '@SITE_FILES@']) {
  if (!source.includes(placeholder)) throw new Error(`${template} lacks ${placeholder}`);
}
writeFileSync(output, source.replace('@SITE_VERSION@', siteVersion)
                            .replace('@SITE_FILES@', JSON.stringify(siteFiles)));
