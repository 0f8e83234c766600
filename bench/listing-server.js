'use strict';
// A loopback stand-in for a bucket of many objects, for bench/bucket-memory: answers ListObjectsV2 with N
// synthetic keys under the asked prefix, 1000 a page, encoded as the service encodes them with encoding-type=url;
// takes every upload; lists one bucket. Signatures are not checked.
//   node listing-server.js N      prints "port P" when listening
const http = require('http');

const total = Number(process.argv[2] || 1000000);
const keyOf = (prefix, i) => `${prefix}フォルダ ${String(i % 300).padStart(3, '0')}/file-${String(i).padStart(7, '0')}.dat`;
const enc = (s) => Buffer.from(s, 'utf8').reduce((out, b) => {
  const c = String.fromCharCode(b);
  return out + (/[A-Za-z0-9._*\/-]/.test(c) ? c : c === ' ' ? '+' : `%${b.toString(16).toUpperCase().padStart(2, '0')}`);
}, '');

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  req.resume();
  req.on('end', () => {
    if (req.method === 'GET' && url.pathname === '/') {
      res.writeHead(200, { 'Content-Type': 'application/xml' });
      return res.end('<ListAllMyBucketsResult><Buckets><Bucket><Name>big</Name>' +
        '<CreationDate>2020-01-01T00:00:00.000Z</CreationDate></Bucket></Buckets></ListAllMyBucketsResult>');
    }
    if (req.method === 'GET' && url.searchParams.get('list-type') === '2') {
      const prefix = url.searchParams.get('prefix') || '';
      const start = Number(url.searchParams.get('continuation-token') || 0);
      const end = Math.min(total, start + 1000);
      let body = '<?xml version="1.0" encoding="UTF-8"?><ListBucketResult><Name>big</Name><EncodingType>url</EncodingType>';
      body += `<KeyCount>${end - start}</KeyCount><MaxKeys>1000</MaxKeys><IsTruncated>${end < total}</IsTruncated>`;
      if (end < total) body += `<NextContinuationToken>${end}</NextContinuationToken>`;
      for (let i = start; i < end; i++) {
        body += `<Contents><Key>${enc(keyOf(prefix, i))}</Key><LastModified>2026-01-${String(1 + (i % 28)).padStart(2, '0')}` +
          `T10:00:00.000Z</LastModified><ETag>"0123456789abcdef0123456789abcdef"</ETag><Size>${i}</Size>` +
          '<Owner><ID>0123456789abcdef</ID><DisplayName>owner</DisplayName></Owner><StorageClass>STANDARD</StorageClass></Contents>';
      }
      body += '</ListBucketResult>';
      res.writeHead(200, { 'Content-Type': 'application/xml' });
      return res.end(body);
    }
    res.writeHead(200, { ETag: '"0123456789abcdef0123456789abcdef"' });
    return res.end();
  });
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`port ${server.address().port}\n`));
process.on('SIGTERM', () => process.exit(0));
