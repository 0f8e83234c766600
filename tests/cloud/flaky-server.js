'use strict';
// A loopback HTTP server that fails on purpose, for the client's retry tests.
//   node flaky-server.js MODE     prints "port N" when listening, then "request K" for every request.
// MODE: fail503x2 (two 503 SlowDown answers, then success), timeout400x1 (one 400 RequestTimeout, then success),
// invalid400 (always 400 InvalidArgument), fail500 (always 500), drop1 (the first connection is
// closed without an answer), refuse403 (always 403), refusePart2 (a multipart upload whose second part is
// refused; every request is logged with its method and URL), stall (reads every request and never answers),
// lostInitiate (the first initiate of a multipart upload is kept but its connection closed without an answer;
// the unfinished uploads are listed, another writer's older one among them), stallParts (multipart parts are
// read and never answered; everything else succeeds), slowBucket (path-style: the listing of the bucket "stalled"
// is never answered; any other bucket lists big.bin, huge.bin and BUCKET.txt, of 256 MiB, 1 PiB and 4 bytes;
// the big ones come in small pieces, slowly, until the client goes away; endless.bin is listed with 4 bytes
// but sends pieces without end; a bucket "folder-NAME" lists keys in the folder "d", "folder-late" 300 of them
// after 8 s).
const http = require('http');

const mode = process.argv[2];
let count = 0;
const ok = '<?xml version="1.0" encoding="UTF-8"?><ListAllMyBucketsResult><Buckets>' +
  '<Bucket><Name>flaky</Name><CreationDate>2020-01-01T00:00:00.000Z</CreationDate></Bucket>' +
  '</Buckets></ListAllMyBucketsResult>';
const error = (code, message) =>
  `<?xml version="1.0" encoding="UTF-8"?><Error><Code>${code}</Code><Message>${message}</Message></Error>`;

const uploads = [{ key: 'big.bin', id: 'other-1', initiated: new Date(Date.now() - 3600 * 1000) }];
let initiates = 0;
const emptyListing = '<?xml version="1.0" encoding="UTF-8"?><ListBucketResult><Name>bucket</Name>' +
  '<IsTruncated>false</IsTruncated></ListBucketResult>';

const server = http.createServer((req, res) => {
  count += 1;
  process.stdout.write(`request ${count} ${req.method} ${req.url} expect=${req.headers.expect || ''}\n`);
  req.resume(); // bodies are read and dropped
  const answer = (status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/xml' });
    res.end(body);
  };
  switch (mode) {
    case 'fail503x2':
      return count <= 2 ? answer(503, error('SlowDown', 'Please reduce your request rate.')) : answer(200, ok);
    case 'timeout400x1':
      return count <= 1
        ? answer(400, error('RequestTimeout', 'Your socket connection to the server was not read from or written to within the timeout period.'))
        : answer(200, ok);
    case 'invalid400':
      return answer(400, error('InvalidArgument', 'Invalid Argument'));
    case 'fail500':
      return answer(500, error('InternalError', 'We encountered an internal error.'));
    case 'drop1':
      if (count === 1) return req.socket.destroy();
      return answer(200, ok);
    case 'refusePart2': {
      const url = new URL(req.url, 'http://x');
      if (req.method === 'POST' && url.searchParams.has('uploads'))
        return answer(200, '<InitiateMultipartUploadResult><UploadId>up-1</UploadId></InitiateMultipartUploadResult>');
      if (req.method === 'PUT' && url.searchParams.get('partNumber') === '2')
        return req.on('end', () => answer(403, error('AccessDenied', 'Access Denied')));
      if (req.method === 'PUT') {
        return req.on('end', () => {
          res.writeHead(200, { ETag: `"etag-${url.searchParams.get('partNumber')}"` });
          res.end();
        });
      }
      return answer(204, '');
    }
    case 'stall':
      return undefined;
    case 'lostInitiate': {
      const url = new URL(req.url, 'http://x');
      const key = decodeURIComponent(url.pathname.split('/').slice(2).join('/'));
      if (req.method === 'POST' && url.searchParams.has('uploads')) {
        initiates += 1;
        const id = `up-${initiates}`;
        uploads.push({ key, id, initiated: new Date() });
        if (initiates === 1) return req.socket.destroy();
        return answer(200, `<InitiateMultipartUploadResult><UploadId>${id}</UploadId></InitiateMultipartUploadResult>`);
      }
      if (req.method === 'GET' && url.searchParams.has('uploads')) {
        const list = uploads.map((u) => `<Upload><Key>${u.key}</Key><UploadId>${u.id}</UploadId>` +
          `<Initiated>${u.initiated.toISOString()}</Initiated></Upload>`).join('');
        return answer(200, `<ListMultipartUploadsResult><IsTruncated>false</IsTruncated>${list}</ListMultipartUploadsResult>`);
      }
      if (req.method === 'DELETE') {
        const i = uploads.findIndex((u) => u.id === url.searchParams.get('uploadId'));
        if (i >= 0) uploads.splice(i, 1);
        return answer(204, '');
      }
      return answer(200, ok);
    }
    case 'stallParts': {
      const url = new URL(req.url, 'http://x');
      if (req.method === 'POST' && url.searchParams.has('uploads'))
        return answer(200, '<InitiateMultipartUploadResult><UploadId>up-1</UploadId></InitiateMultipartUploadResult>');
      if (req.method === 'PUT' && url.searchParams.has('partNumber')) return undefined;
      if (req.method === 'GET' && url.pathname !== '/') return answer(200, emptyListing);
      if (req.method === 'DELETE') return answer(204, '');
      return answer(200, ok);
    }
    case 'slowBucket': {
      const url = new URL(req.url, 'http://x');
      const parts = url.pathname.split('/').slice(1).map(decodeURIComponent);
      const bucket = parts[0];
      const key = parts.slice(1).join('/');
      const sizes = { 'big.bin': 256 * 1024 * 1024, 'huge.bin': 2 ** 50 };
      if (!key) {
        if (bucket === 'stalled') return undefined;
        if (bucket.startsWith('folder-')) {
          // Keys in the folder "d": "folder-late" answers after 8 s with 300 of them, any other with two.
          const late = bucket === 'folder-late';
          const count = late ? 300 : 2;
          let rows = '';
          for (let i = 1; i <= count; i += 1)
            rows += `<Contents><Key>d/${bucket}-${i}.txt</Key><LastModified>2020-01-01T00:00:00.000Z</LastModified>` +
              '<ETag>"e"</ETag><Size>4</Size><StorageClass>STANDARD</StorageClass></Contents>';
          const body = `<?xml version="1.0" encoding="UTF-8"?><ListBucketResult><Name>${bucket}</Name>` +
            `<IsTruncated>false</IsTruncated>${rows}</ListBucketResult>`;
          if (!late) return answer(200, body);
          setTimeout(() => {
            answer(200, body);
            process.stdout.write(`answered ${bucket}\n`);
          }, 8000);
          return undefined;
        }
        const entry = (k, size) => `<Contents><Key>${k}</Key><LastModified>2020-01-01T00:00:00.000Z</LastModified>` +
          `<ETag>"e"</ETag><Size>${size}</Size><StorageClass>STANDARD</StorageClass></Contents>`;
        return answer(200, `<?xml version="1.0" encoding="UTF-8"?><ListBucketResult><Name>${bucket}</Name>` +
          `<IsTruncated>false</IsTruncated>${entry('big.bin', sizes['big.bin'])}` +
          `${entry('huge.bin', sizes['huge.bin'])}${entry('endless.bin', 4)}${entry(`${bucket}.txt`, 4)}` +
          '</ListBucketResult>');
      }
      if (key === 'endless.bin' && req.method === 'GET') {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        const piece = Buffer.alloc(64 * 1024, 120);
        const timer = setInterval(() => res.write(piece), 5);
        res.on('close', () => clearInterval(timer));
        return undefined;
      }
      const size = sizes[key] || 4;
      res.writeHead(200, { 'Content-Length': size, 'Content-Type': 'application/octet-stream', ETag: '"e"',
        'Last-Modified': 'Wed, 01 Jan 2020 00:00:00 GMT' });
      if (req.method === 'HEAD' || size === 4) return res.end(req.method === 'HEAD' ? undefined : 'text');
      const piece = Buffer.alloc(64 * 1024, 120);
      const timer = setInterval(() => res.write(piece), 20);
      res.on('close', () => clearInterval(timer));
      return undefined;
    }
    case 'refuse403':
      return answer(403, error('AccessDenied', 'Access Denied'));
    default:
      return answer(400, error('InvalidRequest', `unknown mode ${mode}`));
  }
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`port ${server.address().port}\n`));
process.on('SIGTERM', () => process.exit(0));
