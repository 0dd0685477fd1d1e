// The site served for the tests by the server `make web-serve` runs (tools/web/serve.mjs), on
// a port of the system's choosing: what any static host does, and nothing more.
import { serveSite as serve } from '../../../tools/web/serve.mjs';

// Serves the files of `root` on `host` (127.0.0.1 unless told); resolves to
// { url, requests, close() }, where `requests` lists the paths asked for, in order.
export async function serveSite(root, { host = '127.0.0.1' } = {}) {
  const site = await serve(root, { host, port: 0 });
  const name = host.includes(':') ? `[${host}]` : host;
  return { url: `http://${name}:${site.port}/`, requests: site.requests, close: site.close };
}
