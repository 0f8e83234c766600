'use strict';
// Runs the loopback S3 test server in the foreground.
//   node --openssl-legacy-provider server.js --dir DATA [--port N] [--port-file FILE]
//        [--key KEY.pem --cert CERT.pem] [--max-lifetime SECONDS]
// The port (0: a free one) is written to --port-file once the server accepts connections.
// The legacy provider is needed for the DES cipher of the server's list continuation tokens.
const fs = require('fs');
const path = require('path');
const S3rver = require('@20minutes/s3rver');
const FilesystemStore = require('@20minutes/s3rver/lib/stores/filesystem');
const fidelity = require('./fidelity');

// S3 keeps keys with empty segments ("/name", "a//b"), which the server's routes and its file store cannot:
// the route needs a non-empty first key segment and a file path drops the empty ones. Requests get those
// slashes escaped before routing (the signature is computed from the decoded key, so it still matches), and
// the store keeps an empty segment as a folder named EMPTY_SEGMENT.
const EMPTY_SEGMENT = '&&';

function escapeEmptySegments(keyPart) {
  let out = keyPart.replace(/^\//, '%2F');
  while (out.includes('//')) out = out.replace('//', '/%2F');
  return out;
}

function keepEmptySegments() {
  const encode = FilesystemStore.encodeKeyPath;
  const decode = FilesystemStore.decodeKeyPath;
  FilesystemStore.encodeKeyPath = (key) => {
    const parts = encode(key).split('/');
    // The last segment names the object's own files; an empty one is a folder marker ("dir/"), kept as is.
    return parts.map((p, i) => (p === '' && i > 0 && i < parts.length - 1) || (p === '' && i === 0 && parts.length > 1)
      ? EMPTY_SEGMENT : p).join('/');
  };
  FilesystemStore.decodeKeyPath = (keyPath) =>
    decode(keyPath.split('/').map((p) => (p === EMPTY_SEGMENT ? '' : p)).join('/'));
}

function routeEmptySegments(ctx, next) {
  const match = /^(\/[^/]+\/)(.*)$/s.exec(ctx.path);
  if (match && (match[2].startsWith('/') || match[2].includes('//'))) {
    ctx.path = match[1] + escapeEmptySegments(match[2]);
  }
  return next();
}

function parseArgs(argv) {
  const args = { port: 0, maxLifetime: 0 };
  for (let i = 0; i < argv.length; i++) {
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`missing value for ${argv[i]}`);
      return argv[++i];
    };
    switch (argv[i]) {
      case '--dir': args.dir = next(); break;
      case '--port': args.port = Number(next()); break;
      case '--port-file': args.portFile = next(); break;
      case '--key': args.key = next(); break;
      case '--cert': args.cert = next(); break;
      case '--max-lifetime': args.maxLifetime = Number(next()); break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (!args.dir) throw new Error('--dir is required');
  return args;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  fs.mkdirSync(args.dir, { recursive: true });
  const options = {
    address: '127.0.0.1',
    port: args.port,
    directory: args.dir,
    silent: true,
    // Requests go to 127.0.0.1 path-style; no host name is taken for a bucket.
    vhostBuckets: false,
  };
  if (args.key && args.cert) {
    options.key = fs.readFileSync(args.key);
    options.cert = fs.readFileSync(args.cert);
  }
  keepEmptySegments();
  const server = new S3rver(options);
  // The package's own middleware: the logger, the XML writer, then routing. Ours go between the XML writer and
  // routing, so that they see the answers as objects before they are written out.
  server.middleware.splice(2, 0, fidelity.listingEncoder(), fidelity.multipartUploads(args.dir), fidelity.checksums());
  server.middleware.unshift(routeEmptySegments);
  const address = await server.run();
  if (args.portFile) {
    const tmp = `${args.portFile}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, `${address.port}\n`);
    fs.renameSync(tmp, args.portFile);
  }
  process.stdout.write(`s3rver listening on 127.0.0.1:${address.port}\n`);

  const stop = () => server.close().finally(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  if (args.maxLifetime > 0) {
    // A server left behind by an interrupted test run does not live on.
    setTimeout(stop, args.maxLifetime * 1000).unref();
  }
}

main().catch((err) => {
  process.stderr.write(`s3rver failed to start: ${err && err.stack ? err.stack : err}\n`);
  process.exit(1);
});
