'use strict';
// Checks that the test server answers as S3 does where the program depends on it (see fidelity.js).
//   node fidelity-test.js STATE_DIR     (the state folder of a running fixture)
const assert = require('assert');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');

const port = Number(fs.readFileSync(path.join(process.argv[2], 'port'), 'utf8'));
const bucket = `fidelity-${crypto.randomBytes(6).toString('hex')}`;

function request(method, url, { body, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: url, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

const md5 = (b) => crypto.createHash('md5').update(b).digest('base64');
const put = (key, body, headers = { 'content-md5': md5(body) }) =>
  request('PUT', `/${bucket}/${encodeURIComponent(key).replace(/%2F/g, '/')}`, { body, headers });
const code = (r) => (/<Code>([^<]*)<\/Code>/.exec(r.body) || [])[1];

async function main() {
  assert.strictEqual((await request('PUT', `/${bucket}`)).status, 200);

  // Listings with encoding-type=url: form encoding, "/" kept.
  for (const key of ['a b.txt', 'a+b.txt', '100%.csv', '日/x y.txt']) {
    const r = await put(key, Buffer.from(key));
    assert.strictEqual(r.status, 200, `${key}: ${r.body}`);
  }
  const listed = await request('GET', `/${bucket}?list-type=2&encoding-type=url`);
  assert.match(listed.body, /<EncodingType>url<\/EncodingType>/);
  const keys = [...listed.body.matchAll(/<Key>([^<]*)<\/Key>/g)].map((m) => m[1]).sort();
  assert.deepStrictEqual(keys, ['%E6%97%A5/x+y.txt', '100%25.csv', 'a%2Bb.txt', 'a+b.txt'].sort());
  const plain = await request('GET', `/${bucket}?list-type=2`);
  assert.match(plain.body, /<Key>a b\.txt<\/Key>/);

  // Checksums: required on writes, checked against the body.
  assert.strictEqual(code(await put('none.txt', 'x', {})), 'InvalidRequest');
  assert.strictEqual(code(await put('bad.txt', 'abc', { 'content-md5': md5('abd') })), 'BadDigest');
  const sha = crypto.createHash('sha256').update('abc').digest('base64');
  assert.strictEqual((await put('sha.txt', 'abc', { 'x-amz-checksum-sha256': sha })).status, 200);
  assert.strictEqual(code(await put('sha-bad.txt', 'abd', { 'x-amz-checksum-sha256': sha })), 'BadDigest');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(require('zlib').crc32 ? require('zlib').crc32('abc') >>> 0 : 0x352441c2);
  assert.strictEqual((await put('crc.txt', 'abc', { 'x-amz-checksum-crc32': crc.toString('base64') })).status, 200);
  const hex = crypto.createHash('sha256').update('abc').digest('hex');
  assert.strictEqual(code(await put('hash.txt', 'abd', { 'content-md5': md5('abd'), 'x-amz-content-sha256': hex })),
    'XAmzContentSHA256Mismatch');
  const bad = await request('GET', `/${bucket}/bad.txt`);
  assert.strictEqual(bad.status, 404, 'a refused write stores nothing');

  // Unfinished multipart uploads are listed and can be aborted; an aborted one takes no more parts.
  const ids = [];
  for (const key of ['big one.bin', 'big one.bin', 'other.bin']) {
    const r = await request('POST', `/${bucket}/${encodeURIComponent(key)}?uploads`);
    ids.push(/<UploadId>([^<]*)<\/UploadId>/.exec(r.body)[1]);
  }
  let uploads = await request('GET', `/${bucket}?uploads&encoding-type=url&prefix=big`);
  assert.strictEqual([...uploads.body.matchAll(/<Key>big\+one\.bin<\/Key>/g)].length, 2, uploads.body);
  assert.doesNotMatch(uploads.body, /other\.bin/);
  const paged = await request('GET', `/${bucket}?uploads&max-uploads=2`);
  assert.match(paged.body, /<IsTruncated>true<\/IsTruncated>/);
  assert.match(paged.body, /<NextKeyMarker>big one\.bin<\/NextKeyMarker>/);
  const nextId = /<NextUploadIdMarker>([^<]*)</.exec(paged.body)[1];
  const rest = await request('GET', `/${bucket}?uploads&key-marker=${encodeURIComponent('big one.bin')}` +
    `&upload-id-marker=${nextId}`);
  assert.deepStrictEqual([...rest.body.matchAll(/<Key>([^<]*)<\/Key>/g)].map((m) => m[1]), ['other.bin']);

  assert.strictEqual((await request('DELETE', `/${bucket}/big%20one.bin?uploadId=${ids[0]}`)).status, 204);
  assert.strictEqual(code(await request('DELETE', `/${bucket}/big%20one.bin?uploadId=${ids[0]}`)), 'NoSuchUpload');
  const part = await request('PUT', `/${bucket}/big%20one.bin?partNumber=1&uploadId=${ids[0]}`,
    { body: 'p', headers: { 'content-md5': md5('p') } });
  assert.strictEqual(code(part), 'NoSuchUpload');
  uploads = await request('GET', `/${bucket}?uploads`);
  assert.strictEqual([...uploads.body.matchAll(/<Upload>/g)].length, 2);
  process.stdout.write('test server answers as S3 does\n');
}

main().catch((err) => {
  process.stderr.write(`${err.stack || err}\n`);
  process.exit(1);
});
