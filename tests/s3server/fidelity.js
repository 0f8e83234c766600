'use strict';
// Where the test server's package answers differently from S3 in ways a client must handle, these middlewares
// make it answer as S3 does:
// - listings asked for with encoding-type=url encode keys as S3 does: as form data, a space as "+";
// - ListMultipartUploads and AbortMultipartUpload exist, and a part or completion for an upload that is gone
//   is refused with NoSuchUpload;
// - Content-MD5, the x-amz-checksum-* headers it can compute and a hex x-amz-content-sha256 are checked against
//   the body of an object or part write, and a write that carries neither a Content-MD5 nor an x-amz-checksum-*
//   header is refused, so that every upload the program sends is one the service verifies.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { Readable } = require('stream');
const S3Error = require('@20minutes/s3rver/lib/models/error');
const authentication = require('@20minutes/s3rver/lib/middleware/authentication');

const XMLNS = 'http://s3.amazonaws.com/doc/2006-03-01/';
// The folder the package's file store keeps a bucket's unfinished uploads in.
const UPLOADS_FOLDER = '._S3rver_uploads';

// S3's encoding-type=url: form encoding that keeps "/" (a space is "+", a "+" is "%2B").
function encodeListed(text) {
  if (text === undefined || text === null) return text;
  let out = '';
  for (const byte of Buffer.from(String(text), 'utf8')) {
    const c = String.fromCharCode(byte);
    if (/[A-Za-z0-9._*\/-]/.test(c)) out += c;
    else if (c === ' ') out += '+';
    else out += `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
  }
  return out;
}

function error(code, message, status) {
  const e = new S3Error(code, message);
  if (status) e.status = status;
  e.expose = true;
  return e;
}

// The bucket and key of a path-style request.
function target(ctx) {
  const match = /^\/([^/]+)(?:\/(.*))?$/s.exec(ctx.path);
  if (!match) return {};
  const decode = (s) => (s === undefined ? undefined : decodeURIComponent(s));
  return { bucket: decode(match[1]), key: match[2] ? decode(match[2]) : undefined };
}

function listingEncoder() {
  return async function encodeListing(ctx, next) {
    await next();
    if (ctx.query['encoding-type'] !== 'url' || !ctx.body || !ctx.body.ListBucketResult) return;
    const result = ctx.body.ListBucketResult;
    for (const field of ['Prefix', 'StartAfter', 'Delimiter', 'Marker', 'NextMarker']) {
      if (result[field]) result[field] = encodeListed(result[field]);
    }
    for (const c of result.Contents || []) c.Key = encodeListed(c.Key);
    for (const p of result.CommonPrefixes || []) p.Prefix = encodeListed(p.Prefix);
    ctx.body.ListBucketResult = { EncodingType: 'url', ...result };
  };
}

function multipartUploads(rootDirectory) {
  const authenticate = authentication();
  const uploadsDir = (bucket) => path.join(rootDirectory, bucket, UPLOADS_FOLDER);
  const uploadDir = (bucket, id) => path.join(uploadsDir(bucket), path.basename(String(id)));

  function listUploads(ctx, bucket) {
    if (!fs.existsSync(path.join(rootDirectory, bucket))) {
      throw error('NoSuchBucket', 'The specified bucket does not exist');
    }
    const prefix = ctx.query.prefix || '';
    const keyMarker = ctx.query['key-marker'] || '';
    const idMarker = ctx.query['upload-id-marker'] || '';
    const max = Math.max(0, Math.min(1000, Number(ctx.query['max-uploads'] || 1000)));
    let uploads = [];
    const dir = uploadsDir(bucket);
    for (const id of fs.existsSync(dir) ? fs.readdirSync(dir) : []) {
      const keyFile = path.join(dir, id, 'key');
      if (!fs.existsSync(keyFile)) continue;
      const key = fs.readFileSync(keyFile, 'utf8');
      if (!key.startsWith(prefix)) continue;
      uploads.push({ key, id, initiated: fs.statSync(keyFile).mtime });
    }
    uploads.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : a.initiated - b.initiated || (a.id < b.id ? -1 : 1)));
    if (keyMarker) {
      const after = uploads.findIndex((u) => u.key === keyMarker && u.id === idMarker);
      uploads = after >= 0 && idMarker ? uploads.slice(after + 1) : uploads.filter((u) => u.key > keyMarker);
    }
    const page = uploads.slice(0, max);
    const truncated = uploads.length > page.length;
    const url = ctx.query['encoding-type'] === 'url';
    const enc = (s) => (url ? encodeListed(s) : s);
    const last = page[page.length - 1];
    ctx.body = {
      ListMultipartUploadsResult: {
        '@': { xmlns: XMLNS },
        Bucket: bucket,
        KeyMarker: enc(keyMarker),
        UploadIdMarker: idMarker,
        NextKeyMarker: truncated ? enc(last.key) : undefined,
        NextUploadIdMarker: truncated ? last.id : undefined,
        ...(url ? { EncodingType: 'url' } : {}),
        Prefix: enc(prefix),
        MaxUploads: max,
        IsTruncated: truncated,
        Upload: page.map((u) => ({
          Key: enc(u.key),
          UploadId: u.id,
          Initiator: { ID: 'S3RVER', DisplayName: 'S3RVER' },
          Owner: { ID: 'S3RVER', DisplayName: 'S3RVER' },
          StorageClass: 'STANDARD',
          Initiated: u.initiated.toISOString(),
        })),
      },
    };
  }

  return async function multipart(ctx, next) {
    const { bucket, key } = target(ctx);
    if (!bucket) return next();
    const listing = ctx.method === 'GET' && !key && 'uploads' in ctx.query;
    const withId = key && 'uploadId' in ctx.query;
    if (!listing && !withId) return next();
    ctx.params = { bucket, key };
    return authenticate(ctx, async () => {
      if (listing) return listUploads(ctx, bucket);
      const dir = uploadDir(bucket, ctx.query.uploadId);
      if (!fs.existsSync(path.join(dir, 'key'))) {
        throw error('NoSuchUpload', 'The specified upload does not exist. The upload ID may be invalid, or the ' +
          'upload may have been aborted or completed.');
      }
      if (ctx.method === 'DELETE') {
        fs.rmSync(dir, { recursive: true, force: true });
        ctx.status = 204;
        ctx.body = '';
        return undefined;
      }
      return next();
    });
  };
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function checksums() {
  return async function verifyChecksums(ctx, next) {
    const { key } = target(ctx);
    const write = ctx.method === 'PUT' && key && !('x-amz-copy-source' in ctx.headers) &&
      !Object.keys(ctx.query).some((q) => ['acl', 'tagging', 'legal-hold', 'retention'].includes(q));
    const payloadHash = ctx.headers['x-amz-content-sha256'] || '';
    if (!write || payloadHash.startsWith('STREAMING-')) return next();
    const md5 = ctx.headers['content-md5'];
    const checksums = Object.keys(ctx.headers).filter((h) => /^x-amz-checksum-(crc32|crc32c|crc64nvme|sha1|sha256)$/.test(h));
    if (!md5 && checksums.length === 0) {
      throw error('InvalidRequest', 'This test server requires Content-MD5 or an x-amz-checksum-* header on every ' +
        'object and part upload.', 400);
    }
    const body = await readBody(ctx.req);
    if (md5 && crypto.createHash('md5').update(body).digest('base64') !== md5) {
      throw error('BadDigest', 'The Content-MD5 you specified did not match what we received.', 400);
    }
    for (const header of checksums) {
      const algorithm = header.slice('x-amz-checksum-'.length);
      let computed;
      if (algorithm === 'sha1' || algorithm === 'sha256') {
        computed = crypto.createHash(algorithm).update(body).digest('base64');
      } else if (algorithm === 'crc32' && typeof zlib.crc32 === 'function') {
        const b = Buffer.alloc(4);
        b.writeUInt32BE(zlib.crc32(body) >>> 0);
        computed = b.toString('base64');
      } else {
        continue; // not one this server can compute
      }
      if (computed !== ctx.headers[header]) {
        throw error('BadDigest', `The ${algorithm.toUpperCase()} you specified did not match the calculated ` +
          'checksum.', 400);
      }
    }
    if (/^[0-9a-f]{64}$/.test(payloadHash) && crypto.createHash('sha256').update(body).digest('hex') !== payloadHash) {
      throw error('XAmzContentSHA256Mismatch', "The provided 'x-amz-content-sha256' header does not match what " +
        'was computed.', 400);
    }
    const replay = Readable.from([body]);
    replay.headers = ctx.req.headers;
    ctx.req = replay;
    return next();
  };
}

module.exports = { encodeListed, listingEncoder, multipartUploads, checksums };
