// Serves the built site to a class: a static file server that sends each file with its type
// (the program as application/wasm, the manifest as application/manifest+json, the service
// worker as a script), lists no folder and serves nothing outside the site. It prints every
// address the pupils can open, one for each network the machine is on, each with a QR code
// for a tablet's camera where qrencode is installed.
//
//   node serve.mjs --root SITE_DIR [--host 127.0.0.1] [--port 8000]
//
// --host 0.0.0.0 serves every network the machine is on; --port 0 takes a free port. The
// tests import serveSite() and siteAddresses().
import { spawnSync } from 'node:child_process';
import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { networkInterfaces } from 'node:os';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/vnd.microsoft.icon',
  '.txt': 'text/plain; charset=utf-8',
};

// The file of `root` that `urlPath` names, or null: nothing outside the site (no way up, no
// link out of it), no hidden file, no folder but as its index.html.
async function fileFor(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (path.includes('\0') || path.split('/').some((part) => part.startsWith('.'))) return null;
  let file = resolve(root, '.' + path);
  if (file !== root && !file.startsWith(root + sep)) return null;
  try {
    file = await realpath(file);
    if (file !== root && !file.startsWith(root + sep)) return null;
    let info = await stat(file);
    if (info.isDirectory()) {
      if (!path.endsWith('/')) return { redirect: path + '/' };
      file = join(file, 'index.html');
      info = await stat(file);
    }
    return info.isFile() ? { file, info } : null;
  } catch {
    return null;
  }
}

function answer(response, status, headers = {}) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
  response.end(status === 200 ? '' : `${status}\n`);
}

// Serves the files of `root` on `host`:`port`; resolves to { server, port, requests, close() }
// once it listens, where `requests` lists the paths asked for, in order.
export async function serveSite(root, { host = '127.0.0.1', port = 0 } = {}) {
  const siteRoot = await realpath(resolve(root));
  const requests = [];
  const server = createServer(async (request, response) => {
    const { pathname } = new URL(request.url, 'http://site');
    requests.push(pathname);
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      answer(response, 405, { Allow: 'GET, HEAD' });
      return;
    }
    const found = await fileFor(siteRoot, pathname);
    if (!found) {
      answer(response, 404);
      return;
    }
    if (found.redirect) {
      answer(response, 301, { Location: found.redirect });
      return;
    }
    const { file, info } = found;
    const lastModified = info.mtime.toUTCString();
    // Always asked again, so that a new build is seen at once; unchanged files cost a 304.
    const headers = {
      'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'Last-Modified': lastModified,
      'X-Content-Type-Options': 'nosniff',
    };
    if (request.headers['if-modified-since'] === lastModified) {
      response.writeHead(304, headers).end();
      return;
    }
    response.writeHead(200, { ...headers, 'Content-Length': info.size });
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    createReadStream(file).on('error', () => response.destroy()).pipe(response);
  });
  await new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolvePromise);
  });
  return {
    server,
    port: server.address().port,
    requests,
    close: () => new Promise((resolvePromise) => {
      server.closeAllConnections();
      server.close(resolvePromise);
    }),
  };
}

function urlOf(address, port) {
  return `http://${address.includes(':') ? `[${address}]` : address}:${port}/`;
}

// The addresses a browser can open the site at: with a host for every network (0.0.0.0 or
// ::), one for each network interface that is up (IPv4; IPv6 too where serving on ::, but
// never its link-local addresses, which need an interface name); otherwise the host itself.
// Each as { name, url }, the interface's name or the host.
export function siteAddresses(host, port, interfaces = networkInterfaces()) {
  if (host !== '0.0.0.0' && host !== '::') return [{ name: host, url: urlOf(host, port) }];
  const addresses = [];
  for (const [name, entries] of Object.entries(interfaces)) {
    for (const entry of entries ?? []) {
      if (entry.internal) continue;
      const ipv4 = entry.family === 'IPv4' || entry.family === 4;
      if (!ipv4 && (host !== '::' || /^fe80:/i.test(entry.address))) continue;
      addresses.push({ name, url: urlOf(entry.address, port) });
    }
  }
  return addresses;
}

// The QR code of `text` for the terminal, from qrencode; null where it is not installed.
function qrCode(text) {
  const made = spawnSync('qrencode', ['-t', 'UTF8', '-m', '2', text], { encoding: 'utf8' });
  return made.status === 0 ? made.stdout : null;
}

function parseArguments(args) {
  const options = { host: '127.0.0.1', port: 8000, root: null };
  for (let i = 0; i < args.length; i += 2) {
    const [name, value] = [args[i], args[i + 1]];
    if (value === undefined) throw new Error(`${name} needs a value`);
    if (name === '--root') options.root = value;
    else if (name === '--host') options.host = value;
    else if (name === '--port') options.port = Number(value);
    else throw new Error(`unknown option ${name}`);
  }
  if (!options.root) throw new Error('--root is missing');
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
    throw new Error('--port takes a number from 0 to 65535');
  }
  return options;
}

async function main() {
  let options;
  try {
    options = parseArguments(process.argv.slice(2));
  } catch (error) {
    console.error(`serve.mjs: ${error.message}\nusage: node serve.mjs --root SITE_DIR [--host HOST] [--port PORT]`);
    process.exit(2);
  }
  let site;
  try {
    site = await serveSite(options.root, options);
  } catch (error) {
    console.error(`Numerandia: cannot serve ${options.root} on ${options.host}:${options.port}: ${error.message}`);
    process.exit(1);
  }
  const addresses = siteAddresses(options.host, site.port);
  if (addresses.length === 0) {
    console.log(`Numerandia: porta ${site.port}, ma questo computer non è in nessuna rete ` +
                `(serving on port ${site.port}, but this machine is on no network).`);
  } else if (addresses.length === 1 && addresses[0].name === options.host) {
    console.log(`Numerandia: ${addresses[0].url}`);
  } else {
    console.log('Numerandia: apri uno di questi indirizzi sui tablet e sui computer della classe,');
    console.log('nella stessa rete di questo computer (open one of these addresses on the pupils\'');
    console.log('tablets and computers, on the same network as this one):');
  }
  let missingQr = false;
  for (const { name, url } of addresses) {
    if (addresses.length > 1 || name !== options.host) console.log(`\n  ${name}: ${url}`);
    if (options.host !== '0.0.0.0' && options.host !== '::') continue;
    const code = qrCode(url);
    if (code) console.log(code.replace(/^/gm, '  '));
    else missingQr = true;
  }
  if (missingQr) {
    console.log('\n(Con qrencode installato qui comparirebbe il codice QR di ogni indirizzo;');
    console.log('install qrencode to see a QR code of each address here.)');
  }
  console.log('\nCtrl-C ferma il server (stops the server).');
  const stop = () => site.close().then(() => process.exit(0));
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
