'use strict';
// Starts and stops the S3 test server for ctest fixtures.
//   node fixture.js start STATE_DIR [--https]   -> STATE_DIR/port (and cert.pem with --https)
//   node fixture.js stop STATE_DIR
// "start" returns once the server accepts connections; the server runs on in the background.
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');

const MAX_LIFETIME_SECONDS = 3 * 3600;

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return err.code === 'EPERM';
  }
}

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port }, () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

// A pid file left by an earlier run may name a process that has since been replaced by another one.
function isOurServer(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(path.join(__dirname, 'server.js'));
  } catch (_) {
    return !fs.existsSync('/proc/self/cmdline'); // no /proc: trust the pid file
  }
}

async function stop(stateDir) {
  const pidFile = path.join(stateDir, 'pid');
  if (fs.existsSync(pidFile)) {
    const pid = Number(fs.readFileSync(pidFile, 'utf8'));
    if (pid > 0 && alive(pid) && isOurServer(pid)) {
      try { process.kill(pid, 'SIGTERM'); } catch (_) {}
      for (let i = 0; i < 50 && alive(pid); i++) await sleep(100);
      if (alive(pid)) {
        try { process.kill(pid, 'SIGKILL'); } catch (_) {}
        for (let i = 0; i < 50 && alive(pid); i++) await sleep(100);
      }
    }
  }
  fs.rmSync(stateDir, { recursive: true, force: true });
}

function makeCertificate(stateDir) {
  const key = path.join(stateDir, 'key.pem');
  const cert = path.join(stateDir, 'cert.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-sha256', '-days', '2',
    '-keyout', key, '-out', cert,
    '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost',
    '-addext', 'basicConstraints=critical,CA:TRUE',
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  return { key, cert };
}

async function start(stateDir, https) {
  await stop(stateDir); // a server left over from an interrupted run
  fs.mkdirSync(stateDir, { recursive: true });
  const portFile = path.join(stateDir, 'port');
  const args = [
    '--openssl-legacy-provider', path.join(__dirname, 'server.js'),
    '--dir', path.join(stateDir, 'data'),
    '--port-file', portFile,
    '--max-lifetime', String(MAX_LIFETIME_SECONDS),
  ];
  if (https) {
    const { key, cert } = makeCertificate(stateDir);
    args.push('--key', key, '--cert', cert);
  }
  const log = fs.openSync(path.join(stateDir, 'server.log'), 'a');
  const child = spawn(process.execPath, args, {
    detached: true,
    stdio: ['ignore', log, log],
    cwd: __dirname,
  });
  fs.writeFileSync(path.join(stateDir, 'pid'), String(child.pid));
  let exited = false;
  child.on('exit', () => { exited = true; });
  child.unref();

  for (let i = 0; i < 300; i++) {
    if (exited) break;
    if (fs.existsSync(portFile)) {
      const port = Number(fs.readFileSync(portFile, 'utf8'));
      if (port > 0 && (await canConnect(port))) {
        process.stdout.write(`S3 test server on 127.0.0.1:${port}${https ? ' (https)' : ''}\n`);
        return;
      }
    }
    await sleep(100);
  }
  const logText = fs.readFileSync(path.join(stateDir, 'server.log'), 'utf8');
  await stop(stateDir);
  throw new Error(`the S3 test server did not start:\n${logText}\n` +
    'Is tests/s3server/node_modules installed? Run scripts/install-deps.');
}

async function main() {
  const [command, stateDir, ...rest] = process.argv.slice(2);
  if (!stateDir || !['start', 'stop'].includes(command)) {
    throw new Error('usage: node fixture.js start|stop STATE_DIR [--https]');
  }
  if (command === 'start') await start(path.resolve(stateDir), rest.includes('--https'));
  else await stop(path.resolve(stateDir));
}

main().then(() => process.exit(0), (err) => {
  process.stderr.write(`${err.message || err}\n`);
  process.exit(1);
});
